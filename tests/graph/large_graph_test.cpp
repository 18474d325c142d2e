// Long chains and large ring systems: every algorithm must run without deep recursion
// (a server backend dies on stack overflow) and without quadratic memory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/cancellation_handler.h"
#include "graph/automorphism_search.h"
#include "graph/biconnected_decomposer.h"
#include "graph/dfs_walk.h"
#include "graph/graph.h"
#include "graph/graph_decomposer.h"
#include "graph/spanning_tree.h"
#include "graph/subgraph_hash.h"

#include "../base/always_cancelled.h"

using namespace velmor;

namespace
{
    // Has to stay even: the ladder splits it into two rails of N / 2, and the test of many
    // components pairs all vertices and expects N / 2 components.
    const int N = 100000;

    // Edge i joins i and i + 1, and the closing edge gets index n - 1. Closing needs n of at least
    // 3, since with 2 vertices the last edge would repeat the first and addEdge would throw.
    void buildPath(Graph& g, int n, bool closeRing)
    {
        for (int i = 0; i < n; i++)
            g.addVertex();
        for (int i = 0; i + 1 < n; i++)
            g.addEdge(i, i + 1);
        if (closeRing)
            g.addEdge(n - 1, 0);
    }

    // Two rails of `half` vertices with a rung at every position.
    void buildLadder(Graph& g, int half)
    {
        // Rail one is 0 to half - 1 and rail two half to 2 * half - 1, so the rung partner of i is
        // half + i.
        for (int i = 0; i < 2 * half; i++)
            g.addVertex();
        for (int i = 0; i + 1 < half; i++)
        {
            g.addEdge(i, i + 1);
            g.addEdge(half + i, half + i + 1);
        }
        for (int i = 0; i < half; i++)
            g.addEdge(i, half + i);
    }

    // Sizes that show a quadratic search by not finishing; unoptimised and sanitized
    // builds run the same cases smaller.
#ifdef NDEBUG
    const int LONG_CHAIN = 200000;
    const int HUGE_CHAIN = 1000000;
#else
    const int LONG_CHAIN = 40000;
    const int HUGE_CHAIN = 200000;
#endif

    using test_support::AlwaysCancelled;

    int rankOfFirstVertex(Graph&, int x, void*)
    {
        // Singles out vertex 0, so the chain can no longer be mapped onto its mirror image.
        return x == 0 ? 1 : 0;
    }
}

TEST(LargeGraph, AutomorphismSearchOnLongChainsAndLaddersIsNotQuadratic)
{
    struct Case
    {
        const char* name;
        bool ladder;
        int size;
        // Vertices of one orbit: i, its mirror image and, on a ladder, their rung partners.
        int orbitSize;
    };
    // The odd chain has a middle vertex that is its own mirror image, the even one has none. The
    // ladder takes half the length per rail and so has as many vertices as the even chain.
    const Case cases[] = {
        {"chain", false, LONG_CHAIN, 2},
        {"chain of odd length", false, LONG_CHAIN + 1, 2},
        {"ladder", true, LONG_CHAIN / 2, 4},
    };
    for (const Case& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        Graph g;
        if (tc.ladder)
            buildLadder(g, tc.size);
        else
            buildPath(g, tc.size, false);
        const int n = g.vertexCount();
        AutomorphismSearch search;
        search.process(g);
        Array<int> order;
        search.getCanonicalOrder(order);
        ASSERT_EQ(n, order.size());
        std::vector<int> seen(n, 0);
        // The order has to be a permutation: n entries with no vertex twice. Counting covers them
        // all, and the loop below samples every 997th vertex.
        for (int k = 0; k < n; k++)
            seen[order[k]]++;
        for (int v = 0; v < n; v += 997)
            ASSERT_EQ(1, seen[v]) << v;
        Array<int> ranks;
        search.getCanonicalOrbitRanks(ranks);
        // Number of positions along the structure. On a ladder it is also the offset from a vertex
        // to its rung partner, as the rank checks below use it.
        const int length = tc.ladder ? tc.size : n;
        for (int i = 0; i < length; i += 991)
        {
            // Position counted from the far end: with 5 positions, 0 pairs with 4 and 1 with 3,
            // while 2 is its own mirror.
            const int mirror = length - 1 - i;
            EXPECT_EQ(ranks[i], ranks[mirror]) << i;
            if (tc.ladder)
            {
                EXPECT_EQ(ranks[i], ranks[length + i]) << i;
                EXPECT_EQ(ranks[i], ranks[length + mirror]) << i;
            }
            // Adjacent chain positions share an orbit only if they are the middle pair of an even
            // chain. For lengths 200000 and 40000 that pair starts at 99999 and 19999, neither a
            // multiple of 991, so the loop never meets it. A change of stride or length has to
            // keep that true.
            if (tc.orbitSize == 2 && mirror != i && i + 1 < length)
            {
                EXPECT_NE(ranks[i], ranks[i + 1]) << i;
            }
        }
    }
}

