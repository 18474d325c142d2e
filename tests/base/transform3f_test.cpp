/*
 * Exercises Transform3f, a 4x4 matrix in a flat array, together with the Vec3f methods that apply
 * it. Points get rotation and translation, vectors just the rotation, and the inverse vector
 * methods undo it. The first test runs a table of rotation builders on one point each; the others
 * follow translations through a fixed quarter turn, where results can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/transform3f.h"
#include "base/vec3f.h"

using namespace velmor;

namespace
{
    const float PI = 3.14159265f;
    const float EPS = 1e-5f;

    // Compares with a tolerance because PI is rounded, so the cosine of a quarter turn is not
    // exactly zero.
    void expectNear(const Vec3f& actual, const Vec3f& expected, float eps = EPS)
    {
        EXPECT_NEAR(actual.x, expected.x, eps);
        EXPECT_NEAR(actual.y, expected.y, eps);
        EXPECT_NEAR(actual.z, expected.z, eps);
    }
}

TEST(Transform3f, RotationsAndTheirSense)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough, as lambdas without captures convert to it.
        void (*build)(Transform3f& t);
        Vec3f point;
        Vec3f expected;
    };
    // rotation() about z and rotationZ() turn in opposite senses: for the same quarter turn (1, 0,
    // 0) goes to (0, -1, 0) in one and to (0, 1, 0) in the other. In the case about lengths, (0,
    // 0, 2) becomes (1.41, 1.41, 0), still of length 2, although the given vectors have other
    // lengths. Parallel directions, equal or opposite, leave the point where it is.
    const Case cases[] = {
        {"identity", [](Transform3f& t) { t.identity(); }, Vec3f(1, 2, 3), Vec3f(1, 2, 3)},
        {"rotation about z is clockwise", [](Transform3f& t) { t.rotation(0, 0, 1, PI / 2); }, Vec3f(1, 0, 0),
         Vec3f(0, -1, 0)},
        {"rotation axis is normalised", [](Transform3f& t) { t.rotation(0, 0, 7, PI / 2); }, Vec3f(1, 0, 0),
         Vec3f(0, -1, 0)},
        {"rotation about x", [](Transform3f& t) { t.rotation(1, 0, 0, PI / 2); }, Vec3f(0, 1, 0), Vec3f(0, 0, -1)},
        {"rotationZ is counter-clockwise", [](Transform3f& t) { t.rotationZ(PI / 2); }, Vec3f(1, 0, 0),
         Vec3f(0, 1, 0)},
        {"rotationVecVec x to y", [](Transform3f& t) { t.rotationVecVec(Vec3f(1, 0, 0), Vec3f(0, 1, 0)); },
         Vec3f(1, 0, 0), Vec3f(0, 1, 0)},
        {"rotationVecVec keeps lengths", [](Transform3f& t) { t.rotationVecVec(Vec3f(0, 0, 3), Vec3f(1, 1, 0)); },
         Vec3f(0, 0, 2), Vec3f(std::sqrt(2.0f), std::sqrt(2.0f), 0)},
        {"rotationVecVec of opposite directions", [](Transform3f& t) { t.rotationVecVec(Vec3f(1, 0, 0), Vec3f(-1, 0, 0)); },
         Vec3f(1, 2, 3), Vec3f(1, 2, 3)},
        {"rotationVecVec of equal directions", [](Transform3f& t) { t.rotationVecVec(Vec3f(0, 2, 0), Vec3f(0, 5, 0)); },
         Vec3f(1, 2, 3), Vec3f(1, 2, 3)},
    };
    for (const Case& c : cases)
    {
        Transform3f t;
        t.translate(Vec3f(9, 9, 9));  // every builder resets the translation
        c.build(t);
        Vec3f p;
        p.pointTransformation(c.point, t);
        SCOPED_TRACE(c.what);
        expectNear(p, c.expected);
        // Elements 3, 7, 11 and 15 must stay 0, 0, 0, 1, as in any matrix without projection;
        // elements 12 to 14 hold the translation.
        EXPECT_EQ(t.elements[3], 0);
        EXPECT_EQ(t.elements[7], 0);
        EXPECT_EQ(t.elements[11], 0);
        EXPECT_EQ(t.elements[15], 1);
    }

    Transform3f t;
    // A zero vector has no direction to turn from or to, which is reported by the return value.
    EXPECT_FALSE(t.rotationVecVec(Vec3f(0, 0, 0), Vec3f(1, 0, 0)));
    EXPECT_FALSE(t.rotationVecVec(Vec3f(1, 0, 0), Vec3f(0, 0, 0)));
}

TEST(Transform3f, PointVectorAndInverseTransformations)
{
    Transform3f t;
    // The rotation must come first, because building it resets the translation.
    t.rotationZ(PI / 2);
    t.translate(Vec3f(10, 20, 30));

    Vec3f v(1, 0, 0);
    // The turn takes (1, 0, 0) to (0, 1, 0), and the translation then adds (10, 20, 30).
    v.transformPoint(t);
    expectNear(v, Vec3f(10, 21, 30));

    Vec3f w(1, 0, 0);
    w.transformVector(t);
    expectNear(w, Vec3f(0, 1, 0));
    w.invTransformVector(t);
    expectNear(w, Vec3f(1, 0, 0));

    Vec3f out;
    out.vectorTransformation(Vec3f(0, 1, 0), t);
    expectNear(out, Vec3f(-1, 0, 0));
    // The vector is both source and destination, so its components must not be overwritten while
    // they are still being read.
    out.invVectorTransformation(out, t);
    expectNear(out, Vec3f(0, 1, 0));
}

TEST(Transform3f, LocalTranslationsGoThroughTheLinearPart)
{
    Transform3f t;
    t.rotationZ(PI / 2);
    t.translate(Vec3f(1, 2, 3));
    // The step along local x is turned into (0, 1, 0) before it is added, so the translation goes
    // from (1, 2, 3) to (1, 3, 3).
    t.translateLocal(1, 0, 0);
    EXPECT_NEAR(t.elements[12], 1, EPS);
    EXPECT_NEAR(t.elements[13], 3, EPS);
    EXPECT_NEAR(t.elements[14], 3, EPS);

    const Vec3f v(0.5f, -2, 7);
    // Turned by the matrix, v is (2, 0.5, 7). Subtracting it gives (-1, 2.5, -4), and the next
    // call adds it back.
    t.translateLocalInv(v);
    t.translateLocal(v.x, v.y, v.z);
    EXPECT_NEAR(t.elements[12], 1, EPS);
    EXPECT_NEAR(t.elements[13], 3, EPS);
    EXPECT_NEAR(t.elements[14], 3, EPS);
}
