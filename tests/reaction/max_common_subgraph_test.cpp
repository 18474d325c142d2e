// Common-subgraph search: the random generator's sequence, the trivial cases, the exact
// clique search with its limit and fixed pairs, the approximate fallback, and the molecule
// wrappers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/cancellation_handler.h"
#include "graph/graph.h"
#include "molecule/molecule.h"
#include "reaction/max_common_subgraph.h"
#include "reaction/substructure_mcs.h"
#include "../formats/formats_test_support.h"
#include "../base/always_cancelled.h"

using namespace velmor;

namespace
{
    using EdgeList = std::vector<std::pair<int, int>>;

    // Adds the vertices first, because an edge needs both its ends. The tests rely on a fresh
    // graph numbering vertices and edges from 0 in the order of adding, so the pairs in an edge
    // list and the expected maps are plain indices.
    std::unique_ptr<Graph> makeGraph(int vertices, const EdgeList& edges)
    {
        auto graph = std::make_unique<Graph>();
        for (int i = 0; i < vertices; i++)
            graph->addVertex();
        for (const auto& e : edges)
            graph->addEdge(e.first, e.second);
        return graph;
    }

    // Vertex labels of both graphs; equal labels match. The searches may pass the graphs in
    // either order, or one graph twice, so a label is looked up by its graph.
    struct Labels
    {
        std::string first;
        std::string second;
        const Graph* firstGraph = nullptr;

        char of(const Graph& g, int v) const
        {
            // The graph is told by its address: one that is not firstGraph takes the second
            // string. at() throws when a vertex has no label, so a label string that is too short
            // does not go unnoticed.
            return (&g == firstGraph ? first : second).at(v);
        }
    };

    // Passed as vertexMatch. data is the search's callbackData, a plain pointer to a Labels in the
    // test, which therefore has to stay alive as long as the search uses it.
    bool labelsMatch(Graph& g1, Graph& g2, const int*, int v1, int v2, void* data)
    {
        const Labels& labels = *static_cast<Labels*>(data);
        return labels.of(g1, v1) == labels.of(g2, v2);
    }

    std::unique_ptr<Molecule> smiles(const char* text)
    {
        auto mol = std::make_unique<Molecule>();
        formats_test_support::loadSmiles(text, *mol);
        return mol;
    }

    // A map holds the partner's index, or a negative number for a vertex or edge without one. An
    // empty map counts as 0, which the rows without a solution rely on.
    int mappedCount(const Array<int>& map)
    {
        int n = 0;
        for (int i = 0; i < map.size(); i++)
            if (map[i] >= 0)
                n++;
        return n;
    }

    using test_support::AlwaysCancelled;
}

TEST(RanmarGenerator, ClassicTestSequenceForTheDefaultSeed)
{
    // The generator's published check: after 20,000 draws from the seeds 1802/9373
    // (54217137 = 1802 * 30082 + 9373) the next six draws, times 2^24, are these.
    const double expected[] = {6533892.0, 14220222.0, 7275067.0, 6172232.0, 8354498.0, 10633180.0};
    MaxCommonSubgraph::RandomHandler random;
    for (int i = 0; i < 20000; i++)
    {
        const double value = random.next();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
    }
    // 4096 * 4096 is 2^24. Scaling by a power of two changes just the exponent of a double, so the
    // products can be compared with whole numbers.
    for (double e : expected)
        EXPECT_DOUBLE_EQ(random.next() * 4096.0 * 4096.0, e);
}

