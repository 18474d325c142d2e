// One table of small graphs with their components, edge topology, biconnected blocks and
// SSSR ring sizes; every SSSR is also checked to be a basis of simple cycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graph/biconnected_decomposer.h"
#include "graph/filter.h"
#include "graph/graph.h"

using namespace velmor;

namespace
{
    using Edges = std::vector<std::pair<int, int>>;

    // Position matters in these fields: edge i of the list is described by character i of
    // topology, and blocks are compared one by one in the order the decomposer reports them.
    struct Case
    {
        const char* name;
        int vertices;
        Edges edges;
        int components;
        const char* topology; // R ring / C chain, by edge index
        std::vector<std::vector<int>> blocks; // in closing order, vertices ascending
        std::vector<int> sssrSizes;           // ascending
    };

    // Builds two n-rings joined by n rungs: 2n vertices and 3n edges, ordered first ring, second
    // ring, rungs. The modulo closes each ring, so for n = 4 edge 3 is 3-0 and edge 8 is the rung
    // 0-4. With n below 3 the rings would degenerate into repeated edges or loops.
    Edges prism(int n)
    {
        Edges edges;
        for (int i = 0; i < n; i++)
            edges.push_back({i, (i + 1) % n});
        for (int i = 0; i < n; i++)
            edges.push_back({n + i, n + (i + 1) % n});
        for (int i = 0; i < n; i++)
            edges.push_back({i, n + i});
        return edges;
    }

    // The number of ring sizes must equal edges - vertices + components. The cube gives 12 - 8 + 1
    // = 5, one less than its six faces, because the sixth face is the sum of the other five. In
    // the last entry vertex 7 is isolated: it adds a component but no block.
    const Case cases[] = {
        {"path", 4, {{0, 1}, {1, 2}, {2, 3}}, 1, "CCC", {{2, 3}, {1, 2}, {0, 1}}, {}},
        {"triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, 1, "RRR", {{0, 1, 2}}, {3}},
        {"hexagon with pendant",
         7,
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 6}},
         1,
         "RRRRRRC",
         {{0, 1, 2, 3, 4, 5}, {0, 6}},
         {6}},
        {"fused bicycle (naphthalene)",
         10,
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {4, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 5}},
         1,
         "RRRRRRRRRRR",
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
         {6, 6}},
        {"bridged bicycle (norbornane)",
         7,
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 6}, {6, 3}},
         1,
         "RRRRRRRR",
         {{0, 1, 2, 3, 4, 5, 6}},
         {5, 5}},
        {"cube", 8, prism(4), 1, "RRRRRRRRRRRR", {{0, 1, 2, 3, 4, 5, 6, 7}}, {4, 4, 4, 4, 4}},
        {"hexagonal prism",
         12,
         prism(6),
         1,
         "RRRRRRRRRRRRRRRRRR",
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
         {4, 4, 4, 4, 4, 4, 6}},
        {"K4", 4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}, 1, "RRRRRR", {{0, 1, 2, 3}}, {3, 3, 3}},
        {"K3,3",
         6,
         {{0, 3}, {0, 4}, {0, 5}, {1, 3}, {1, 4}, {1, 5}, {2, 3}, {2, 4}, {2, 5}},
         1,
         "RRRRRRRRR",
         {{0, 1, 2, 3, 4, 5}},
         {4, 4, 4, 4}},
        {"Petersen",
         10,
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {0, 5}, {1, 6}, {2, 7}, {3, 8}, {4, 9}, {5, 7}, {7, 9}, {9, 6}, {6, 8}, {8, 5}},
         1,
         "RRRRRRRRRRRRRRR",
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
         {5, 5, 5, 5, 5, 5}},
        {"two triangles on a chain and an isolated vertex",
         8,
         {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 4}},
         2,
         "RRRCCRRR",
         {{4, 5, 6}, {3, 4}, {2, 3}, {0, 1, 2}},
         {3, 3}},
    };

    // Expects an empty graph, so that vertex and edge indices match their positions in the table;
    // the tests use those positions directly to look up expected values.
    void build(Graph& g, const Case& c)
    {
        for (int i = 0; i < c.vertices; i++)
            g.addVertex();
        for (const auto& e : c.edges)
            g.addEdge(e.first, e.second);
    }

    // The list is walked by position: begin() and next() yield positions, and list[i] yields the
    // stored value. Order is preserved, which the check on consecutive ring edges relies on.
    std::vector<int> listOf(const List<int>& list)
    {
        std::vector<int> out;
        for (int i = list.begin(); i != list.end(); i = list.next(i))
            out.push_back(list[i]);
        return out;
    }

    // Rank over GF(2) of the rings' edge sets.
    int rank(const std::vector<std::vector<char>>& rows)
    {
        // Elimination works on a copy, since rows are swapped and overwritten. For rows 110, 011
        // and 101 the result is 2, because the third is the XOR of the first two and ends up all
        // zero.
        std::vector<std::vector<char>> m = rows;
        int r = 0;
        // An acyclic graph has no rings and thus no rows; reading m[0] would then be out of
        // bounds, and the rank is simply 0.
        const int cols = m.empty() ? 0 : static_cast<int>(m[0].size());
        for (int c = 0; c < cols && r < static_cast<int>(m.size()); c++)
        {
            int pivot = -1;
            for (int i = r; i < static_cast<int>(m.size()); i++)
                if (m[i][c])
                    pivot = i;
            // No remaining row has a 1 in this column, so r stays put and the same row slot is
            // tried with the next column.
            if (pivot == -1)
                continue;
            std::swap(m[r], m[pivot]);
            // Clears the column in every other row. The pivot row is skipped because XOR with
            // itself would erase it.
            for (int i = 0; i < static_cast<int>(m.size()); i++)
                if (i != r && m[i][c])
                    for (int k = 0; k < cols; k++)
                        m[i][k] ^= m[r][k];
            r++;
        }
        return r;
    }
}