TEST(LargeGraph, CancellationStopsTheSearchOfALongChainBeforeItsLeaves)
{
    struct Case
    {
        const char* name;
        std::shared_ptr<CancellationHandler> handler;
        // A rank for the first vertex leaves one leaf only, which is never polled: only
        // the refinement can notice the cancellation.
        bool asymmetric;
        const char* message;
    };
    const Case cases[] = {
        {"time-out of 2 ms", std::make_shared<TimeoutCancellationHandler>(2), false,
         "automorphism search timeout: The operation timed out: 2 ms"},
        {"cancelled, one leaf only", std::make_shared<AlwaysCancelled>("stop now"), true,
         "automorphism search timeout: stop now"},
    };
    Graph g;
    buildPath(g, HUGE_CHAIN, false);
    for (const Case& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        // Let the clock pass the time-out before the search starts polling.
        ScopedCancellationHandler guard(tc.handler);
        // Created inside the loop, so the rank callback of one case doesn't carry over to another.
        AutomorphismSearch search;
        if (tc.asymmetric)
            search.cb_vertex_rank = rankOfFirstVertex;
        // Once this loop ends the handler already reports a cancellation, so the outcome doesn't
        // depend on how fast the machine searches.
        while (!tc.handler->isCancelled())
        {
        }
        try
        {
            search.process(g);
            FAIL() << "no time-out";
        }
        catch (const AutomorphismSearch::TimeoutException& error)
        {
            EXPECT_NE(std::string(error.message()).find(tc.message), std::string::npos) << error.message();
        }
        // The graph is shared by both cases, so an aborted search must leave it whole.
        EXPECT_EQ(HUGE_CHAIN, g.vertexCount());
        EXPECT_EQ(HUGE_CHAIN - 1, g.edgeCount());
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
    // No two edges of a path lie on a common cycle, so each edge is a block of its own.
    EXPECT_EQ(N - 1, blocks.decompose());

    DfsWalk walk(g);
    walk.walk();
    ASSERT_EQ(N, walk.getSequence().size());
    EXPECT_EQ(N - 1, walk.getSequence()[N - 1].idx);

    // Ranks that make the walk start in the middle.
    Array<int> ranks;
    ranks.resize(N);
    // The rank -1 puts the middle vertex below all others; the rest are ranked by their own index.
    for (int i = 0; i < N; i++)
        ranks[i] = i == N / 2 ? -1 : i;
    DfsWalk ranked(g);
    ranked.vertex_ranks = ranks.ptr();
    ranked.walk();
    EXPECT_EQ(N / 2, ranked.getSequence()[0].idx);
    // Both neighbours of the start are open, with ranks N / 2 - 1 and N / 2 + 1, and the walk
    // takes the lower one first.
    EXPECT_EQ(N / 2 - 1, ranked.getSequence()[1].idx);

    Array<int> path;
    ASSERT_TRUE(g.findPath(0, N - 1, path));
    // The path is a list of edges, one fewer than the vertices on it.
    EXPECT_EQ(N - 1, path.size());

    SpanningTree tree(g, nullptr, nullptr);
    // extEdges would hold the edges that close a cycle; a path has none, so all N - 1 edges land
    // in the tree.
    EXPECT_EQ(0, tree.extEdges.size());
    EXPECT_EQ(N - 1, tree.tree.edgeCount());

    SubgraphHash hash(g);
    // Caps the rounds of hashing. No value is compared, so the check is that the call completes on
    // a graph of this size.
    hash.max_iterations = 3;
    hash.getHash();
}

TEST(LargeGraph, RingOfHundredThousandVertices)
{
    Graph g;
    buildPath(g, N, true);
    EXPECT_EQ(TOPOLOGY_RING, g.getEdgeTopology(0));
    // An assertion, because the calls below read ring 0 and need it to exist.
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

    // The number of independent cycles is edges - vertices + 1. With h = half there are 2(h - 1)
    // rail edges and h rungs, so (3h - 2) - 2h + 1 = h - 1, one per square.
    ASSERT_EQ(half - 1, g.sssrCount());
    for (int i = 0; i < g.sssrCount(); i += 997)
        EXPECT_EQ(4, g.sssrEdges(i).size()) << i;
    // A position inside the rail belongs to the square on its left and the one on its right.
    EXPECT_EQ(2, g.vertexCountSSSR(half / 2));
    EXPECT_EQ(TOPOLOGY_RING, g.getEdgeTopology(0));
}

TEST(LargeGraph, ManyComponentsAndGroups)
{
    Graph g;
    for (int i = 0; i < N; i++)
        g.addVertex();
    // The step of 2 leaves separate pairs (0,1), (2,3) and so on.
    for (int i = 0; i + 1 < N; i += 2)
        g.addEdge(i, i + 1);
    EXPECT_EQ(N / 2, g.countComponents());
    // Vertices 1 and 2 belong to the first and second pair, so tying them merges two components
    // and lowers the count by one.
    Graph::VertexGroups groups = {{1, 2}};
    EXPECT_EQ(N / 2 - 1, g.countComponents(groups));
    GraphDecomposer decomposer(g);
    // This decomposer is given no groups, so it counts the pairs as they are, whatever the graph
    // has cached from the call above.
    EXPECT_EQ(N / 2, decomposer.decompose());
}
