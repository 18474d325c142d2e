/*
 * Checks the Cycle class: building a vertex order from an edge list, bringing it into normal
 * order, and ranking cycles for drawing. The ranking tests go through CyclePool, which creates
 * cycles in a pool and puts their Morgan codes on new graph vertices. compareCycles works on pool
 * indices, and codes have to be calculated before two cycles of equal rank are compared; reusing a
 * slot drops its code again.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "base/ptr_reusable_pool.h"
#include "layout_test_graphs.h"

using namespace velmor;
using Cycle = MoleculeLayoutGraph::Cycle;

namespace
{
    std::vector<int> toVector(const Array<int>& array)
    {
        return std::vector<int>(array.ptr(), array.ptr() + array.size());
    }

    Array<int> toArray(const std::vector<int>& values)
    {
        Array<int> array;
        for (int v : values)
            array.push(v);
        return array;
    }
}

TEST(LayoutCycle, BuildsFromClosedEdgeList)
{
    struct Case
    {
        std::vector<std::pair<int, int>> edges;
        std::vector<int> listOrder;
        std::vector<int> vertices;
    } cases[] = {
        // Edges (1-2), (2-0), (0-1): the start is the end of the first edge not on the second.
        {{{1, 2}, {2, 0}, {0, 1}}, {0, 1, 2}, {1, 2, 0}},
        {{{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {0, 1, 2, 3}, {0, 1, 2, 3}},
        // The first edge written backwards: its end vertex is not on the second edge.
        {{{1, 0}, {1, 2}, {2, 3}, {3, 0}}, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {{{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {3, 2, 1, 0}, {0, 3, 2, 1}},
    };
    for (const Case& c : cases)
    {
        MoleculeLayoutGraphSimple graph;
        int n = 0;
        // The vertex count is the highest end index plus one. The points carry no real positions,
        // because the order follows from the edges alone.
        for (const auto& e : c.edges)
            n = std::max(n, std::max(e.first, e.second) + 1);
        layout_test::draw(graph, std::vector<Vec2f>(n), c.edges);
        List<int> list;
        // The list order steers the walk: for 3, 2, 1, 0 the first two edges 3-0 and 2-3 share
        // vertex 3, so the cycle starts at 0 and reads 0, 3, 2, 1.
        for (int e : c.listOrder)
            list.add(e);
        Cycle cycle;
        cycle.copy(list, graph);
        EXPECT_EQ(toVector(cycle.vertices()), c.vertices);
        EXPECT_EQ(toVector(cycle.edges()), c.listOrder);
        for (int i = 0; i < cycle.vertexCount(); i++)
        {
            const Edge& edge = graph.getEdge(cycle.getEdge(i));
            const int a = cycle.getVertex(i);
            const int b = cycle.getVertexCyclic(i + 1);
            EXPECT_TRUE((edge.beg == a && edge.end == b) || (edge.beg == b && edge.end == a));
        }
    }
}

// The smallest vertex goes first, followed by its smaller neighbour. In 5, 3, 9, 4 the neighbours
// of 3 are 5 and 9, so the order is reversed to 3, 5, 4, 9. Neighbours are not looked up across
// the ends of the array, which explains the clamped cases.
TEST(LayoutCycle, NormalOrderStartsAtSmallestVertex)
{
    struct Case
    {
        std::vector<int> vertices;
        std::vector<int> expected;
    } cases[] = {
        {{5, 3, 9, 4}, {3, 5, 4, 9}},
        {{3, 9, 5, 4}, {3, 4, 5, 9}},
        // Clamped neighbours: the smallest first is always reversed, even when the smaller
        // neighbour already follows it.
        {{3, 4, 9, 5}, {3, 5, 9, 4}},
        // The smallest last is always rotated.
        {{9, 5, 4, 3}, {3, 9, 5, 4}},
        {{7, 9, 2, 8, 6}, {2, 8, 6, 7, 9}},
        {{7, 8, 2, 9, 6}, {2, 8, 7, 6, 9}},
        {{1}, {1}},
    };
    for (const Case& c : cases)
    {
        // Edge i joins vertex i and i + 1; name it by the pair to follow it.
        const int n = static_cast<int>(c.vertices.size());
        std::vector<int> edges;
        // Reordering must carry the edges along: for 5, 3, 9, 4 the names 503, 309, 904, 405 have
        // to become 503, 405, 904, 309.
        for (int i = 0; i < n; i++)
            edges.push_back(100 * c.vertices[i] + c.vertices[(i + 1) % n]);
        Cycle cycle(toArray(c.vertices), toArray(edges));
        cycle.normalizeOrder();
        EXPECT_EQ(toVector(cycle.vertices()), c.expected);
        for (int i = 0; i < n && n > 1; i++)
        {
            const int edge = cycle.getEdge(i);
            const int a = cycle.getVertex(i);
            const int b = cycle.getVertexCyclic(i + 1);
            EXPECT_TRUE(edge == 100 * a + b || edge == 100 * b + a) << "edge " << i;
        }
    }
}

// There is no smallest vertex to find here, so ordering has to cope without reading an element.
TEST(LayoutCycle, EmptyCycleKeepsItsOrder)
{
    Cycle cycle;
    cycle.normalizeOrder();
    EXPECT_EQ(cycle.vertexCount(), 0);
}

namespace
{
    // A pool of cycles of the given sizes with the given Morgan codes, computed on a graph
    // whose vertex records carry those codes spread over the cycle.
    struct CyclePool
    {
        MoleculeLayoutGraphSimple graph;
        PtrReusablePool<Cycle> pool;
        std::vector<int> indices;

        void add(int size, int code, bool calculate = true)
        {
            Array<int> vertices, edges;
            for (int i = 0; i < size; i++)
            {
                // New vertices for each cycle keep the codes apart. The first vertex carries the
                // whole code and the others zero, so the code calculated for the cycle equals the
                // argument.
                LayoutVertex record;
                record.morgan_code = i == 0 ? code : 0;
                const int v = graph.addVertex();
                graph.registerLayoutVertex(v, record);
                vertices.push(v);
                // The graph has no edges; these numbers merely give the cycle as many edges as
                // vertices.
                edges.push(i);
            }
            const int index = pool.add();
            pool.at(index).copy(vertices, edges);
            if (calculate)
                pool.at(index).calcMorganCode(graph);
            indices.push_back(index);
        }

        int compare(int i, int j)
        {
            return Cycle::compareCycles(indices[i], indices[j], &pool);
        }

        // The component layout's stable ordering.
        std::vector<int> sortedSizesAndCodes()
        {
            std::vector<int> order = indices;
            // A result of 0 counts as not less, so the stable sort keeps equal cycles in the order
            // they were added.
            std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
                return Cycle::compareCycles(a, b, &pool) < 0;
            });
            std::vector<int> result;
            // Packs size and code into one number, such as 5020 for size 5 and code 20, which is
            // unambiguous for codes from 0 to 999.
            for (int idx : order)
                result.push_back(pool.at(idx).vertexCount() * 1000 + pool.at(idx).morganCode());
            return result;
        }
    };
}

// Size outranks the code: with equal codes the sizes come out as 6, 5, 7, 8, 4, 3, 10. Between
// equal sizes the larger code goes first, as 5020 before 5010.
TEST(LayoutCycle, DrawingOrderPrefersSixRingsThenLargerMorganCode)
{
    struct Case
    {
        std::vector<std::pair<int, int>> cycles; // size, Morgan code
        std::vector<int> expected;               // size * 1000 + code, in drawing order
    } cases[] = {
        {{{5, 10}, {6, 1}, {5, 20}}, {6001, 5020, 5010}},
        {{{5, 7}, {5, 7}, {6, 3}}, {6003, 5007, 5007}},
        {{{12, 1}, {9, 1}}, {9001, 12001}},
        {{{3, 1}, {4, 1}, {8, 1}, {7, 1}, {5, 1}, {6, 1}, {10, 1}}, {6001, 5001, 7001, 8001, 4001, 3001, 10001}},
        {{{6, 5}, {6, 9}, {6, 7}}, {6009, 6007, 6005}},
    };
    for (const Case& c : cases)
    {
        CyclePool pool;
        for (const auto& cycle : c.cycles)
            pool.add(cycle.first, cycle.second);
        EXPECT_EQ(pool.sortedSizesAndCodes(), c.expected);
    }
}

TEST(LayoutCycle, EqualCyclesKeepPoolOrder)
{
    CyclePool pool;
    pool.add(5, 7);
    pool.add(5, 7);
    EXPECT_EQ(pool.compare(0, 1), 0);
    EXPECT_EQ(pool.compare(1, 0), 0);
}

// The 6-ring precedes a 5-ring by size alone, so codes are not needed there; two 5-rings tie on
// size, and reading their missing codes throws.
TEST(LayoutCycle, ComparingNeedsMorganCodesOnlyForEqualRanks)
{
    CyclePool pool;
    pool.add(5, 7, false);
    pool.add(5, 7, false);
    pool.add(6, 7, false);
    EXPECT_LT(pool.compare(2, 0), 0);
    EXPECT_GT(pool.compare(0, 2), 0);
    try
    {
        pool.compare(0, 1);
        FAIL() << "no error";
    }
    catch (const MoleculeLayoutGraph::Error& error)
    {
        EXPECT_STREQ(error.message(), "layout_graph: Morgan code does not calculated yet.");
    }
}

TEST(LayoutCycle, ReuseForgetsMorganCode)
{
    CyclePool pool;
    pool.add(5, 7);
    pool.add(5, 8);
    EXPECT_GT(pool.compare(0, 1), 0);
    // The contents are saved before reuse() and put back unchanged, so the exception below comes
    // from the forgotten code and not from a different cycle.
    Array<int> vertices, edges;
    vertices.copy(pool.pool.at(pool.indices[0]).vertices());
    edges.copy(pool.pool.at(pool.indices[0]).edges());
    pool.pool.at(pool.indices[0]).reuse();
    pool.pool.at(pool.indices[0]).copy(vertices, edges);
    EXPECT_THROW(pool.compare(0, 1), MoleculeLayoutGraph::Error);
    pool.pool.at(pool.indices[0]).calcMorganCode(pool.graph);
    EXPECT_GT(pool.compare(0, 1), 0);
}

TEST(LayoutCycle, MorganCodeDifferenceWraps)
{
    CyclePool pool;
    pool.add(6, 2147483647);
    // Second code minus first is -2147483648 - 2147483647 = -4294967295, which wraps modulo 2^32
    // to 1. The lowest int is written as a difference because 2147483648 does not fit a 32-bit
    // int.
    pool.add(6, -2147483647 - 1);
    // The 32-bit difference of the two codes wraps instead of overflowing.
    EXPECT_EQ(pool.compare(0, 1), 1);
}

TEST(LayoutCycle, UnusedPoolSlotFails)
{
    CyclePool pool;
    pool.add(6, 1);
    // One cycle was added, so index 5 names no slot in use.
    int missing = 5;
    EXPECT_THROW(Cycle::compareCycles(pool.indices[0], missing, &pool.pool), Exception);
}
