/*
 * Checks the float vector types Vec2f and Vec3f and the rectangle Rect2f against values worked out
 * by hand. Most tests are tables: a local Case holds the inputs and the expected result, and a
 * loop compares them. Where Case stores a computed result, the calls run while the table is being
 * built; the rotation tables hold functions instead, which the loop applies to a copy of the start
 * vector. The tests share just the two constants below and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/rect2f.h"
#include "base/vec2f.h"
#include "base/vec3f.h"

using namespace velmor;

namespace
{
    const float PI = 3.14159265f;
    // Absolute tolerance for results that pass through float trigonometry. The cosine of the float
    // PI / 2 is about -4e-8 rather than 0, so an exact comparison would fail.
    const float EPS = 1e-5f;
}

TEST(Vec2f, Normalization)
{
    // A 3-4-5 triangle: the length is 5, which gives 0.6 and 0.8.
    Vec2f v(3, 4);
    EXPECT_TRUE(v.normalize());
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);

    // A vector this short is refused, and the refusal must leave it as it was, hence the exact
    // comparison afterwards.
    Vec2f tiny(1e-7f, 0);
    EXPECT_FALSE(tiny.normalize());
    EXPECT_EQ(tiny, Vec2f(1e-7f, 0));

    // normalization() writes the unit vector of its argument into the target. A zero argument
    // returns false and keeps the old (5, 5); (0, -2) has length 2 and gives (0, -1).
    Vec2f target(5, 5);
    EXPECT_FALSE(target.normalization(Vec2f(0, 0)));
    EXPECT_EQ(target, Vec2f(5, 5));
    EXPECT_TRUE(target.normalization(Vec2f(0, -2)));
    EXPECT_EQ(target, Vec2f(0, -1));
}

TEST(Vec2f, ScalarProducts)
{
    struct Case
    {
        const char* what;
        float actual;
        float expected;
    };
    // The base point for relativeCross. Subtracting it turns (2, 1) and (1, 2) into (1, 0) and (0,
    // 1), whose cross product is 1; without the subtraction the result would be 3.
    const Vec2f p(1, 1);
    // triangleArea yields twice the signed area: the triangle with legs 2 and 2 covers 2, so 4 is
    // expected counter-clockwise and -4 clockwise.
    const Case cases[] = {
        {"dot", Vec2f::dot(Vec2f(1, 2), Vec2f(3, 4)), 11},
        {"cross", Vec2f::cross(Vec2f(1, 0), Vec2f(0, 1)), 1},
        {"cross reversed", Vec2f::cross(Vec2f(0, 1), Vec2f(1, 0)), -1},
        {"relativeCross", p.relativeCross(Vec2f(2, 1), Vec2f(1, 2)), 1},
        {"triangleArea ccw", Vec2f::triangleArea(Vec2f(0, 0), Vec2f(2, 0), Vec2f(0, 2)), 4},
        {"triangleArea cw", Vec2f::triangleArea(Vec2f(0, 0), Vec2f(0, 2), Vec2f(2, 0)), -4},
        {"dist", Vec2f::dist(Vec2f(1, 1), Vec2f(4, 5)), 5},
        {"distSqr", Vec2f::distSqr(Vec2f(1, 1), Vec2f(4, 5)), 25},
        {"length", Vec2f(-3, 4).length(), 5},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.actual, c.expected) << c.what;
}

TEST(Vec2f, Rotations)
{
    struct Case
    {
        const char* what;
        Vec2f start;
        // A plain function pointer, so the lambdas in the table must not capture anything. PI
        // needs no capture because it is a constant at namespace scope.
        void (*rotate)(Vec2f& v);
        Vec2f expected;
    };
    // rotate turns counter-clockwise and rotateL clockwise. The two-number overloads take the sine
    // first: (1, 0) is a quarter turn, which sends (0, 1) to (-1, 0). The vector overloads take a
    // direction, here of unit length. In the last row the start value does not matter: the offset
    // (1, 0) from the centre (1, 1) turns into (0, 1), giving (1, 2).
    const Case cases[] = {
        {"rotate(pi/2)", Vec2f(1, 0), [](Vec2f& v) { v.rotate(PI / 2); }, Vec2f(0, 1)},
        {"rotateL(pi/2)", Vec2f(1, 0), [](Vec2f& v) { v.rotateL(PI / 2); }, Vec2f(0, -1)},
        {"rotate(sin, cos)", Vec2f(0, 1), [](Vec2f& v) { v.rotate(1.0f, 0.0f); }, Vec2f(-1, 0)},
        {"rotateL(sin, cos)", Vec2f(0, 1), [](Vec2f& v) { v.rotateL(1.0f, 0.0f); }, Vec2f(1, 0)},
        {"rotate(d)", Vec2f(2, 0), [](Vec2f& v) { v.rotate(Vec2f(0, 1)); }, Vec2f(0, 2)},
        {"rotateL(d)", Vec2f(2, 0), [](Vec2f& v) { v.rotateL(Vec2f(0, 1)); }, Vec2f(0, -2)},
        {"rotate(pi)", Vec2f(1, 2), [](Vec2f& v) { v.rotate(PI); }, Vec2f(-1, -2)},
        {"rotateAroundSegmentEnd", Vec2f(),
         [](Vec2f& v) { v.rotateAroundSegmentEnd(Vec2f(2, 1), Vec2f(1, 1), PI / 2); }, Vec2f(1, 2)},
    };
    for (const Case& c : cases)
    {
        Vec2f v = c.start;
        c.rotate(v);
        EXPECT_NEAR(v.x, c.expected.x, EPS) << c.what;
        EXPECT_NEAR(v.y, c.expected.y, EPS) << c.what;
    }
}

TEST(Vec2f, Angles)
{
    struct Case
    {
        const char* what;
        float actual;
        float expected;
    };
    const Vec2f o(0, 0);
    const Vec2f q(1, 1);
    // For (0, -1) tiltAngle gives -PI / 2 and tiltAngle2 gives 3 * PI / 2, a full turn more.
    // calc_angle is signed from its first argument to its second around the object it is called
    // on, so swapping them flips the sign; calc_angle_pos reports the clockwise quarter as 3 * PI
    // / 2.
    const Case cases[] = {
        {"tiltAngle (0,-1)", Vec2f(0, -1).tiltAngle(), -PI / 2},
        {"tiltAngle2 (0,-1)", Vec2f(0, -1).tiltAngle2(), 3 * PI / 2},
        {"tiltAngle (0,0)", Vec2f(0, 0).tiltAngle(), 0},
        {"tiltAngle2 (0,0)", Vec2f(0, 0).tiltAngle2(), 0},
        {"tiltAngle (-1,0)", Vec2f(-1, 0).tiltAngle(), PI},
        {"tiltAngle (1,1)", Vec2f(1, 1).tiltAngle(), PI / 4},
        {"calc_angle quarter ccw", o.calc_angle(Vec2f(1, 0), Vec2f(0, 1)), PI / 2},
        {"calc_angle quarter cw", o.calc_angle(Vec2f(0, 1), Vec2f(1, 0)), -PI / 2},
        {"calc_angle_pos quarter cw", o.calc_angle_pos(Vec2f(0, 1), Vec2f(1, 0)), 3 * PI / 2},
        {"calc_angle same direction", o.calc_angle(Vec2f(2, 0), Vec2f(5, 0)), 0},
        {"calc_angle straight", o.calc_angle(Vec2f(1, 0), Vec2f(-1, 0)), PI},
        {"calc_angle 135 ccw", o.calc_angle(Vec2f(1, 0), Vec2f(-1, 1)), 3 * PI / 4},
        {"calc_angle 135 cw", o.calc_angle(Vec2f(1, 0), Vec2f(-1, -1)), -3 * PI / 4},
        {"calc_angle 30 ccw", o.calc_angle(Vec2f(1, 0), Vec2f(std::sqrt(3.0f), 1)), PI / 6},
        {"calc_angle shifted apex", q.calc_angle(Vec2f(2, 1), Vec2f(1, 2)), PI / 2},
        {"asin_stable(0.5)", Vec2f::asin_stable(0.5f), PI / 6},
        {"acos_stable(0.5)", Vec2f::acos_stable(0.5f), PI / 3},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.actual, c.expected, 1e-5) << c.what;

    // A zero-length direction has no angle: documented NaN, no trap.
    EXPECT_TRUE(std::isnan(o.calc_angle(o, Vec2f(1, 0))));
}

TEST(Vec2f, SegmentTests)
{
    struct Case
    {
        Vec2f a1, a2, b1, b2;
        // Touching or overlapping is enough for intersect, while internal and crossing need the
        // segments to cross inside both.
        bool intersect;
        bool internal;
        bool crossing;
        Vec2f crossingAt;
    };
    // In the sixth row the lines y = x and x + y = 3 meet at (1.5, 1.5), beyond the end of both
    // segments. In the last row the second segment runs along x = 1 and meets the first at (1, 0).
    const Case cases[] = {
        // shared end point
        {{0, 0}, {1, 0}, {1, 0}, {2, 0}, true, false, false, {}},
        // proper crossing
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, true, true, {1, 1}},
        // T junction: crossing at an end point of the second segment
        {{0, 0}, {2, 0}, {1, 0}, {1, 2}, true, false, false, {}},
        // collinear overlap
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, true, false, false, {}},
        // parallel, apart
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false, false, false, {}},
        // lines cross, segments do not
        {{0, 0}, {1, 1}, {3, 0}, {2, 1}, false, false, false, {}},
        // off-centre crossing
        {{0, 0}, {4, 0}, {1, -1}, {1, 3}, true, true, true, {1, 0}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Vec2f::segmentsIntersect(c.a1, c.a2, c.b1, c.b2), c.intersect);
        EXPECT_EQ(Vec2f::segmentsIntersectInternal(c.a1, c.a2, c.b1, c.b2), c.internal);
        // A preset far from the expected crossings, so a result that was never written fails the
        // coordinate checks.
        Vec2f out(-9, -9);
        EXPECT_EQ(Vec2f::intersection(c.a1, c.a2, c.b1, c.b2, out), c.crossing);
        if (c.crossing)
        {
            EXPECT_NEAR(out.x, c.crossingAt.x, EPS);
            EXPECT_NEAR(out.y, c.crossingAt.y, EPS);
        }
        // Segments with a common point must be at distance exactly 0, not merely close to it.
        if (c.intersect)
        {
            EXPECT_EQ(Vec2f::distSegmentSegment(c.a1, c.a2, c.b1, c.b2), 0);
        }
    }
    EXPECT_FLOAT_EQ(Vec2f::distSegmentSegment(Vec2f(0, 0), Vec2f(2, 0), Vec2f(0, 1), Vec2f(2, 1)), 1);
    // The nearest points are the ends (1, 0) and (4, 4), 3 and 4 apart along the axes, hence 5.
    EXPECT_FLOAT_EQ(Vec2f::distSegmentSegment(Vec2f(0, 0), Vec2f(1, 0), Vec2f(4, 4), Vec2f(4, 8)), 5);
}

TEST(Vec2f, DistanceFromPointToSegment)
{
    struct Case
    {
        Vec2f p, a, b;
        float expected;
    };
    // Beyond an end the distance goes to that end, not to the line: (3, 0) lies on the line but 1
    // away from (2, 0).
    const Case cases[] = {
        {{1, 1}, {0, 0}, {2, 0}, 1},
        {{3, 0}, {0, 0}, {2, 0}, 1},
        {{-3, 4}, {0, 0}, {2, 0}, 5},
        {{1, -2}, {2, 0}, {0, 0}, 2},
        {{3, 4}, {0, 0}, {0, 0}, 5},  // degenerate segment: distance to its point
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Vec2f::distPointSegment(c.p, c.a, c.b), c.expected);
}

TEST(Vec2f, CircleCentres)
{
    struct Case
    {
        Vec2f centre;
        Vec2f expected;
    };
    // The second row's points are collinear, so no circle passes through them; the expected (2, 0)
    // is the midpoint of the last two.
    const Case cases[] = {
        {Vec2f::get_circle_center(Vec2f(0, 0), Vec2f(2, 0), Vec2f(0, 2)), Vec2f(1, 1)},
        {Vec2f::get_circle_center(Vec2f(0, 0), Vec2f(1, 0), Vec2f(3, 0)), Vec2f(2, 0)},
        {Vec2f::get_circle_center(Vec2f(1, 0), Vec2f(-1, 0), Vec2f(0, 1)), Vec2f(0, 0)},
        {Vec2f::get_circle_center(Vec2f(0, 0), Vec2f(4, 0), Vec2f(0, 2)), Vec2f(2, 1)},
        {Vec2f::get_circle_center(Vec2f(3, 1), Vec2f(1, 3), Vec2f(-1, 1)), Vec2f(1, 1)},
        // chord from (1,0) to (0,1) seen under a quarter turn: the unit circle's centre
        {Vec2f::get_circle_center(Vec2f(1, 0), Vec2f(0, 1), PI / 2), Vec2f(0, 0)},
        // a half turn: the midpoint
        {Vec2f::get_circle_center(Vec2f(-1, 0), Vec2f(1, 0), PI), Vec2f(0, 0)},
        // three quarters: the centre lies right of the chord
        {Vec2f::get_circle_center(Vec2f(0, 1), Vec2f(1, 0), 3 * PI / 2), Vec2f(0, 0)},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(c.centre.x, c.expected.x, EPS);
        EXPECT_NEAR(c.centre.y, c.expected.y, EPS);
    }
}

TEST(Vec2f, ProjectsAndBoxes)
{
    Vec2f p;
    Vec2f::projectZ(p, Vec3f(1, 2, 3));
    EXPECT_EQ(p, Vec2f(1, 2));

    const Rect2f zero;
    EXPECT_EQ(zero.width(), 0);
    // The corners may come in any order, as each axis is sorted by itself: x values 3 and 1 give
    // left 1 and right 3.
    const Rect2f r(Vec2f(3, -1), Vec2f(1, 4));
    EXPECT_EQ(r.left(), 1);
    EXPECT_EQ(r.bottom(), -1);
    EXPECT_EQ(r.right(), 3);
    EXPECT_EQ(r.top(), 4);
    EXPECT_EQ(r.width(), 2);
    EXPECT_EQ(r.height(), 5);
    EXPECT_EQ(r.center(), Vec2f(2, 1.5f));
}

TEST(Vec3f, LengthsAndAngles)
{
    // The square root of 4 + 9 + 36 is 7; the two points below differ by the same (2, 3, 6).
    Vec3f v(2, 3, 6);
    EXPECT_FLOAT_EQ(v.length(), 7);
    EXPECT_FLOAT_EQ(Vec3f::dist(Vec3f(1, 1, 1), Vec3f(3, 4, 7)), 7);
    EXPECT_FLOAT_EQ(Vec3f::distSqr(Vec3f(1, 1, 1), Vec3f(3, 4, 7)), 49);
    EXPECT_TRUE(v.normalize());
    EXPECT_FLOAT_EQ(v.length(), 1);
    Vec3f tiny(1e-7f, 0, 0);
    EXPECT_FALSE(tiny.normalize());
    EXPECT_EQ(tiny, Vec3f(1e-7f, 0, 0));

    struct Case
    {
        Vec3f a, b;
        bool ok;
        float expected;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, true, PI / 2},
        {{1, 0, 0}, {-2, 0, 0}, true, PI},
        {{1, 1, 1}, {2, 2, 2}, true, 0},  // parallel: clamped, not NaN
        {{0.1f, 0.7f, 0.3f}, {0.3f, 2.1f, 0.9f}, true, 0},
        {{0, 0, 0}, {1, 0, 0}, false, 0},
        {{1, 0, 0}, {0, 0, 0}, false, 0},
    };
    for (const Case& c : cases)
    {
        // When a vector has no direction, angle() returns false and must leave the output alone,
        // which this marker shows.
        float out = -42;
        EXPECT_EQ(Vec3f::angle(c.a, c.b, out), c.ok);
        if (c.ok)
        {
            // Wider than EPS because acos is steep near 1: a cosine wrong by 6e-8 already shifts
            // an angle near 0 by about 3.5e-4.
            EXPECT_NEAR(out, c.expected, 1e-3);
        }
        else
        {
            EXPECT_EQ(out, -42);
        }
    }
}

TEST(Vec3f, AxisRotationsTurnCounterClockwise)
{
    struct Case
    {
        const char* what;
        Vec3f start;
        void (*rotate)(Vec3f& v);
        Vec3f expected;
    };
    // The first three rows take y to z, z to x and x to y. In the last one the axis has length 5,
    // yet the result keeps length 1.
    const Case cases[] = {
        {"rotateX", Vec3f(0, 1, 0), [](Vec3f& v) { v.rotateX(PI / 2); }, Vec3f(0, 0, 1)},
        {"rotateY", Vec3f(0, 0, 1), [](Vec3f& v) { v.rotateY(PI / 2); }, Vec3f(1, 0, 0)},
        {"rotateZ", Vec3f(1, 0, 0), [](Vec3f& v) { v.rotateZ(PI / 2); }, Vec3f(0, 1, 0)},
        // rotate() follows Transform3f::rotation: clockwise seen from the axis' tip
        {"rotate about z", Vec3f(1, 0, 0), [](Vec3f& v) { v.rotate(Vec3f(0, 0, 5), PI / 2); }, Vec3f(0, -1, 0)},
    };
    for (const Case& c : cases)
    {
        Vec3f v = c.start;
        c.rotate(v);
        EXPECT_NEAR(v.x, c.expected.x, EPS) << c.what;
        EXPECT_NEAR(v.y, c.expected.y, EPS) << c.what;
        EXPECT_NEAR(v.z, c.expected.z, EPS) << c.what;
    }
}