TEST(RanmarGenerator, SeedsReduceModuloTheirRange)
{
    MaxCommonSubgraph::RandomHandler byDefault;
    MaxCommonSubgraph::RandomHandler explicitSeed(54217137);
    // The sum is 954217100, which still fits a 32-bit int, and it must fall back to the default
    // seed's sequence.
    MaxCommonSubgraph::RandomHandler wrapped(54217137 + 899999963);
    MaxCommonSubgraph::RandomHandler other(12345);
    bool differs = false;
    for (int i = 0; i < 100; i++)
    {
        const double a = byDefault.next();
        EXPECT_EQ(a, explicitSeed.next());
        EXPECT_EQ(a, wrapped.next());
        // A single draw of two sequences may coincide, so one difference in the hundred draws is
        // enough. The other generator draws on each turn and stays in step.
        if (a != other.next())
            differs = true;
    }
    EXPECT_TRUE(differs);

    // A given seed's first draws, times 2^24.
    MaxCommonSubgraph::RandomHandler seeded(12345);
    // 16777216 is 2^24, the same scale as in the test above. The comparison is exact, so it pins
    // the sequence bit for bit.
    for (double e : {10314261.0, 6999229.0, 400791.0, 4040093.0})
        EXPECT_EQ(seeded.next() * 16777216.0, e);

    MaxCommonSubgraph::RandomHandler ints;
    for (int i = 0; i < 1000; i++)
    {
        const int v = ints.next(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
    }
}

TEST(MaxCommonSubgraphExact, TrivialCases)
{
    struct Case
    {
        const char* name;
        int vertices1;
        EdgeList edges1;
        const char* labels1;
        int vertices2;
        EdgeList edges2;
        const char* labels2;
        int expectedSolutions;
        int from;
        int to;
    };
    // from and to give the one expected pair, and -1 stands where there is none. In the second row
    // N fits both vertex 1 and vertex 2 of CNN, but one solution is expected and it takes vertex
    // 1.
    const Case cases[] = {
        {"two empty graphs", 0, {}, "", 0, {}, "", 0, -1, -1},
        {"one vertex against three", 1, {}, "N", 3, {{0, 1}, {1, 2}}, "CNN", 1, 0, 1},
        {"three against one vertex", 3, {{0, 1}, {1, 2}}, "CNO", 1, {}, "O", 1, 2, 0},
        {"no partner", 1, {}, "S", 3, {{0, 1}, {1, 2}}, "CNN", 0, -1, -1},
        {"one empty graph", 0, {}, "", 3, {{0, 1}, {1, 2}}, "CCC", 0, -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto g1 = makeGraph(c.vertices1, c.edges1);
        auto g2 = makeGraph(c.vertices2, c.edges2);
        Labels labels{c.labels1, c.labels2, g1.get()};
        MaxCommonSubgraph mcs(*g1, *g2);
        mcs.vertexMatch = labelsMatch;
        mcs.callbackData = &labels;
        mcs.findExactMCS();
        EXPECT_EQ(mcs.parametersForExact.solutionCount, c.expectedSolutions);
        Array<int> vertexMap;
        Array<int> edgeMap;
        mcs.getMaxSolutionMap(&vertexMap, &edgeMap);
        // Without a solution both maps come back empty, so the row has to end before the checks
        // that index into them.
        if (c.expectedSolutions == 0)
        {
            EXPECT_EQ(vertexMap.size(), 0);
            EXPECT_EQ(edgeMap.size(), 0);
            continue;
        }
        // The map has an entry for each vertex of the first graph, mapped or not: three against
        // one gives size 3 with just vertex 2 mapped. The assertion also guards the indexing
        // below.
        ASSERT_EQ(vertexMap.size(), c.vertices1);
        EXPECT_EQ(vertexMap[c.from], c.to);
        EXPECT_EQ(mappedCount(vertexMap), 1);
        // A single mapped vertex has no second end for an edge, so the edge map must hold no
        // partner.
        EXPECT_EQ(mappedCount(edgeMap), 0);
    }
}

TEST(MaxCommonSubgraphExact, SolutionsAndTheirOrder)
{
    struct Case
    {
        const char* name;
        int vertices1;
        EdgeList edges1;
        const char* labels1;
        int vertices2;
        EdgeList edges2;
        const char* labels2;
        int bestVertices;
        int bestEdges;
        std::vector<int> bestVertexMap; // empty: not checked
    };
    // bestVertexMap is left empty where equal answers exist, as a triangle maps onto itself in six
    // ways. In the chain row C, N and O sit at 1, 2 and 3 of SCNOS. In the last row N has no
    // partner, which leaves the edge between vertices 0 and 1 as the largest joined part: two
    // vertices, one edge.
    const Case cases[] = {
        // Ends that match only crosswise: each end goes to the opposite one.
        {"crosswise edge", 2, {{0, 1}}, "NO", 2, {{0, 1}}, "ON", 2, 1, {1, 0}},
        {"triangle in triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, "CCC", 3, {{0, 1}, {1, 2}, {2, 0}}, "CCC", 3, 3, {}},
        // The triangle wins over a three-edge chain: more rings first.
        {"triangle with tail against triangle with tail", 4, {{0, 1}, {1, 2}, {2, 0}, {2, 3}}, "CCCC", 4,
         {{0, 1}, {1, 2}, {2, 0}, {0, 3}}, "CCCC", 4, 4, {}},
        {"chain in longer chain", 3, {{0, 1}, {1, 2}}, "CNO", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, "SCNOS", 3, 2,
         {1, 2, 3}},
        {"label splits the common part", 4, {{0, 1}, {1, 2}, {2, 3}}, "CCNC", 4, {{0, 1}, {1, 2}, {2, 3}}, "CCCC", 2, 1,
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto g1 = makeGraph(c.vertices1, c.edges1);
        auto g2 = makeGraph(c.vertices2, c.edges2);
        Labels labels{c.labels1, c.labels2, g1.get()};
        MaxCommonSubgraph mcs(*g1, *g2);
        mcs.vertexMatch = labelsMatch;
        mcs.callbackData = &labels;
        mcs.findExactMCS();
        EXPECT_FALSE(mcs.parametersForExact.limitReached);
        ASSERT_GE(mcs.parametersForExact.solutionCount, 1);
        Array<int> vertexMap;
        Array<int> edgeMap;
        mcs.getMaxSolutionMap(&vertexMap, &edgeMap);
        EXPECT_EQ(mappedCount(vertexMap), c.bestVertices);
        EXPECT_EQ(mappedCount(edgeMap), c.bestEdges);
        for (size_t i = 0; i < c.bestVertexMap.size(); i++)
            EXPECT_EQ(vertexMap[static_cast<int>(i)], c.bestVertexMap[i]) << "vertex " << i;
        // Every mapped edge joins the images of its ends.
        for (int e = 0; e < edgeMap.size(); e++)
        {
            if (edgeMap[e] < 0)
                continue;
            const Edge& a = g1->getEdge(e);
            // In the crosswise row edge 0 joins 0 and 1, whose images are 1 and 0, and the lookup
            // must still give edge 0. The order of the two ends therefore must not matter to
            // findEdgeIndex.
            EXPECT_EQ(g2->findEdgeIndex(vertexMap[a.beg], vertexMap[a.end]), edgeMap[e]);
        }

        PtrArray<Array<int>> vertexMaps;
        PtrArray<Array<int>> edgeMaps;
        mcs.getSolutionMaps(&vertexMaps, &edgeMaps);
        // Both lists hold one map for each solution counted by the search, so an index into one
        // fits the other.
        EXPECT_EQ(vertexMaps.size(), mcs.parametersForExact.solutionCount);
        EXPECT_EQ(edgeMaps.size(), mcs.parametersForExact.solutionCount);
    }
}

TEST(MaxCommonSubgraphExact, RingsTermRanksTrianglesBeforeChains)
{
    // Solutions in the stored format: nv, ne, vertex map, edge map.
    Array<int> triangle;
    // Three vertices and three edges are mapped, which closes one ring: 3 - 3 + 1 = 1. The chain
    // below maps four vertices with three edges and closes none: 3 - 4 + 1 = 0.
    for (int v : {4, 4, 0, 1, 2, -1, 0, 1, 2, -1})
        triangle.push(v);
    Array<int> chain;
    for (int v : {4, 4, 0, 1, 2, 3, 0, 1, 3, -1})
        chain.push(v);
    // The term works as a comparison: a negative result puts the first argument first. Swapping
    // the arguments must flip the sign and equal solutions must give 0, or a sort that uses it
    // would have no consistent order.
    EXPECT_LT(MaxCommonSubgraph::ringsSolutionTerm(triangle, chain, nullptr), 0);
    EXPECT_GT(MaxCommonSubgraph::ringsSolutionTerm(chain, triangle, nullptr), 0);
    EXPECT_EQ(MaxCommonSubgraph::ringsSolutionTerm(chain, chain, nullptr), 0);
}

TEST(MaxCommonSubgraphExact, IterationLimitAndCancellation)
{
    auto g1 = makeGraph(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}});
    auto g2 = makeGraph(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}});
    {
        MaxCommonSubgraph mcs(*g1, *g2);
        // A limit of 0 must be reported as reached, while the same pair of rings runs to its end
        // in the next block under the default limit.
        mcs.parametersForExact.iterationLimit = 0;
        mcs.findExactMCS();
        EXPECT_TRUE(mcs.parametersForExact.limitReached);
    }
    {
        MaxCommonSubgraph mcs(*g1, *g2);
        // No vertexMatch is set here and all six vertices still map, so the search also works
        // without a callback. The edge map is optional too: the call below passes null for it.
        mcs.findExactMCS();
        EXPECT_FALSE(mcs.parametersForExact.limitReached);
        Array<int> vertexMap;
        mcs.getMaxSolutionMap(&vertexMap, nullptr);
        EXPECT_EQ(mappedCount(vertexMap), 6);
    }
    {
        // The handler is in force until the end of this block, so it covers both searches. Each
        // must turn the cancellation into the module's own error, with the handler's text after
        // the colon.
        ScopedCancellationHandler guard(std::make_shared<AlwaysCancelled>("stop now"));
        MaxCommonSubgraph mcs(*g1, *g2);
        try
        {
            mcs.findExactMCS();
            FAIL() << "a fired handler must end the search";
        }
        catch (const MaxCommonSubgraph::Error& e)
        {
            EXPECT_STREQ(e.message(), "MCS: mcs search was cancelled: stop now");
        }
        try
        {
            // The same object is used again after the exact search has thrown, so a cancelled
            // search must leave it in a state where another can start.
            mcs.findApproximateMCS();
            FAIL() << "a fired handler must end the approximate search";
        }
        catch (const MaxCommonSubgraph::Error& e)
        {
            EXPECT_STREQ(e.message(), "MCS: mcs search was cancelled: stop now");
        }
    }
}

