// Cycle counts of the cycle enumerator on a table of small graphs, checked against an
// independent count over edge subsets; length windows, vertex checks and early stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "graph/filter.h"
#include "graph/graph.h"
#include "graph/graph_cycle_enumerator.h"
#include "graph_test_support.h"

using namespace velmor;
using namespace velmor::graph_testing;

namespace
{
    // Two n-rings, 0..n-1 and n..2n-1, with a rung from each i to n + i. prism(4) is the cube,
    // with 8 vertices and 12 edges.
    Edges prism(int n)
    {
        Edges edges = ring(n);
        for (int i = 0; i < n; i++)
            edges.push_back({n + i, n + (i + 1) % n});
        for (int i = 0; i < n; i++)
            edges.push_back({i, n + i});
        return edges;
    }

    // Lists each pair once with i < j, giving n(n-1)/2 edges without duplicates.
    Edges complete(int n)
    {
        Edges edges;
        for (int i = 0; i < n; i++)
            for (int j = i + 1; j < n; j++)
                edges.push_back({i, j});
        return edges;
    }

    Edges petersen()
    {
        Edges edges;
        for (int i = 0; i < 5; i++)
        {
            edges.push_back({i, (i + 1) % 5});         // outer pentagon
            edges.push_back({5 + i, 5 + (i + 2) % 5}); // inner pentagram
            edges.push_back({i, 5 + i});               // spokes
        }
        return edges;
    }

    // Edge 4 (4-5) is shared by both six-rings: the first uses edges 0 to 5, the second edges 4
    // and 6 to 10. The outer cycle leaves edge 4 out and has length 10.
    const Edges naphthalene = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {4, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 5}};

    // Collects every reported cycle and checks that it is a closed simple cycle whose
    // edges join consecutive vertices.
    struct Collector
    {
        std::vector<std::set<int>> edgeSets;
        std::map<int, int> byLength;
        int calls = 0;
        // A negative value lets the enumeration run to its end; otherwise the callback asks to
        // stop on the call with this number.
        int stopAfter = -1;
        bool valid = true;
    };

    // The context must point to a Collector. Edge i is expected to join vertex i to vertex i + 1,
    // with the last edge leading back to vertex 0 of the list. Returning true continues the
    // enumeration, false ends it.
    bool collect(Graph& g, const Array<int>& vertices, const Array<int>& edges, void* context)
    {
        Collector& c = *static_cast<Collector*>(context);
        c.calls++;
        const int n = vertices.size();
        std::set<int> distinct;
        if (edges.size() != n || n < 3)
            c.valid = false;
        // Runs only while valid holds, so edges[i] is not read when the two sizes differ. Once a
        // cycle has failed, valid stays false for the rest of the run.
        for (int i = 0; i < n && c.valid; i++)
        {
            distinct.insert(vertices[i]);
            if (g.findEdgeIndex(vertices[i], vertices[(i + 1) % n]) != edges[i])
                c.valid = false;
        }
        // A repeated vertex makes the set smaller than n, which exposes a closed walk that is not
        // a simple cycle.
        if (static_cast<int>(distinct.size()) != n)
            c.valid = false;
        // A simple cycle is determined by its edges, so the set is the same whatever the start
        // vertex or direction. This is what lets unique() find a cycle reported twice.
        std::set<int> edgeSet;
        for (int i = 0; i < edges.size(); i++)
            edgeSet.insert(edges[i]);
        c.edgeSets.push_back(edgeSet);
        c.byLength[n]++;
        return c.stopAfter < 0 || c.calls < c.stopAfter;
    }

    // A negative length leaves the enumerator's own default in place, while 0 is written as a real
    // lower limit. The collector is passed by address, which holds because process() finishes
    // before the function returns. No caller sets stopAfter here, so process() must return false,
    // meaning it was not stopped.
    Collector enumerate(Graph& g, int minLength, int maxLength)
    {
        Collector c;
        GraphCycleEnumerator enumerator(g);
        if (minLength >= 0)
            enumerator.min_length = minLength;
        if (maxLength >= 0)
            enumerator.max_length = maxLength;
        enumerator.context = &c;
        enumerator.cb_handle_cycle = collect;
        EXPECT_FALSE(enumerator.process());
        return c;
    }

    bool unique(const Collector& c)
    {
        std::set<std::set<int>> seen(c.edgeSets.begin(), c.edgeSets.end());
        return seen.size() == c.edgeSets.size();
    }

    // Simple cycles by brute force: edge subsets in which every touched vertex has degree
    // two and which are connected. Returns the count per length.
    std::map<int, int> bruteForceCycles(int n, const Edges& edges)
    {
        std::map<int, int> result;
        const int m = static_cast<int>(edges.size());
        // Starts at 1 to skip the empty subset, which has no start vertex. The shift needs fewer
        // than 32 edges; the random test uses at most 13, or 8191 subsets.
        for (unsigned mask = 1; mask < (1u << m); mask++)
        {
            std::vector<int> degree(n, 0);
            std::vector<std::vector<int>> adj(n);
            int count = 0;
            for (int i = 0; i < m; i++)
            {
                if ((mask >> i & 1) == 0)
                    continue;
                count++;
                degree[edges[i].first]++;
                degree[edges[i].second]++;
                adj[edges[i].first].push_back(edges[i].second);
                adj[edges[i].second].push_back(edges[i].first);
            }
            bool ok = true;
            int start = -1;
            for (int v = 0; v < n; v++)
            {
                // Degree 0 means the subset does not touch the vertex. If all the others have
                // degree 2, the subset is one cycle or several disjoint ones.
                if (degree[v] != 0 && degree[v] != 2)
                    ok = false;
                if (degree[v] == 2 && start < 0)
                    start = v;
            }
            if (!ok)
                continue;
            // A non-empty subset that passed the degree check has a vertex of degree 2, so start
            // is a real index here.
            std::vector<int> stack = {start};
            std::set<int> seen = {start};
            while (!stack.empty())
            {
                int v = stack.back();
                stack.pop_back();
                for (int w : adj[v])
                    if (seen.insert(w).second)
                        stack.push_back(w);
            }
            // With every degree equal to 2 there are as many touched vertices as edges, so
            // reaching count vertices proves there is a single cycle. Two separate triangles have
            // count 6 but only 3 vertices reached, and are dropped.
            if (static_cast<int>(seen.size()) == count)
                result[count]++;
        }
        return result;
    }
}

