// Long chains and large ring systems: every algorithm must run without deep recursion
// (a server backend dies on stack overflow) and without quadratic memory.
#include <gtest/gtest.h>

#include "graph/biconnected_decomposer.h"
#include "graph/dfs_walk.h"
#include "graph/graph.h"
#include "graph/graph_decomposer.h"
#include "graph/spanning_tree.h"
#include "graph/subgraph_hash.h"

using namespace velmor;

namespace
{
    const int N = 100000;

    void buildPath(Graph& g, int n, bool closeRing)
    {
        for (int i = 0; i < n; i++)
            g.addVertex();
        for (int i = 0; i + 1 < n; i++)
            g.addEdge(i, i + 1);
        if (closeRing)
            g.addEdge(n - 1, 0);
    }
}

TEST(LargeGraph, PathOfHundredThousandVertices)
{
    Graph g;
    buildPath(g, N, false);

    EXPECT_EQ(1, g.countComponents());
    EXPECT_TRUE(Graph::isTree(g));
    EXPECT_EQ(TOPOLOGY_CHAIN, g.getEdgeTopology(N / 2));
    EXPECT_EQ(0, g.sssrCount());

    BiconnectedDecomposer blocks(g, false);
    EXPECT_EQ(N - 1, blocks.decompose());

    DfsWalk walk(g);
    walk.walk();
    ASSERT_EQ(N, walk.getSequence().size());
    EXPECT_EQ(N - 1, walk.getSequence()[N - 1].idx);

    // Ranks that make the walk start in the middle.
    Array<int> ranks;
    ranks.resize(N);
    for (int i = 0; i < N; i++)
        ranks[i] = i == N / 2 ? -1 : i;
    DfsWalk ranked(g);
    ranked.vertex_ranks = ranks.ptr();
    ranked.walk();
    EXPECT_EQ(N / 2, ranked.getSequence()[0].idx);
    EXPECT_EQ(N / 2 - 1, ranked.getSequence()[1].idx);

    Array<int> path;
    ASSERT_TRUE(g.findPath(0, N - 1, path));
    EXPECT_EQ(N - 1, path.size());

    SpanningTree tree(g, nullptr, nullptr);
    EXPECT_EQ(0, tree.extEdges.size());
    EXPECT_EQ(N - 1, tree.tree.edgeCount());

    SubgraphHash hash(g);
    hash.max_iterations = 3;
    hash.getHash();
}

TEST(LargeGraph, RingOfHundredThousandVertices)
{
    Graph g;
    buildPath(g, N, true);
    EXPECT_EQ(TOPOLOGY_RING, g.getEdgeTopology(0));
    ASSERT_EQ(1, g.sssrCount());
    EXPECT_EQ(N, g.sssrEdges(0).size());
    EXPECT_EQ(N, g.sssrVertices(0).size());
    EXPECT_EQ(N, g.vertexSmallestRingSize(7));

    BiconnectedDecomposer blocks(g, false);
    EXPECT_EQ(1, blocks.decompose());
}

TEST(LargeGraph, LadderOfFiftyThousandFusedSquares)
{
    // Two rails of N / 2 vertices with a rung at every position.
    const int half = N / 2;
    Graph g;
    for (int i = 0; i < N; i++)
        g.addVertex();
    for (int i = 0; i + 1 < half; i++)
    {
        g.addEdge(i, i + 1);
        g.addEdge(half + i, half + i + 1);
    }
    for (int i = 0; i < half; i++)
        g.addEdge(i, half + i);

    ASSERT_EQ(half - 1, g.sssrCount());
    for (int i = 0; i < g.sssrCount(); i += 997)
        EXPECT_EQ(4, g.sssrEdges(i).size()) << i;
    EXPECT_EQ(2, g.vertexCountSSSR(half / 2));
    EXPECT_EQ(TOPOLOGY_RING, g.getEdgeTopology(0));
}

TEST(LargeGraph, ManyComponentsAndGroups)
{
    Graph g;
    for (int i = 0; i < N; i++)
        g.addVertex();
    for (int i = 0; i + 1 < N; i += 2)
        g.addEdge(i, i + 1);
    EXPECT_EQ(N / 2, g.countComponents());
    Graph::VertexGroups groups = {{1, 2}};
    EXPECT_EQ(N / 2 - 1, g.countComponents(groups));
    GraphDecomposer decomposer(g);
    EXPECT_EQ(N / 2, decomposer.decompose());
}