TEST(GraphFixtures, ComponentsAndTopology)
{
    for (const Case& c : cases)
    {
        Graph g;
        build(g, c);
        EXPECT_EQ(c.components, g.countComponents()) << c.name;
        std::string topology;
        for (int e : g.edges())
            topology += g.getEdgeTopology(e) == TOPOLOGY_RING ? 'R' : 'C';
        EXPECT_EQ(c.topology, topology) << c.name;
        for (int v : g.vertices())
        {
            // A vertex lies in a ring exactly when at least one of its edges does, so the
            // expectation comes from the edge string. An isolated vertex has no neighbors and
            // stays false.
            bool expected = false;
            const Vertex& vertex = g.getVertex(v);
            for (int i : vertex.neighbors())
                expected = expected || c.topology[vertex.neiEdge(i)] == 'R';
            EXPECT_EQ(expected, g.vertexInRing(v)) << c.name << " vertex " << v;
        }
        // The path is the only tree in the table, so its name serves as the expected value; adding
        // another tree means changing this condition. The std::string makes this a comparison of
        // text rather than of pointers.
        EXPECT_EQ(std::string(c.name) == "path", Graph::isTree(g)) << c.name;
    }
}

TEST(GraphFixtures, BiconnectedBlocks)
{
    for (const Case& c : cases)
    {
        Graph g;
        build(g, c);
        BiconnectedDecomposer decomposer(g, false);
        // A wrong count stops the test here, because the loop below uses the decomposer's count to
        // index c.blocks.
        ASSERT_EQ(static_cast<int>(c.blocks.size()), decomposer.decompose()) << c.name;
        for (int i = 0; i < decomposer.componentsCount(); i++)
        {
            Filter filter;
            decomposer.getComponent(i, filter);
            Array<int> vertices;
            filter.collectGraphVertices(g, vertices);
            // Blocks may share vertices: in the hexagon with a pendant, vertex 0 appears in both
            // the ring and the bridge block.
            EXPECT_EQ(c.blocks[i], std::vector<int>(vertices.ptr(), vertices.ptr() + vertices.size())) << c.name << " block " << i;
        }
    }
}

