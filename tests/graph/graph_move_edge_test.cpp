/*
 * Moves one end of an edge to another vertex and reads the graph back. Each test builds the star
 * with buildStar, finds the edge's index, calls moveEdgeEnd, and then compares neighbour lists,
 * the edge record and edge lookups. An accepted move keeps the edge's index, while a refused one
 * throws Graph::Error and leaves the star as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/graph.h"
#include "graph_test_support.h"

using namespace velmor;
using velmor::graph_testing::neighbours;

namespace
{
    // A star 0-1, 0-2, 0-3 with a free vertex 4.
    void buildStar(Graph& g)
    {
        for (int i = 0; i < 5; i++)
            g.addVertex();
        g.addEdge(0, 1);
        g.addEdge(0, 2);
        g.addEdge(0, 3);
    }
}

TEST(GraphMoveEdgeTest, MovedEndKeepsTheEdgeAndItsPlaceAtTheOtherEnd)
{
    struct Case
    {
        int oldEnd;
        int newEnd;
        // Neighbours of vertex 0 after the move. The new end takes the list place of the old one:
        // moving 2 to 4 turns 1, 2, 3 into 1, 4, 3.
        std::vector<int> pivotOrder;
    };
    const Case cases[] = {
        {2, 4, {1, 4, 3}},
        {1, 4, {4, 2, 3}},
        {3, 4, {1, 2, 4}},
    };
    for (const Case& c : cases)
    {
        Graph g;
        buildStar(g);
        const int e = g.findEdgeIndex(0, c.oldEnd);
        EXPECT_EQ(2, g.countComponents()); // fills the cache the move must invalidate
        g.moveEdgeEnd(e, c.oldEnd, c.newEnd);
        EXPECT_EQ(c.pivotOrder, neighbours(g, 0)) << c.oldEnd;
        EXPECT_EQ(e, g.findEdgeIndex(0, c.newEnd));
        EXPECT_EQ(-1, g.findEdgeIndex(0, c.oldEnd));
        EXPECT_EQ(0, g.getVertex(c.oldEnd).degree());
        EXPECT_EQ(std::vector<int>{0}, neighbours(g, c.newEnd));
        // The component cache sees the move.
        EXPECT_EQ(2, g.countComponents());
        // The count is 2 before and after the move, so it can't reveal a stale cache. The ids can:
        // before the move, vertex 0 and the old end shared a component.
        EXPECT_NE(g.vertexComponent(0), g.vertexComponent(c.oldEnd));
    }
}

TEST(GraphMoveEdgeTest, EdgeRecordFollowsTheMovedEnd)
{
    Graph g;
    buildStar(g);
    const int e = g.findEdgeIndex(0, 2);
    g.moveEdgeEnd(e, 0, 4); // the begin end moves this time
    EXPECT_EQ(4, g.getEdge(e).beg);
    EXPECT_EQ(2, g.getEdge(e).end);
    EXPECT_EQ((std::vector<int>{4}), neighbours(g, 2));
    EXPECT_EQ((std::vector<int>{1, 3}), neighbours(g, 0));
}

TEST(GraphMoveEdgeTest, RefusedMovesChangeNothing)
{
    struct Case
    {
        int oldEnd;
        int newEnd;
        const char* message;
    };
    const Case cases[] = {
        {2, 0, "graph: can't have loop-edge on vertex 0"},
        {2, 1, "graph: already have edge between vertices 0 and 1"},
        {4, 1, "graph: vertex 4 is no end of edge 1"},
    };
    for (const Case& c : cases)
    {
        Graph g;
        buildStar(g);
        const int e = g.findEdgeIndex(0, 2);
        try
        {
            g.moveEdgeEnd(e, c.oldEnd, c.newEnd);
            // Records the failure without leaving the test, so the checks below still run.
            ADD_FAILURE() << c.message;
        }
        catch (const Graph::Error& error)
        {
            EXPECT_EQ(std::string(c.message), error.message());
        }
        EXPECT_EQ((std::vector<int>{1, 2, 3}), neighbours(g, 0));
        EXPECT_EQ(e, g.findEdgeIndex(0, 2));
    }
}
