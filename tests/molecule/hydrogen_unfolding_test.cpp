/*
 * Checks how implicit hydrogens become real atoms and which hydrogen atoms could be made implicit
 * again. unfoldHydrogens reads the count in an atom's record, adds that many hydrogens with single
 * bonds and lowers the count to match, within the limits set by a cap, the selection and the kind
 * of atom. Separate tests look at pi bonds and the text describing an atom.
 */
#include <gtest/gtest.h>

#include "base_molecule_test_support.h"

using namespace velmor;

TEST(HydrogenUnfoldingTest, CapLeavesTheRemainderImplicit)
{
    struct Case
    {
        int implicitH;
        int maxPerAtom;
        int added;
    };
    // A cap of -1 means no limit, and a cap above the stored count adds only what is there, so 2
    // hydrogens with a cap of 5 give 2. With 3 hydrogens and a cap of 1, one atom is added and 2
    // stay implicit.
    const Case cases[] = {{3, 1, 1}, {3, -1, 3}, {3, 3, 3}, {2, 5, 2}, {0, -1, 0}};
    for (const Case& c : cases)
    {
        TestMolecule mol;
        mol.addAtom(6);
        mol.record(0).implicitH = c.implicitH;
        Array<int> markers;
        mol.unfoldHydrogens(&markers, c.maxPerAtom);

        SCOPED_TRACE(c.maxPerAtom);
        EXPECT_EQ(1 + c.added, mol.vertexCount());
        EXPECT_EQ(c.implicitH - c.added, mol.record(0).implicitH);
        // The markers cover old and new atoms alike, with 0 for the carbon and 1 for an added
        // hydrogen. New atoms are appended, so they start at index 1.
        ASSERT_EQ(1 + c.added, markers.size());
        EXPECT_EQ(0, markers[0]);
        for (int h = 1; h <= c.added; h++)
        {
            EXPECT_EQ(1, markers[h]);
            EXPECT_EQ(1, mol.getAtomNumber(h));
            EXPECT_EQ(1, mol.getBondOrder(mol.findEdgeIndex(0, h)));
        }
    }
}

TEST(HydrogenUnfoldingTest, SelectedOnlyTouchesSelectedAtoms)
{
    TestMolecule mol;
    mol.addAtom(6);
    mol.addAtom(8);
    mol.record(0).implicitH = 2;
    mol.record(1).implicitH = 1;
    mol.selectAtom(1);

    mol.unfoldHydrogens(nullptr, -1, false, true);
    EXPECT_EQ(3, mol.vertexCount());
    EXPECT_EQ(2, mol.record(0).implicitH);
    EXPECT_EQ(0, mol.record(1).implicitH);
    // The hydrogen added to the oxygen gets index 2, and both it and its bond take on the
    // selection.
    EXPECT_TRUE(mol.isAtomSelected(2));
    EXPECT_TRUE(mol.isBondSelected(mol.findEdgeIndex(1, 2)));
}

TEST(HydrogenUnfoldingTest, SpecialAtomsNeverGetHydrogens)
{
    TestMolecule mol;
    mol.addPseudoAtom("Ph");
    mol.addRSite(1u);
    mol.addTemplateAtom("Ala");
    for (int atom = 0; atom < 3; atom++)
        mol.record(atom).implicitH = 2;
    const int revision = mol.getEditRevision();
    mol.unfoldHydrogens(nullptr);
    EXPECT_EQ(3, mol.vertexCount());
    // The revision goes up by one even though no atom was added.
    EXPECT_EQ(revision + 1, mol.getEditRevision());
}

TEST(HydrogenUnfoldingTest, ConvertibleHydrogens)
{
    TestMolecule h2;
    buildTestMolecule(h2, {{1, 0, 0, 0}, {1, 1, 0, 0}}, {{0, 1, 1}});
    // Just one atom of H2 may be converted; without the other, no atom would be left to carry the
    // count.
    EXPECT_FALSE(h2.convertableToImplicitHydrogen(0));
    EXPECT_TRUE(h2.convertableToImplicitHydrogen(1));

    TestMolecule methane;
    buildTestMolecule(methane, {{6, 0, 0, 0}, {1, 1, 0, 0}, {1, -1, 0, 0}}, {{0, 1, 1}, {0, 2, 1}});
    methane.record(2).isotope = 2;
    EXPECT_TRUE(methane.convertableToImplicitHydrogen(1));
    EXPECT_FALSE(methane.convertableToImplicitHydrogen(2)); // deuterium
    EXPECT_FALSE(methane.convertableToImplicitHydrogen(0)); // not a hydrogen

    TestMolecule lonely;
    lonely.addAtom(1);
    // A hydrogen without a neighbour has no atom that could take it over.
    EXPECT_FALSE(lonely.convertableToImplicitHydrogen(0));
}

TEST(HydrogenUnfoldingTest, PiBondedAtoms)
{
    TestMolecule mol;
    // C(=O)-C, and an aromatic bond C:C
    buildTestMolecule(mol, {{6, 0, 0, 0}, {8, 1, 0, 0}, {6, -1, 0, 0}, {6, 0, 3, 0}, {6, 1, 3, 0}},
                      {{0, 1, 2}, {0, 2, 1}, {3, 4, 4}});
    struct Case
    {
        int atom;
        bool piBonded;
    };
    // Atom 2 sits next to the carbonyl carbon but has only a single bond of its own, so it does
    // not count as pi bonded.
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, true}})
        EXPECT_EQ(c.piBonded, mol.isPiBonded(c.atom)) << c.atom;
}

TEST(HydrogenUnfoldingTest, AtomDescriptionAsText)
{
    TestMolecule mol;
    mol.addAtom(17);
    // The description is the atomic number as text, not the element symbol.
    EXPECT_EQ("17", mol.getAtomDescription(0));
}
