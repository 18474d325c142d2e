/*
 * Checks how a drawn molecule graph finds its outer border and answers what depends on it: whether
 * a point is outside, how the border splits at two vertices, and which angle at a vertex faces
 * free space. Each test draws a small graph through layout_test::draw and may then change vertex
 * and edge types, since the types decide what counts as boundary. Two fused hexagons serve where
 * an inner edge must be told from the outer ring. Several tests put the simple and the smart graph
 * through the same cases.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "graph/graph_cycle_enumerator.h"
#include "layout/molecule_layout_graph_smart.h"
#include "layout_test_graphs.h"

using namespace velmor;

namespace
{
    const float PI_F = 3.14159265f;

    std::vector<int> toVector(const Array<int>& array)
    {
        return std::vector<int>(array.ptr(), array.ptr() + array.size());
    }

    // Centre of layout_test::polygon(6).
    const Vec2f HEXAGON_CENTER(0, 0);

    // Naphthalene: hexagon 0..5 and a second hexagon sharing edge 2-3.
    void drawNaphthalene(MoleculeLayoutGraph& graph)
    {
        std::vector<Vec2f> all;
        // Two hexagons with unit sides side by side.
        const float h = std::sqrt(3.0f) / 2;
        // With h about 0.866, vertices 0 to 5 run counter-clockwise round the left ring and 6 to 9
        // complete the right one. Vertex 6 at (2.5, h) is one unit from vertex 2 at (1.5, h), so
        // the added edges have unit length too.
        all = {{0, 0}, {1, 0}, {1.5f, h}, {1, 2 * h}, {0, 2 * h}, {-0.5f, h}, {2.5f, h}, {3, 2 * h}, {2.5f, 3 * h},
               {1.5f, 3 * h}};
        // Left ring 0-1-2-3-4-5, right ring 2-6-7-8-9-3 (shared edge 2-3).
        layout_test::draw(graph, all,
                          {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {2, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 3}},
                          LAYOUT_NOT_DRAWN);
    }
}

// Asks the same question against the drawn boundary, against an explicit cycle, and with the
// vertex list passed separately. For a single ring these coincide, so the answers must agree.
TEST(LayoutBorder, PointsInsideAndOutsideHexagon)
{
    struct Case
    {
        Vec2f point;
        bool outside;
    } cases[] = {
        {{0, 0}, false},
        {{3, 0}, true},
        {{0, 3}, true},
        {{0.3f, -0.2f}, false},
        {{-2.5f, -1.5f}, true},
    };
    std::unique_ptr<MoleculeLayoutGraph> graphs[] = {std::unique_ptr<MoleculeLayoutGraph>(new MoleculeLayoutGraphSimple()),
                                                     std::unique_ptr<MoleculeLayoutGraph>(new MoleculeLayoutGraphSmart())};
    for (auto& graph : graphs)
    {
        layout_test::draw(*graph, layout_test::polygon(6), layout_test::ring(6));
        Array<int> vertices, edges;
        for (int i = 0; i < 6; i++)
        {
            vertices.push(i);
            edges.push(i);
        }
        const MoleculeLayoutGraph::Cycle cycle(vertices, edges);
        for (const Case& c : cases)
        {
            EXPECT_EQ(graph->_isPointOutside(c.point), c.outside) << c.point.x << "," << c.point.y;
            EXPECT_EQ(graph->_isPointOutsideCycle(cycle, c.point), c.outside) << c.point.x << "," << c.point.y;
            EXPECT_EQ(graph->_isPointOutsideCycleEx(cycle, c.point, vertices), c.outside);
            // The same drawing gives the same answer every time.
            EXPECT_EQ(graph->_isPointOutside(c.point), c.outside);
        }
    }
}

// Point (3, 0.3) is outside the hexagon but inside the 20 by 20 outline, so a false result shows
// that the outline decided.
TEST(LayoutBorder, OutlineReplacesBoundaryForOutsideTest)
{
    MoleculeLayoutGraphSimple graph;
    layout_test::draw(graph, layout_test::polygon(6), layout_test::ring(6));
    std::unique_ptr<Array<Vec2f>> outline(new Array<Vec2f>());
    outline->push(Vec2f(-10, -10));
    outline->push(Vec2f(10, -10));
    outline->push(Vec2f(10, 10));
    outline->push(Vec2f(-10, 10));
    graph.setOutline(std::move(outline));
    EXPECT_FALSE(graph._isPointOutside(Vec2f(3, 0.3f)));
    EXPECT_TRUE(graph._isPointOutside(Vec2f(11, 0.3f)));

    // An empty outline still replaces the boundary: there is no fallback to the hexagon, and even
    // its centre counts as outside.
    graph.setOutline(std::unique_ptr<Array<Vec2f>>(new Array<Vec2f>()));
    EXPECT_TRUE(graph._isPointOutside(Vec2f(0, 0)));
}

TEST(LayoutBorder, GraphWithoutEdgesHasEverythingOutside)
{
    MoleculeLayoutGraphSimple graph;
    layout_test::draw(graph, {{0, 0}}, {});
    EXPECT_TRUE(graph._isPointOutside(Vec2f(0.3f, 0.2f)));
}

// Runs through the cycles of the fused rings. Either hexagon alone leaves four vertices of the
// other outside, so the accepted cycle has to be the ten-vertex perimeter.
TEST(LayoutBorder, BorderCallbackAcceptsOnlyEnclosingCycle)
{
    MoleculeLayoutGraphSimple graph;
    drawNaphthalene(graph);
    for (int v = 0; v < 10; v++)
        graph.setVertexType(v, LAYOUT_INTERNAL);

    // The callback receives one context pointer, while the test needs both the graph for
    // _border_cb and a log of cycle sizes, so the two travel together.
    struct Seen
    {
        MoleculeLayoutGraph* graph;
        std::vector<int> sizes;
    } seen{&graph, {}};
    GraphCycleEnumerator enumerator(graph);
    enumerator.context = &seen;
    enumerator.cb_handle_cycle = [](Graph& g, const Array<int>& vertices, const Array<int>& edges, void* context) {
        Seen& state = *static_cast<Seen*>(context);
        // Logged before the border check, so that the accepted cycle is recorded too and ends up
        // last.
        state.sizes.push_back(vertices.size());
        return MoleculeLayoutGraph::_border_cb(g, vertices, edges, state.graph);
    };
    EXPECT_TRUE(enumerator.process());
    EXPECT_EQ(seen.sizes.back(), 10);

    // Edge 2-3 belongs to both hexagons but not to the perimeter: of the 11 edges, 10 become
    // boundary and this one internal.
    const int shared = graph.findEdgeIndex(2, 3);
    for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
        EXPECT_EQ(graph.getEdgeType(e), e == shared ? LAYOUT_INTERNAL : LAYOUT_BOUNDARY) << e;
    for (int v = 0; v < 10; v++)
        EXPECT_EQ(graph.getVertexType(v), LAYOUT_BOUNDARY) << v;
}

// Offers the left hexagon directly. Vertices 6 to 9 lie outside it, so it cannot be the border;
// true reports the rejection, and vertex 0 stays undrawn.
TEST(LayoutBorder, BorderCallbackRejectsCycleWithVerticesOutside)
{
    MoleculeLayoutGraphSimple graph;
    drawNaphthalene(graph);
    Array<int> vertices, edges;
    for (int v : {0, 1, 2, 3, 4, 5})
        vertices.push(v);
    for (int e = 0; e < 6; e++)
        edges.push(e);
    EXPECT_TRUE(MoleculeLayoutGraph::_border_cb(graph, vertices, edges, &graph));
    EXPECT_EQ(graph.getVertexType(0), LAYOUT_NOT_DRAWN);
}

TEST(LayoutBorder, SimpleBorderWalksTheOuterRing)
{
    MoleculeLayoutGraphSimple graph;
    drawNaphthalene(graph);
    for (int v = 0; v < 10; v++)
        graph.setVertexType(v, LAYOUT_BOUNDARY);
    for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
        graph.setEdgeType(e, LAYOUT_BOUNDARY);
    // Left as boundary, the shared edge would give vertices 2 and 3 three boundary edges each, and
    // the walk would have more than one way to go.
    graph.setEdgeType(graph.findEdgeIndex(2, 3), LAYOUT_INTERNAL);

    MoleculeLayoutGraph::Cycle border;
    graph._getBorder(border);
    // Walked from edge 0-1 along the outer ring; the normal order of a cycle starting at
    // its smallest vertex reverses it.
    EXPECT_EQ(toVector(border.vertices()), (std::vector<int>{0, 5, 4, 3, 9, 8, 7, 6, 2, 1}));
    // Edge i must still join vertices i and i + 1 after the reordering; the cyclic index makes the
    // last edge lead from 1 back to 0.
    for (int i = 0; i < border.vertexCount(); i++)
        EXPECT_EQ(border.getEdge(i), graph.findEdgeIndex(border.getVertex(i), border.getVertexCyclic(i + 1)));

    Array<int> v1, e1, v2, e2;
    // Both parts include the two cut vertices. Cutting at 2 and 9 gives 9-8-7-6-2 with 4 edges and
    // the way round through 0 with 6, together the 10 border edges.
    graph._splitBorder(2, 9, v1, e1, v2, e2);
    EXPECT_EQ(toVector(v1), (std::vector<int>{9, 8, 7, 6, 2}));
    EXPECT_EQ(e1.size(), 4);
    EXPECT_EQ(toVector(v2), (std::vector<int>{2, 1, 0, 5, 4, 3, 9}));
    EXPECT_EQ(e2.size(), 6);

    // Cutting twice at one vertex leaves a first part without edges, while the second runs the
    // whole ring and has 7 at both ends: 11 vertices, 10 edges. The arrays still hold the previous
    // split, so the call must replace their contents.
    graph._splitBorder(7, 7, v1, e1, v2, e2);
    EXPECT_EQ(toVector(v1), (std::vector<int>{7}));
    EXPECT_EQ(e1.size(), 0);
    EXPECT_EQ(v2.size(), 11);
    EXPECT_EQ(v2[0], 7);
    EXPECT_EQ(v2[10], 7);
    EXPECT_EQ(e2.size(), 10);
}

TEST(LayoutBorder, BorderFailures)
{
    MoleculeLayoutGraphSimple graph;
    drawNaphthalene(graph);
    // Marks just the left hexagon as boundary, which leaves vertex 7 off the border and makes the
    // split fail.
    for (int e = 0; e < 6; e++)
        graph.setEdgeType(e, LAYOUT_BOUNDARY);
    Array<int> v1, e1, v2, e2;
    try
    {
        graph._splitBorder(0, 7, v1, e1, v2, e2);
        FAIL() << "no error";
    }
    catch (const MoleculeLayoutGraph::Error& error)
    {
        EXPECT_STREQ(error.message(), "layout_graph: border division by non-boundary vertex");
    }

    // A boundary path that does not close.
    MoleculeLayoutGraphSimple path;
    layout_test::draw(path, {{0, 0}, {1, 0}, {2, 0}}, {{0, 1}, {1, 2}});
    MoleculeLayoutGraph::Cycle border;
    try
    {
        path._getBorder(border);
        FAIL() << "no error";
    }
    catch (const MoleculeLayoutGraph::Error& error)
    {
        EXPECT_STREQ(error.message(), "layout_graph: corrupted border");
    }

    // No boundary edge: the border stays empty.
    MoleculeLayoutGraphSimple undrawn;
    layout_test::draw(undrawn, {{0, 0}, {1, 0}}, {{0, 1}}, LAYOUT_INTERNAL);
    undrawn._getBorder(border);
    EXPECT_EQ(border.vertexCount(), 0);
}

// At vertex 0 the neighbours are 1 and 5, and the sector inside the ring is 120 degrees; the other
// gap would give 240 degrees with first and second swapped.
TEST(LayoutBorder, AngleAtCyclohexaneVertexIsInteriorAngle)
{
    struct Case
    {
        int vertex;
        int first;
        int second;
    } cases[] = {{0, 1, 5}, {1, 2, 0}, {3, 4, 2}, {5, 0, 4}};
    for (const Case& c : cases)
    {
        // The simple graph probes which gap is outside; the smart one picks the gap whose
        // probe is least crowded, which is also the outer one.
        std::unique_ptr<MoleculeLayoutGraph> graphs[] = {
            std::unique_ptr<MoleculeLayoutGraph>(new MoleculeLayoutGraphSimple()),
            std::unique_ptr<MoleculeLayoutGraph>(new MoleculeLayoutGraphSmart())};
        for (auto& graph : graphs)
        {
            layout_test::draw(*graph, layout_test::polygon(6), layout_test::ring(6));
            int first = -1, second = -1;
            const float angle = graph->calculateAngle(c.vertex, first, second);
            EXPECT_NEAR(angle, 2 * PI_F / 3, 1e-4) << c.vertex;
            // The sector runs counter-clockwise from first to second through the ring.
            EXPECT_EQ(first, c.first) << c.vertex;
            EXPECT_EQ(second, c.second) << c.vertex;
        }
    }
}

// A lone neighbour serves as both ends of the sector, and the angle is then exactly 0 rather than
// a full turn.
TEST(LayoutBorder, AngleOfTwoVertexGraphIsZero)
{
    std::unique_ptr<MoleculeLayoutGraph> graphs[] = {std::unique_ptr<MoleculeLayoutGraph>(new MoleculeLayoutGraphSimple()),
                                                     std::unique_ptr<MoleculeLayoutGraph>(new MoleculeLayoutGraphSmart())};
    for (auto& graph : graphs)
    {
        layout_test::draw(*graph, {{0, 0}, {1, 0}}, {{0, 1}});
        int first = -1, second = -1;
        EXPECT_EQ(graph->calculateAngle(0, first, second), 0.0f);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 1);
    }
}

TEST(LayoutBorder, AngleAtClosedInVertexTakesSmallestGap)
{
    // Centre of a drawn hexagon joined to three of its vertices: every probe is inside.
    MoleculeLayoutGraphSimple graph;
    std::vector<Vec2f> points = layout_test::polygon(6);
    points.push_back(HEXAGON_CENTER);
    auto edges = layout_test::ring(6);
    edges.emplace_back(6, 0);
    edges.emplace_back(6, 2);
    edges.emplace_back(6, 3);
    layout_test::draw(graph, points, edges);
    // Centre and spokes are made internal so that the hexagon alone remains the boundary. The
    // spokes were added after the six ring edges and have indices 6 to 8.
    graph.setVertexType(6, LAYOUT_INTERNAL);
    for (int e = 6; e < 9; e++)
        graph.setEdgeType(e, LAYOUT_INTERNAL);
    int first = -1, second = -1;
    // The reported sector is the full turn without the free gap: 360 - 60 = 300 degrees, running
    // counter-clockwise from 3 past 0 to 2.
    const float angle = graph.calculateAngle(6, first, second);
    // Gaps of 120, 60 and 180 degrees: the 60-degree one between 2 and 3 is free.
    EXPECT_NEAR(angle, 2 * PI_F - PI_F / 3, 1e-4);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 2);
}

TEST(LayoutBorder, SmartEnergyAndSideTests)
{
    // The energies fit a reciprocal distance with limits at both ends: 1 / 0.8 = 1.25, but 2
    // instead of 4 at distance 0.25, and 0 at 1.6. The drawn vertex at (-5, 0) is too far away to
    // add anything.
    struct Case
    {
        Vec2f probe;
        float energy;
    } cases[] = {{{0.25f, 0}, 2.0f}, {{1.0f, 0}, 1.0f}, {{1.6f, 0}, 0.0f}, {{0.8f, 0}, 1.25f}};
    for (const Case& c : cases)
    {
        MoleculeLayoutGraphSmart graph;
        layout_test::draw(graph, {{0, 0}, {-5, 0}}, {}, LAYOUT_DRAWN);
        // The probe gets a vertex of its own at the same position; being undrawn, it must not add
        // to the energy.
        graph.addLayoutVertex(2, LAYOUT_NOT_DRAWN);
        graph.getPos(2) = c.probe;
        EXPECT_NEAR(graph._energyOfPoint(c.probe), c.energy, 1e-5) << c.probe.x;
    }
    // The outer points are compared across the line through the middle two: (0, 1) and (1, 1) lie
    // on the same side and give 1, while (1, -1) lies opposite and gives 0.
    EXPECT_EQ(MoleculeLayoutGraphSmart::_isCisConfiguratuin({0, 1}, {0, 0}, {1, 0}, {1, 1}), 1);
    EXPECT_EQ(MoleculeLayoutGraphSmart::_isCisConfiguratuin({0, 1}, {0, 0}, {1, 0}, {1, -1}), 0);
}

TEST(LayoutBorder, SmartBorderAndArea)
{
    MoleculeLayoutGraphSmart graph;
    layout_test::draw(graph, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, layout_test::ring(4), LAYOUT_DRAWN);
    MoleculeLayoutGraph::Cycle border;
    graph._getBorder(border);
    EXPECT_EQ(border.vertexCount(), 4);
    EXPECT_NEAR(graph._get_square(), 1.0f, 1e-6);

    MoleculeLayoutGraph::Cycle inner;
    graph._getSurroundCycle(inner, Vec2f(0.5f, 0.5f));
    EXPECT_EQ(inner.vertexCount(), 4);
    // A point on the drawing has no surrounding face.
    MoleculeLayoutGraph::Cycle on;
    graph._getSurroundCycle(on, Vec2f(0.5f, 0));
    EXPECT_EQ(on.vertexCount(), 0);
}