TEST(GraphCycleEnumerator, CountsCyclesOfFixtureGraphs)
{
    struct Case
    {
        const char* name;
        int vertices;
        Edges edges;
        int minLength; // -1: default
        int maxLength; // -1: default
        std::map<int, int> expected; // cycle length -> count
    };
    // The length limits are inclusive: max_length 3 keeps the triangle and max_length 2 drops it.
    // Two triangles sharing an edge also give their outline, a cycle of length 4. The window 5..7
    // on the cube drops the 6 faces and the 6 cycles through all eight vertices.
    const Case cases[] = {
        {"triangle", 3, ring(3), -1, -1, {{3, 1}}},
        {"triangle, max_length 3", 3, ring(3), 0, 3, {{3, 1}}},
        {"triangle, max_length 2", 3, ring(3), 0, 2, {}},
        {"hexagon", 6, ring(6), -1, -1, {{6, 1}}},
        {"path", 4, {{0, 1}, {1, 2}, {2, 3}}, -1, -1, {}},
        {"two triangles sharing an edge", 4, {{0, 1}, {1, 2}, {2, 0}, {1, 3}, {3, 2}}, -1, -1, {{3, 2}, {4, 1}}},
        {"two triangles sharing an edge, min_length 4", 4, {{0, 1}, {1, 2}, {2, 0}, {1, 3}, {3, 2}}, 4, -1, {{4, 1}}},
        {"naphthalene", 10, naphthalene, -1, -1, {{6, 2}, {10, 1}}},
        {"naphthalene, max_length 6", 10, naphthalene, 0, 6, {{6, 2}}},
        {"naphthalene, min_length 7", 10, naphthalene, 7, -1, {{10, 1}}},
        {"cube", 8, prism(4), -1, -1, {{4, 6}, {6, 16}, {8, 6}}},
        {"cube, window 5..7", 8, prism(4), 5, 7, {{6, 16}}},
        {"K4", 4, complete(4), -1, -1, {{3, 4}, {4, 3}}},
        {"Petersen", 10, petersen(), -1, -1, {{5, 12}, {6, 10}, {8, 15}, {9, 20}}},
        {"Petersen, max_length 6", 10, petersen(), 0, 6, {{5, 12}, {6, 10}}},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Graph g;
        buildGraph(g, c.vertices, c.edges);
        Collector got = enumerate(g, c.minLength, c.maxLength);
        EXPECT_EQ(got.byLength, c.expected);
        EXPECT_TRUE(got.valid);
        EXPECT_TRUE(unique(got));
    }
}

