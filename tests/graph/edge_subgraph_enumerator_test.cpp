// Subtree enumeration checked against a brute-force list of the trees of small graphs,
// with vertex windows, vertex filters and the maximal-criteria mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "graph/edge_subgraph_enumerator.h"
#include "graph/filter.h"
#include "graph/graph.h"
#include "graph_test_support.h"

using namespace velmor;
using namespace velmor::graph_testing;

namespace
{
    // A subtree as (sorted vertices, sorted edges).
    using Tree = std::pair<std::vector<int>, std::vector<int>>;

    // Passed as the context of both callbacks: collect() writes to it, and criteria() only reads
    // which of its two answers to give.
    struct Collector
    {
        std::map<Tree, int> seen; // with the number of reports
        // Stays false after the first badly formed report, and later reports then skip the check.
        bool treeShaped = true;
        int criteria = 0; // 0: vertex count, 1: constant
    };

    void collect(Graph& g, const Array<int>& vertices, const Array<int>& edges, void* context)
    {
        Collector& c = *static_cast<Collector*>(context);
        std::vector<int> vs(vertices.ptr(), vertices.ptr() + vertices.size());
        std::vector<int> es(edges.ptr(), edges.ptr() + edges.size());
        // Each vertex after the first is joined by edge i - 1 to a vertex listed before it.
        if (es.size() + 1 != vs.size())
            c.treeShaped = false;
        // The lists are checked in the order reported, before they are sorted below. The flag is
        // part of the loop condition, so a report with too few edges is not indexed past its end.
        for (size_t i = 1; i < vs.size() && c.treeShaped; i++)
        {
            const Edge& e = g.getEdge(es[i - 1]);
            // Gives the far end of the edge, or -1 when the edge does not touch this vertex at
            // all.
            const int other = e.beg == vs[i] ? e.end : (e.end == vs[i] ? e.beg : -1);
            if (other < 0 || std::find(vs.begin(), vs.begin() + i, other) == vs.begin() + i)
                c.treeShaped = false;
        }
        // Sorting gives one key per subtree whatever order it was grown in, so a second report of
        // the same subtree raises the count instead of adding a key.
        std::sort(vs.begin(), vs.end());
        std::sort(es.begin(), es.end());
        c.seen[{vs, es}]++;
    }

    int criteria(Graph&, const Array<int>& vertices, const Array<int>&, void* context)
    {
        const Collector& c = *static_cast<const Collector*>(context);
        // With the vertex count, a subgraph grown by one vertex gets a different value. With the
        // constant, no two subgraphs differ.
        return c.criteria == 0 ? vertices.size() : 7;
    }

    // Every subtree by brute force: single vertices and the edge subsets that form a
    // tree (connected, one edge fewer than vertices).
    std::set<Tree> bruteForceTrees(int n, const Edges& edges, int minVertices, int maxVertices,
                                   const std::set<int>& rejected)
    {
        std::set<Tree> result;
        // Single vertices have no edges, so the edge masks below, which start at 1, can't produce
        // them.
        for (int v = 0; v < n; v++)
            if (minVertices <= 1 && maxVertices >= 1 && rejected.count(v) == 0)
                result.insert({{v}, {}});
        const int m = static_cast<int>(edges.size());
        // One bit per edge, so m has to stay below the width of unsigned. The callers reach at
        // most 12 edges, which makes 4095 masks.
        for (unsigned mask = 1; mask < (1u << m); mask++)
        {
            std::set<int> vs;
            std::vector<int> es;
            for (int i = 0; i < m; i++)
                if (mask >> i & 1)
                {
                    vs.insert(edges[i].first);
                    vs.insert(edges[i].second);
                    es.push_back(i);
                }
            const int count = static_cast<int>(vs.size());
            // This count alone is not enough: a triangle plus a separate edge has 4 edges and 5
            // vertices and passes. The cycle test below is what rejects it.
            if (static_cast<int>(es.size()) != count - 1 || count < minVertices || count > maxVertices)
                continue;
            bool ok = true;
            for (int v : vs)
                if (rejected.count(v) != 0)
                    ok = false;
            // Union-find: n - 1 edges without a cycle make a spanning tree.
            std::vector<int> parent(n);
            for (int v = 0; v < n; v++)
                parent[v] = v;
            auto find = [&](int x) {
                // Points x at its grandparent on the way up, which keeps the chains short.
                while (parent[x] != x)
                    x = parent[x] = parent[parent[x]];
                return x;
            };
            for (int i : es)
            {
                const int a = find(edges[i].first);
                const int b = find(edges[i].second);
                // Both ends are already in one set, so this edge closes a cycle.
                if (a == b)
                    ok = false;
                parent[a] = b;
            }
            // The set iterates in ascending order and the edges were added by ascending index, so
            // the key has the same sorted form as the one collect() builds.
            if (ok)
                result.insert({std::vector<int>(vs.begin(), vs.end()), es});
        }
        return result;
    }