TEST(MaxCommonSubgraphExact, FixedPairs)
{
    // A symmetric chain: the fixed pair decides which way round it maps.
    auto g1 = makeGraph(4, {{0, 1}, {1, 2}, {2, 3}});
    auto g2 = makeGraph(4, {{0, 1}, {1, 2}, {2, 3}});
    Labels labels{"CCCC", "CCCC", g1.get()};
    {
        MaxCommonSubgraph mcs(*g1, *g2);
        mcs.vertexMatch = labelsMatch;
        mcs.callbackData = &labels;
        // fixedMap is indexed by the first graph's vertices, and -1 leaves a vertex free. It needs
        // its full length before single entries are set.
        mcs.fixedMap.expandFill(4, -1);
        mcs.fixedMap[0] = 3;
        mcs.findExactMCS();
        Array<int> vertexMap;
        mcs.getMaxSolutionMap(&vertexMap, nullptr);
        ASSERT_EQ(vertexMap.size(), 4);
        // With 0 tied to 3, the chain can be mapped whole just in reverse: 1 to 2, 2 to 1 and 3 to
        // 0.
        EXPECT_EQ(vertexMap[0], 3);
        EXPECT_EQ(vertexMap[3], 0);
    }
    {
        MaxCommonSubgraph mcs(*g1, *g2);
        mcs.vertexMatch = labelsMatch;
        mcs.callbackData = &labels;
        mcs.fixedMap.expandFill(4, -1);
        mcs.fixedMap[0] = 3;
        mcs.fixedMap[1] = 2;
        // Two neighbours are fixed here, so an entire edge is given in advance and the search has
        // to extend it at vertex 2 instead of finding another way round.
        mcs.findExactMCS();
        Array<int> vertexMap;
        mcs.getMaxSolutionMap(&vertexMap, nullptr);
        EXPECT_EQ(vertexMap[0], 3);
        EXPECT_EQ(vertexMap[1], 2);
        EXPECT_EQ(vertexMap[2], 1);
        EXPECT_EQ(vertexMap[3], 0);
    }
    {
        // Fixed pairs whose bond images are not compatible.
        Labels mixed{"CCCC", "CNCC", g1.get()};
        MaxCommonSubgraph mcs(*g1, *g2);
        mcs.vertexMatch = labelsMatch;
        mcs.callbackData = &mixed;
        mcs.fixedMap.expandFill(4, -1);
        mcs.fixedMap[0] = 0;
        // Vertex 1 is C in the first graph and N in the second. The edge between 0 and 1 exists on
        // both sides, so it is the labels that make this pair impossible.
        mcs.fixedMap[1] = 1;
        mcs.parametersForExact.rejectBadFixedMap = true;
        try
        {
            mcs.findExactMCS();
            FAIL() << "an impossible fixed map must be refused";
        }
        catch (const MaxCommonSubgraph::Error& e)
        {
            EXPECT_STREQ(e.message(), "MCS: input mapping incorrect");
        }
        // The flag decides what a bad fixed map leads to: an error when set, a search that goes on
        // when not. The same object is searched again after the throw.
        mcs.parametersForExact.rejectBadFixedMap = false;
        EXPECT_NO_THROW(mcs.findExactMCS());
    }
}

