// BaseMolecule::collapse of multiple groups, as the layout's working copy uses it: the
// first copy stays, bonds of removed copies to the rest move onto it, maps are reported.
#include <gtest/gtest.h>

#include <map>

#include "molecule/molecule.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    // Atoms 0..9 carbon; unit (4, 5) three times: 4-5 6-7 8-9 inside copies, 5-6 and
    // 7-8 between copies, 1-4 and 9-2 to the rest, 0-1 and 2-3 elsewhere.
    int buildExample(Molecule& mol, int& bond_9_2, bool set_multiplier = true)
    {
        for (int i = 0; i < 10; i++)
            mol.addAtom(6);
        mol.addBond(0, 1, 1);
        mol.addBond(2, 3, 1);
        mol.addBond(1, 4, 1);
        mol.addBond(4, 5, 1);
        mol.addBond(5, 6, 1);
        mol.addBond(6, 7, 1);
        mol.addBond(7, 8, 1);
        mol.addBond(8, 9, 1);
        // This is the only double bond in the example, so its order shows later that the moved
        // bond kept its own order.
        bond_9_2 = mol.addBond(9, 2, 2);
        const int g = mol.sgroups.addSGroup(SGroup::SG_TYPE_MUL);
        MultipleGroup& mg = static_cast<MultipleGroup&>(mol.sgroups.getSGroup(g));
        for (int a = 4; a <= 9; a++)
            mg.atoms.push(a);
        // The kept copy: the six atoms pushed above are three copies of these two, which matches
        // the multiplier of 3.
        mg.parent_atoms.push(4);
        mg.parent_atoms.push(5);
        if (set_multiplier)
            mg.multiplier.set(3);
        return g;
    }
}

TEST(MultipleGroupCollapse, KeepsTheFirstCopyAndMovesOuterBondsOntoIt)
{
    Molecule mol;
    int old_bond = -1;
    const int g = buildExample(mol, old_bond);
    std::map<int, int> atoms, bonds;
    BaseMolecule::collapse(mol, g, atoms, bonds);

    // A removed atom maps to the atom at the same place in the first copy: 6 and 8 to 4, 7 and 9
    // to 5. Kept atoms map to themselves, and atoms outside the group have no entry.
    const std::map<int, int> expected_atoms = {{4, 4}, {5, 5}, {6, 4}, {7, 5}, {8, 4}, {9, 5}};
    EXPECT_EQ(atoms, expected_atoms);
    EXPECT_EQ(mol.vertexCount(), 6);
    struct Case
    {
        int a, b;
        bool bonded;
    };
    // Bond 9-2 has to reappear as 5-2 because 9 maps to 5. Bond 1-4 already ended on the kept copy
    // and stays there, so 1-5 must not appear.
    const Case cases[] = {{1, 4, true}, {4, 5, true}, {5, 2, true}, {0, 1, true}, {2, 3, true}, {1, 5, false}};
    for (const Case& c : cases)
        EXPECT_EQ(mol.findEdgeIndex(c.a, c.b) >= 0, c.bonded) << c.a << "-" << c.b;
    const int created = mol.findEdgeIndex(5, 2);
    // The bond map runs from new index to old, the reverse of the atom map. Bonds between copies
    // (5-6 and 7-8) and the untouched 1-4 leave no entry, so only the moved bond is reported.
    ASSERT_EQ(bonds.size(), 1u);
    EXPECT_EQ(bonds.begin()->first, created);
    EXPECT_EQ(bonds.begin()->second, old_bond);
    EXPECT_EQ(mol.getBondOrder(created), 2);
}

TEST(MultipleGroupCollapse, RefusesGroupsOfTheWrongTypeOrAlreadyCollapsed)
{
    struct Case
    {
        int type;
        bool collapse_first;
        bool unset_multiplier;
        const char* message;
    };
    const Case cases[] = {
        {SGroup::SG_TYPE_DAT, false, false, "molecule: The group is wrong type"},
        {SGroup::SG_TYPE_MUL, true, false, "molecule: The group is already collapsed or invalid"},
        {SGroup::SG_TYPE_MUL, false, true, "molecule: The group is already collapsed or invalid"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        int bond = -1;
        int g = buildExample(mol, bond, !c.unset_multiplier);
        if (c.type != SGroup::SG_TYPE_MUL)
            g = mol.sgroups.addSGroup(c.type);
        // This first collapse runs outside the try block, so an error here fails the test instead
        // of passing for the expected refusal.
        if (c.collapse_first)
            BaseMolecule::collapse(mol, g);
        try
        {
            BaseMolecule::collapse(mol, g);
            ADD_FAILURE() << c.message;
        }
        catch (const BaseMolecule::Error& e)
        {
            EXPECT_STREQ(e.message(), c.message);
        }
    }
}
