// The haptic plan: bodies grouped into clusters, every link at its length, the cluster
// turned so that a metal hangs below its ring, and a metallocene laid out by MoleculeLayout
// as one cluster.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "haptic_test_molecules.h"
#include "layout/molecule_layout.h"

using namespace velmor;
using namespace velmor::haptic_test;

namespace
{
    // Averages the atom positions. For a ring drawn as a regular polygon this is its centre, the
    // point link lengths are measured from. The list must not be empty, because the sum is divided
    // by its size.
    Vec2f centreOf(const std::vector<int>& atoms, const std::vector<Vec2f>& at)
    {
        Vec2f sum;
        for (int a : atoms)
            sum += at[a];
        return sum * (1.0f / static_cast<float>(atoms.size()));
    }

    // Carries every atom from its body's own frame into the frame of its cluster by applying that
    // body's placement. Distances between atoms of different bodies mean something only after this
    // step, and only within one cluster. An atom with no body (-1) keeps the default position.
    std::vector<Vec2f> placedAtoms(const Bodies& b, const Array<HapticLayout::Placement>& placements)
    {
        std::vector<Vec2f> at(b.coordinates.size());
        for (int i = 0; i < b.coordinates.size(); i++)
            if (b.bodyOfAtom[i] >= 0)
                at[i] = placements[b.bodyOfAtom[i]].apply(b.coordinates[i]);
        return at;
    }

    // These indices fit SMILES strings that start with the iron as atom 0, followed by the
    // five-rings. The atoms must be in ring order, since bodiesOf puts consecutive entries on
    // neighbouring polygon corners.
    const std::vector<int> RING_A = {1, 2, 3, 4, 5};
    const std::vector<int> RING_B = {6, 7, 8, 9, 10};
}

TEST(HapticLayoutPlan, MakesOneClusterPerBodyWhenEveryLinkIsDropped)
{
    // Each value is a different way to end up with no link. The enum is unscoped, so a failure
    // message prints it as a number: 0, 1 or 2.
    enum Drop
    {
        ATTACH_ANY,
        FIXED_RING,
        NO_HAPTIC_BONDS
    };
    const Drop cases[] = {ATTACH_ANY, FIXED_RING, NO_HAPTIC_BONDS};
    for (Drop drop : cases)
    {
        Molecule mol;
        load("[Fe].C1=CC=CC1.C", mol);
        if (drop != NO_HAPTIC_BONDS)
            atomToGroup(mol, 0, addGroup(mol, RING_A),
                        drop == ATTACH_ANY ? BaseMolecule::HAPTIC_ATTACH_ANY : BaseMolecule::HAPTIC_ATTACH_ALL);
        Bodies b = bodiesOf(mol, {RING_A});
        // The fixed flags are indexed by body, not by atom: iron is body 0, the ring body 1 and
        // the lone carbon body 2.
        if (drop == FIXED_RING)
            b.fixed[1] = 1;
        HapticLayout layout(mol, 1.0f, 1.5f);
        Array<HapticLayout::Placement> placements;
        ASSERT_EQ(layout.plan(b.count, b.bodyOfAtom, b.coordinates, b.fixed, placements), 3) << drop;
        ASSERT_EQ(placements.size(), 3) << drop;
        for (int i = 0; i < 3; i++)
        {
            // With no links, clusters are numbered in body order. Angle and shift are compared
            // exactly because an unlinked body must keep its own frame untouched, not merely come
            // close to it.
            EXPECT_EQ(placements[i].cluster, i) << drop;
            EXPECT_EQ(placements[i].angle, 0.0f) << drop;
            EXPECT_EQ(placements[i].shift, Vec2f()) << drop;
        }
    }
}

TEST(HapticLayoutPlan, HangsAMetalBelowItsRingAtTheLinkLength)
{
    struct Case
    {
        const char* smiles;
        std::vector<int> ring;
        int metal;
    };
    const Case cases[] = {
        // The metal is the lowest body (the root) or the ring is.
        {"[Fe].C1=CC=CC1", {1, 2, 3, 4, 5}, 0},
        {"C1=CC=CC1.[Fe]", {0, 1, 2, 3, 4}, 5},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load(c.smiles, mol);
        atomToGroup(mol, c.metal, addGroup(mol, c.ring));
        // In their own frames the metal and the ring's centre both lie at the origin, so the
        // distance checked below comes entirely from the placements.
        Bodies b = bodiesOf(mol, {c.ring});
        HapticLayout layout(mol, 1.0f, 1.5f);
        Array<HapticLayout::Placement> placements;
        ASSERT_EQ(layout.plan(b.count, b.bodyOfAtom, b.coordinates, b.fixed, placements), 1) << c.smiles;
        EXPECT_EQ(placements[0].cluster, 0);
        EXPECT_EQ(placements[1].cluster, 0);
        const std::vector<Vec2f> at = placedAtoms(b, placements);
        const Vec2f ring = centreOf(c.ring, at);
        const Vec2f metal = at[c.metal];
        // The expected length is the bond length 1.0 times the multiplier 1.5.
        EXPECT_NEAR(Vec2f::dist(ring, metal), 1.5f, 0.02) << c.smiles;
        // Straight above: the link points toward negative y from the ring.
        EXPECT_NEAR(ring.x, metal.x, 1e-4) << c.smiles;
        EXPECT_GT(ring.y, metal.y) << c.smiles;
    }
}