    // Drops the report counts, so a subtree reported twice looks the same here. That is why the
    // tests also call eachOnce().
    std::set<Tree> keys(const Collector& c)
    {
        std::set<Tree> result;
        for (const auto& entry : c.seen)
            result.insert(entry.first);
        return result;
    }

    bool eachOnce(const Collector& c)
    {
        for (const auto& entry : c.seen)
            if (entry.second != 1)
                return false;
        return true;
    }
}

TEST(EdgeSubgraphEnumerator, ReportsEverySubtreeOfPathOnce)
{
    // Path a-b-c: edges 0 (a-b) and 1 (b-c).
    struct Case
    {
        const char* name;
        int minVertices;  // -1: default
        int maxVertices;  // -1: default
        // Hiding vertex 1 leaves only the single vertices 0 and 2, because both edges of the path
        // touch it.
        int rejected;     // vertex hidden by the filter, -1: none
        std::set<Tree> expected;
    };
    const Case cases[] = {
        {"defaults",
         -1,
         -1,
         -1,
         {{{0}, {}}, {{1}, {}}, {{2}, {}}, {{0, 1}, {0}}, {{1, 2}, {1}}, {{0, 1, 2}, {0, 1}}}},
        {"max_vertices 1", -1, 1, -1, {{{0}, {}}, {{1}, {}}, {{2}, {}}}},
        {"min_vertices 2", 2, -1, -1, {{{0, 1}, {0}}, {{1, 2}, {1}}, {{0, 1, 2}, {0, 1}}}},
        {"middle vertex filtered out", -1, -1, 1, {{{0}, {}}, {{2}, {}}}},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Graph g;
        buildGraph(g, 3, {{0, 1}, {1, 2}});
        // All vertices are let through first and single ones hidden after that. The filter must
        // outlive process(), since the enumerator is given only its address.
        Filter filter;
        filter.initAll(g.vertexEnd());
        if (c.rejected >= 0)
            filter.hide(c.rejected);

        Collector got;
        EdgeSubgraphEnumerator enumerator(g);
        enumerator.cb_subgraph = collect;
        enumerator.context = &got;
        enumerator.vertex_filter = &filter;
        if (c.minVertices >= 0)
            enumerator.min_vertices = c.minVertices;
        if (c.maxVertices >= 0)
            enumerator.max_vertices = c.maxVertices;
        enumerator.process();

        EXPECT_EQ(keys(got), c.expected);
        EXPECT_TRUE(eachOnce(got));
        EXPECT_TRUE(got.treeShaped);
    }
}

TEST(EdgeSubgraphEnumerator, MatchesBruteForceOnRandomGraphs)
{
    // The fixed seed gives the same graphs on each run with the same standard library.
    std::mt19937 random(5);
    for (int round = 0; round < 60; round++)
    {
        const int n = 3 + round % 5;
        Edges all;
        // Starts from the complete graph with a random direction for each edge, so subtrees must
        // be found whichever end is beg. The shuffle then decides which edges stay and what
        // indices they get.
        for (int i = 0; i < n; i++)
            for (int j = i + 1; j < n; j++)
                all.push_back(random() % 2 ? std::make_pair(i, j) : std::make_pair(j, i));
        std::shuffle(all.begin(), all.end(), random);
        // Between n - 1 and n + 5 edges, capped by the complete graph: with n = 3 there are at
        // most 3. The kept edges need not connect the graph.
        const int m = std::min<int>(static_cast<int>(all.size()), n - 1 + round % 7);
        const Edges edges(all.begin(), all.begin() + m);

        const int minVertices = round % 3 == 0 ? 2 : 1;
        const int maxVertices = round % 4 == 0 ? 3 : n;
        std::set<int> rejected;
        // round % 5 is zero exactly when n is 3, so one of three vertices is hidden in these
        // rounds.
        if (round % 5 == 0)
            rejected.insert(static_cast<int>(random() % n));

        Graph g;
        buildGraph(g, n, edges);
        Filter filter;
        filter.initAll(g.vertexEnd());
        for (int v : rejected)
            filter.hide(v);

        Collector got;
        EdgeSubgraphEnumerator enumerator(g);
        enumerator.cb_subgraph = collect;
        enumerator.context = &got;
        enumerator.min_vertices = minVertices;
        enumerator.max_vertices = maxVertices;
        // Without a hidden vertex no filter is attached, which also covers the enumerator's
        // default.
        if (!rejected.empty())
            enumerator.vertex_filter = &filter;
        enumerator.process();

        SCOPED_TRACE(round);
        EXPECT_EQ(keys(got), bruteForceTrees(n, edges, minVertices, maxVertices, rejected));
        EXPECT_TRUE(eachOnce(got));
        EXPECT_TRUE(got.treeShaped);
    }
}

