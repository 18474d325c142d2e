/*
 * Checks the basic state of a molecule: what a new or cleared one holds, when coordinates count as
 * present, how the edit revision advances, and how highlighting, CIP labels and stereo flags are
 * stored per atom index. Several tests use indices for which no atom exists, since these stores
 * accept them. Where a call must fail, the exception type and often the message are compared, so
 * changing an error text breaks tests here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base_molecule_test_support.h"

using namespace velmor;

TEST(BaseMoleculeTest, NewMoleculeStartsEmpty)
{
    TestMolecule mol;
    EXPECT_EQ(0, mol.sourceFormat);
    EXPECT_EQ(-1, mol.getChiralFlag());
    EXPECT_EQ(0, mol.getEditRevision());
    EXPECT_FALSE(BaseMolecule::hasCoord(mol));
    EXPECT_EQ(0, mol.attachmentPointCount());
    EXPECT_EQ(0, mol.sgroups.getSGroupCount());
    EXPECT_FALSE(mol.haveXyz);
}

TEST(BaseMoleculeTest, BaseAtomAndBondGetZeroedEntries)
{
    TestMolecule mol;
    EXPECT_EQ(0, mol._addBaseAtom());
    EXPECT_EQ(Vec3f(0, 0, 0), mol.getAtomXyz(0));
    EXPECT_EQ(0, mol.getAAMArray()[0]);
    EXPECT_EQ(1, mol._addBaseAtom());
    EXPECT_EQ(0, mol._addBaseBond(0, 1));
    EXPECT_EQ(0, mol.getReactingCenterArray()[0]);
    // Two atoms and one bond, each counted as one edit.
    EXPECT_EQ(3, mol.getEditRevision());
}

TEST(BaseMoleculeTest, CoordinateTestsCompareInDouble)
{
    struct Case
    {
        Vec3f position;
        bool coord;
        bool zCoord;
    };
    // The limit of 0.001 applies to the size of a component and not its sign, so -0.002 counts.
    // The last row is a flat drawing: it has coordinates but no z. The second row would fail in a
    // comparison done in float, where value and limit are equal.
    const Case cases[] = {
        {Vec3f(0.0009f, 0, 0), false, false},
        {Vec3f(0.001f, 0, 0), true, false}, // the float 0.001 lies just above the double 0.001
        {Vec3f(0, 0, -0.002f), true, true},
        {Vec3f(5, 5, 0), true, false},
    };
    for (const Case& c : cases)
    {
        TestMolecule mol;
        mol.addAtom(6);
        mol.setAtomXyz(0, c.position);
        EXPECT_EQ(c.coord, BaseMolecule::hasCoord(mol)) << c.position.x << " " << c.position.z;
        EXPECT_EQ(c.zCoord, BaseMolecule::hasZCoord(mol)) << c.position.x << " " << c.position.z;
    }
}

TEST(BaseMoleculeTest, XyzOutsideTheArrayRaisesArrayError)
{
    TestMolecule mol;
    mol.addAtom(6);
    try
    {
        mol.getAtomXyz(3);
        // Records a failure and leaves the test, so a call that does not throw cannot pass by
        // skipping the handler.
        FAIL();
    }
    catch (const ArrayError& e)
    {
        EXPECT_STREQ("array: invalid index 3 (size=1)", e.message());
    }
}

TEST(BaseMoleculeTest, ClearXyzAdvancesRevisionPerAtom)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 1, 2, 0}, {6, 3, 4, 0}, {8, 5, 6, 0}}, {});
    mol.haveXyz = true;
    const int before = mol.getEditRevision();
    mol.clearXyz();
    // The revision grows by one for each of the three atoms, not once per call. Compare revisions
    // for equality; their difference is no count of calls.
    EXPECT_EQ(before + 3, mol.getEditRevision());
    EXPECT_FALSE(mol.haveXyz);
    EXPECT_EQ(Vec3f(0, 0, 0), mol.getAtomXyz(2));
}

TEST(BaseMoleculeTest, ClearKeepsSelectionAndStereoFlags)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 0, 0, 0}, {7, 1, 0, 0}}, {{0, 1, 1}});
    mol.setChiralFlag(1);
    mol.setAtomCIP(0, CIPDesc::R);
    mol.setAlias(1, "Me");
    mol.selectAtom(1);
    mol.highlightAtom(0);
    mol.setStereoFlagPosition(0, Vec3f(1, 1, 0));
    const int revision = mol.getEditRevision();

    mol.clear();
    EXPECT_EQ(-1, mol.getChiralFlag());
    EXPECT_FALSE(mol.haveCipLabels);
    EXPECT_EQ(CIPDesc::NONE, mol.getAtomCIP(0));
    EXPECT_GT(mol.getEditRevision(), revision);

    // New atoms take indices 0 and 1 again, so anything left behind under these indices becomes
    // visible. Alias and highlighting are gone, but the selection of 1 and the stereo flag
    // position of 0 pass to the new atoms.
    EXPECT_EQ(0, mol.addAtom(6));
    EXPECT_EQ(1, mol.addAtom(6));
    EXPECT_FALSE(mol.isAlias(1));
    EXPECT_FALSE(mol.isAtomHighlighted(0));
    EXPECT_TRUE(mol.isAtomSelected(1));
    Vec3f position;
    EXPECT_TRUE(mol.getStereoFlagPosition(0, position));
}

TEST(BaseMoleculeTest, VacantPiOrbitals)
{
    struct Case
    {
        int group, charge, radical, connectivity;
        int vacant;
        int lonePairs; // -1: not written
    };
    // The rows fit a count of electrons and four orbitals. Group minus charge, radical and bonds
    // leaves the free electrons, and two make a lone pair: for the amine 5 - 3 = 2, one pair, and
    // 4 - 3 - 1 = 0 vacant. The carbocation has 4 - 1 - 3 = 0 free electrons and 4 - 3 = 1 vacant.
    // In the last row 4 - 5 is negative, so the result is -1.
    const Case cases[] = {
        {4, 1, 0, 3, 1, 0},  // carbocation
        {5, 0, 0, 3, 0, 1},  // amine nitrogen
        {3, 0, 0, 3, 1, 0},  // borane
        {4, 0, 0, 5, -1, -1}, // more bonds than electrons
    };
    for (const Case& c : cases)
    {
        // Preset to a value that no valid result has, so an output left untouched can be
        // recognised.
        int lonePairs = -1;
        EXPECT_EQ(c.vacant, BaseMolecule::getVacantPiOrbitals(c.group, c.charge, c.radical, c.connectivity, &lonePairs))
            << c.group << " " << c.connectivity;
        EXPECT_EQ(c.lonePairs, lonePairs);
    }
    // The output pointer may be null. Too many bonds are answered with -1, whereas a negative
    // connectivity, tried next, is an error and throws.
    EXPECT_EQ(-1, BaseMolecule::getVacantPiOrbitals(4, 0, 0, 5, nullptr));
    try
    {
        BaseMolecule::getVacantPiOrbitals(4, 0, 0, -1, nullptr);
        FAIL();
    }
    catch (const BaseMolecule::Error& e)
    {
        EXPECT_STREQ("molecule: invalid connectivity given: -1", e.message());
    }
}

TEST(BaseMoleculeTest, CastsOfTheBaseClassFail)
{
    TestMolecule mol;
    struct Case
    {
        bool query;
        const char* message;
    };
    const Case cases[] = {{false, "molecule: casting to molecule is invalid"},
                          {true, "molecule: casting to query molecule is invalid"}};
    for (const Case& c : cases)
    {
        try
        {
            if (c.query)
                mol.asQueryMolecule();
            else
                mol.asMolecule();
            FAIL();
        }
        catch (const BaseMolecule::Error& e)
        {
            EXPECT_STREQ(c.message, e.message());
        }
    }
    EXPECT_FALSE(mol.isQueryMolecule());
}

TEST(BaseMoleculeTest, NoThrowVariantsReturnTheFallback)
{
    TestMolecule mol;
    mol.addAtom(7);
    mol.record(0).explicitValence = 99;
    // The stored 99 is not handed out; the caller gets the fallback passed as second argument.
    // With 3 stored, the same call on the same atom returns the real value.
    EXPECT_EQ(-1, mol.getAtomValence_NoThrow(0, -1));
    mol.record(0).explicitValence = 3;
    EXPECT_EQ(3, mol.getAtomValence_NoThrow(0, -1));
}

TEST(BaseMoleculeTest, PossibleTotalHydrogens)
{
    TestMolecule mol;
    mol.addAtom(6);
    mol.record(0).implicitH = 2;
    // Values on both sides of the stored 2 are tried, so a test for "at least" or "at most" in
    // place of equality would fail.
    EXPECT_EQ(0, mol.possibleAtomTotalH(0, 1));
    EXPECT_EQ(1, mol.possibleAtomTotalH(0, 2));
    EXPECT_EQ(0, mol.possibleAtomTotalH(0, 3));
}

TEST(BaseMoleculeTest, HighlightingGrowsOnDemand)
{
    TestMolecule mol;
    // Asking past the end of the list gives false and does not fail. Highlighting index 5 then
    // grows the list to 6 entries, with those in between left off.
    EXPECT_FALSE(mol.isAtomHighlighted(5));
    mol.highlightAtom(5);
    EXPECT_EQ(6, mol.highlightedAtoms.size());
    EXPECT_TRUE(mol.isAtomHighlighted(5));
    EXPECT_FALSE(mol.isAtomHighlighted(4));
    const int revision = mol.getEditRevision();
    // Index 9 lies past the list and is not highlighted, so nothing changes and the revision must
    // stay as it is.
    mol.unhighlightAtom(9);
    EXPECT_EQ(revision, mol.getEditRevision());
}

TEST(BaseMoleculeTest, CipLabelsAndStereoFlags)
{
    TestMolecule mol;
    mol.setAtomCIP(2, CIPDesc::S);
    EXPECT_TRUE(mol.haveCipLabels);
    EXPECT_TRUE(mol.getShowAtomCIP(2));
    EXPECT_FALSE(mol.getShowAtomCIP(3));
    // A label cannot be overwritten: a second one for the same atom throws, and the old one has to
    // be cleared first, as the next lines do.
    EXPECT_THROW(mol.setAtomCIP(2, CIPDesc::R), RedBlackTreeError);
    mol.clearCIP();
    mol.setAtomCIP(2, CIPDesc::R);
    EXPECT_EQ(CIPDesc::R, mol.getAtomCIP(2));

    mol.setStereoFlagPosition(1, Vec3f(1, 2, 3));
    // Here a second call for the same atom neither throws nor replaces anything; the first
    // position (1, 2, 3) stays.
    mol.setStereoFlagPosition(1, Vec3f(4, 5, 6));
    Vec3f position;
    ASSERT_TRUE(mol.getStereoFlagPosition(1, position));
    EXPECT_EQ(Vec3f(1, 2, 3), position);
}

TEST(BaseMoleculeTest, PoolFactoryMakesMoleculesOfTheModelsClass)
{
    TestMolecule model;
    PtrReusablePool<BaseMolecule> pool;
    const int index = pool.add_t(BaseMolecule::poolFactoryLike(model));
    // The pool is typed on the base class, so only a cast at run time can show that the new object
    // has the class of the model.
    EXPECT_NE(nullptr, dynamic_cast<TestMolecule*>(&pool.at(index)));
}