TEST(GraphCycleEnumerator, TotalsOfFixtureGraphs)
{
    struct Case
    {
        const char* name;
        int vertices;
        Edges edges;
        int total;
    };
    // The totals are sums over all lengths: the cube has 6 + 16 + 6 = 28, Petersen 12 + 10 + 15 +
    // 20 = 57, and K5 has 10 triangles, 15 four-cycles and 12 five-cycles, 37 in all.
    const Case cases[] = {
        {"triangle", 3, ring(3), 1},         {"hexagon", 6, ring(6), 1}, {"naphthalene", 10, naphthalene, 3},
        {"cube", 8, prism(4), 28},           {"K4", 4, complete(4), 7},  {"Petersen", 10, petersen(), 57},
        {"K5", 5, complete(5), 37},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Graph g;
        buildGraph(g, c.vertices, c.edges);
        EXPECT_EQ(enumerate(g, -1, -1).calls, c.total);
    }
}

TEST(GraphCycleEnumerator, MatchesBruteForceOnRandomGraphs)
{
    // The fixed seed makes a failing round repeatable with the same standard library. std::shuffle
    // may order the edges differently in another one, so the graphs are not the same everywhere.
    std::mt19937 random(17);
    for (int round = 0; round < 40; round++)
    {
        const int n = 4 + round % 5;
        Edges all = complete(n);
        std::shuffle(all.begin(), all.end(), random);
        // Capped by the number of pairs: round 5 has n = 4 and asks for 9 edges, but only 6 exist.
        // Taking a prefix of the shuffled pairs keeps the edges distinct.
        const int m = std::min<int>(static_cast<int>(all.size()), n + round % 6);
        Edges edges(all.begin(), all.begin() + m);

        Graph g;
        buildGraph(g, n, edges);
        SCOPED_TRACE(round);
        Collector got = enumerate(g, -1, -1);
        EXPECT_EQ(got.byLength, bruteForceCycles(n, edges));
        EXPECT_TRUE(got.valid);
        EXPECT_TRUE(unique(got));
    }
}