TEST(EdgeSubgraphEnumerator, CountsSubtreesOfLargerShapes)
{
    struct Case
    {
        const char* name;
        int vertices;
        Edges edges;
        long long expected;
    };
    auto path = [](int n) {
        Edges e;
        for (int i = 0; i + 1 < n; i++)
            e.push_back({i, i + 1});
        return e;
    };
    auto ring = [](int n) {
        Edges e;
        for (int i = 0; i < n; i++)
            e.push_back({i, (i + 1) % n});
        return e;
    };
    auto star = [](int leaves) {
        Edges e;
        for (int i = 1; i <= leaves; i++)
            e.push_back({0, i});
        return e;
    };
    // A path has one subtree per pair of end positions, 45150 for 300 vertices. A ring has 40 arcs
    // of each size from 1 to 40, the largest being the ring less one edge, so 1600. A star has
    // 1024 leaf subsets around the hub plus 10 lone leaves, so 1034.
    const Case cases[] = {
        {"path of 300 (n(n+1)/2)", 300, path(300), 300LL * 301 / 2},
        {"ring of 40 (n^2)", 40, ring(40), 40LL * 40},
        {"star with 10 leaves (2^k + k)", 11, star(10), 1024 + 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Graph g;
        buildGraph(g, c.vertices, c.edges);
        long long count = 0;
        EdgeSubgraphEnumerator enumerator(g);
        enumerator.context = &count;
        // The lambda captures nothing, so the tally is reached through the context pointer.
        enumerator.cb_subgraph = [](Graph&, const Array<int>&, const Array<int>&, void* context) {
            ++*static_cast<long long*>(context);
        };
        enumerator.process();
        EXPECT_EQ(count, c.expected);
    }
}

TEST(EdgeSubgraphEnumerator, MaximalModeSuppressesSubgraphsWithEqualCodedChild)
{
    struct Case
    {
        const char* name;
        int criteria; // 0: vertex count (never equal), 1: constant (always equal)
        bool expectSingleA;
        bool expectPairAB;
    };
    // On the path 0-1-2 the constant value makes {0} equal to {0, 1}, and {0, 1} equal to the
    // whole path, so both are dropped. The vertex count changes with each step and nothing is
    // dropped.
    const Case cases[] = {
        {"distinct codes keep every subgraph", 0, true, true},
        {"equal codes drop subgraphs that were grown further", 1, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Graph g;
        buildGraph(g, 3, {{0, 1}, {1, 2}});
        Collector got;
        got.criteria = c.criteria;
        EdgeSubgraphEnumerator enumerator(g);
        enumerator.cb_subgraph = collect;
        enumerator.cb_maximal_criteria_value = criteria;
        enumerator.handle_maximal = true;
        enumerator.context = &got;
        enumerator.process();

        const std::set<Tree> reported = keys(got);
        EXPECT_EQ(reported.count({{0}, {}}) == 1, c.expectSingleA);
        EXPECT_EQ(reported.count({{0, 1}, {0}}) == 1, c.expectPairAB);
        // The whole path can't grow any further, so it is reported under either criteria.
        EXPECT_EQ(reported.count({{0, 1, 2}, {0, 1}}), 1u);
    }
}