TEST(MaxCommonSubgraphApproximate, Cases)
{
    struct Case
    {
        const char* name;
        int vertices1;
        EdgeList edges1;
        const char* labels1;
        int vertices2;
        EdgeList edges2;
        const char* labels2;
        int solutions;
        int bestEdges;
        int mismatches; // -1: not checked
    };
    // In the row with two pieces the middle vertices N and O do not match, which leaves one C-C
    // edge at each end. Two solutions are expected, and the best one has one edge, not the two
    // edges of both ends together.
    const Case cases[] = {
        {"identical chains", 4, {{0, 1}, {1, 2}, {2, 3}}, "CCCC", 4, {{0, 1}, {1, 2}, {2, 3}}, "CCCC", 1, 3, 0},
        {"no vertex passes", 3, {{0, 1}, {1, 2}}, "NNN", 3, {{0, 1}, {1, 2}}, "CCC", 0, 0, -1},
        // C-N-C-C-N-C against C-C-C-C-C-C: the two pieces around the nitrogens cannot join.
        {"two pieces", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, "CCNCC", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, "CCOCC", 2, 1,
         -1},
        {"ring in ring", 6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}}, "CCCCCC", 6,
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}}, "CCCCCC", 1, 6, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto g1 = makeGraph(c.vertices1, c.edges1);
        auto g2 = makeGraph(c.vertices2, c.edges2);
        Labels labels{c.labels1, c.labels2, g1.get()};
        MaxCommonSubgraph mcs(*g1, *g2);
        mcs.vertexMatch = labelsMatch;
        mcs.callbackData = &labels;
        mcs.findApproximateMCS();
        EXPECT_EQ(mcs.parametersForApproximate.solutionCount, c.solutions);
        if (c.mismatches >= 0)
        {
            EXPECT_EQ(mcs.parametersForApproximate.mismatchCount, c.mismatches);
        }
        Array<int> vertexMap;
        Array<int> edgeMap;
        mcs.getMaxSolutionMap(&vertexMap, &edgeMap);
        // Edges are compared because a solution's size is given by them: a chain of four vertices
        // has 3, the ring of six has 6. With no solution the count is 0.
        EXPECT_EQ(mappedCount(edgeMap), c.bestEdges);
        for (int v = 0; v < vertexMap.size(); v++)
        {
            if (vertexMap[v] >= 0)
            {
                EXPECT_EQ(c.labels1[v], c.labels2[vertexMap[v]]) << "vertex " << v;
            }
        }
    }
}

