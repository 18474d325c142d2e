/*
 * Exercises the small linear-algebra types: the eigenvalues, eigenvectors and products of a 3x3
 * matrix, and the fitting of a line, a plane and a similarity transform to point sets. Two helpers
 * turn row-major arrays into the matrix's named elements and back, so the tests can loop over
 * indices. The eigen tests keep a second copy of the input, because the decomposition overwrites
 * its matrix with the eigenvalues, and multiply that copy by the vectors found. Fits are tried on
 * exact data, where the residual must vanish, then on bent or noisy points and on empty or
 * degenerate sets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/line3f.h"
#include "base/matr3x3d.h"
#include "base/plane3f.h"
#include "base/transform3f.h"
#include "base/vec3f.h"

using namespace velmor;

namespace
{
    const float PI = 3.14159265f;

    Matr3x3d fromRows(const double r[3][3])
    {
        Matr3x3d m;
        m.e00 = r[0][0], m.e01 = r[0][1], m.e02 = r[0][2];
        m.e10 = r[1][0], m.e11 = r[1][1], m.e12 = r[1][2];
        m.e20 = r[2][0], m.e21 = r[2][1], m.e22 = r[2][2];
        return m;
    }

    // Indexed read for the loops below. Both indices must lie in 0..2; nothing checks them.
    double at(const Matr3x3d& m, int i, int j)
    {
        const double rows[3][3] = {{m.e00, m.e01, m.e02}, {m.e10, m.e11, m.e12}, {m.e20, m.e21, m.e22}};
        return rows[i][j];
    }
}

TEST(Matr3x3d, EigenSystemOfKnownMatrices)
{
    struct Case
    {
        const char* what;
        double rows[3][3];
        // Expected eigenvalues, largest first. Three zeros mean "not given", unless the trace is
        // zero too: "full" has trace 12 and skips the comparison, while "zero" is really compared
        // with 0, 0, 0.
        double values[3];
        // Expected eigenvector of the largest eigenvalue (up to sign), or zero when the
        // check is left to the general A v = l v test below.
        double first[3];
    };
    const double r2 = 1 / std::sqrt(2.0);
    const Case cases[] = {
        {"diagonal", {{1, 0, 0}, {0, 3, 0}, {0, 0, 2}}, {3, 2, 1}, {0, 1, 0}},
        {"coupled pair", {{2, 1, 0}, {1, 2, 0}, {0, 0, 1}}, {3, 1, 1}, {r2, r2, 0}},
        {"full", {{4, 1, 2}, {1, 3, 0}, {2, 0, 5}}, {0, 0, 0}, {0, 0, 0}},
        {"needs the reflection", {{1, 0, 1}, {0, 1, 0}, {1, 0, 1}}, {2, 1, 0}, {r2, 0, r2}},
        {"negative and repeated", {{-2, 0, 0}, {0, -2, 0}, {0, 0, 5}}, {5, -2, -2}, {0, 0, 1}},
        {"zero", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}, {0, 0, 0}},
        {"rank one", {{1, 2, 3}, {2, 4, 6}, {3, 6, 9}}, {14, 0, 0}, {1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Matr3x3d original = fromRows(c.rows);
        Matr3x3d m = fromRows(c.rows);
        Matr3x3d v;
        // Works in place: the eigenvalues end up on the diagonal of m in descending order, and
        // column k of v belongs to the k-th of them. That is why the product test further down
        // needs the separate original.
        m.eigenSystem(v);

        EXPECT_GE(m.e00, m.e11);
        EXPECT_GE(m.e11, m.e22);
        // Exact zeros are expected, not small remainders, with one element taken from each
        // symmetric pair.
        EXPECT_EQ(m.e01, 0);
        EXPECT_EQ(m.e12, 0);
        EXPECT_EQ(m.e20, 0);
        // A change to an orthonormal basis keeps the trace, so the eigenvalues must add up to it.
        // This covers "full" as well, where the sum has to be 4 + 3 + 5 = 12.
        const double trace = c.rows[0][0] + c.rows[1][1] + c.rows[2][2];
        EXPECT_NEAR(m.e00 + m.e11 + m.e22, trace, 1e-12);
        if (c.values[0] != 0 || c.values[1] != 0 || c.values[2] != 0 || trace == 0)
        {
            EXPECT_NEAR(m.e00, c.values[0], 1e-12);
            EXPECT_NEAR(m.e11, c.values[1], 1e-12);
            EXPECT_NEAR(m.e22, c.values[2], 1e-12);
        }
        if (c.first[0] != 0 || c.first[1] != 0 || c.first[2] != 0)
        {
            // An eigenvector may come out with either sign, so the absolute dot product is
            // compared. Two unit vectors give 1 only when they are parallel: for "coupled pair"
            // column 0 must be plus or minus (r2, r2, 0).
            const double dot = v.e00 * c.first[0] + v.e10 * c.first[1] + v.e20 * c.first[2];
            EXPECT_NEAR(std::fabs(dot), 1, 1e-12);
        }
        // Columns orthonormal and A v_k = l_k v_k.
        const double values[3] = {m.e00, m.e11, m.e22};
        for (int k = 0; k < 3; k++)
        {
            for (int l = 0; l < 3; l++)
            {
                double dot = 0;
                for (int i = 0; i < 3; i++)
                    dot += at(v, i, k) * at(v, i, l);
                // A repeated eigenvalue, such as the 1 in 3, 1, 1, leaves its vectors free to turn
                // within a plane, but they must still be perpendicular and of unit length.
                EXPECT_NEAR(dot, k == l ? 1 : 0, 1e-12);
            }
            for (int i = 0; i < 3; i++)
            {
                double av = 0;
                for (int j = 0; j < 3; j++)
                    av += at(original, i, j) * at(v, j, k);
                EXPECT_NEAR(av, values[k] * at(v, i, k), 1e-11);
            }
        }
    }
}

TEST(Matr3x3d, EigenSystemOfRandomSymmetricMatrices)
{
    // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> dist(-10, 10);
    for (int round = 0; round < 500; round++)
    {
        double r[3][3];
        // One draw fills both r[i][j] and r[j][i]. Separate draws would give an asymmetric matrix,
        // for which real eigenvalues and orthogonal vectors are no longer assured.
        for (int i = 0; i < 3; i++)
            for (int j = i; j < 3; j++)
                r[i][j] = r[j][i] = dist(rng);
        const Matr3x3d original = fromRows(r);
        Matr3x3d m = fromRows(r);
        Matr3x3d v;
        m.eigenSystem(v);
        const double values[3] = {m.e00, m.e11, m.e22};
        EXPECT_GE(values[0], values[1]);
        EXPECT_GE(values[1], values[2]);
        for (int k = 0; k < 3; k++)
            for (int i = 0; i < 3; i++)
            {
                double av = 0;
                for (int j = 0; j < 3; j++)
                    av += at(original, i, j) * at(v, j, k);
                EXPECT_NEAR(av, values[k] * at(v, i, k), 1e-10);
            }
    }
}

TEST(Matr3x3d, Products)
{
    const double a[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
    const double b[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 2}};
    Matr3x3d m = fromRows(a);
    Matr3x3d n = fromRows(b);
    Matr3x3d out;
    // Computes m times n, in that order. Multiplying by b on the right swaps the first two columns
    // and doubles the third, so row (1, 2, 3) becomes (2, 1, 6); the other order would give (4, 5,
    // 6) as the first row.
    m.matrixMatrixMultiply(n, out);
    const double expected[3][3] = {{2, 1, 6}, {5, 4, 12}, {8, 7, 20}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(at(out, i, j), expected[i][j]);

    // The left operand is also the output. Element e02 is 1*0 + 2*0 + 3*2 = 6.
    m.matrixMatrixMultiply(n, m);  // in place
    EXPECT_EQ(m.e02, 6);

    Matr3x3d t;
    fromRows(a).getTransposed(t);
    EXPECT_EQ(t.e01, 4);
    EXPECT_EQ(t.e20, 3);
    Matr3x3d u = fromRows(a);
    u.transpose();
    EXPECT_EQ(u.e12, 8);

    Vec3f v;
    // The vector is treated as a column, each row being dotted with it: 1 - 3, 4 - 6 and 7 - 10.
    // Taken as a row vector it would give (-6, -6, -7) instead.
    fromRows(a).matrixVectorMultiply(Vec3f(1, 0, -1), v);
    EXPECT_EQ(v, Vec3f(-2, -2, -3));

    // A default-built matrix is not the identity: e11 is 0 until identity() is called.
    Matr3x3d id;
    EXPECT_EQ(id.e11, 0);
    id.identity();
    EXPECT_EQ(id.e00 + id.e11 + id.e22, 3);
    EXPECT_EQ(id.e01, 0);
}

TEST(Line3f, FitsCollinearAndScatteredPoints)
{
    const Vec3f points[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    Line3f line;
    // A new line already has a unit direction along z, which the refused fit at the end of this
    // test must leave in place.
    EXPECT_EQ(line.direction, Vec3f(0, 0, 1));
    float sq = -1;
    EXPECT_TRUE(line.bestFit(3, points, &sq));
    // The origin of a fitted line is the centroid of the points, here (0 + 1 + 2) / 3 = 1 in x.
    EXPECT_EQ(line.origin, Vec3f(1, 0, 0));
    EXPECT_NEAR(std::fabs(line.direction.x), 1, 1e-6);
    EXPECT_NEAR(line.direction.y, 0, 1e-6);
    EXPECT_NEAR(sq, 0, 1e-10);
    // Only the part across the line counts: y = 3 and z = 4 give 5, and x = 5 runs along the line.
    EXPECT_FLOAT_EQ(line.distFromPoint(Vec3f(5, 3, 4)), 5);

    // Points 0.1 off the line (t, 2t, 0) in z, the offsets uncorrelated with t.
    const Vec3f noisy[] = {{0, 0, 0.1f}, {1, 2, -0.1f}, {2, 4, -0.1f}, {3, 6, 0.1f}};
    EXPECT_TRUE(line.bestFit(4, noisy, &sq));
    EXPECT_NEAR(std::fabs(line.direction.x), 1 / std::sqrt(5.0f), 1e-5);
    EXPECT_NEAR(std::fabs(line.direction.y), 2 / std::sqrt(5.0f), 1e-5);
    // The residual is the sum of squared distances, not their mean: four offsets of 0.1 give 4 *
    // 0.01 = 0.04.
    EXPECT_NEAR(sq, 0.04f, 1e-5);

    // No points: nothing to fit, and no NaN left behind.
    Line3f untouched;
    float keep = 7;
    // With a count of zero the null pointer is acceptable, and a refused fit does not write the
    // residual either.
    EXPECT_FALSE(untouched.bestFit(0, nullptr, &keep));
    EXPECT_EQ(keep, 7);
    EXPECT_EQ(untouched.direction, Vec3f(0, 0, 1));
}

TEST(Plane3f, FitsProjectsAndPassesThroughPointAndLine)
{
    const Vec3f points[] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    Plane3f plane;
    float sq = -1;
    EXPECT_TRUE(plane.bestFit(4, points, &sq));
    EXPECT_NEAR(std::fabs(plane.normal.z), 1, 1e-6);
    // The plane satisfies normal . p + d = 0, so for z = 1 the offset is minus normal.z. Comparing
    // with normal.z instead of a constant accepts a normal pointing either way.
    EXPECT_NEAR(plane.d, -plane.normal.z, 1e-6);
    EXPECT_NEAR(sq, 0, 1e-10);
    EXPECT_NEAR(plane.distFromPoint(Vec3f(5, 5, 3)), 2, 1e-5);
    Vec3f foot;
    plane.projection(Vec3f(5, 5, 3), foot);
    EXPECT_NEAR(foot.x, 5, 1e-5);
    EXPECT_NEAR(foot.y, 5, 1e-5);
    EXPECT_NEAR(foot.z, 1, 1e-5);

    Line3f line;
    line.origin = Vec3f(0, 0, 0);
    line.direction = Vec3f(1, 0, 0);
    Plane3f byLine;
    // The x axis and (3, 2, 0) span the plane z = 0, which passes through the origin, hence d = 0.
    EXPECT_TRUE(byLine.byPointAndLine(Vec3f(3, 2, 0), line));
    EXPECT_NEAR(std::fabs(byLine.normal.z), 1, 1e-6);
    EXPECT_NEAR(byLine.d, 0, 1e-6);

    Plane3f unchanged;
    // This point lies on the line itself, so infinitely many planes contain both. The call returns
    // false and keeps the default plane.
    EXPECT_FALSE(unchanged.byPointAndLine(Vec3f(5, 0, 0), line));
    EXPECT_EQ(unchanged.normal, Vec3f(0, 0, 1));
    EXPECT_EQ(unchanged.d, 0);
}

TEST(Transform3fBestFit, RecoversKnownSimilarityTransforms)
{
    struct Case
    {
        const char* what;
        std::vector<Vec3f> from;
        Vec3f axis;
        float angle;
        float scale;
        Vec3f shift;
    };
    // One point, or points on one line, leave part of the rotation undetermined. The checks
    // therefore compare mapped points and the determinant, not matrix elements. A single pair says
    // nothing about scale either, and the fit has to settle on 1 there.
    const Case cases[] = {
        {"one point pair", {{1, 2, 3}}, {0, 0, 1}, 0, 1, {4, -1, 2}},
        {"triangle turned about z and doubled", {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}, {0, 0, 1}, PI / 2, 2, {0, 0, 0}},
        {"tetrahedron, general motion", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 2, 3}, 1.1f, 1, {5, -3, 2}},
        {"planar square, half turn", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {1, 1, 0}, PI, 0.5f, {1, 1, 1}},
        {"collinear points", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 0, 1}, PI / 2, 1, {3, 0, 0}},
        {"collinear points reversed", {{0, 0, 0}, {1, 1, 0}, {3, 3, 0}}, {0, 0, 1}, PI, 1, {0, 0, 0}},
        {"collinear points tilted", {{0, 0, 0}, {0, 0, 1}, {0, 0, 2.5f}}, {1, 0, 0}, 0.7f, 3, {1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Transform3f motion;
        // The axes (1, 2, 3) and (1, 1, 0) are not of unit length, and the checks below rely on
        // rotation() coping with that.
        motion.rotation(c.axis.x, c.axis.y, c.axis.z, c.angle);
        std::vector<Vec3f> to;
        for (const Vec3f& p : c.from)
        {
            Vec3f q;
            // The order is rotate, scale, then shift. Shifting earlier would rotate and scale the
            // shift too.
            q.vectorTransformation(p, motion);
            to.push_back(q * c.scale + c.shift);
        }
        Transform3f fit;
        float sq = -1;
        EXPECT_TRUE(fit.bestFit(static_cast<int>(c.from.size()), c.from.data(), to.data(), &sq));
        EXPECT_NEAR(sq, 0, 1e-8);
        for (size_t i = 0; i < c.from.size(); i++)
        {
            Vec3f p;
            p.pointTransformation(c.from[i], fit);
            EXPECT_NEAR(p.x, to[i].x, 1e-4);
            EXPECT_NEAR(p.y, to[i].y, 1e-4);
            EXPECT_NEAR(p.z, to[i].z, 1e-4);
        }
        // The linear part is scale x rotation: columns of equal length, orthogonal, and a
        // positive determinant (a rotation, never a reflection).
        const float* m = fit.elements;
        // Determinant of the 3x3 part, held in elements 0-2, 4-6 and 8-10. A uniform scale s gives
        // s cubed, for example 8 for a scale of 2 and 0.125 for 0.5, and a mirrored result would
        // give the negative.
        const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                           m[2] * (m[4] * m[9] - m[5] * m[8]);
        EXPECT_NEAR(det, std::pow(static_cast<double>(c.scale), 3.0), 1e-4);
        EXPECT_EQ(m[15], 1);
    }
}

TEST(Transform3fBestFit, TriangleTurnedAndDoubledGivesThatRotation)
{
    const Vec3f from[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vec3f to[] = {{0, 0, 0}, {0, 2, 0}, {-2, 0, 0}};
    Transform3f fit;
    float sq = -1;
    // All points have z = 0, so the pairs do not show where the z axis goes. Only the demand for a
    // proper rotation makes element 10 +2 and not -2.
    fit.bestFit(3, from, to, &sq);
    // Row-vector form of 2 x (counter-clockwise quarter turn about z).
    const float expected[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // Rows hold the images of the axes: x goes to (0, 2, 0) and y to (-2, 0, 0).
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(fit.elements[i], expected[i], 1e-5) << i;
    EXPECT_NEAR(sq, 0, 1e-9);
}

TEST(Transform3fBestFit, DegenerateSets)
{
    // Coincident points: a translation only.
    const Vec3f from[] = {{1, 1, 1}, {1, 1, 1}};
    const Vec3f to[] = {{4, 5, 6}, {4, 5, 6}};
    Transform3f fit;
    float sq = -1;
    EXPECT_TRUE(fit.bestFit(2, from, to, &sq));
    // With no spread there is nothing to derive a rotation or scale from, so the linear part stays
    // the identity. Elements 12 to 14 carry the shift (4, 5, 6) - (1, 1, 1) = (3, 4, 5).
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(fit.elements[i], expected[i]) << i;
    EXPECT_EQ(sq, 0);

    // No points: refused, identity, no NaN.
    Transform3f empty;
    // Starting from a non-identity transform shows that a refused fit resets it and does not just
    // leave it alone.
    empty.translate(Vec3f(1, 2, 3));
    EXPECT_FALSE(empty.bestFit(0, nullptr, nullptr, &sq));
    EXPECT_EQ(sq, 0);
    // Multiples of 5, namely 0, 5, 10 and 15, are the diagonal of the 4x4 matrix.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(empty.elements[i], i % 5 == 0 ? 1 : 0);

    // A collinear set fitted onto a triangle: a proper rotation still comes out.
    const Vec3f line[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const Vec3f tri[] = {{0, 0, 0}, {1, 0.5f, 0}, {2, 0, 0}};
    // No similarity maps a straight set onto a bent one, so the residual is only required to be
    // finite, and the determinant to be positive.
    EXPECT_TRUE(fit.bestFit(3, line, tri, &sq));
    const float* m = fit.elements;
    const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                       m[2] * (m[4] * m[9] - m[5] * m[8]);
    EXPECT_GT(det, 0);
    EXPECT_TRUE(std::isfinite(sq));
}
