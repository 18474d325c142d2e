/*
 * Checks how a graph is split into biconnected blocks by a depth-first walk. Small graphs are
 * built from edge lists, decomposed, and then compared with the exact block numbers expected at
 * each vertex, so the tests also fix the order in which blocks are numbered. A subclass that
 * refuses one edge covers the permission hook, and a large wheel covers a vertex of very high
 * degree. Queries are made only after decompose() has run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/biconnected_decomposer.h"
#include "graph/filter.h"
#include "graph_test_support.h"

using namespace velmor;
using namespace velmor::graph_testing;

namespace
{
    // Reads block i back as vertex indices: getComponent marks the block in a filter, and the
    // filter then picks the matching vertices of g. The expected lists are ascending, so {0, 5}
    // stands for a block the walk leaves through 0 and enters at 5.
    std::vector<int> blockVertices(const Graph& g, const BiconnectedDecomposer& d, int i)
    {
        Filter filter;
        d.getComponent(i, filter);
        Array<int> vertices;
        filter.collectGraphVertices(g, vertices);
        return toVector(vertices);
    }

    // Refuses the edge between two given vertices.
    class RefusingDecomposer : public BiconnectedDecomposer
    {
    public:
        RefusingDecomposer(const Graph& g, int a, int b) : BiconnectedDecomposer(g, true), _a(a), _b(b)
        {
        }
        // Tests both orders of the pair, because the walk can meet the edge from either end.
        bool isPermitted(int v, int w, const Array<int>&) const override
        {
            return !((v == _a && w == _b) || (v == _b && w == _a));
        }

    private:
        int _a, _b;
    };
}

TEST(BiconnectedDecomposer, RecordsIncomingComponentsPerVertex)
{
    struct Case
    {
        const char* name;
        int vertices;
        std::vector<std::pair<int, int>> edges;
        std::vector<std::vector<int>> incoming;   // per vertex; empty = not an articulation point
        std::vector<std::vector<int>> components; // getVertexComponents per vertex
    };
    // Blocks are numbered as the walk closes them, deepest first: in the last case ring 4-5-6 is
    // 0, edge 3-4 is 1, edge 2-3 is 2 and ring 0-1-2 is 3. A block is listed at the vertex it
    // hangs from, so the walk's start vertex 0 has an entry even in a lone triangle. At a vertex
    // with such entries, getVertexComponents gives the same list, without the block above it:
    // vertex 2 yields {2}, not 3.
    const Case cases[] = {
        {"path a-b-c", 3, {{0, 1}, {1, 2}}, {{1}, {0}, {}}, {{1}, {0}, {0}}},
        {"triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, {{0}, {}, {}}, {{0}, {0}, {0}}},
        {"isolated vertex", 1, {}, {{}}, {{}}},
        {"two rings joined by a chain",
         7,
         {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 4}},
         {{3}, {}, {2}, {1}, {0}, {}, {}},
         {{3}, {3}, {2}, {1}, {0}, {0}, {0}}},
    };
    for (const Case& c : cases)
    {
        Graph g;
        buildGraph(g, c.vertices, c.edges);
        BiconnectedDecomposer d(g, false);
        const int count = d.decompose();
        EXPECT_EQ(count, d.decompose()) << c.name << ": a second call changes nothing";
        for (int v = 0; v < c.vertices; v++)
        {
            EXPECT_EQ(!c.incoming[v].empty(), d.isArticulationPoint(v)) << c.name << " " << v;
            EXPECT_EQ(static_cast<int>(c.incoming[v].size()), d.getIncomingCount(v)) << c.name << " " << v;
            // Asking for the list of a vertex that has none throws, so only the others are
            // queried.
            if (!c.incoming[v].empty())
            {
                EXPECT_EQ(c.incoming[v], toVector(d.getIncomingComponents(v))) << c.name << " " << v;
            }
            Array<int> out;
            d.getVertexComponents(v, out);
            EXPECT_EQ(c.components[v], toVector(out)) << c.name << " " << v;
        }
    }
}

TEST(BiconnectedDecomposer, NonArticulationVertexHasNoIncomingList)
{
    Graph g;
    buildGraph(g, 3, {{0, 1}, {1, 2}});
    BiconnectedDecomposer d(g, false);
    d.decompose();
    try
    {
        d.getIncomingComponents(2);
        FAIL() << "no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ("biconnected_decomposer: vertex 2 is not articulation point", e.message());
    }
}

TEST(BiconnectedDecomposer, ForbiddenEdgeBecomesItsOwnComponent)
{
    // Hexagon 0..5; the edge 2-3 is refused: it is listed once, and the rest of the ring
    // splits into the bridges of a path.
    Graph g;
    buildGraph(g, 6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}});
    RefusingDecomposer d(g, 2, 3);
    const int count = d.decompose();

    std::vector<std::vector<int>> blocks;
    for (int i = 0; i < count; i++)
        blocks.push_back(blockVertices(g, d, i));
    // Refused edge 2-3 is block 0. The walk then backs out over 1-2 and 0-1, and takes the other
    // side from 0, which closes 3-4, 4-5 and 0-5.
    const std::vector<std::vector<int>> expected = {{2, 3}, {1, 2}, {0, 1}, {3, 4}, {4, 5}, {0, 5}};
    EXPECT_EQ(expected, blocks);
    // Met first from 2 (the walk goes 0, 1, 2 before it reaches 3 the other way round).
    EXPECT_EQ((std::vector<int>{0}), toVector(d.getIncomingComponents(2)));
    EXPECT_EQ((std::vector<int>{2, 5}), toVector(d.getIncomingComponents(0)));
}

TEST(BiconnectedDecomposer, HighDegreeVertexIsNotQuadratic)
{
    // A wheel: hub 0 joined to every vertex of a 20000-cycle.
    const int n = 20000;
    Graph g;
    g.addVertex();
    for (int i = 0; i < n; i++)
        g.addVertex();
    for (int i = 0; i < n; i++)
    {
        g.addEdge(1 + i, 0); // the adjacency test walks the rim vertex, not the hub
        // The modulo closes the rim: for i = n - 1 it joins vertex n to vertex 1.
        g.addEdge(1 + i, 1 + (i + 1) % n);
    }
    BiconnectedDecomposer d(g, false);
    EXPECT_EQ(1, d.decompose());
    EXPECT_EQ(n + 1, static_cast<int>(d.getComponentVertices(0).size()));
}