TEST(HapticLayoutPlan, PutsTheSecondRingOfASandwichOppositeTheFirst)
{
    struct Case
    {
        const char* what;
        float multiplier;
    };
    const Case cases[] = {{"default multiplier", 1.5f}, {"longer links", 2.0f}};
    for (const Case& c : cases)
    {
        Molecule mol;
        load("[Fe].C1=CC=CC1.C1=CC=CC1", mol);
        atomToGroup(mol, 0, addGroup(mol, RING_A));
        atomToGroup(mol, 0, addGroup(mol, RING_B));
        Bodies b = bodiesOf(mol, {RING_A, RING_B});
        HapticLayout layout(mol, 1.0f, c.multiplier);
        Array<HapticLayout::Placement> placements;
        ASSERT_EQ(layout.plan(b.count, b.bodyOfAtom, b.coordinates, b.fixed, placements), 1) << c.what;
        const std::vector<Vec2f> at = placedAtoms(b, placements);
        // Subtracting the iron's position gives the two link vectors as seen from the metal, so
        // the checks hold wherever the cluster lies and however it is turned.
        const Vec2f a = centreOf(RING_A, at) - at[0];
        const Vec2f bb = centreOf(RING_B, at) - at[0];
        EXPECT_NEAR(a.length(), c.multiplier, 0.02) << c.what;
        EXPECT_NEAR(bb.length(), c.multiplier, 0.02) << c.what;
        // The dot product over both lengths is the cosine of the angle between the links. Below
        // -0.9 means more than about 154 degrees, so a slight bend is accepted.
        EXPECT_LT(Vec2f::dot(a, bb) / (a.length() * bb.length()), -0.9f) << c.what;
    }
}

TEST(HapticLayoutPlan, ChainsBodiesAndKeepsUnlinkedBodiesApart)
{
    // A-B-C through two metal links (ring A, iron B, ring C) and an unlinked carbon D.
    Molecule mol;
    load("C1=CC=CC1.[Fe].C1=CC=CC1.C", mol);
    // Atom 5 is the iron, yet its body index is 1, because bodies are numbered by component: ring
    // 0, iron 1, ring 2, carbon 3.
    atomToGroup(mol, 5, addGroup(mol, {0, 1, 2, 3, 4}));
    atomToGroup(mol, 5, addGroup(mol, {6, 7, 8, 9, 10}));
    Bodies b = bodiesOf(mol, {{0, 1, 2, 3, 4}, {6, 7, 8, 9, 10}});
    HapticLayout layout(mol, 1.0f, 1.5f);
    Array<HapticLayout::Placement> placements;
    EXPECT_EQ(layout.plan(b.count, b.bodyOfAtom, b.coordinates, b.fixed, placements), 2);
    EXPECT_EQ(placements[0].cluster, 0);
    EXPECT_EQ(placements[1].cluster, 0);
    EXPECT_EQ(placements[2].cluster, 0);
    // The two rings share no link of their own and are joined only through the iron. The carbon
    // therefore gets the next cluster number, 1, and not its body index, 3.
    EXPECT_EQ(placements[3].cluster, 1);
    EXPECT_EQ(placements[3].shift, Vec2f());
}

TEST(HapticLayoutPlan, PlansNothingForNoBodies)
{
    Molecule mol;
    HapticLayout layout(mol, 1.0f, 1.5f);
    // One empty array serves as both the atom-to-body map and the fixed flags, as both have length
    // zero here.
    Array<int> none;
    Array<Vec2f> coordinates;
    Array<HapticLayout::Placement> placements;
    EXPECT_EQ(layout.plan(0, none, coordinates, none, placements), 0);
    EXPECT_EQ(placements.size(), 0);
}

TEST(HapticLayoutPlan, MoleculeLayoutDrawsAMetalloceneAsOneCluster)
{
    struct Case
    {
        const char* smiles;
        std::vector<std::vector<int>> rings;
    };
    // Writing [CH] sets one hydrogen on the fifth ring carbon, where a plain C would be filled up
    // to two. The atom numbering stays the same, so RING_A and RING_B still apply.
    const Case cases[] = {
        {"[Fe].C1=CC=C[CH]1.C1=CC=C[CH]1", {RING_A, RING_B}},
        // With an unrelated molecule beside it, which goes into a cluster of its own.
        {"[Fe].C1=CC=C[CH]1.C1=CC=C[CH]1.CCO", {RING_A, RING_B}},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load(c.smiles, mol);
        // The groups and haptic bonds have to be in the molecule before make() runs, since the
        // layout takes them from there.
        for (const std::vector<int>& ring : c.rings)
            atomToGroup(mol, 0, addGroup(mol, ring));
        MoleculeLayout layout(mol, false);
        layout.make();
        std::vector<Vec2f> at;
        // Starting at 0 and skipping nothing keeps at[i] equal to atom i. Atoms 0 to 10 are the
        // complex and any from 11 on belong to the neighbour, so the last loop below is empty for
        // the first case.
        for (int i = 0; i < mol.vertexEnd(); i++)
            at.push_back(Vec2f(mol.getAtomXyz(i).x, mol.getAtomXyz(i).y));
        // No bond length or multiplier is passed in this test, so 1.5 depends on the defaults of
        // MoleculeLayout.
        for (const std::vector<int>& ring : c.rings)
            EXPECT_NEAR(Vec2f::dist(centreOf(ring, at), at[0]), 1.5f, 0.02) << c.smiles;
        // No two atoms of the complex clash.
        for (int i = 0; i <= 10; i++)
            for (int j = i + 1; j <= 10; j++)
                EXPECT_GT(Vec2f::dist(at[i], at[j]), 0.5f) << c.smiles << " atoms " << i << ", " << j;
        // The unrelated molecule keeps its distance from the complex.
        for (int i = 11; i < mol.vertexEnd(); i++)
            for (int j = 0; j <= 10; j++)
                EXPECT_GT(Vec2f::dist(at[i], at[j]), 1.0f) << c.smiles;
    }
}
