/*
 * Builds a cycle basis for small graphs and compares it with exact lists of edge indices. Both the
 * order of the cycles and the order of edges within a cycle are part of the expectation, so a
 * change in traversal order fails here even if the basis is still a valid one. Edge indices follow
 * the order of the edge list given to buildGraph.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graph/cycle_basis.h"
#include "graph/graph.h"
#include "graph_test_support.h"

using namespace velmor;
using namespace velmor::graph_testing;

namespace
{
    // Copies the edges of each cycle out, since the basis is local and is gone once the function
    // returns.
    std::vector<std::vector<int>> cyclesOf(const Graph& g)
    {
        CycleBasis basis;
        basis.create(g);
        std::vector<std::vector<int>> out;
        for (int i = 0; i < basis.getCyclesCount(); i++)
        {
            const Array<int>& c = basis.getCycle(i);
            out.emplace_back(c.ptr(), c.ptr() + c.size());
        }
        return out;
    }
}

TEST(CycleBasis, ListsCyclesInPathOrderAndComponentOrder)
{
    struct Case
    {
        const char* name;
        int vertices;
        std::vector<std::pair<int, int>> edges;
        std::vector<std::vector<int>> cycles;
    };
    // A ring is listed from its closing edge backwards: in the hexagon, edge 5 (5-0) comes first
    // and edge 0 last. The fused squares share edge 2 (2-3), which therefore appears in both
    // cycles.
    const Case cases[] = {
        {"no rings", 4, {{0, 1}, {1, 2}, {1, 3}}, {}},
        {"hexagon", 6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}}, {{5, 4, 3, 2, 1, 0}}},
        // The decomposer closes the far ring first, so it comes first; the chain adds nothing.
        {"two rings on a chain",
         7,
         {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 4}},
         {{7, 6, 5}, {2, 1, 0}}},
        // Both rings of a fused bicycle come from the greedy phase, by smallest chord.
        {"fused squares", 6, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {2, 4}, {4, 5}, {5, 3}}, {{3, 2, 1, 0}, {2, 6, 5, 4}}},
    };
    for (const Case& c : cases)
    {
        Graph g;
        buildGraph(g, c.vertices, c.edges);
        EXPECT_EQ(c.cycles, cyclesOf(g)) << c.name;
    }
}

TEST(CycleBasis, CreateReplacesThePreviousBasis)
{
    Graph ring, tree;
    buildGraph(ring, 3, {{0, 1}, {1, 2}, {2, 0}});
    buildGraph(tree, 2, {{0, 1}});
    CycleBasis basis;
    basis.create(ring);
    EXPECT_EQ(1, basis.getCyclesCount());
    basis.create(tree);
    EXPECT_EQ(0, basis.getCyclesCount());
}

TEST(CycleBasis, UsesTheSourceEdgeIndices)
{
    // A triangle whose vertices and edges sit behind freed slots.
    Graph g;
    buildGraph(g, 5, {{0, 1}, {2, 3}, {3, 4}, {4, 2}});
    g.removeVertex(0);
    // Edge 0 goes with vertex 0, and the triangle keeps edges 1, 2 and 3. Indices renumbered from
    // zero would give {2, 1, 0} instead.
    const std::vector<std::vector<int>> cycles = cyclesOf(g);
    ASSERT_EQ(1u, cycles.size());
    EXPECT_EQ((std::vector<int>{3, 2, 1}), cycles[0]);
}
