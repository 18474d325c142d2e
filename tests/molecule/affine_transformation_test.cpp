/*
 * Checks the two steps that turn a pair of atom sets into a placement: fitting an affine matrix
 * that maps one set onto the other, and splitting such a matrix into rotation, scale, flip and
 * shift. Matrices for the second step are built from known parts, split again and compared, either
 * part by part or by rebuilding the matrix where two splits are equally right. Both steps report
 * by their return value whether they succeeded, and the refusal cases cover matrices that are no
 * similarity and point sets that do not determine a map.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "molecule/affine_transformation.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // The shift is added last and is neither scaled nor turned. Since the mirror acts first, its
    // signs multiply whole columns: fx the first, fy the second. Angle 0 with flip 1 gives the
    // rows (-1, 0, tx) and (0, 1, ty).
    AffineMatrix similarity(double angle, double scale, int flip, float tx, float ty)
    {
        // M = scale * R(angle) * F, F mirroring x (flip 1) or y (flip 2) first.
        const double fx = flip == Transformation::FLIP_HORIZONTAL ? -1 : 1;
        const double fy = flip == Transformation::FLIP_VERTICAL ? -1 : 1;
        const double c = std::cos(angle) * scale;
        const double s = std::sin(angle) * scale;
        AffineMatrix m;
        m[0] = {static_cast<float>(c * fx), static_cast<float>(-s * fy), tx};
        m[1] = {static_cast<float>(s * fx), static_cast<float>(c * fy), ty};
        return m;
    }

    // Exposes the least-squares fit of the collapse.
    class FitProbe : public Molecule
    {
    public:
        using BaseMolecule::_findAffineTransform;
    };

    // Atoms are added in the order of the points, and the identity mapping in the fit test relies
    // on atom i standing for point i.
    void addPoints(Molecule& mol, const std::vector<Vec2f>& points)
    {
        for (const Vec2f& p : points)
            mol.setAtomXyz(mol.addAtom(6), p.x, p.y, 0);
    }
}

TEST(AffineTransformationTest, DecomposesSimilarityTransforms)
{
    const double pi = M_PI;
    struct Case
    {
        const char* name;
        AffineMatrix matrix;
        float rotation;
        float scale;
        int flip;
        Vec2f shift;
    };
    // Turning by pi negates both axes, so a mirror in y turned by 0.3 is the same matrix as a
    // mirror in x turned by 0.3 - pi, about -2.84. The table expects the first reading.
    const Case cases[] = {
        {"shift", similarity(0, 1, 0, 3, -2), 0, 1, Transformation::FLIP_NONE, {3, -2}},
        {"rotation", similarity(pi / 3, 1, 0, 0, 0), static_cast<float>(pi / 3), 1, Transformation::FLIP_NONE, {0, 0}},
        {"negative rotation", similarity(-pi / 4, 1, 0, 1, 1), static_cast<float>(-pi / 4), 1, Transformation::FLIP_NONE, {1, 1}},
        {"mirror across the vertical axis", similarity(0, 1, 1, 0, 0), 0, 1, Transformation::FLIP_HORIZONTAL, {0, 0}},
        {"mirror across the horizontal axis", similarity(0, 1, 2, 0, 0), 0, 1, Transformation::FLIP_VERTICAL, {0, 0}},
        // A mirror with a rotation: the reading of the smaller angle is kept.
        {"mirror and small rotation", similarity(0.3, 1, 2, 0, 0), 0.3f, 1, Transformation::FLIP_VERTICAL, {0, 0}},
        {"scale", similarity(0, 2, 0, 5, 0), 0, 2, Transformation::FLIP_NONE, {5, 0}},
        {"scale, rotation and shift", similarity(1.0, 0.5, 0, -1, 4), 1.0f, 0.5f, Transformation::FLIP_NONE, {-1, 4}},
    };
    for (const Case& c : cases)
    {
        Transformation t;
        ASSERT_TRUE(affineToTransformation(t, c.matrix)) << c.name;
        EXPECT_NEAR(c.rotation, t.rotate(), 1e-5) << c.name;
        EXPECT_NEAR(c.scale, t.scale(), 1e-5) << c.name;
        EXPECT_EQ(c.flip, t.flip()) << c.name;
        EXPECT_NEAR(c.shift.x, t.shift().x, 1e-6) << c.name;
        EXPECT_NEAR(c.shift.y, t.shift().y, 1e-6) << c.name;
    }
}

TEST(AffineTransformationTest, MirrorReadingsAgreeWithThePlacementOfMonomers)
{
    // A mirror with a rotation can be read either way; whichever flip is chosen, placing
    // with it must reproduce the matrix: R(rotation) * F(flip) == M / scale.
    for (double angle : {0.2, 1.0, 2.0, 2.8, -0.5, -2.5})
        for (int flip : {1, 2})
        {
            const AffineMatrix m = similarity(angle, 1, flip, 0, 0);
            Transformation t;
            ASSERT_TRUE(affineToTransformation(t, m));
            // Rotation and flip are not compared with the input, because they may come back as the
            // other pair: angle 2.0 with flip 1 equals about -1.14 with flip 2. Only the rebuilt
            // matrix has to agree.
            const AffineMatrix back = similarity(t.rotate(), 1, t.flip(), 0, 0);
            for (int r = 0; r < 2; r++)
                for (int c = 0; c < 2; c++)
                    EXPECT_NEAR(m[r][c], back[r][c], 1e-5) << angle << " " << flip;
        }
}

TEST(AffineTransformationTest, RefusesWhatIsNoSimilarity)
{
    struct Case
    {
        const char* name;
        AffineMatrix matrix;
    };
    // A similarity needs columns that are perpendicular and of equal, nonzero length. The stretch
    // has lengths 2 and 1, the shear has a dot product of 0.5, and the last two have a column of
    // length 0.
    const Case cases[] = {
        {"stretch in x", {{{2, 0, 0}, {0, 1, 0}}}},
        {"shear", {{{1, 0.5f, 0}, {0, 1, 0}}}},
        {"collapsed column", {{{1, 0, 0}, {0, 0, 0}}}},
        {"nothing", {{{0, 0, 0}, {0, 0, 0}}}},
    };
    for (const Case& c : cases)
    {
        // The object starts with a rotation of 0.7 so that the check below can tell that a refusal
        // left it alone.
        Transformation t(0.7f, Vec2f(1, 1), "vertical");
        EXPECT_FALSE(affineToTransformation(t, c.matrix)) << c.name;
        EXPECT_FLOAT_EQ(0.7f, t.rotate()) << c.name;
    }
}

TEST(AffineTransformationTest, FitFindsTheExactMapAndRefusesOthers)
{
    const std::vector<Vec2f> shape = {{0, 0}, {1, 0}, {1, 1}, {3, 0.5f}};
    FitProbe templateMolecule;
    addPoints(templateMolecule, shape);
    Array<int> identity;
    for (int i = 0; i < 4; i++)
        identity.push(i);

    // The monomer: the shape turned by 90 degrees, doubled and moved by (5, 1).
    std::vector<Vec2f> moved;
    // A quarter turn takes (x, y) to (-y, x); doubling and moving follow. The last point (3, 0.5)
    // becomes (5 - 1, 1 + 6) = (4, 7).
    for (const Vec2f& p : shape)
        moved.push_back(Vec2f(5 - 2 * p.y, 1 + 2 * p.x));
    FitProbe monomer;
    addPoints(monomer, moved);
    AffineMatrix m;
    ASSERT_TRUE(FitProbe::_findAffineTransform(templateMolecule, monomer, m, identity));
    EXPECT_NEAR(0, m[0][0], 1e-5);
    EXPECT_NEAR(-2, m[0][1], 1e-5);
    EXPECT_NEAR(5, m[0][2], 1e-5);
    EXPECT_NEAR(2, m[1][0], 1e-5);
    EXPECT_NEAR(0, m[1][1], 1e-5);
    EXPECT_NEAR(1, m[1][2], 1e-5);

    // One atom out of place: no affine map fits every atom.
    FitProbe bent;
    // The first three points already fix the map as the identity, which puts the fourth at y = 0.5
    // and not 0.9.
    addPoints(bent, {{0, 0}, {1, 0}, {1, 1}, {3, 0.9f}});
    EXPECT_FALSE(FitProbe::_findAffineTransform(templateMolecule, bent, m, identity));

    // Too few atoms, different counts, points on a line.
    FitProbe two;
    addPoints(two, {{0, 0}, {1, 0}});
    Array<int> pair;
    pair.push(0);
    pair.push(1);
    // Even a set mapped onto itself is refused here: an affine map of the plane needs three points
    // that are not on one line.
    EXPECT_FALSE(FitProbe::_findAffineTransform(two, two, m, pair));
    EXPECT_FALSE(FitProbe::_findAffineTransform(templateMolecule, two, m, identity));
    FitProbe line;
    addPoints(line, {{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    // The identity would fit these points as well, but points with y = 0 leave the second column
    // of the matrix undetermined.
    EXPECT_FALSE(FitProbe::_findAffineTransform(line, line, m, identity));
}
