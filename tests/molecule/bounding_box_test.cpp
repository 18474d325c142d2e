/*
 * Checks the drawing extents that the base class computes: the box around atom points, the box
 * around atom labels, and the convex hull. Each test builds its own TestMolecule, calls one or
 * more of these methods and compares the corners with numbers worked out by hand, so no state
 * passes between tests. Results come back through reference arguments, which makes their starting
 * values matter where nothing is computed. The y axis points up, so bottom is the smaller value.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base_molecule_test_support.h"

using namespace velmor;

namespace
{
    void expectPoint(const Vec2f& expected, const Vec2f& actual)
    {
        EXPECT_FLOAT_EQ(expected.x, actual.x);
        EXPECT_FLOAT_EQ(expected.y, actual.y);
    }
}

TEST(BoundingBoxTest, SingleAtomBoxGrowsToTheMinimumSize)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 1, 2, 0}}, {});

    Vec2f min;
    Vec2f max;
    mol.getBoundingBox(min, max);
    expectPoint(Vec2f(1, 2), min);
    expectPoint(Vec2f(1, 2), max);

    Rect2f box;
    // One point has a box of zero size, so each side grows to 2 around the centre (1, 2): x from 0
    // to 2, y from 1 to 3.
    mol.getBoundingBox(box, Vec2f(2, 2));
    expectPoint(Vec2f(0, 1), box.leftBottom());
    expectPoint(Vec2f(2, 3), box.rightTop());

    // One atom spans no polygon, so the hull is the grown box, listed clockwise from its top left
    // corner.
    const std::vector<Vec2f> hull = mol.getConvexHull(Vec2f(2, 2));
    ASSERT_EQ(4u, hull.size());
    expectPoint(Vec2f(0, 3), hull[0]);
    expectPoint(Vec2f(2, 3), hull[1]);
    expectPoint(Vec2f(2, 1), hull[2]);
    expectPoint(Vec2f(0, 1), hull[3]);
}

TEST(BoundingBoxTest, MinimumSizeRecomputesBothDimensions)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 0, 0, 0}, {6, 10, 1, 0}}, {});
    Rect2f box;
    // The width of 10 exceeds 4 and stays, while the height of 1 grows to 4 around its centre: 0.5
    // - 2 = -1.5 and 0.5 + 2 = 2.5.
    mol.getBoundingBox(box, Vec2f(4, 4));
    EXPECT_FLOAT_EQ(0, box.left());
    EXPECT_FLOAT_EQ(10, box.right());
    EXPECT_FLOAT_EQ(-1.5f, box.bottom());
    EXPECT_FLOAT_EQ(2.5f, box.top());
}

TEST(BoundingBoxTest, EmptyMoleculeLeavesCornersUntouched)
{
    TestMolecule mol;
    Vec2f min(7, 7);
    Vec2f max(8, 8);
    mol.getBoundingBox(min, max);
    expectPoint(Vec2f(7, 7), min);
    expectPoint(Vec2f(8, 8), max);
    mol.getBoundingBox(10, BaseMolecule::LABEL_MODE_ALL, min, max);
    expectPoint(Vec2f(7, 7), min);

    // Non-zero corners at the start show that the Rect2f form writes zeros, unlike the two-corner
    // form above.
    Rect2f box(Vec2f(1, 1), Vec2f(2, 2));
    mol.getBoundingBox(box);
    EXPECT_FLOAT_EQ(0, box.left());
    EXPECT_FLOAT_EQ(0, box.top());
}

TEST(BoundingBoxTest, RemovedAtomsDoNotWidenTheDrawing)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 0, 0, 0}, {6, 50, 50, 0}, {6, 1, 1, 0}}, {});
    // The removed atom lay farthest out, so counting it would give 50 instead of 1.
    mol.removeAtom(1);
    Rect2f box;
    mol.getBoundingBox(box);
    EXPECT_FLOAT_EQ(1, box.right());
    EXPECT_FLOAT_EQ(1, box.top());
}

TEST(BoundingBoxTest, AtomLabelBoxes)
{
    // fontSize 10 throughout: h = 7.
    struct Case
    {
        const char* name;
        std::vector<TestAtom> atoms; // atom 0 is measured
        std::vector<TestBond> bonds;
        int mode;
        int isotope;
        int charge;
        int valence;
        int implicitH;
        float minX, maxX, minY, maxY;
    };
    // One character is 7 wide, and a label reaches 7 above and below the atom. For the nitrogen, N
    // covers -3.5 to 3.5 and H adds 7 on the left, giving -10.5. Valence IV and charge 2+ have two
    // characters each and add 14 apiece on the right. A box of zeros means that atom 0, at the
    // origin, gets no label.
    const Case cases[] = {
        // two bonds leaving to the right (x components 0.5): H goes left
        {"nitrogen with hydrogen", {{7, 0, 0, 0}, {6, 1, 1.7320508f, 0}, {6, 1, -1.7320508f, 0}},
         {{0, 1, 1}, {0, 2, 1}}, 1, 0, 0, -1, 1, -3.5f - 7, 3.5f, -7, 7},
        {"isolated methane", {{6, 0, 0, 0}}, {}, 0, 0, 0, -1, 4, -3.5f, 3.5f + 14, -7, 7},
        {"isolated water", {{8, 0, 0, 0}}, {}, 3, 0, 0, -1, 2, -3.5f - 14, 3.5f, -7, 7},
        {"deuterium has no isotope prefix", {{1, 0, 0, 0}}, {}, 3, 2, 0, -1, 0, -3.5f, 3.5f, -7, 7},
        {"carbon-13 prefix", {{6, 0, 0, 0}}, {}, 3, 13, 0, -1, 0, -3.5f - 14, 3.5f, -7, 7},
        {"valence IV and charge 2+", {{6, 0, 0, 0}}, {}, 3, 0, 2, 4, 0, -3.5f, 3.5f + 14 + 14, -7, 7},
        {"chlorine", {{17, 0, 0, 0}}, {}, 0, 0, -1, -1, 0, -7, 7 + 7, -7, 7},
        {"chain carbon in mode 1 has no label", {{6, 0, 0, 0}, {6, 1, 0, 0}}, {{0, 1, 1}}, 1, 0, 0, -1, 3,
         0, 0, 0, 0},
        {"terminal carbon in mode 2", {{6, 0, 0, 0}, {6, 1, 0, 0}}, {{0, 1, 1}}, 2, 0, 0, -1, 0, -3.5f, 3.5f, -7, 7},
        {"straight carbon counts", {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, -1, 0, 0}}, {{0, 1, 2}, {0, 2, 2}}, 1, 0, 0,
         -1, 0, -3.5f, 3.5f, -7, 7},
        {"bent carbon has no label", {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, -1, 0.5f, 0}}, {{0, 1, 2}, {0, 2, 2}}, 1, 0,
         0, -1, 0, 0, 0, 0, 0},
        {"mode 0 skips bonded atoms", {{8, 0, 0, 0}, {6, 1, 0, 0}}, {{0, 1, 1}}, 0, 0, 0, -1, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        TestMolecule mol;
        for (const TestAtom& atom : c.atoms)
            mol.setAtomXyz(mol.addAtom(atom.number), atom.x, atom.y, atom.z);
        for (const TestBond& bond : c.bonds)
            mol.addBond(bond.beg, bond.end, bond.order);
        // These writes come after addAtom, which fills the record with defaults and would wipe
        // them.
        mol.record(0).isotope = c.isotope;
        mol.record(0).charge = c.charge;
        mol.record(0).explicitValence = c.valence;
        mol.record(0).implicitH = c.implicitH;

        Vec2f min;
        Vec2f max;
        mol.getAtomBoundingBox(0, 10, static_cast<BaseMolecule::LABEL_MODE>(c.mode), min, max);
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.minX, min.x);
        EXPECT_FLOAT_EQ(c.maxX, max.x);
        EXPECT_FLOAT_EQ(c.minY, min.y);
        EXPECT_FLOAT_EQ(c.maxY, max.y);
    }
}

TEST(BoundingBoxTest, PseudoAndTemplateLabelsUseTheirText)
{
    TestMolecule mol;
    mol.addPseudoAtom("Ph");
    mol.addTemplateAtom("Ala");
    mol.setAtomXyz(1, 10, 0, 0);
    Vec2f min;
    Vec2f max;
    mol.getAtomBoundingBox(0, 10, BaseMolecule::LABEL_MODE_ISOLATED, min, max);
    EXPECT_FLOAT_EQ(-7, min.x);
    EXPECT_FLOAT_EQ(7, max.x);
    mol.getAtomBoundingBox(1, 10, BaseMolecule::LABEL_MODE_ISOLATED, min, max);
    // Three characters are 21 wide, so Ala reaches 10.5 to either side of x = 10.
    EXPECT_FLOAT_EQ(10 - 10.5f, min.x);
    EXPECT_FLOAT_EQ(10 + 10.5f, max.x);

    // With font size 0 the label shrinks to the atom's own point.
    mol.getAtomBoundingBox(1, 0, BaseMolecule::LABEL_MODE_ALL, min, max);
    expectPoint(Vec2f(10, 0), min);
    expectPoint(Vec2f(10, 0), max);

    Rect2f box;
    mol.getBoundingBox(10, BaseMolecule::LABEL_MODE_ALL, box);
    EXPECT_FLOAT_EQ(-7, box.left());
    EXPECT_FLOAT_EQ(20.5f, box.right());
}

TEST(BoundingBoxTest, ConvexHullRunsCounterClockwiseAndDropsCollinearPoints)
{
    struct Case
    {
        std::vector<Vec2f> points;
        std::vector<Vec2f> hull;
    };
    // The hull starts at the smallest x: the third case begins at (0, 1) and not at the lower (3,
    // 0). In the second, (1, 1) lies inside and (1, 0) on an edge, so both are dropped.
    const Case cases[] = {
        {{Vec2f(0, 0), Vec2f(1, 0), Vec2f(2, 0)}, {Vec2f(0, 0), Vec2f(2, 0)}},
        {{Vec2f(2, 2), Vec2f(0, 0), Vec2f(2, 0), Vec2f(0, 2), Vec2f(1, 1), Vec2f(1, 0)},
         {Vec2f(0, 0), Vec2f(2, 0), Vec2f(2, 2), Vec2f(0, 2)}},
        {{Vec2f(0, 1), Vec2f(3, 0), Vec2f(1, 3)}, {Vec2f(0, 1), Vec2f(3, 0), Vec2f(1, 3)}},
    };
    for (const Case& c : cases)
    {
        TestMolecule mol;
        for (const Vec2f& p : c.points)
            mol.setAtomXyz(mol.addAtom(6), p.x, p.y, 0);
        const std::vector<Vec2f> hull = mol.getConvexHull(Vec2f(0, 0));
        ASSERT_EQ(c.hull.size(), hull.size());
        for (size_t i = 0; i < hull.size(); i++)
            expectPoint(c.hull[i], hull[i]);
    }
}

TEST(BoundingBoxTest, OffsetMovesEveryEntry)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 1, 1, 1}, {6, 2, 2, 2}}, {});
    mol.removeAtom(1);
    mol.offsetCoordinates(Vec3f(1, -1, 0.5f));
    EXPECT_EQ(Vec3f(2, 0, 1.5f), mol.getAtomXyz(0));
    // Read from xyz directly because atom 1 is removed; its slot still moves from (2, 2, 2) to (3,
    // 1, 2.5).
    EXPECT_EQ(Vec3f(3, 1, 2.5f), mol.xyz[1]);
}
