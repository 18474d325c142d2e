// The haptic layout's model: which haptic bonds become links, how their ends resolve
// (atoms, outside neighbours, ring bonds) and the bodies built from the components.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "haptic_test_molecules.h"

using namespace velmor;
using namespace velmor::haptic_test;

TEST(HapticLayoutModel, ResolvesAMetalOverARingAsOneLinkThroughAGroup)
{
    Molecule mol;
    load("[Fe].C1=CC=CC1", mol);
    const int g = addGroup(mol, {1, 2, 3, 4, 5});
    atomToGroup(mol, 0, g);
    Bodies b = bodiesOf(mol, {{1, 2, 3, 4, 5}});
    Probe layout(mol, 1.0f, 1.5f);
    layout._collectLinks(b.bodyOfAtom, b.fixed);
    ASSERT_EQ(layout.links().size(), 1u);
    const HapticLayout::Link& link = layout.links()[0];
    EXPECT_TRUE(link.viaGroup);
    EXPECT_FALSE(link.first.isGroup);
    EXPECT_TRUE(link.second.isGroup);
    EXPECT_EQ(link.first.body, 0);
    EXPECT_EQ(link.second.body, 1);
    EXPECT_TRUE(link.first.ringBonds.empty());
    EXPECT_EQ(link.second.ringBonds.size(), 5u);
    EXPECT_TRUE(link.first.neighbours.empty());
}

TEST(HapticLayoutModel, FindsRingBondsOnlyForAGroupFormingOneSimpleRing)
{
    struct Case
    {
        const char* smiles;
        std::vector<int> group;
        size_t ringBonds;
    };
    const Case cases[] = {
        {"C1=CC=CC1", {0, 1, 2, 3, 4}, 5},
        {"C1CC1", {0, 1, 2}, 3},
        // Two atoms, and a chain whose ends have one group neighbour.
        {"CC", {0, 1}, 0},
        {"CCC", {0, 1, 2}, 0},
        // Every atom has two group neighbours, but they form two separate triangles.
        {"C1CC1.C1CC1", {0, 1, 2, 3, 4, 5}, 0},
        // A ring of five inside a larger ring system: an atom with three group neighbours.
        {"C12CCC1CC2", {0, 1, 2, 3, 4, 5}, 0},
        // The ring's atoms listed out of ring order still close.
        {"C1CCCC1", {0, 2, 4, 1, 3}, 5},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load(c.smiles, mol);
        Probe layout(mol, 1.0f, 1.5f);
        EXPECT_EQ(layout._ringBonds(c.group).size(), c.ringBonds) << c.smiles;
    }
}

TEST(HapticLayoutModel, DropsHapticBondsThatCannotBeLaidOut)
{
    enum Kind
    {
        GROUP_IN_TWO_BODIES,
        BOTH_ENDS_IN_ONE_BODY,
        ATTACH_ANY,
        FIXED_BODY,
        ATOM_WITHOUT_BODY,
        KEPT
    };
    struct Case
    {
        Kind kind;
        size_t links;
    };
    const Case cases[] = {
        {GROUP_IN_TWO_BODIES, 0}, {BOTH_ENDS_IN_ONE_BODY, 0}, {ATTACH_ANY, 0},
        {FIXED_BODY, 0},          {ATOM_WITHOUT_BODY, 0},     {KEPT, 1},
    };
    for (const Case& c : cases)
    {
        // Fe, a three-ring (1..3) and a single carbon (4) bonded to nothing.
        Molecule mol;
        load("[Fe].C1CC1.C", mol);
        int group = addGroup(mol, {1, 2, 3});
        if (c.kind == GROUP_IN_TWO_BODIES)
            group = addGroup(mol, {1, 4});
        if (c.kind == BOTH_ENDS_IN_ONE_BODY)
            group = addGroup(mol, {2, 3});
        const int atom = c.kind == BOTH_ENDS_IN_ONE_BODY ? 1 : 0;
        atomToGroup(mol, atom, group,
                    c.kind == ATTACH_ANY ? BaseMolecule::HAPTIC_ATTACH_ANY : BaseMolecule::HAPTIC_ATTACH_ALL);
        Bodies b = bodiesOf(mol, {{1, 2, 3}});
        if (c.kind == FIXED_BODY)
            b.fixed[1] = 1;
        if (c.kind == ATOM_WITHOUT_BODY)
            b.bodyOfAtom[0] = -1;
        Probe layout(mol, 1.0f, 1.5f);
        layout._collectLinks(b.bodyOfAtom, b.fixed);
        EXPECT_EQ(layout.links().size(), c.links) << c.kind;
    }
}

TEST(HapticLayoutModel, ListsAnOutsideNeighbourOfAGroupOnce)
{
    // Atoms 1 and 3 are each bonded to both atoms of the group {0, 2}.
    Molecule mol;
    load("C12CC1C2", mol);
    const int g = addGroup(mol, {0, 2});
    Bodies b = bodiesOf(mol);
    Probe layout(mol, 1.0f, 1.5f);
    HapticLayout::Endpoint end;
    ASSERT_TRUE(layout._resolveEndpoint(HapticBond::Endpoint::forGroup(g), b.bodyOfAtom, end));
    std::vector<int> sorted = end.neighbours;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{1, 3}));
    EXPECT_EQ(end.neighbours.size(), 2u);
}

TEST(HapticLayoutModel, BuildsBodiesWithLocalBondIndicesAndRadius)
{
    // Body 0: the carbons 0 and 2 (the iron atom 1 sits between them in index order),
    // body 1: the iron atom.
    Molecule mol;
    load("C.[Fe]", mol);
    const int a = mol.addAtom(6);
    mol.addBond(0, a, 1);
    Bodies b = bodiesOf(mol);
    b.coordinates[0] = Vec2f(0, 0);
    b.coordinates[a] = Vec2f(2, 0);
    Probe layout(mol, 1.0f, 1.5f);
    layout._buildBodies(b.count, b.bodyOfAtom, b.coordinates);
    ASSERT_EQ(layout.bodies().size(), 2u);
    const HapticLayout::HapticBody& chain = layout.bodies()[0];
    ASSERT_EQ(chain.points.size(), 2u);
    ASSERT_EQ(chain.bonds.size(), 1u);
    // Atom 2 is the chain's second atom: its local index is 1, not 2.
    EXPECT_EQ(chain.bonds[0], HapticLayout::AtomPair(0, 1));
    EXPECT_FLOAT_EQ(chain.centre.x, 1.0f);
    EXPECT_FLOAT_EQ(chain.radius, 1.0f);
    const HapticLayout::HapticBody& metal = layout.bodies()[1];
    EXPECT_EQ(metal.points.size(), 1u);
    EXPECT_FLOAT_EQ(metal.radius, 0.0f);
}
