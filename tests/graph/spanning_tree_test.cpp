/*
 * Checks how a spanning tree built over a graph finds the edges that lie on cycles. Each test
 * builds a small graph from an edge list, lets the constructor split its edges into tree edges and
 * recorded extra ones, then reads those records or asks for cycle marks. Expected values are
 * indexed by position in the edge list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graph/filter.h"
#include "graph/spanning_tree.h"
#include "graph_test_support.h"

using namespace velmor;
using namespace velmor::graph_testing;

TEST(SpanningTree, MarksExactlyTheEdgesOnCycles)
{
    struct Case
    {
        const char* name;
        int vertices;
        std::vector<std::pair<int, int>> edges;
        // Hiding vertex 2 of the ring 0-1-2-3 removes edges 1 and 2 and leaves the path 3-0-1, so
        // nothing is marked and one root remains.
        std::vector<int> hidden; // vertices rejected by the filter
        std::vector<int> marks;
        int roots;
    };
    const Case cases[] = {
        {"tree", 4, {{0, 1}, {1, 2}, {1, 3}}, {}, {0, 0, 0}, 1},
        {"triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, {}, {1, 1, 1}, 1},
        {"two triangles and a bridge",
         6,
         {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 3}},
         {},
         {1, 1, 1, 0, 1, 1, 1},
         1},
        {"ring broken by the filter", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {2}, {0, 0, 0, 0}, 1},
        {"two components", 5, {{0, 1}, {1, 2}, {2, 0}, {3, 4}}, {}, {1, 1, 1, 0}, 2},
    };
    for (const Case& c : cases)
    {
        Graph g;
        buildGraph(g, c.vertices, c.edges);
        Filter filter;
        filter.initAll(c.vertices);
        for (int v : c.hidden)
            filter.hide(v);

        SpanningTree tree(g, &filter, nullptr);
        // One zeroed slot per graph edge, since an edge on no cycle is expected to read 0
        // afterwards.
        std::vector<int> marks(c.edges.size(), 0);
        tree.markAllEdgesInCycles(marks.data(), 1);
        EXPECT_EQ(c.marks, marks) << c.name;
        EXPECT_EQ(c.roots, tree.tree.countComponents()) << c.name;
    }
}

TEST(SpanningTree, RecordsNonTreeEdgeFromItsLaterEnd)
{
    Graph g;
    buildGraph(g, 3, {{0, 1}, {1, 2}, {2, 0}});
    SpanningTree tree(g, nullptr, nullptr);
    ASSERT_EQ(1, tree.extEdges.size());
    const SpanningTree::ExtEdge& ext = tree.extEdges[0];
    // Edges 0-1 and 1-2 go into the tree; edge 2 closes the ring at vertex 2, so it is stored as 2
    // to 0.
    EXPECT_EQ(2, ext.beg);
    EXPECT_EQ(0, ext.end);
    EXPECT_EQ(2, ext.ext_beg);
    EXPECT_EQ(0, ext.ext_end);
    EXPECT_EQ(2, ext.ext_edge);
    EXPECT_EQ(2, tree.tree.edgeCount());
    EXPECT_EQ(0, tree.edgeMapping[0]);
    EXPECT_EQ(1, tree.edgeMapping[1]);
}

TEST(SpanningTree, MarksThroughTheTreeAfterAddedEdges)
{
    // Square 0-1-2-3-0: the walk records 3-0; adding it to the tree makes the tree a
    // cycle, and marking then searches paths in that graph.
    Graph g;
    buildGraph(g, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}});
    SpanningTree tree(g, nullptr, nullptr);
    ASSERT_EQ(1, tree.extEdges.size());
    tree.addEdge(tree.extEdges[0].beg, tree.extEdges[0].end, tree.extEdges[0].ext_edge);
    std::vector<int> marks(4, 0);
    tree.markAllEdgesInCycles(marks.data(), 7);
    EXPECT_EQ(7, marks[3]);
}
