/*
 * Checks the automorphism search against a brute-force answer on small graphs and, on larger ones,
 * against itself under relabelling, reuse and alternative settings. A labelled description is
 * built into a Graph with the same indices, and the callbacks read the labels back through a
 * shared context that also records calls and found mappings. Each run configures a search, calls
 * process and only then asks for the order and the orbit ranks. Orbits from different sources are
 * brought to one form, the smallest member of each orbit, and orders are compared through the
 * labelled structure they arrange. The remaining tests cover empty input, misconfiguration,
 * negative ranks, cancellation and deep searches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/cancellation_handler.h"
#include "graph/automorphism_search.h"
#include "graph_test_support.h"

#include "../base/always_cancelled.h"

using namespace velmor;
using namespace velmor::graph_testing;

namespace
{
    // A graph with vertex and edge labels; vertex i of the Graph is vertex i here and edge
    // k is the k-th added edge.
    struct Labelled
    {
        int n = 0;
        std::vector<std::pair<int, int>> edges;
        // One entry per vertex. Labels must not be negative, because the callbacks hand them to
        // the search as ranks and a negative rank makes it throw.
        std::vector<int> vertexLabel;
        // Runs parallel to edges. Values start at 0, which leaves -1 free to mean that two
        // vertices are not joined.
        std::vector<int> edgeLabel;
        // Either empty, when nothing is excluded, or one flag per vertex with nonzero meaning
        // excluded.
        std::vector<int> excluded;
    };

    // Vertices and edges are added to a cleared graph in list order. The callbacks index the label
    // vectors directly with graph indices, so changing this order would attach labels to the wrong
    // elements.
    void build(Graph& graph, const Labelled& g)
    {
        graph.clear();
        for (int i = 0; i < g.n; i++)
            graph.addVertex();
        for (const auto& e : g.edges)
            graph.addEdge(e.first, e.second);
    }

    // The emptiness test has to come first, since an empty vector stands for no exclusions and
    // must not be indexed.
    bool isExcluded(const Labelled& g, int v)
    {
        return !g.excluded.empty() && g.excluded[v] != 0;
    }

    // Returns -1 for a pair without an edge. No label has that value, so comparing results checks
    // adjacency and label together.
    int edgeLabelBetween(const Labelled& g, const Graph& graph, int a, int b)
    {
        const int e = graph.findEdgeIndex(a, b);
        return e == -1 ? -1 : g.edgeLabel[e];
    }

    // Labels at each position, then the edge code of every position pair: a key that
    // depends only on the labelled structure as arranged by the order.
    std::vector<int> arrangementKey(const Labelled& g, const Graph& graph, const std::vector<int>& order)
    {
        // For the unlabelled path 0-1-2 in the order 0, 2, 1 the key is 0, 0, 0 for the labels,
        // then 0 for the unjoined pair (0, 2) and 1 for each of (0, 1) and (2, 1).
        std::vector<int> key;
        for (int v : order)
            key.push_back(g.vertexLabel[v]);
        // Adding 1 turns a missing edge into 0 and label k into k + 1. The number of pairs grows
        // with the square of the order, which is acceptable at these graph sizes.
        for (size_t i = 0; i < order.size(); i++)
            for (size_t j = i + 1; j < order.size(); j++)
                key.push_back(edgeLabelBetween(g, graph, order[i], order[j]) + 1);
        return key;
    }

    // Reaches the callbacks as their void pointer. Both pointers must be set before process runs,
    // and the objects they point to must outlive it.
    struct Context
    {
        const Labelled* g = nullptr;
        Graph* graph = nullptr;
        int compareCalls = 0;
        // Counts calls of the two vertex callbacks only; the edge rank and the automorphism check
        // leave it alone.
        int otherCalls = 0;
        // Mappings in the order the search reported them, each with one entry per vertex.
        std::vector<std::vector<int>> found;
    };

    int vertexRank(Graph&, int x, void* context)
    {
        Context& c = *static_cast<Context*>(context);
        c.otherCalls++;
        return c.g->vertexLabel[x];
    }

    // The sign orders the vertices and zero puts them in one class. Labels are small and not
    // negative, so the difference cannot overflow.
    int vertexCompare(Graph&, int x, int y, void* context)
    {
        Context& c = *static_cast<Context*>(context);
        c.otherCalls++;
        return c.g->vertexLabel[x] - c.g->vertexLabel[y];
    }

    int edgeRank(Graph&, int e, void* context)
    {
        return static_cast<Context*>(context)->g->edgeLabel[e];
    }

    // Edge ranks are not compared by the search itself; this keeps them.
    bool checkEdgeLabels(Graph& graph, const Array<int>& mapping, void* context)
    {
        // A mapped pair that is not joined yields -1 and so fails the comparison, which means
        // adjacency is checked along with the labels.
        const Labelled& g = *static_cast<Context*>(context)->g;
        for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
        {
            const Edge& edge = graph.getEdge(e);
            // Vertices left out of the search have a negative image. Their edges must be skipped
            // before the image is used as a vertex index.
            if (mapping[edge.beg] < 0 || mapping[edge.end] < 0)
                continue;
            if (edgeLabelBetween(g, graph, mapping[edge.beg], mapping[edge.end]) != g.edgeLabel[e])
                return false;
        }
        return true;
    }

    // Reads both arrays as vertex orders and compares their keys lexicographically: -1 if the
    // current one is smaller, 0 if both arrange the same labelled structure. The invariance test
    // uses the same key, so it checks the quantity that the search ranks leaves by.
    int compareMapped(Graph& graph, const Array<int>& current, const Array<int>& best, void* context)
    {
        Context& c = *static_cast<Context*>(context);
        c.compareCalls++;
        const std::vector<int> a = arrangementKey(*c.g, graph, toVector(current));
        const std::vector<int> b = arrangementKey(*c.g, graph, toVector(best));
        return a < b ? -1 : (b < a ? 1 : 0);
    }

    // The mapping arrives as a bare pointer, so its length comes from the graph in the context.
    // The entries are copied and the pointer is not kept.
    void automorphismFound(const int* mapping, void* context)
    {
        Context& c = *static_cast<Context*>(context);
        c.found.emplace_back(mapping, mapping + c.graph->vertexEnd());
    }

    // Expects perm to be one-to-one. Then checking that every edge lands on an edge is enough: the
    // number of edges is the same on both sides, so unjoined pairs must land on unjoined pairs.
    bool isLabelledAutomorphism(const Labelled& g, const Graph& graph, const std::vector<int>& perm)
    {
        for (int v = 0; v < g.n; v++)
        {
            // An excluded vertex must be marked -1, and no other vertex may map to it.
            if (isExcluded(g, v))
            {
                if (perm[v] != -1)
                    return false;
                continue;
            }
            // The negative test comes first, because the image is used as an index right after it.
            if (perm[v] < 0 || isExcluded(g, perm[v]) || g.vertexLabel[perm[v]] != g.vertexLabel[v])
                return false;
        }
        for (size_t k = 0; k < g.edges.size(); k++)
        {
            const int a = g.edges[k].first;
            const int b = g.edges[k].second;
            if (isExcluded(g, a) || isExcluded(g, b))
                continue;
            if (edgeLabelBetween(g, graph, perm[a], perm[b]) != g.edgeLabel[k])
                return false;
        }
        return true;
    }

    // Orbit partition as the smallest member of each vertex's orbit (-1 when excluded).
    std::vector<int> orbitsOf(int n, const std::vector<std::vector<int>>& perms, const std::vector<int>& excluded)
    {
        // Joins v with its image under each permutation. This gives the orbits of the whole group
        // even if only generators are passed, so a short list from the search can be compared with
        // the full list from brute force. With n = 3 and the single permutation {2, 1, 0} the
        // result is {0, 1, 0}.
        std::vector<int> parent(n);
        std::iota(parent.begin(), parent.end(), 0);
        // Ends because a parent is never larger than its child.
        auto find = [&](int x) {
            while (parent[x] != x)
                x = parent[x];
            return x;
        };
        for (const auto& perm : perms)
            for (int v = 0; v < n; v++)
                if (perm[v] >= 0)
                {
                    const int a = find(v);
                    const int b = find(perm[v]);
                    // Hanging the larger root below the smaller one keeps the smallest member as
                    // the root, and that member is what the result reports.
                    parent[std::max(a, b)] = std::min(a, b);
                }
        std::vector<int> result(n);
        for (int v = 0; v < n; v++)
            result[v] = (!excluded.empty() && excluded[v]) ? -1 : find(v);
        return result;
    }

    // Tries every arrangement of the vertices that are not excluded. The cost is factorial: the
    // graphs passed in have at most 8 vertices, which is 40320 permutations, and a few more would
    // make the test impractical.
    std::vector<int> bruteForceOrbits(const Labelled& g, const Graph& graph)
    {
        std::vector<int> searched;
        for (int v = 0; v < g.n; v++)
            if (!isExcluded(g, v))
                searched.push_back(v);
        // Starts in ascending order, which next_permutation needs to visit every arrangement
        // before it returns false.
        std::vector<int> images = searched;
        std::vector<std::vector<int>> automorphisms;
        // The body runs before the first advance, so the identity is included, and a graph with
        // every vertex excluded still gets its one empty permutation.
        do
        {
            std::vector<int> perm(g.n, -1);
            for (size_t i = 0; i < searched.size(); i++)
                perm[searched[i]] = images[i];
            if (isLabelledAutomorphism(g, graph, perm))
                automorphisms.push_back(perm);
        } while (std::next_permutation(images.begin(), images.end()));
        return orbitsOf(g.n, automorphisms, g.excluded);
    }

    // Orbits from the ranks of getCanonicalOrbitRanks: equal ranks, one orbit.
    std::vector<int> orbitsFromRanks(const Array<int>& ranks)
    {
        // Replaces each rank by the first vertex that has it, so ranks {0, 2, 0} become {0, 1, 0},
        // the same form that orbitsOf gives. Negative ranks belong to excluded vertices and stay
        // -1.
        std::vector<int> result(ranks.size(), -1);
        for (int v = 0; v < ranks.size(); v++)
        {
            if (ranks[v] < 0)
                continue;
            // The loop finds a match at w = v at the latest.
            for (int w = 0; w <= v; w++)
                if (ranks[w] == ranks[v])
                {
                    result[v] = w;
                    break;
                }
        }
        return result;
    }

    struct Mode
    {
        const char* name;
        // Chooses which of the two vertex callbacks is installed.
        bool compareMode;
        bool degreeFirst;
        bool reverseSplit;
        bool batches;
        // Bounds the stored automorphisms. The results must not depend on it, which the row with a
        // limit of 1 checks.
        int maxStored;
        // When false, the search looks for automorphisms only and runSearch does not ask for orbit
        // ranks.
        bool canonical;
    };

    // The first row also serves as the plain configuration of several later tests. One of them
    // adds a compare callback to provoke a conflict, so that row must stay in rank mode.
    const Mode modes[] = {
        {"rank mode", false, true, false, false, 100, true},
        {"compare mode", true, true, false, false, 100, true},
        {"compare mode, degree last", true, false, false, false, 100, true},
        {"reverse split order", false, true, true, false, 100, true},
        {"batch refinement", true, false, true, true, 100, true},
        {"one stored automorphism", false, true, false, false, 1, true},
        {"automorphisms only", false, true, false, false, 100, false},
    };

    // Stores pointers into context and g, so both must live until process returns. It sets every
    // callback except the unused vertex one, which lets it undo a replaced edge callback when a
    // search object is reused.
    void configure(AutomorphismSearch& search, const Mode& mode, Context& context, const Labelled& g)
    {
        search.find_canonical_order = mode.canonical;
        search.degree_first = mode.degreeFirst;
        search.reverse_split_order = mode.reverseSplit;
        search.refine_in_batches = mode.batches;
        search.max_stored_automorphisms = mode.maxStored;
        search.cb_context = &context;
        search.automorphism_context = &context;
        // Only one of the two may be set; process refuses a search that has both.
        if (mode.compareMode)
            search.cb_vertex_compare = vertexCompare;
        else
            search.cb_vertex_rank = vertexRank;
        search.cb_edge_rank = edgeRank;
        search.cb_check_automorphism = checkEdgeLabels;
        search.cb_compare_mapped = compareMapped;
        search.cb_automorphism_found = automorphismFound;
        // A null pointer says that nothing is excluded.
        search.excluded_vertices = g.excluded.empty() ? nullptr : g.excluded.data();
    }

    // The engine's sequence is fixed by the standard, but the distribution and the shuffle are
    // not. The same seed therefore repeats within one standard library and may give other graphs
    // with another.
    Labelled randomLabelled(std::mt19937& rng, int n, double density, int vertexLabels, int edgeLabels,
                            bool withExclusions)
    {
        Labelled g;
        g.n = n;
        for (int a = 0; a < n; a++)
            for (int b = a + 1; b < n; b++)
                if (std::uniform_real_distribution<double>(0, 1)(rng) < density)
                    g.edges.push_back({a, b});
        // Without the shuffle edge indices would follow the vertex numbering. Labels are drawn
        // afterwards, so they need not be moved along.
        std::shuffle(g.edges.begin(), g.edges.end(), rng);
        for (int v = 0; v < n; v++)
            g.vertexLabel.push_back(static_cast<int>(rng() % vertexLabels));
        for (size_t e = 0; e < g.edges.size(); e++)
            g.edgeLabel.push_back(static_cast<int>(rng() % edgeLabels));
        // Excludes about one vertex in five. On a small graph this can be none of them or all of
        // them.
        if (withExclusions)
            for (int v = 0; v < n; v++)
                g.excluded.push_back(rng() % 5 == 0 ? 1 : 0);
        return g;
    }

    Labelled unlabelled(int n, std::vector<std::pair<int, int>> edges)
    {
        Labelled g;
        g.n = n;
        g.edges = std::move(edges);
        g.vertexLabel.assign(n, 0);
        // The size is read from g.edges because the parameter has already been moved from.
        g.edgeLabel.assign(g.edges.size(), 0);
        return g;
    }

    // The remainder closes the ring by joining n - 1 to 0. It needs n of at least 3, since 2 would
    // produce the same edge twice and 1 a loop.
    Labelled cycle(int n)
    {
        std::vector<std::pair<int, int>> edges;
        for (int i = 0; i < n; i++)
            edges.push_back({i, (i + 1) % n});
        return unlabelled(n, edges);
    }

    // Vertices of b are shifted by a.n, so in the union of two triangles the second one has
    // vertices 3, 4 and 5. Exclusions are not merged, so both inputs must come without them.
    Labelled disjointUnion(const Labelled& a, const Labelled& b)
    {
        Labelled g = a;
        g.n = a.n + b.n;
        for (size_t k = 0; k < b.edges.size(); k++)
        {
            g.edges.push_back({b.edges[k].first + a.n, b.edges[k].second + a.n});
            g.edgeLabel.push_back(b.edgeLabel[k]);
        }
        g.vertexLabel.insert(g.vertexLabel.end(), b.vertexLabel.begin(), b.vertexLabel.end());
        return g;
    }

    // None of these has more than 8 vertices, which keeps brute force affordable. The invariance
    // test also uses the length of this list to find the graph it appends next.
    std::vector<Labelled> symmetricGraphs()
    {
        std::vector<Labelled> graphs;
        graphs.push_back(cycle(6));
        graphs.push_back(cycle(8));
        // The complete graph on four vertices, followed by the complete bipartite graph on three
        // and three and the cube. In each of them all vertices form one orbit.
        graphs.push_back(unlabelled(4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}));
        graphs.push_back(unlabelled(6, {{0, 3}, {0, 4}, {0, 5}, {1, 3}, {1, 4}, {1, 5}, {2, 3}, {2, 4}, {2, 5}}));
        graphs.push_back(unlabelled(8, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4},
                                        {0, 4}, {1, 5}, {2, 6}, {3, 7}}));
        graphs.push_back(disjointUnion(cycle(3), cycle(3)));
        graphs.push_back(unlabelled(6, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}));
        graphs.push_back(unlabelled(5, {}));
        // A ladder of four rungs. Its ends have degree 2 and its middle vertices degree 3, so
        // there are two orbits of four.
        graphs.push_back(unlabelled(8, {{0, 1}, {1, 2}, {2, 3}, {4, 5}, {5, 6}, {6, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}));
        graphs.push_back(unlabelled(8, {{0, 1}, {2, 3}, {4, 5}, {6, 7}}));
        Labelled labelledCycle = cycle(6);
        // Alternating labels leave only rotations by an even number of steps. A reflection through
        // a vertex would swap its two differently labelled edges, and one through an edge would
        // swap the vertex labels. The orbits are {0, 2, 4} and {1, 3, 5}.
        labelledCycle.vertexLabel = {0, 1, 0, 1, 0, 1};
        labelledCycle.edgeLabel = {0, 1, 0, 1, 0, 1};
        graphs.push_back(labelledCycle);
        // Trees whose equivalent leaves are pruned by automorphisms above the leaves: a
        // binary tree, and a star whose leaves split by edge label.
        graphs.push_back(unlabelled(7, {{0, 1}, {0, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}}));
        Labelled labelledStar = unlabelled(8, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}});
        // Splits the seven leaves into 1, 3, 5 with label 0 and 2, 4, 6, 7 with label 1. The
        // vertex labels alone would not separate them.
        labelledStar.edgeLabel = {0, 1, 0, 1, 0, 1, 1};
        graphs.push_back(labelledStar);
        return graphs;
    }

    struct Outcome
    {
        std::vector<int> order;
        // Taken from the orbit ranks, and left empty in a mode that does not search for a
        // canonical order.
        std::vector<int> orbits;
        // Computed from the reported mappings alone, independently of the ranks.
        std::vector<int> generatorOrbits;
        std::vector<std::vector<int>> generators;
    };

    // Uses a new search and a new context on every call, so nothing carries over between runs. The
    // graph must have been built from g, because labels are looked up by graph index.
    Outcome runSearch(const Labelled& g, Graph& graph, const Mode& mode)
    {
        Context context;
        context.g = &g;
        context.graph = &graph;
        AutomorphismSearch search;
        configure(search, mode, context, g);
        search.process(graph);
        Outcome outcome;
        Array<int> order;
        search.getCanonicalOrder(order);
        outcome.order = toVector(order);
        // Orbit ranks are requested only from a search that was told to find a canonical order.
        if (mode.canonical)
        {
            Array<int> ranks;
            search.getCanonicalOrbitRanks(ranks);
            outcome.orbits = orbitsFromRanks(ranks);
        }
        outcome.generators = context.found;
        outcome.generatorOrbits = orbitsOf(g.n, context.found, g.excluded);
        return outcome;
    }

    TEST(AutomorphismSearchTest, OrbitsMatchBruteForceOnSmallGraphs)
    {
        std::mt19937 rng(2024);
        std::vector<Labelled> graphs = symmetricGraphs();
        // Sizes run from 1 to 8, the limit for brute force. The remainders of k vary the number of
        // vertex and edge labels, and every fourth graph has exclusions.
        for (int k = 0; k < 60; k++)
            graphs.push_back(randomLabelled(rng, 1 + static_cast<int>(rng() % 8), 0.4, 1 + k % 3, 1 + k % 2, k % 4 == 3));
        for (size_t index = 0; index < graphs.size(); index++)
        {
            const Labelled& g = graphs[index];
            Graph graph;
            build(graph, g);
            // Depends on the graph alone, so it is computed once and shared by all modes.
            const std::vector<int> expected = bruteForceOrbits(g, graph);
            for (const Mode& mode : modes)
            {
                SCOPED_TRACE("graph " + std::to_string(index) + ", " + mode.name);
                const Outcome outcome = runSearch(g, graph, mode);
                // Checks each mapping by itself. The orbit comparison that follows then shows that
                // together they reach as far as the full group does.
                for (const auto& perm : outcome.generators)
                    EXPECT_TRUE(isLabelledAutomorphism(g, graph, perm));
                EXPECT_EQ(outcome.generatorOrbits, expected);
                if (mode.canonical)
                {
                    EXPECT_EQ(outcome.orbits, expected);
                }
            }
        }
    }

    int failingEdgeRank(Graph&, int, void*)
    {
        // A negative rank leaves the ranks to be asked during refinement, where the first
        // neighbour counted fails in the middle of a split.
        return -1;
    }

    // One search object runs a sequence of graphs of changing size, some of which fail part
    // way through a split; every successful run must give what a fresh object gives.
    TEST(AutomorphismSearchTest, ReusedSearchGivesTheResultsOfAFreshOne)
    {
        std::mt19937 rng(515);
        struct Step
        {
            Labelled g;
            // Marks a step that runs with the failing edge callback and must throw.
            bool fails;
        };
        // Sizes go down and up again, and each failing step is followed by one that must succeed,
        // so leftovers of a larger or interrupted run would show.
        std::vector<Step> steps;
        steps.push_back({randomLabelled(rng, 14, 0.3, 2, 2, false), false});
        steps.push_back({cycle(6), false});
        steps.push_back({randomLabelled(rng, 9, 0.4, 1, 2, false), true});
        steps.push_back({randomLabelled(rng, 20, 0.2, 2, 1, true), false});
        steps.push_back({randomLabelled(rng, 20, 0.2, 3, 2, false), true});
        steps.push_back({unlabelled(8, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}}), false});
        steps.push_back({unlabelled(5, {}), false});
        steps.push_back({randomLabelled(rng, 24, 0.15, 2, 2, true), false});
        for (const Mode& mode : modes)
        {
            SCOPED_TRACE(mode.name);
            // Lives across all steps of a mode, while the graph and the context are new in each
            // step.
            AutomorphismSearch reused;
            for (size_t index = 0; index < steps.size(); index++)
            {
                SCOPED_TRACE("step " + std::to_string(index));
                const Labelled& g = steps[index].g;
                Graph graph;
                build(graph, g);
                Context context;
                context.g = &g;
                context.graph = &graph;
                // Has to be repeated in every step: the pointers from the previous step refer to
                // objects that no longer exist, and a failing step leaves its own edge callback
                // behind.
                configure(reused, mode, context, g);
                if (steps[index].fails)
                {
                    // Must follow configure, which would otherwise put the normal callback back.
                    reused.cb_edge_rank = failingEdgeRank;
                    EXPECT_THROW(reused.process(graph), ArrayError);
                    continue;
                }
                reused.process(graph);
                Array<int> order;
                reused.getCanonicalOrder(order);
                const Outcome fresh = runSearch(g, graph, mode);
                // Compares the order itself and not just its key. Both searches get the same graph
                // and settings, so they must agree vertex by vertex, and the generators must match
                // in sequence too.
                EXPECT_EQ(toVector(order), fresh.order);
                EXPECT_EQ(context.found, fresh.generators);
                if (mode.canonical)
                {
                    Array<int> ranks;
                    reused.getCanonicalOrbitRanks(ranks);
                    EXPECT_EQ(orbitsFromRanks(ranks), fresh.orbits);
                }
            }
        }
    }

    // Vertex v becomes perm[v]; with perm {2, 0, 1} the label of vertex 0 moves to position 2.
    // Labels and exclusions move with their vertices, so the result is the same structure under
    // other numbers.
    Labelled relabel(const Labelled& g, const std::vector<int>& perm, std::mt19937& rng)
    {
        Labelled h;
        h.n = g.n;
        h.vertexLabel.assign(g.n, 0);
        for (int v = 0; v < g.n; v++)
            h.vertexLabel[perm[v]] = g.vertexLabel[v];
        if (!g.excluded.empty())
        {
            h.excluded.assign(g.n, 0);
            for (int v = 0; v < g.n; v++)
                h.excluded[perm[v]] = g.excluded[v];
        }
        // Shuffles positions instead of edges, so that each edge can take its label along.
        std::vector<size_t> edgeOrder(g.edges.size());
        std::iota(edgeOrder.begin(), edgeOrder.end(), 0);
        std::shuffle(edgeOrder.begin(), edgeOrder.end(), rng);
        for (size_t k : edgeOrder)
        {
            int a = perm[g.edges[k].first];
            int b = perm[g.edges[k].second];
            // Swapping endpoints at random keeps the result from depending on which end of an edge
            // was given first.
            if (rng() % 2)
                std::swap(a, b);
            h.edges.push_back({a, b});
            h.edgeLabel.push_back(g.edgeLabel[k]);
        }
        return h;
    }

    TEST(AutomorphismSearchTest, CanonicalOrderIsInvariantUnderRelabelling)
    {
        std::mt19937 rng(77);
        std::vector<Labelled> graphs = symmetricGraphs();
        // Petersen graph, 3x3 grid, four triangles, a 12-cycle and random larger graphs.
        graphs.push_back(unlabelled(10, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {0, 5}, {1, 6}, {2, 7}, {3, 8},
                                         {4, 9}, {5, 7}, {7, 9}, {9, 6}, {6, 8}, {8, 5}}));
        graphs.push_back(unlabelled(9, {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {6, 7}, {7, 8}, {0, 3}, {3, 6}, {1, 4},
                                        {4, 7}, {2, 5}, {5, 8}}));
        graphs.push_back(disjointUnion(disjointUnion(cycle(3), cycle(3)), disjointUnion(cycle(3), cycle(3))));
        graphs.push_back(disjointUnion(disjointUnion(cycle(3), cycle(3)), cycle(6)));
        graphs.push_back(cycle(12));
        // A 4x4 torus, two copies of the Petersen graph and a ladder of six rungs: many
        // automorphisms, so many leaves compare equal and prune each other.
        std::vector<std::pair<int, int>> torus;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
            {
                // Joins each cell to its right and lower neighbour, wrapping at the borders. Cell
                // 15, in row 3 and column 3, is joined to 12 and to 3. Taking only two directions
                // adds each edge once.
                torus.push_back({4 * r + c, 4 * r + (c + 1) % 4});
                torus.push_back({4 * r + c, 4 * ((r + 1) % 4) + c});
            }
        graphs.push_back(unlabelled(16, torus));
        // The Petersen graph is the first one appended after the symmetric graphs, so its index
        // equals the length of that list. Nothing may be inserted before it.
        const Labelled petersen = graphs[symmetricGraphs().size()];
        graphs.push_back(disjointUnion(petersen, petersen));
        std::vector<std::pair<int, int>> ladder;
        for (int i = 0; i < 6; i++)
        {
            ladder.push_back({i, 6 + i});
            // The last rung has no successor, so the rails get five edges each.
            if (i + 1 < 6)
            {
                ladder.push_back({i, i + 1});
                ladder.push_back({6 + i, 7 + i});
            }
        }
        graphs.push_back(unlabelled(12, ladder));
        // A star of 40 leaves, and a centre with six branches of five leaves each.
        std::vector<std::pair<int, int>> star;
        for (int i = 1; i <= 40; i++)
            star.push_back({0, i});
        graphs.push_back(unlabelled(41, star));
        std::vector<std::pair<int, int>> starOfStars;
        for (int b = 0; b < 6; b++)
        {
            // Every branch takes six consecutive numbers, itself and its five leaves. Branch 0 is
            // vertex 1 with leaves 2 to 6, and branch 5 is vertex 31 with leaves 32 to 36, which
            // makes 37 vertices with the centre.
            const int branch = 1 + 6 * b;
            starOfStars.push_back({0, branch});
            for (int l = 1; l <= 5; l++)
                starOfStars.push_back({branch, branch + l});
        }
        graphs.push_back(unlabelled(37, starOfStars));
        // These have 6 to 15 vertices. They can be larger than in the orbit test because no brute
        // force is run on them.
        for (int k = 0; k < 30; k++)
            graphs.push_back(randomLabelled(rng, 6 + static_cast<int>(rng() % 10), k % 2 ? 0.2 : 0.5, 1 + k % 2,
                                            1 + (k / 2) % 2, k % 5 == 4));
        for (size_t index = 0; index < graphs.size(); index++)
        {
            const Labelled& g = graphs[index];
            Graph graph;
            build(graph, g);
            for (const Mode& mode : modes)
            {
                // Without the search for a canonical order there is nothing here that has to be
                // invariant.
                if (!mode.canonical)
                    continue;
                SCOPED_TRACE("graph " + std::to_string(index) + ", " + mode.name);
                const Outcome base = runSearch(g, graph, mode);
                std::vector<int> sorted = base.order;
                std::sort(sorted.begin(), sorted.end());
                std::vector<int> searched;
                for (int v = 0; v < g.n; v++)
                    if (!isExcluded(g, v))
                        searched.push_back(v);
                // Stops the test on failure, since the keys below only make sense for an order
                // that contains each searched vertex exactly once.
                ASSERT_EQ(sorted, searched) << "the order lists every searched vertex once";
                // The key is compared and not the order, because relabelling changes the vertex
                // numbers and symmetric vertices may trade places. The arrangement of labels and
                // edges has to stay the same.
                const std::vector<int> baseKey = arrangementKey(g, graph, base.order);
                for (int trial = 0; trial < 6; trial++)
                {
                    std::vector<int> perm(g.n);
                    std::iota(perm.begin(), perm.end(), 0);
                    std::shuffle(perm.begin(), perm.end(), rng);
                    const Labelled h = relabel(g, perm, rng);
                    Graph other;
                    build(other, h);
                    const Outcome relabelled = runSearch(h, other, mode);
                    // Uses the labels and the graph of the relabelled copy, as its order refers to
                    // their numbering.
                    EXPECT_EQ(arrangementKey(h, other, relabelled.order), baseKey) << "trial " << trial;
                }
            }
        }
    }

    TEST(AutomorphismSearchTest, VertexKeysGiveTheResultOfTheCompareCallback)
    {
        std::mt19937 rng(77);
        std::vector<Labelled> graphs = symmetricGraphs();
        for (int k = 0; k < 80; k++)
            graphs.push_back(randomLabelled(rng, 1 + static_cast<int>(rng() % 14), 0.3, 1 + k % 4, 1 + k % 3, k % 3 == 2));
        for (size_t index = 0; index < graphs.size(); index++)
        {
            const Labelled& g = graphs[index];
            Graph graph;
            build(graph, g);
            for (const Mode& mode : modes)
            {
                if (!mode.compareMode)
                    continue;
                SCOPED_TRACE("graph " + std::to_string(index) + ", " + mode.name);
                // The reference run, in which the vertices are compared through the callback.
                const Outcome expected = runSearch(g, graph, mode);

                Context context;
                context.g = &g;
                context.graph = &graph;
                AutomorphismSearch search;
                configure(search, mode, context, g);
                // vertexCompare returns the label difference, so the labels are such keys.
                search.vertex_keys = g.vertexLabel.data();
                search.process(graph);
                Array<int> order;
                search.getCanonicalOrder(order);
                EXPECT_EQ(toVector(order), expected.order);
                Array<int> ranks;
                search.getCanonicalOrbitRanks(ranks);
                EXPECT_EQ(orbitsFromRanks(ranks), expected.orbits);
                EXPECT_EQ(context.found, expected.generators);
                // The compare callback is still installed by configure, so a count of zero shows
                // that the keys were used in its place.
                EXPECT_EQ(context.otherCalls, 0);
            }
        }
    }

    TEST(AutomorphismSearchTest, OrbitsTakenAsRefinedRootGiveTheResultOfRefiningThem)
    {
        std::mt19937 rng(91);
        std::vector<Labelled> graphs = symmetricGraphs();
        for (int k = 0; k < 80; k++)
            graphs.push_back(randomLabelled(rng, 1 + static_cast<int>(rng() % 14), 0.3, 1 + k % 3, 1 + k % 3, k % 3 == 2));
        for (size_t index = 0; index < graphs.size(); index++)
        {
            const Labelled& g = graphs[index];
            Graph graph;
            build(graph, g);
            for (const Mode& mode : modes)
            {
                if (!mode.canonical)
                    continue;
                SCOPED_TRACE("graph " + std::to_string(index) + ", " + mode.name);
                // The orbits of a first search, as vertex labels: an equitable partition.
                Labelled byOrbit = g;
                {
                    // The block ends the first search and its context before the ones with the
                    // same names below are created.
                    Context context;
                    context.g = &g;
                    context.graph = &graph;
                    AutomorphismSearch search;
                    configure(search, mode, context, g);
                    search.process(graph);
                    Array<int> ranks;
                    search.getCanonicalOrbitRanks(ranks);
                    // Excluded vertices have rank -1. They are raised to 0 because these values
                    // are used as labels and must not be negative.
                    for (int v = 0; v < g.n; v++)
                        byOrbit.vertexLabel[v] = std::max(ranks[v], 0);
                }
                // Uses the same orbit labels but lets the search refine them itself, as the
                // reference for the run that skips this step.
                const Outcome refined = runSearch(byOrbit, graph, mode);

                Context context;
                context.g = &byOrbit;
                context.graph = &graph;
                AutomorphismSearch search;
                configure(search, mode, context, byOrbit);
                // Valid only because the labels are orbits: vertices of one orbit have equally
                // many neighbours in every other orbit, so refinement has nothing left to split.
                search.initial_partition_equitable = true;
                search.process(graph);
                // Children are tried in another order, so other generators may be found and,
                // once leaves have been compared, another of the equal best leaves kept.
                Array<int> order;
                search.getCanonicalOrder(order);
                EXPECT_EQ(arrangementKey(byOrbit, graph, toVector(order)),
                          arrangementKey(byOrbit, graph, refined.order));
                // If no two leaves were compared, there was no choice between equal ones, and the
                // order must then agree exactly.
                if (context.compareCalls == 0)
                {
                    EXPECT_EQ(toVector(order), refined.order);
                }
                Array<int> ranks;
                search.getCanonicalOrbitRanks(ranks);
                EXPECT_EQ(orbitsFromRanks(ranks), refined.orbits);
            }
        }
    }

    TEST(AutomorphismSearchTest, EmptyOrFullyExcludedGraphFiresNoCallback)
    {
        struct Case
        {
            const char* name;
            int n;
            bool excludeAll;
        };
        const Case cases[] = {{"empty graph", 0, false}, {"all excluded", 3, true}};
        for (const Case& tc : cases)
        {
            SCOPED_TRACE(tc.name);
            // Only the case with three vertices gets an edge, so exclusion is also tried on a
            // graph that is not edgeless.
            Labelled g = unlabelled(tc.n, tc.n == 3 ? std::vector<std::pair<int, int>>{{0, 1}} : std::vector<std::pair<int, int>>{});
            if (tc.excludeAll)
                g.excluded.assign(tc.n, 1);
            Graph graph;
            build(graph, g);
            Context context;
            context.g = &g;
            context.graph = &graph;
            AutomorphismSearch search;
            configure(search, modes[0], context, g);
            search.process(graph);
            Array<int> order;
            search.getCanonicalOrder(order);
            EXPECT_EQ(order.size(), 0);
            EXPECT_EQ(context.compareCalls, 0);
            EXPECT_TRUE(context.found.empty());
            Array<int> ranks;
            search.getCanonicalOrbitRanks(ranks);
            // Does nothing for the empty graph. With all vertices excluded, every rank must be the
            // marker for not searched.
            for (int v = 0; v < ranks.size(); v++)
                EXPECT_EQ(ranks[v], -1);
        }
    }

    TEST(AutomorphismSearchTest, ReportsOrbitRanksAndOrderOfSmallExamples)
    {
        struct Case
        {
            const char* name;
            Labelled g;
            std::vector<int> ranks;
            std::vector<int> order;
        };
        // In these rows a rank is the position at which the orbit starts in the order. For the
        // path the order is 0, 2, 1: the ends take positions 0 and 1 and get rank 0, and the
        // middle vertex starts at position 2.
        const Case cases[] = {
            {"edgeless graph: one orbit", unlabelled(4, {}), {0, 0, 0, 0}, {0, 1, 2, 3}},
            {"path a-b-c", unlabelled(3, {{0, 1}, {1, 2}}), {0, 2, 0}, {0, 2, 1}},
            {"single edge", unlabelled(2, {{0, 1}}), {0, 0}, {0, 1}},
            // Individualising 0 and then 1; the splits leave 3 before 2 and 4.
            {"hexagon", cycle(6), {0, 0, 0, 0, 0, 0}, {0, 1, 5, 3, 2, 4}},
        };
        for (const Case& tc : cases)
        {
            SCOPED_TRACE(tc.name);
            Graph graph;
            build(graph, tc.g);
            // No callbacks at all: every later leaf is an automorphic image of the first.
            AutomorphismSearch search;
            search.process(graph);
            Array<int> ranks;
            search.getCanonicalOrbitRanks(ranks);
            EXPECT_EQ(toVector(ranks), tc.ranks);
            Array<int> order;
            search.getCanonicalOrder(order);
            EXPECT_EQ(toVector(order), tc.order);
        }
    }

    struct ErrorCase
    {
        const char* name;
        Labelled g;
        // Adds the compare callback to the rank callback that configure has already installed.
        bool bothVertexCallbacks;
        bool noCompareMapped;
        const char* message;
    };

    TEST(AutomorphismSearchTest, ReportsMisconfiguration)
    {
        // Every vertex has degree 2, so counting neighbours cannot separate the triangles from the
        // hexagon. Some leaves are then not images of each other, and the search needs the
        // comparison callback to choose between them.
        Labelled twoTrianglesAndHexagon = disjointUnion(disjointUnion(cycle(3), cycle(3)), cycle(6));
        const ErrorCase cases[] = {
            {"both vertex callbacks", cycle(4), true, false,
             "automorphism search: both vertex rank and vertex compare callbacks specified"},
            {"leaves need comparing", twoTrianglesAndHexagon, false, true, "automorphism search: cb_compare_mapped = 0"},
        };
        for (const ErrorCase& tc : cases)
        {
            SCOPED_TRACE(tc.name);
            Graph graph;
            build(graph, tc.g);
            Context context;
            context.g = &tc.g;
            context.graph = &graph;
            AutomorphismSearch search;
            configure(search, modes[0], context, tc.g);
            // Both replacements are made after configure, which would overwrite them.
            if (tc.bothVertexCallbacks)
                search.cb_vertex_compare = vertexCompare;
            if (tc.noCompareMapped)
                search.cb_compare_mapped = nullptr;
            try
            {
                search.process(graph);
                FAIL() << "no exception";
            }
            catch (const AutomorphismSearch::Error& error)
            {
                EXPECT_STREQ(error.message(), tc.message);
            }
            if (tc.bothVertexCallbacks)
            {
                // The conflict has to be noticed before the search asks for the first vertex rank.
                EXPECT_EQ(context.otherCalls, 0) << "fails before any callback";
            }
        }
    }

    // Fits both rank callbacks, since they take the same arguments.
    int negativeRank(Graph&, int, void*)
    {
        return -1;
    }

    TEST(AutomorphismSearchTest, NegativeRanksFailOnTheHistogramIndex)
    {
        struct Case
        {
            const char* name;
            bool vertex;
        };
        const Case cases[] = {{"vertex rank", true}, {"edge rank", false}};
        for (const Case& tc : cases)
        {
            SCOPED_TRACE(tc.name);
            Graph graph;
            build(graph, unlabelled(3, {{0, 1}, {1, 2}}));
            AutomorphismSearch search;
            // Sets one callback per case, so the failure can only come from the kind of rank named
            // in the trace.
            if (tc.vertex)
                search.cb_vertex_rank = negativeRank;
            else
                search.cb_edge_rank = negativeRank;
            try
            {
                search.process(graph);
                FAIL() << "no exception";
            }
            catch (const ArrayError& error)
            {
                // Looks for the part of the message that names the index and leaves the rest open.
                EXPECT_NE(std::string(error.message()).find("invalid index -1"), std::string::npos) << error.message();
            }
        }
    }

    using test_support::AlwaysCancelled;

    TEST(AutomorphismSearchTest, CancellationIsPolledAtLeavesAfterTheFirst)
    {
        struct Case
        {
            const char* name;
            Labelled g;
            bool throws;
        };
        Labelled asymmetricPath = unlabelled(3, {{0, 1}, {1, 2}});
        // Three different labels separate all vertices at once, so the search has a single leaf
        // and never reaches the point where cancellation is polled.
        asymmetricPath.vertexLabel = {0, 1, 2};
        const Case cases[] = {
            {"hexagon has many leaves", cycle(6), true},
            {"only the first leaf", asymmetricPath, false},
        };
        for (const Case& tc : cases)
        {
            SCOPED_TRACE(tc.name);
            Graph graph;
            build(graph, tc.g);
            // Created inside the loop body, so it covers this one search and ends with the
            // iteration.
            ScopedCancellationHandler guard(std::make_shared<AlwaysCancelled>("stop now"));
            Context context;
            context.g = &tc.g;
            context.graph = &graph;
            AutomorphismSearch search;
            configure(search, modes[0], context, tc.g);
            if (tc.throws)
            {
                try
                {
                    search.process(graph);
                    FAIL() << "no time-out";
                }
                catch (const AutomorphismSearch::TimeoutException& error)
                {
                    // The message joins the search's own prefix with the text given to the
                    // handler.
                    EXPECT_STREQ(error.message(), "automorphism search timeout: stop now");
                }
            }
            else
            {
                EXPECT_NO_THROW(search.process(graph));
            }
        }
    }

    TEST(AutomorphismSearchTest, DeepAndLargeSearchesRunWithoutRecursion)
    {
        struct Case
        {
            const char* name;
            Labelled g;
        };
        std::vector<std::pair<int, int>> matching;
        // Edge i joins 2i and 2i + 1, which gives 240 vertices. Fixing one vertex settles only its
        // own edge, so the search goes down one level for each edge.
        for (int i = 0; i < 120; i++)
            matching.push_back({2 * i, 2 * i + 1});
        const Case cases[] = {
            {"120 disjoint edges: one level per edge", unlabelled(240, matching)},
            {"3000-cycle", cycle(3000)},
        };
        for (const Case& tc : cases)
        {
            SCOPED_TRACE(tc.name);
            Graph graph;
            build(graph, tc.g);
            Array<int> ranks;
            AutomorphismSearch canonical;
            int generators = 0;
            canonical.automorphism_context = &generators;
            // Only counts the mappings, because storing them would cost up to 3000 entries each.
            // No comparison callback is set, so the search has to get by without comparing leaves.
            canonical.cb_automorphism_found = [](const int*, void* context) { ++*static_cast<int*>(context); };
            canonical.process(graph);
            canonical.getCanonicalOrbitRanks(ranks);
            // In both graphs any vertex can be moved to any other, so there is one orbit and all
            // ranks are 0. The assertion stops at the first mismatch instead of reporting
            // thousands.
            for (int v = 0; v < ranks.size(); v++)
                ASSERT_EQ(ranks[v], 0) << v;
            EXPECT_GT(generators, 0);
        }
    }
}