TEST(GraphCycleEnumerator, CountsCyclesAroundRemovedVertices)
{
    // The fixture graph sits between removed vertices, so its vertex indices have gaps
    // before, inside and after it; with a filter a further vertex is hidden.
    struct Case
    {
        const char* name;
        int vertices;
        Edges edges;
        int hidden; // fixture vertex hidden by a filter, -1: none
        std::map<int, int> expected;
    };
    // Hiding vertex 4 of naphthalene breaks both rings and the outline, so nothing is left. A cube
    // corner lies on three of the six faces, so three four-cycles survive, and with seven vertices
    // left no cycle of length 8 is possible.
    const Case cases[] = {
        {"naphthalene", 10, naphthalene, -1, {{6, 2}, {10, 1}}},
        {"naphthalene, bridgehead hidden", 10, naphthalene, 4, {}},
        {"naphthalene, vertex of one ring hidden", 10, naphthalene, 7, {{6, 1}}},
        {"cube", 8, prism(4), -1, {{4, 6}, {6, 16}, {8, 6}}},
        {"cube, one corner hidden", 8, prism(4), 0, {{4, 3}, {6, 4}}},
        {"Petersen", 10, petersen(), -1, {{5, 12}, {6, 10}, {8, 15}, {9, 20}}},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Fixture vertex i becomes graph vertex 2 + i + i / 3 (every third is followed by
        // a gap); two removed vertices lead and one trails.
        auto place = [](int i) { return 2 + i + i / 3; };
        Graph g;
        // One slot past the last fixture vertex, plus the trailing one. For ten vertices place(9)
        // is 14, so there are 16 slots, of which 0, 1, 5, 9, 13 and 15 get removed.
        const int slots = place(c.vertices - 1) + 2;
        for (int i = 0; i < slots; i++)
            g.addVertex();
        std::vector<bool> used(slots, false);
        for (int i = 0; i < c.vertices; i++)
            used[place(i)] = true;
        for (const auto& e : c.edges)
            g.addEdge(place(e.first), place(e.second));
        // The gaps are made only after all vertices and edges are in place, so the indices given
        // by place() hold while the graph is being built.
        for (int v = 0; v < slots; v++)
            if (!used[v])
                g.removeVertex(v);

        Filter filter;
        // Sized by vertexEnd() rather than by the number of vertices, because indices run past
        // that number once there are gaps.
        filter.initAll(g.vertexEnd());
        if (c.hidden >= 0)
            filter.hide(place(c.hidden));

        Collector got;
        GraphCycleEnumerator enumerator(g);
        enumerator.context = &got;
        enumerator.cb_handle_cycle = collect;
        enumerator.vertex_filter = &filter;
        EXPECT_FALSE(enumerator.process());
        EXPECT_EQ(got.byLength, c.expected);
        EXPECT_TRUE(got.valid);
        EXPECT_TRUE(unique(got));
    }
}

TEST(GraphCycleEnumerator, StopsWhenCallbackReturnsFalse)
{
    Graph g;
    buildGraph(g, 8, prism(4));
    Collector c;
    // The first call already returns false, since 1 < 1 fails. The cube has 28 cycles, so a single
    // call shows that the stop took effect, and process() reports it by returning true.
    c.stopAfter = 1;
    GraphCycleEnumerator enumerator(g);
    enumerator.context = &c;
    enumerator.cb_handle_cycle = collect;
    EXPECT_TRUE(enumerator.process());
    EXPECT_EQ(c.calls, 1);
}

namespace
{
    // Returning false bars the vertex from every cycle.
    bool rejectVertexSeven(Graph&, int v, void*)
    {
        return v != 7;
    }
}

TEST(GraphCycleEnumerator, SkipsRejectedVertices)
{
    // Vertex 7 lies only in the second ring of naphthalene: only the first ring remains.
    struct Case
    {
        const char* name;
        bool useCallback;
    };
    const Case cases[] = {{"cb_check_vertex", true}, {"vertex_filter", false}};

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Graph g;
        buildGraph(g, 10, naphthalene);
        Filter filter;
        filter.initAll(g.vertexEnd());
        // The filter is prepared in both cases but handed over only in the second, so each way of
        // excluding vertex 7 is tested alone.
        filter.hide(7);

        Collector got;
        GraphCycleEnumerator enumerator(g);
        enumerator.context = &got;
        enumerator.cb_handle_cycle = collect;
        if (c.useCallback)
            enumerator.cb_check_vertex = rejectVertexSeven;
        else
            enumerator.vertex_filter = &filter;
        EXPECT_FALSE(enumerator.process());
        EXPECT_EQ(got.calls, 1);
        ASSERT_EQ(got.edgeSets.size(), 1u);
        // Edge 4 is shared with the broken ring but still belongs to the remaining one.
        EXPECT_EQ(got.edgeSets[0], (std::set<int>{0, 1, 2, 3, 4, 5}));
    }
}

TEST(GraphCycleEnumerator, ReportsCycleStartingWithNonTreeEdge)
{
    // The walk enters 0, 1, 2; the edge 2-0 closes the ring and the cycle starts there.
    Graph g;
    buildGraph(g, 3, ring(3));
    struct Seen
    {
        std::vector<int> vertices;
        std::vector<int> edges;
    } seen;
    GraphCycleEnumerator enumerator(g);
    enumerator.context = &seen;
    // The lambda captures nothing and reaches seen through the context pointer. It copies both
    // arrays so that they can be compared after process() has returned.
    enumerator.cb_handle_cycle = [](Graph&, const Array<int>& vertices, const Array<int>& edges, void* context) {
        Seen& s = *static_cast<Seen*>(context);
        s.vertices.assign(vertices.ptr(), vertices.ptr() + vertices.size());
        s.edges.assign(edges.ptr(), edges.ptr() + edges.size());
        return true;
    };
    EXPECT_FALSE(enumerator.process());
    // Vertices and edges line up: edge 2 joins 2-0, edge 0 joins 0-1 and edge 1 joins 1-2, back to
    // the start.
    EXPECT_EQ(seen.vertices, (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(seen.edges, (std::vector<int>{2, 0, 1}));
}

TEST(GraphCycleEnumerator, HandlesLongRingWithoutDeepRecursion)
{
    // The walk goes as deep as the ring is long, so one recursive call per vertex would mean 60000
    // nested frames and could exhaust the stack.
    const int n = 60000;
    Graph g;
    buildGraph(g, n, ring(n));
    Collector got = enumerate(g, -1, -1);
    EXPECT_EQ(got.byLength, (std::map<int, int>{{n, 1}}));
}