TEST(MaxCommonSubgraphApproximate, KeepsFixedPairAndRepeats)
{
    auto g1 = makeGraph(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    auto g2 = makeGraph(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    Labels labels{"CCCCC", "CCCCC", g1.get()};
    // Kept outside the loop: the first run stores its best map here and the second compares with
    // it.
    Array<int> first;
    for (int run = 0; run < 2; run++)
    {
        // Each run needs a new object. A default generator starts from a fixed seed, so a fresh
        // search repeats the draws, while a second search on the same object could go on from
        // where the first stopped.
        MaxCommonSubgraph mcs(*g1, *g2);
        mcs.vertexMatch = labelsMatch;
        mcs.callbackData = &labels;
        mcs.fixedMap.expandFill(5, -1);
        // Ties the start of the chain to the far end of the other, against the order in which the
        // vertices are numbered.
        mcs.fixedMap[0] = 4;
        mcs.findApproximateMCS();
        // Fixed vertices take no part in the descent, so the fixed vertex is in a solution
        // only when an edge to it survives; where it is, it keeps its partner.
        PtrArray<Array<int>> vertexMaps;
        mcs.getSolutionMaps(&vertexMaps, nullptr);
        ASSERT_GE(vertexMaps.size(), 1);
        for (int s = 0; s < vertexMaps.size(); s++)
        {
            ASSERT_EQ(vertexMaps[s].size(), 5);
            EXPECT_TRUE(vertexMaps[s][0] == -1 || vertexMaps[s][0] == 4);
        }
        const Array<int>& vertexMap = vertexMaps[0];
        if (run == 0)
        {
            // vertexMap refers into vertexMaps, which ends with this turn of the loop, so the
            // values have to be copied out.
            first.copy(vertexMap);
            continue;
        }
        for (int v = 0; v < 5; v++)
            EXPECT_EQ(vertexMap[v], first[v]) << "two fresh searches draw the same numbers";
    }
}

TEST(MaxCommonSubgraphApproximate, TakesOverWhereTheExactSearchGivesUp)
{
    // Two copies of a fused polycycle: the exact search stops at a tiny limit, the
    // approximate one still maps the whole graph.
    const std::unique_ptr<Molecule> a = smiles("c1ccc2cc3ccccc3cc2c1");
    const std::unique_ptr<Molecule> b = smiles("c1ccc2cc3ccccc3cc2c1");
    MaxCommonSubmolecule mcs(*a, *b);
    // Three iterations are too few for two molecules of 14 atoms, so the exact search must report
    // its limit. The approximate search then runs on the same object, and the map read afterwards
    // must cover all 14.
    mcs.parametersForExact.iterationLimit = 3;
    mcs.findExactMCS();
    EXPECT_TRUE(mcs.parametersForExact.limitReached);
    mcs.findApproximateMCS();
    Array<int> vertexMap;
    mcs.getMaxSolutionMap(&vertexMap, nullptr);
    EXPECT_EQ(mappedCount(vertexMap), a->vertexCount());
    EXPECT_EQ(mcs.parametersForApproximate.mismatchCount, 0);
}

TEST(SubstructureMcs, ChoosesTheSmallerMoleculeAndMaps)
{
    struct Case
    {
        const char* first;
        const char* second;
        bool inverted;
        bool found;
    };
    // inverted tells that the second molecule was taken as the one to look for. Fewer atoms decide
    // first: 7 against 5 gives true. Equal atoms go on to the bonds: a ring has 6 and the chain 5.
    // The last row keeps CCO as the smaller one, but its O has no partner.
    const Case cases[] = {
        {"CCCCC", "CCCCCCC", false, true},
        {"CCCCCCC", "CCCCC", true, true},
        {"C1CCCCC1", "CCCCCC", true, true},   // same atoms, fewer bonds in the chain
        {"C1CCCCC1", "C1CCCCC1", true, true}, // full tie: the second one
        {"CCO", "CCCCCC", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        const std::unique_ptr<Molecule> m1 = smiles(c.first);
        const std::unique_ptr<Molecule> m2 = smiles(c.second);
        SubstructureMcs sub;
        sub.setMolecules(*m1, *m2);
        EXPECT_EQ(sub.inverted, c.inverted);
        // The callbacks are set after setMolecules and before the search, which uses them to
        // compare atoms and bonds.
        sub.cbMatchVertex = MaxCommonSubmolecule::matchAtoms;
        sub.cbMatchEdge = MaxCommonSubmolecule::matchBonds;
        Array<int> map;
        EXPECT_EQ(sub.searchSubstructure(&map), c.found);
        if (!c.found)
            continue;
        // The map is indexed by the first molecule's atoms and holds the second's.
        ASSERT_EQ(map.size(), m1->vertexEnd());
        // A hit places the whole smaller molecule. For 7 atoms against 5 the map has 7 entries, of
        // which 5 are mapped and two are negative, also when the roles were swapped inside.
        const int expectedMapped = std::min(m1->vertexCount(), m2->vertexCount());
        EXPECT_EQ(mappedCount(map), expectedMapped);
        for (int v = 0; v < map.size(); v++)
        {
            if (map[v] >= 0)
            {
                EXPECT_EQ(m1->getAtomNumber(v), m2->getAtomNumber(map[v]));
            }
        }
    }
}

TEST(SubstructureMcs, Errors)
{
    SubstructureMcs sub;
    try
    {
        // No molecules were set, and that must be reported before the null map matters.
        sub.searchSubstructure(nullptr);
        FAIL();
    }
    catch (const MaxCommonSubgraph::Error& e)
    {
        EXPECT_STREQ(e.message(), "MCS: internal AAM error: not initialized sub-mcs graphs");
    }

    // Atom 1 is the nitrogen in both molecules, with a positive charge in the first and none in
    // the second.
    const std::unique_ptr<Molecule> a = smiles("C[NH3+]");
    const std::unique_ptr<Molecule> b = smiles("CN");
    // matchAtoms takes its conditions as an int behind the user data pointer. This value must be
    // refused with an error and not be read as a set of conditions.
    int flags = 16;
    try
    {
        MaxCommonSubmolecule::matchAtoms(*a, *b, nullptr, 1, 1, &flags);
        FAIL();
    }
    catch (const MaxCommonSubgraph::Error& e)
    {
        EXPECT_STREQ(e.message(), "MCS: Wrong userdata...need correct flag");
    }
    // The electron condition tells the charged nitrogen apart; no condition does not.
    EXPECT_FALSE(MaxCommonSubmolecule::matchAtoms(*a, *b, nullptr, 1, 1, nullptr));
    // A null pointer and a flag value of 0 are not the same: with null the two nitrogens differ,
    // with 0 they match. Callers that want the loose comparison have to pass the address of a
    // zero.
    flags = 0;
    EXPECT_TRUE(MaxCommonSubmolecule::matchAtoms(*a, *b, nullptr, 1, 1, &flags));
}
