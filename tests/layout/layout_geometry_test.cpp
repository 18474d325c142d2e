/*
 * Checks the geometric building blocks of the layout on small figures whose answers can be worked
 * out by hand: how two edges meet, where a point at a given angle goes, how a chain of unit edges
 * bends between two ends, and whether points or rays touch a segment. Table cases that need a
 * graph draw a new one each time, so no types or positions carry over. The last tests cover the
 * random generator, whose sequence must follow from the seed, and the error raised when no angles
 * can be found.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "layout/layout_geometry.h"
#include "layout/layout_random.h"
#include "layout_test_graphs.h"

using namespace velmor;

namespace
{
    const float PI_F = 3.14159265f;

    struct TwoEdges
    {
        Vec2f a, b, c, d;
    };

    // Builds a-b as edge 0 and c-d as edge 1 in a new graph; with drawn false, the end d is marked
    // undrawn before the call.
    int relation(const TwoEdges& edges, bool drawn = true)
    {
        MoleculeLayoutGraphSimple graph;
        layout_test::draw(graph, {edges.a, edges.b, edges.c, edges.d}, {{0, 1}, {2, 3}});
        if (!drawn)
            graph.setVertexType(3, LAYOUT_NOT_DRAWN);
        return graph._calcIntersection(0, 1);
    }
}

TEST(LayoutGeometry, ClassifiesHowTwoEdgesMeet)
{
    struct Case
    {
        const char* name;
        TwoEdges edges;
        // 1 is no contact, 23 a proper crossing, 21 a shared end, 3 a partial overlap and 4 the
        // same segment in either direction. 222 and 223 mean that the begin or end of the first
        // edge lies on the second, 224 and 225 the reverse.
        int expected;
    } cases[] = {
        {"proper crossing", {{0, 0}, {2, 0}, {1, -1}, {1, 1}}, 23},
        {"far apart", {{0, 0}, {1, 0}, {3, -1}, {3, 1}}, 1},
        {"shared end at an angle", {{0, 0}, {1, 0}, {1, 0}, {1, 1}}, 21},
        {"end of e2 begins on e1", {{0, 0}, {2, 0}, {1, 0}, {1, 1}}, 224},
        {"end of e2 ends on e1", {{0, 0}, {2, 0}, {1, 1}, {1, 0}}, 225},
        {"begin of e1 on e2", {{1, 0}, {1, 1}, {0, 0}, {2, 0}}, 222},
        {"end of e1 on e2", {{1, 1}, {1, 0}, {0, 0}, {2, 0}}, 223},
        {"identical collinear", {{0, 0}, {1, 0}, {0, 0}, {1, 0}}, 4},
        {"identical reversed", {{0, 0}, {1, 0}, {1, 0}, {0, 0}}, 4},
        {"overlap by half", {{0, 0}, {1, 0}, {0.5f, 0}, {1.5f, 0}}, 3},
        {"overlap from before", {{0, 0}, {1, 0}, {-0.5f, 0}, {0.5f, 0}}, 3},
        {"collinear end to end", {{0, 0}, {1, 0}, {1, 0}, {2, 0}}, 21},
        {"collinear end to begin", {{0, 0}, {1, 0}, {-1, 0}, {0, 0}}, 21},
        {"collinear apart", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 1},
        {"parallel 0.5 apart", {{0, 0}, {1, 0}, {0, 0.5f}, {1, 0.5f}}, 1},
        {"vertical collinear overlap", {{0, 0}, {0, 1}, {0, 0.5f}, {0, 2}}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relation(c.edges), c.expected) << c.name;
}

// The same pair gives 23 when all four ends are drawn, so the 0 comes from the undrawn vertex
// alone.
TEST(LayoutGeometry, EdgeWithUndrawnEndHasNoRelation)
{
    const TwoEdges crossing{{0, 0}, {2, 0}, {1, -1}, {1, 1}};
    EXPECT_EQ(relation(crossing, false), 0);
}

// The direction from (0, 0) to (1, 0) is turned counter-clockwise about its first point by phi, so
// PI / 2 leads to (0, 1).
TEST(LayoutGeometry, PlacesPointAtAngleFromEdge)
{
    struct Case
    {
        float phi;
        bool fixedMode;
        Vec2f expected;
    } cases[] = {
        {PI_F / 2, false, {0, 1}},
        {PI_F / 2, true, {0, 1.5f}},
        {0, false, {1, 0}},
        {PI_F, false, {-1, 0}},
    };
    for (const Case& c : cases)
    {
        MoleculeLayoutGraphSimple graph;
        // Fixed mode needs the flag and a nonzero fixed count in this setup; the new point then
        // lies 1.5 away instead of 1.
        graph.keep_fixed_layout = c.fixedMode;
        graph.setFixedCount(c.fixedMode ? 1 : 0);
        Vec2f out;
        graph._calculatePos(c.phi, Vec2f(0, 0), Vec2f(1, 0), out);
        EXPECT_NEAR(out.x, c.expected.x, 1e-5) << c.phi;
        EXPECT_NEAR(out.y, c.expected.y, 1e-5) << c.phi;
    }
}

TEST(LayoutGeometry, DrawsRegularCurveBetweenFixedEnds)
{
    struct Case
    {
        int n;
        float distance;
    } cases[] = {{6, 2.0f}, {5, 2.0f}, {7, 1.5f}, {4, 1.2f}};
    for (const Case& c : cases)
    {
        for (bool ccw : {true, false})
        {
            MoleculeLayoutGraphSimple graph;
            // The chain starts at (0, 0) and ends on the x axis; the vertices between get their
            // places from the curve. With n = 6, five unit segments have to bend over a distance
            // of 2.
            std::vector<Vec2f> points(c.n);
            points[c.n - 1] = Vec2f(c.distance, 0);
            std::vector<std::pair<int, int>> edges;
            for (int i = 0; i + 1 < c.n; i++)
                edges.emplace_back(i, i + 1);
            layout_test::draw(graph, points, edges, LAYOUT_NOT_DRAWN);
            graph.setVertexType(0, LAYOUT_BOUNDARY);
            graph.setVertexType(c.n - 1, LAYOUT_BOUNDARY);
            Array<int> chain;
            for (int i = 0; i < c.n; i++)
                chain.push(i);

            // Asserted rather than expected, since the measurements below mean nothing if the
            // curve was refused.
            ASSERT_TRUE(graph._drawRegularCurve(chain, 0, c.n - 1, 1.0f, ccw, LAYOUT_INTERNAL)) << c.n;
            for (int i = 0; i + 1 < c.n; i++)
                EXPECT_NEAR(Vec2f::dist(graph.getPos(i), graph.getPos(i + 1)), 1.0f, 1e-4) << c.n << " segment " << i;
            for (int i = 1; i + 1 < c.n; i++)
            {
                // Equal inner angles, and mirror symmetry about the bisector of the ends.
                const float angle = std::fabs(graph.getPos(i).calc_angle(graph.getPos(i - 1), graph.getPos(i + 1)));
                const float first = std::fabs(graph.getPos(1).calc_angle(graph.getPos(0), graph.getPos(2)));
                EXPECT_NEAR(angle, first, 1e-3) << c.n << " vertex " << i;
                const Vec2f& p = graph.getPos(i);
                // Vertex i mirrors vertex n - 1 - i: their x values add up to the distance between
                // the ends and their y values agree. For odd n the middle vertex is its own
                // mirror.
                const Vec2f& q = graph.getPos(c.n - 1 - i);
                EXPECT_NEAR(p.x + q.x, c.distance, 1e-4) << c.n;
                EXPECT_NEAR(p.y, q.y, 1e-4) << c.n;
                // Counter-clockwise puts the curve above the x axis, the other direction below it;
                // the ends at y = 0 are left out of the loop.
                EXPECT_EQ(ccw, p.y > 0) << c.n << " vertex " << i;
                EXPECT_EQ(graph.getVertexType(i), LAYOUT_INTERNAL);
            }
            EXPECT_EQ(graph.getVertexType(c.n - 1), LAYOUT_BOUNDARY);
            EXPECT_EQ(graph.getEdgeType(c.n - 2), LAYOUT_INTERNAL);
        }
    }
}

TEST(LayoutGeometry, RegularCurveRefusesEndsTooFarApart)
{
    // A chain of n vertices has n - 1 unit segments, so six vertices reach at most 5. A distance
    // of exactly 5 is refused as well, since a straight chain leaves nothing to bend.
    struct Case
    {
        int n;
        float distance;
    } cases[] = {{6, 5.0f}, {6, 5.5f}, {4, 3.0f}};
    for (const Case& c : cases)
    {
        MoleculeLayoutGraphSimple graph;
        std::vector<Vec2f> points(c.n);
        points[c.n - 1] = Vec2f(c.distance, 0);
        std::vector<std::pair<int, int>> edges;
        for (int i = 0; i + 1 < c.n; i++)
            edges.emplace_back(i, i + 1);
        layout_test::draw(graph, points, edges, LAYOUT_NOT_DRAWN);
        Array<int> chain;
        for (int i = 0; i < c.n; i++)
            chain.push(i);
        EXPECT_FALSE(graph._drawRegularCurve(chain, 0, c.n - 1, 1.0f, true, LAYOUT_INTERNAL)) << c.n;
        // A refusal must not draw anything: vertex 1 keeps its position and stays undrawn.
        EXPECT_EQ(graph.getPos(1), Vec2f(0, 0));
        EXPECT_EQ(graph.getVertexType(1), LAYOUT_NOT_DRAWN);
    }
}

// -1 means counter-clockwise and 1 clockwise; three points on a line enclose no area and give 1.
TEST(LayoutGeometry, CycleDirectionFollowsOrientation)
{
    struct Case
    {
        std::vector<Vec2f> points;
        int expected;
    } cases[] = {
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, -1},
        {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1},
        {{{0, 0}, {1, 0}, {2, 0}}, 1},
    };
    for (const Case& c : cases)
    {
        MoleculeLayoutGraphSimple graph;
        const int n = static_cast<int>(c.points.size());
        layout_test::draw(graph, c.points, layout_test::ring(n));
        Array<int> vertices, edges;
        for (int i = 0; i < n; i++)
        {
            vertices.push(i);
            edges.push(i);
        }
        EXPECT_EQ(graph._getCycleDirection(MoleculeLayoutGraph::Cycle(vertices, edges)), c.expected);
    }
}

// The tolerance lies between 0.04 and 0.06 and applies sideways as well as past the ends. On the
// diagonal, (0.5, 0.52) is about 0.014 away and counts, while (0.5, 0.6) at about 0.071 does not.
TEST(LayoutGeometry, TellsWhetherVertexLiesOnEdge)
{
    struct Case
    {
        Vec2f a, b, p;
        bool expected;
    } cases[] = {
        {{0, 0}, {1, 0}, {0.5f, 0.04f}, true},
        {{0, 0}, {1, 0}, {0.5f, 0.06f}, false},
        {{0, 0}, {1, 0}, {1.04f, 0}, true},
        {{0, 0}, {1, 0}, {1.06f, 0}, false},
        {{0, 0}, {0, 1}, {0.04f, 0.5f}, true},
        {{0, 0}, {0, 1}, {0.06f, 0.5f}, false},
        {{0, 0}, {1, 1}, {0.5f, 0.52f}, true},
        {{0, 0}, {1, 1}, {0.5f, 0.6f}, false},
        {{0, 0}, {0.1f, 0.1f}, {0.1f, 0.1f}, true},
        {{0, 0}, {0.1f, 0.1f}, {0.3f, 0.3f}, false},
    };
    for (const Case& c : cases)
    {
        MoleculeLayoutGraphSimple graph;
        layout_test::draw(graph, {c.a, c.b, c.p}, {{0, 1}});
        EXPECT_EQ(graph._isVertexOnEdge(2, 0, 1), c.expected) << c.p.x << "," << c.p.y;
        // The graph has a single edge, so the search over its edges has to agree with the direct
        // test.
        EXPECT_EQ(graph._isVertexOnSomeEdge(2), c.expected);
    }
}

// Vertex 2 sits at the middle of the edge throughout, so the change from false to true comes from
// the edge type alone.
TEST(LayoutGeometry, OnlyDrawnBorderAndInteriorEdgesCountForOnSomeEdge)
{
    MoleculeLayoutGraphSimple graph;
    layout_test::draw(graph, {{0, 0}, {1, 0}, {0.5f, 0}}, {{0, 1}});
    graph.setEdgeType(0, LAYOUT_PENDING);
    EXPECT_FALSE(graph._isVertexOnSomeEdge(2));
    graph.setEdgeType(0, LAYOUT_INTERNAL);
    EXPECT_TRUE(graph._isVertexOnSomeEdge(2));
    // An end of the edge itself is not on it.
    EXPECT_FALSE(graph._isVertexOnSomeEdge(0));
}

// Going from (0, 0) to (2, 0), the right-hand side is below, so both ends drop by 0.5 and the edge
// keeps its length.
TEST(LayoutGeometry, ShiftsEdgeToItsRight)
{
    MoleculeLayoutGraphSimple graph;
    layout_test::draw(graph, {{0, 0}, {2, 0}}, {{0, 1}});
    graph._shiftEdge(0, 0.5f);
    EXPECT_EQ(graph.getPos(0), Vec2f(0, -0.5f));
    EXPECT_EQ(graph.getPos(1), Vec2f(2, -0.5f));
}

TEST(LayoutGeometry, RayAgainstSegment)
{
    struct Case
    {
        float dx, dy;
        Vec2f origin, q1, q2;
        // Decides how a segment end exactly on the ray is reported: -1 when set, an ordinary hit
        // of 1 when not.
        bool reportEnds;
        // 1 is a hit and 0 a miss. A segment on the ray's own line hits when it lies ahead and
        // misses when behind; a parallel one beside the ray misses.
        int expected;
    } cases[] = {
        {1, 0, {0, 0}, {1, -1}, {1, 1}, false, 1},
        {-1, 0, {0, 0}, {1, -1}, {1, 1}, false, 0},
        {1, 0, {0, 0}, {1, 0.5f}, {1, 2}, false, 0},
        {1, 1, {0, 0}, {1, 1}, {2, 0}, true, -1},
        {1, 1, {0, 0}, {1, 1}, {2, 0}, false, 1},
        {1, 0, {0, 0}, {2, 0}, {3, 0}, false, 1},
        {1, 0, {0, 0}, {-3, 0}, {-2, 0}, false, 0},
        {1, 0, {0, 0}, {0, 1}, {1, 1}, false, 0},
        {1, 0, {0, 0}, {0, 0}, {0, 0}, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rayCrossesSegment(c.dx, c.dy, c.origin, c.q1, c.q2, c.reportEnds), c.expected)
            << c.q1.x << "," << c.q1.y << " " << c.q2.x << "," << c.q2.y;
}

TEST(LayoutGeometry, RandomGeneratorIsReproducible)
{
    LayoutRandom first(931170242);
    LayoutRandom second(931170242);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(first.next(), second.next());
    // A bound of 0 returns 0 without advancing the generator, so both are still in step on the
    // next line.
    EXPECT_EQ(first.next(0), 0);
    EXPECT_EQ(first.next(), second.next());

    LayoutRandom a(7), b(7);
    // A negative bound acts like its absolute value.
    EXPECT_EQ(a.next(-5), b.next(5));
    for (int i = 0; i < 50; i++)
    {
        const double value = a.nextDouble();
        EXPECT_GE(value, 0.0);
        EXPECT_LT(value, 1.0);
        const int bounded = a.next(6);
        EXPECT_GE(bounded, 0);
        EXPECT_LT(bounded, 6);
    }
}

TEST(LayoutGeometry, RandomGeneratorFollowsItsRecurrence)
{
    // state = seed * 6364136223846793005 + 1, reported without its low 16 bits.
    LayoutRandom random(1);
    // The arithmetic is unsigned 64-bit and wraps modulo 2^64; with seed 1 the state is simply the
    // multiplier plus 1.
    const uint64_t state = 6364136223846793005ULL + 1ULL;
    EXPECT_EQ(random.next(), state >> 16);
    // A negative seed is sign-extended.
    LayoutRandom negative(-1);
    // Sign extension turns -1 into 2^64 - 1, so the product wraps to minus the multiplier before 1
    // is added.
    EXPECT_EQ(negative.next(), (0xFFFFFFFFFFFFFFFFULL * 6364136223846793005ULL + 1ULL) >> 16);
}

TEST(LayoutGeometry, FindAnglesFailsWithoutRoot)
{
    float x = 0, y = 0;
    try
    {
        // No angles satisfy these arguments. Unlike _drawRegularCurve, which returns false for
        // ends too far apart, this function throws.
        MoleculeLayoutGraph::_findAngles(4, 10.0f, x, y);
        FAIL() << "no error";
    }
    catch (const MoleculeLayoutGraph::Error& error)
    {
        EXPECT_STREQ(error.message(), "layout_graph: there are no roots");
    }
}
