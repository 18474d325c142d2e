/*
 * Checks what follows from removing atoms, bonds and S-groups, or from moving a bond to another
 * atom, for the data that refers to them by index. Each test sets up references such as wedges,
 * aliases, attachment points or parent links, makes the change, and then looks for entries that
 * should be gone, kept or redirected. Parent links between S-groups exist twice, as parent_id,
 * which holds the id of another group, and as parent_index, which holds its position in the
 * collection, and the two must stay in step. The last two tests cover the middle point of two
 * atoms and the clearing of unused R-groups.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/properties_map.h"
#include "base_molecule_test_support.h"

using namespace velmor;

namespace
{
    // Only parent_id is set here; a test that needs parent_index sets it itself. A parentId of 0
    // leaves parent_id without a value, which is not the same as storing an explicit 0.
    int addGroup(TestMolecule& mol, int type, std::initializer_list<int> atoms, int id = 0, int parentId = 0)
    {
        const int index = mol.sgroups.addSGroup(type);
        SGroup& group = mol.sgroups.getSGroup(index);
        for (int atom : atoms)
            group.atoms.push(atom);
        group.id = id;
        if (parentId != 0)
            group.parent_id.set(parentId);
        return index;
    }
}

TEST(BaseMoleculeRemoveTest, SGroupLeftWithoutAtomsGoesAndChildrenTakeItsParent)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 2, 0, 0}}, {{0, 1, 1}, {1, 2, 1}});
    // Ids run from 1 and indices from 0, so mixing them up would show: the parent has index 1 but
    // id 2, and the child refers to it by both.
    const int grandParent = addGroup(mol, SGroup::SG_TYPE_GEN, {0}, 1);
    const int parent = addGroup(mol, SGroup::SG_TYPE_GEN, {1}, 2, 1);
    mol.sgroups.getSGroup(parent).parent_index.set(grandParent);
    const int child = addGroup(mol, SGroup::SG_TYPE_GEN, {2}, 3, 2);
    mol.sgroups.getSGroup(child).parent_index.set(parent);
    // A root group: its explicit parent id 0 ("none") must stay.
    const int root = addGroup(mol, SGroup::SG_TYPE_GEN, {0});
    mol.sgroups.getSGroup(root).parent_id.set(0);
    // It has no atom from the start, yet the removal of atom 1 clears it too. Any atom removal
    // sweeps out such groups, not only those that held the atom.
    const int empty = addGroup(mol, SGroup::SG_TYPE_GEN, {});

    mol.removeAtom(1);

    EXPECT_FALSE(mol.sgroups.hasSGroup(parent));
    EXPECT_FALSE(mol.sgroups.hasSGroup(empty));
    const SGroup& remaining = mol.sgroups.getSGroup(child);
    // The parent held only atom 1 and goes with it. The child then takes over the parent's own
    // links, id 1 and the index of the grandparent, so neither names a group that is gone.
    EXPECT_EQ(1, remaining.parent_id.get());
    EXPECT_EQ(grandParent, remaining.parent_index.get());
    EXPECT_EQ(0, mol.sgroups.getSGroup(root).parent_id.get());
}

TEST(BaseMoleculeRemoveTest, RemovingAnAtomDropsWhatRefersToIt)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 0, 0, 0}, {7, 1, 0, 0}, {6, 2, 0, 0}}, {{0, 1, 1}, {1, 2, 1}});
    // Kept in a variable because findEdgeIndex can no longer find the bond after the removal,
    // while direction and highlighting are still asked for by this index.
    const int wedge = mol.findEdgeIndex(0, 1);
    mol.setBondDirection(wedge, 1);
    mol.setAlias(1, "NH");
    mol.selectAtom(1);
    mol.highlightAtom(1);
    mol.highlightBond(wedge);
    mol.properties().insert(1).insert("key", "value");
    // Holds two more atoms besides the one removed, so the group itself survives and its lists can
    // be inspected.
    const int group = addGroup(mol, SGroup::SG_TYPE_GEN, {0, 1, 2});
    mol.sgroups.getSGroup(group).bonds.push(wedge);

    mol.removeAtom(1);

    EXPECT_EQ(0, mol.edgeCount());
    EXPECT_EQ(0, mol.getBondDirection(wedge));
    EXPECT_FALSE(mol.isAlias(1));
    EXPECT_FALSE(mol.isAtomSelected(1));
    EXPECT_FALSE(mol.isAtomHighlighted(1));
    EXPECT_FALSE(mol.isBondHighlighted(wedge));
    const SGroup& kept = mol.sgroups.getSGroup(group);
    ASSERT_EQ(2, kept.atoms.size());
    // The remaining atoms keep their order and their indices; the entry for atom 1 is taken out
    // without renumbering atom 2.
    EXPECT_EQ(0, kept.atoms[0]);
    EXPECT_EQ(2, kept.atoms[1]);
    EXPECT_EQ(0, kept.bonds.size());

    // The property map stays with the slot and shows up again for its next atom.
    EXPECT_EQ(1, mol.addAtom(8));
    EXPECT_STREQ("value", mol.properties().at(1).at("key"));
}

TEST(BaseMoleculeRemoveTest, InvalidIndicesFailBeforeAnyChange)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 2, 0, 0}}, {{0, 1, 1}});
    // Turns 2 into a free slot, so the cases cover an index past the end, one whose atom is gone,
    // and a negative one.
    mol.removeAtom(2);
    struct Case
    {
        int atom;
    };
    for (const Case c : {Case{7}, Case{2}, Case{-1}})
    {
        Array<int> atoms;
        // The valid atom goes first on purpose. If removal started while the list was still being
        // checked, atom 0 and its bond would be lost before the bad entry raised the exception.
        atoms.push(0);
        atoms.push(c.atom);
        EXPECT_THROW(mol.removeAtoms(atoms), Exception) << c.atom;
        EXPECT_EQ(2, mol.vertexCount());
        EXPECT_EQ(1, mol.edgeCount());
    }

    // A repeated index is not an error: atom 1 is removed once and atom 0 remains.
    Array<int> repeated;
    repeated.push(1);
    repeated.push(1);
    mol.removeAtoms(repeated);
    EXPECT_EQ(1, mol.vertexCount());
}

TEST(BaseMoleculeRemoveTest, RemovingABondKeepsTheSuperatom)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 0, 0, 0}, {6, 1, 0, 0}}, {{0, 1, 1}});
    const int group = addGroup(mol, SGroup::SG_TYPE_SUP, {0});
    // The reference is used again after the removal, which holds only while the group exists;
    // hence the ASSERT on hasSGroup before the reads.
    Superatom& superatom = static_cast<Superatom&>(mol.sgroups.getSGroup(group));
    superatom.bonds.push(0);
    Superatom::_BondVector& vector = superatom.bond_vectors.push();
    vector.bond = 0;
    vector.dir = Vec2f(1, 0);
    mol.setBondDirection(0, 2);

    mol.removeBond(0);

    ASSERT_TRUE(mol.sgroups.hasSGroup(group));
    // Both lists name the bond by index and must drop it together, or a later bond in the same
    // slot would be taken for the old one.
    EXPECT_EQ(0, superatom.bond_vectors.size());
    EXPECT_EQ(0, superatom.bonds.size());
    EXPECT_EQ(0, mol.getBondDirection(0));
    EXPECT_EQ(2, mol.vertexCount());
}

TEST(BaseMoleculeRemoveTest, RemovingAtomsUpdatesSuperatomsAndMultipleGroups)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 0, 0, 0}, {6, 1, 0, 0}, {8, 2, 0, 0}}, {{0, 1, 1}, {1, 2, 1}});
    const int sup = addGroup(mol, SGroup::SG_TYPE_SUP, {0, 1});
    Superatom& superatom = static_cast<Superatom&>(mol.sgroups.getSGroup(sup));
    // One point sits on atom 1, which stays, and names atom 2 as its leaving atom; the other sits
    // on atom 0. Removing 0 and 2 thus hits the leaving atom of the first and the base of the
    // second.
    const int kept = superatom.attachment_points.add();
    superatom.attachment_points.at(kept).atom = 1;
    superatom.attachment_points.at(kept).leaving_atom = 2;
    const int lost = superatom.attachment_points.add();
    superatom.attachment_points.at(lost).atom = 0;
    superatom.attachment_points.at(lost).leaving_atom = -1;
    const int mul = addGroup(mol, SGroup::SG_TYPE_MUL, {1, 2});
    MultipleGroup& multiple = static_cast<MultipleGroup&>(mol.sgroups.getSGroup(mul));
    multiple.parent_atoms.push(2);
    multiple.parent_atoms.push(1);

    Array<int> atoms;
    atoms.push(0);
    atoms.push(2);
    mol.removeAtoms(atoms);

    EXPECT_TRUE(superatom.attachment_points.hasElement(kept));
    // Losing the leaving atom does not cost the point its place; the field is set to -1, the value
    // the other point had from the start for having none.
    EXPECT_EQ(-1, superatom.attachment_points.at(kept).leaving_atom);
    EXPECT_FALSE(superatom.attachment_points.hasElement(lost));
    ASSERT_EQ(1, multiple.parent_atoms.size());
    EXPECT_EQ(1, multiple.parent_atoms[0]);
}

TEST(BaseMoleculeRemoveTest, RemoveSGroupWithBasisRemovesItsAtoms)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 2, 0, 0}}, {{0, 1, 1}, {1, 2, 1}});
    const int group = addGroup(mol, SGroup::SG_TYPE_GEN, {1, 2}, 5);
    const int child = addGroup(mol, SGroup::SG_TYPE_GEN, {0}, 6, 5);

    // Takes atoms 1 and 2 along with the group. The child holds atom 0 and stays, and since its
    // parent had no parent, its parent_id falls to 0.
    mol.removeSGroupWithBasis(group);
    EXPECT_EQ(1, mol.vertexCount());
    EXPECT_FALSE(mol.sgroups.hasSGroup(group));
    EXPECT_EQ(0, mol.sgroups.getSGroup(child).parent_id.get());

    // Removing only a group leaves the atoms and bonds alone, and the edit revision does not move
    // either.
    const int revision = mol.getEditRevision();
    mol.removeSGroup(child);
    EXPECT_EQ(0, mol.sgroups.getSGroupCount());
    EXPECT_EQ(revision, mol.getEditRevision());
}

TEST(BaseMoleculeRemoveTest, FlipBondWithDirectionKeepsIndexAndWedge)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 0, 1, 0}}, {{0, 1, 2}});
    mol.addBond(1, 2, 1);
    mol.removeBond(1); // a free bond slot that the move must not take
    const int bond = mol.findEdgeIndex(0, 1);
    mol.setBondDirection(bond, 1);
    mol.getReactingCenterArray()[bond] = 4;
    // This read has a purpose beyond the comparison: it has the components worked out before the
    // move, so that outdated numbers would be caught below.
    EXPECT_EQ(mol.vertexComponent(0), mol.vertexComponent(1));

    // The arguments are the parent, the old neighbour, the new one, and an atom bonded to the new
    // one, or -1 for none. The result is the bond's index, unchanged by the move.
    EXPECT_EQ(bond, mol.flipBondWithDirection(0, 1, 2, -1));
    EXPECT_EQ(bond, mol.findEdgeIndex(0, 2));
    EXPECT_EQ(-1, mol.findEdgeIndex(0, 1));
    EXPECT_EQ(1, mol.getBondDirection(bond));
    EXPECT_EQ(2, mol.getBondOrder(bond));
    EXPECT_EQ(4, mol.getReactingCenterArray()[bond]);
    // The cached components follow the move.
    EXPECT_NE(mol.vertexComponent(0), mol.vertexComponent(1));
    EXPECT_EQ(mol.vertexComponent(0), mol.vertexComponent(2));

    // Atoms 1 and 2 are no longer bonded, so there is nothing to move and the answer is -1, not an
    // exception.
    EXPECT_EQ(-1, mol.flipBondWithDirection(1, 2, 0, -1));
}

TEST(BaseMoleculeRemoveTest, FlipBondWithDirectionKeepsTheNeighbourOrderOfTheParent)
{
    // Parent 0 has neighbours 1, 2, 3 in that order; moving the middle bond to 4 must
    // leave it in the middle, since walks and writers follow this order.
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 2, 0, 0}, {6, 3, 0, 0}, {6, 4, 0, 0}},
                      {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}});
    const int moved = mol.findEdgeIndex(0, 2);
    EXPECT_EQ(moved, mol.flipBondWithDirection(0, 2, 4, -1));
    std::vector<int> order;
    const Vertex& parent = mol.getVertex(0);
    // Follows the neighbour list itself, because findEdgeIndex would not reveal the order.
    // Removing the bond and appending a new one would give {1, 3, 4} here.
    for (int i = parent.neiBegin(); i != parent.neiEnd(); i = parent.neiNext(i))
        order.push_back(parent.neiVertex(i));
    EXPECT_EQ((std::vector<int>{1, 4, 3}), order);
    EXPECT_EQ(0, mol.getVertex(2).degree());
}

TEST(BaseMoleculeRemoveTest, FlipBondWithDirectionKeepsTheStrongerWedge)
{
    // parent 0 - from 1 carries a hash (rank 3); to 2 - toNeighbour 3 carries "either"
    // (rank 2) drawn from 2, so the moved bond keeps its own wedge and bond 2-3 goes.
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 2, 0, 0}, {6, 3, 0, 0}}, {{0, 1, 1}, {2, 3, 1}});
    const int moved = mol.findEdgeIndex(0, 1);
    // The direction codes are not ranks: 2 is the hash of rank 3 and 3 is "either" of rank 2.
    // Comparing the raw codes would let the weaker mark win.
    mol.setBondDirection(moved, 2);
    mol.setBondDirection(mol.findEdgeIndex(2, 3), 3);

    EXPECT_EQ(moved, mol.flipBondWithDirection(0, 1, 2, 3));
    EXPECT_EQ(-1, mol.findEdgeIndex(2, 3));
    EXPECT_EQ(2, mol.getBondDirection(moved));
}

TEST(BaseMoleculeRemoveTest, FlipBondReplacesTheBondInSGroups)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 2, 0, 0}}, {{0, 1, 2}});
    const int oldBond = mol.findEdgeIndex(0, 1);
    mol.setBondDirection(oldBond, 1);
    const int group = addGroup(mol, SGroup::SG_TYPE_SUP, {0});
    Superatom& superatom = static_cast<Superatom&>(mol.sgroups.getSGroup(group));
    superatom.bonds.push(oldBond);
    // The bond is referred to from two lists of the superatom, and both must be redirected.
    superatom.bond_vectors.push().bond = oldBond;

    // Unlike flipBondWithDirection, this call gives up the wedge and may change the index, so the
    // bond is looked up again. The order 2 is carried over, while the direction reads 0.
    mol.flipBond(0, 1, 2);
    const int newBond = mol.findEdgeIndex(0, 2);
    ASSERT_NE(-1, newBond);
    EXPECT_EQ(-1, mol.findEdgeIndex(0, 1));
    EXPECT_EQ(2, mol.getBondOrder(newBond));
    EXPECT_EQ(0, mol.getBondDirection(newBond));
    EXPECT_EQ(newBond, superatom.bonds[0]);
    EXPECT_EQ(newBond, superatom.bond_vectors[0].bond);
}

TEST(BaseMoleculeRemoveTest, MiddlePointIsBoundedByTheAtomCount)
{
    TestMolecule four;
    buildTestMolecule(four, {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 2, 0, 0}, {6, 4, 2, 2}}, {});
    Vec3f out;
    // Half of (0, 0, 0) plus (4, 2, 2) is (2, 1, 1).
    EXPECT_TRUE(four.getMiddlePoint(0, 3, out));
    EXPECT_EQ(Vec3f(2, 1, 1), out);

    // Atom 3 still exists afterwards, but only three atoms are left and 3 is not below that count.
    // A false result therefore does not prove that the atom is missing.
    four.removeAtom(2);
    EXPECT_FALSE(four.getMiddlePoint(0, 3, out));
}

TEST(BaseMoleculeRemoveTest, UnusedRGroupsAreCleared)
{
    TestMolecule mol;
    mol.addRSite(1u); // uses R1
    for (int n = 1; n <= 3; n++)
        mol.rgroups.getRGroup(n);
    // R1's fragment holds an R-site for R3, so R3 is used too; R2 is not.
    BaseMolecule& fragment = mol.rgroups.getRGroup(1).fragments.at(
        mol.rgroups.getRGroup(1).fragments.add_t(BaseMolecule::poolFactoryLike(mol)));
    // The mask has bit 2 set, which stands for R3, as 1u stands for R1. Use has to be followed
    // from the molecule into the fragments of R1 to find this site.
    static_cast<TestMolecule&>(fragment).addRSite(4u);
    mol.rgroups.getRGroup(2).fragments.add_t(BaseMolecule::poolFactoryLike(mol));
    mol.rgroups.getRGroup(2).if_then = 3;
    mol.rgroups.getRGroup(3).fragments.add_t(BaseMolecule::poolFactoryLike(mol));

    mol.removeUnusedRGroups();
    // R2 is emptied in place and not taken out: the count stays 3, so R3 keeps its number, while
    // R2 loses its fragment and its if_then.
    EXPECT_EQ(3, mol.rgroups.getRGroupCount());
    EXPECT_EQ(1, mol.rgroups.getRGroup(1).fragments.size());
    EXPECT_EQ(0, mol.rgroups.getRGroup(2).fragments.size());
    EXPECT_EQ(0, mol.rgroups.getRGroup(2).if_then);
    EXPECT_EQ(1, mol.rgroups.getRGroup(3).fragments.size());
}