TEST(GraphFixtures, SssrIsABasisOfSmallestSimpleCycles)
{
    for (const Case& c : cases)
    {
        Graph g;
        build(g, c);

        std::vector<int> sizes;
        std::vector<std::vector<char>> rows;
        // Zero stands for "in no ring", which is also what the graph is expected to report for
        // such vertices and edges.
        std::vector<int> smallestVertex(c.vertices, 0), smallestEdge(c.edges.size(), 0), countVertex(c.vertices, 0);

        for (int i = 0; i < g.sssrCount(); i++)
        {
            const std::vector<int> edges = listOf(g.sssrEdges(i));
            const std::vector<int> vertices = listOf(g.sssrVertices(i));
            const int size = static_cast<int>(edges.size());
            sizes.push_back(size);
            EXPECT_EQ(size, static_cast<int>(vertices.size())) << c.name << " ring " << i;

            // A simple cycle: every ring vertex meets exactly two ring edges, consecutive
            // edges share a vertex and the last closes onto the first.
            std::vector<int> degree(c.vertices, 0);
            // One flag per graph edge, so all rows have equal length and can be handed to rank()
            // as vectors over GF(2).
            std::vector<char> row(c.edges.size(), 0);
            for (int e : edges)
            {
                degree[g.getEdge(e).beg]++;
                degree[g.getEdge(e).end]++;
                // Must be tested before the flag is set, otherwise every edge would look repeated.
                EXPECT_FALSE(row[e]) << c.name << " ring " << i << " repeats edge " << e;
                row[e] = 1;
            }
            for (int v : vertices)
                EXPECT_EQ(2, degree[v]) << c.name << " ring " << i << " vertex " << v;
            for (int k = 0; k < size; k++)
            {
                const Edge& a = g.getEdge(edges[k]);
                // The modulo wraps the last edge to the first: in a ring of 5, k = 4 is compared
                // with edge 0.
                const Edge& b = g.getEdge(edges[(k + 1) % size]);
                EXPECT_TRUE(a.beg == b.beg || a.beg == b.end || a.end == b.beg || a.end == b.end) << c.name << " ring " << i;
            }
            rows.push_back(row);

            for (int v : vertices)
            {
                // Keeps a running minimum in which 0 means not yet set, so the first ring always
                // replaces it.
                if (smallestVertex[v] == 0 || smallestVertex[v] > size)
                    smallestVertex[v] = size;
                countVertex[v]++;
            }
            for (int e : edges)
                if (smallestEdge[e] == 0 || smallestEdge[e] > size)
                    smallestEdge[e] = size;
        }

        // Rings may be found in any order, so sizes are sorted to match the ascending table.
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(c.sssrSizes, sizes) << c.name;
        // This is the dimension of the cycle space, for example 6 - 4 + 1 = 3 for K4. The right
        // ring count alone would not prove a basis; a rank equal to it shows that no ring is a sum
        // of others.
        const int dimension = static_cast<int>(c.edges.size()) - c.vertices + g.countComponents();
        EXPECT_EQ(dimension, g.sssrCount()) << c.name;
        EXPECT_EQ(dimension, rank(rows)) << c.name;

        for (int v = 0; v < c.vertices; v++)
        {
            EXPECT_EQ(smallestVertex[v], g.vertexSmallestRingSize(v)) << c.name << " vertex " << v;
            EXPECT_EQ(countVertex[v], g.vertexCountSSSR(v)) << c.name << " vertex " << v;
        }
        for (int e = 0; e < static_cast<int>(c.edges.size()); e++)
            EXPECT_EQ(smallestEdge[e], g.edgeSmallestRingSize(e)) << c.name << " edge " << e;
    }
}

// An empty graph has no components and counts as neither connected nor a tree, while a single
// vertex is a tree. The same graph is queried before and after addVertex(), so answers given
// earlier must not survive the change.
TEST(GraphFixtures, EmptyAndSingleVertexGraphs)
{
    Graph g;
    EXPECT_EQ(0, g.countComponents());
    EXPECT_FALSE(Graph::isConnected(g));
    EXPECT_FALSE(Graph::isTree(g));
    EXPECT_EQ(0, g.sssrCount());

    g.addVertex();
    EXPECT_EQ(1, g.countComponents());
    EXPECT_TRUE(Graph::isTree(g));
    EXPECT_FALSE(g.vertexInRing(0));
    EXPECT_EQ(0, g.vertexSmallestRingSize(0));
    EXPECT_EQ(0, g.vertexCountSSSR(0));
}
