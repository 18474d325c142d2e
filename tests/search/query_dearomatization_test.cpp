// Kekule structures of hand-built query molecules: which query atoms and bonds join the
// aromatic groups, what their constraints say about double bonds, and the dearomatization
// that writes one Kekule structure back as bond-order constraints.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "molecule/aromaticity_options.h"
#include "molecule/dearomatization_exceptions.h"
#include "molecule/dearomatizations_groups.h"
#include "molecule/dearomatizations_storage.h"
#include "molecule/dearomatizer.h"
#include "molecule/molecule_dearomatizer.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    using Atom = QueryMolecule::Atom;
    using Bond = QueryMolecule::Bond;

    // Bond kinds of the hand-built queries.
    enum BondKind
    {
        AROMATIC,        // order 4
        // Its ends decide whether it may be aromatic: between atoms from aromaticAtom it joins a
        // group, between carbons without an aromaticity constraint it does not.
        ANY,             // no constraint: may be aromatic
        SINGLE,          // order 1
        // Built as an or of orders 1 and 2, so it has no single order and yet rules out order 4.
        SINGLE_OR_DOUBLE // order open, cannot be aromatic
    };

    struct BondInput
    {
        int beg;
        int end;
        BondKind kind;
    };

    // An aromatic atom of one element, with optional extra constraints joined by and.
    std::unique_ptr<Atom> aromaticAtom(int element, std::unique_ptr<Atom> extra = nullptr)
    {
        // Aromaticity 1 asks for an aromatic atom; the value 2 is used further down for an
        // aliphatic one.
        auto tree = Atom::und(std::make_unique<Atom>(QueryMolecule::OP_ATOM_ELEMENT, element),
                              std::make_unique<Atom>(QueryMolecule::OP_ATOM_AROMATICITY, 1));
        // A null extra is skipped, so a table entry can return an empty pointer to mean no further
        // constraint.
        if (extra)
            tree = Atom::und(std::move(tree), std::move(extra));
        return tree;
    }

    std::unique_ptr<Bond> makeBond(BondKind kind)
    {
        switch (kind)
        {
        case AROMATIC:
            return std::make_unique<Bond>(QueryMolecule::OP_BOND_ORDER, 4);
        case ANY:
            return std::make_unique<Bond>();
        case SINGLE:
            return std::make_unique<Bond>(QueryMolecule::OP_BOND_ORDER, 1);
        case SINGLE_OR_DOUBLE:
            break;
        }
        return Bond::oder(std::make_unique<Bond>(QueryMolecule::OP_BOND_ORDER, 1),
                          std::make_unique<Bond>(QueryMolecule::OP_BOND_ORDER, 2));
    }

    // Bond i joins atom i to atom (i + 1) % size, so in a ring of 5 the bonds at atom 0 are 0 and
    // 4. The tests rely on this numbering when they read or change bonds by index.
    std::vector<BondInput> ring(int size, BondKind kind)
    {
        std::vector<BondInput> bonds;
        for (int i = 0; i < size; i++)
            bonds.push_back({i, (i + 1) % size, kind});
        return bonds;
    }

    // Each atom made here is constrained to be aromatic, so a test that needs a different one
    // replaces it with resetAtom or adds its own afterwards.
    std::unique_ptr<QueryMolecule> build(const std::vector<int>& elements, const std::vector<BondInput>& bonds)
    {
        auto query = std::make_unique<QueryMolecule>();
        for (int element : elements)
            query->addAtom(aromaticAtom(element));
        for (const BondInput& b : bonds)
            query->addBond(b.beg, b.end, makeBond(b.kind));
        return query;
    }

    // Gives -1 if there is no such group, so that 0 can mean a group that was found but has no
    // Kekule structure, as for a ring of five carbons.
    int storedStructures(QueryMolecule& query, int group)
    {
        DearomatizationsStorage storage;
        Dearomatizer(query, nullptr, AromaticityOptions()).enumerateDearomatizations(storage);
        return group < storage.getGroupCount() ? storage.getGroupDearomatizationCount(group) : -1;
    }
}

TEST(QueryDearomatization, RingsGetOneKekuleStructureWrittenAsBondOrders)
{
    struct Case
    {
        const char* name;
        std::vector<int> elements;
        BondKind kind;
    };
    const Case cases[] = {
        {"benzene with aromatic bonds", {6, 6, 6, 6, 6, 6}, AROMATIC},
        {"benzene with any-order bonds", {6, 6, 6, 6, 6, 6}, ANY},
        {"pyridine with aromatic bonds", {7, 6, 6, 6, 6, 6}, AROMATIC},
    };
    for (const Case& c : cases)
    {
        auto query = build(c.elements, ring(6, c.kind));
        // A ring of six can alternate in two ways, yet one structure is expected. The count is
        // taken before dearomatize, which overwrites the aromatic orders.
        EXPECT_EQ(1, storedStructures(*query, 0)) << c.name;
        ASSERT_TRUE(query->dearomatize(AromaticityOptions())) << c.name;
        int doubles = 0;
        for (int e = 0; e < 6; e++)
        {
            const int order = query->getBondOrder(e);
            EXPECT_TRUE(order == 1 || order == 2) << c.name << " bond " << e;
            // Neighbouring bonds must differ, and the modulo compares bond 5 with bond 0. Either
            // way of alternating passes.
            EXPECT_NE(order, query->getBondOrder((e + 1) % 6)) << c.name << " bond " << e;
            doubles += order == 2 ? 1 : 0;
        }
        EXPECT_EQ(3, doubles) << c.name;
    }
}

TEST(QueryDearomatization, PossibleNeutralNitrogenIsAHeteroatomThatMayTakeTheDoubleBond)
{
    // Whether a query nitrogen carries hydrogens is open, so it may keep its lone pair or
    // take a double bond: pyridine needs the double bond, pyrrole the lone pair.
    auto pyridine = build({7, 6, 6, 6, 6, 6}, ring(6, AROMATIC));
    DearomatizationsGroups groups(*pyridine, false);
    ASSERT_EQ(1, groups.findAromaticGroups(nullptr));
    EXPECT_TRUE(groups.canTakeDoubleBond(0));
    EXPECT_TRUE(groups.canKeepSingleBonds(0));
    AromaticGroupData data;
    // The flag asks for the heteroatoms; the tests that read only the bonds pass 0.
    groups.collectGroupData(0, DearomatizationsGroups::GET_HETERATOMS_INDICES, data);
    ASSERT_EQ(1, data.heteroatoms.size());
    EXPECT_EQ(0, data.heteroatoms[0]);

    auto pyrrole = build({7, 6, 6, 6, 6}, ring(5, AROMATIC));
    EXPECT_EQ(1, storedStructures(*pyrrole, 0));
    ASSERT_TRUE(pyrrole->dearomatize(AromaticityOptions()));
    // Bonds 0 and 4 are the two at the nitrogen. Both are single because it keeps its lone pair,
    // and the four carbons pair up as 1=2 and 3=4.
    EXPECT_EQ(1, pyrrole->getBondOrder(0));
    EXPECT_EQ(1, pyrrole->getBondOrder(4));
}

TEST(QueryDearomatization, AtomsWithOpenChargeOrRadicalStartNoGroup)
{
    struct Case
    {
        const char* name;
        // A function and not a stored tree, because aromaticAtom takes ownership of the constraint
        // and a unique_ptr cannot be moved out of a const table.
        std::unique_ptr<Atom> (*extra)();
        int groups;
    };
    const Case cases[] = {
        {"no extra constraint", [] { return std::unique_ptr<Atom>(); }, 1},
        {"fixed charge",
         [] { return std::make_unique<Atom>(QueryMolecule::OP_ATOM_CHARGE, 0); }, 1},
        {"open charge",
         [] {
             // Two allowed values leave the charge open, whereas the fixed case names exactly one.
             return Atom::oder(std::make_unique<Atom>(QueryMolecule::OP_ATOM_CHARGE, 0),
                               std::make_unique<Atom>(QueryMolecule::OP_ATOM_CHARGE, 1));
         },
         0},
        {"fixed radical",
         [] { return std::make_unique<Atom>(QueryMolecule::OP_ATOM_RADICAL, 0); }, 1},
        {"open radical",
         [] {
             return Atom::oder(std::make_unique<Atom>(QueryMolecule::OP_ATOM_RADICAL, 0),
                               std::make_unique<Atom>(QueryMolecule::OP_ATOM_RADICAL, 2));
         },
         0},
    };
    for (const Case& c : cases)
    {
        QueryMolecule query;
        // A lone atom has no neighbours to be reached from, so it can be in a group only by
        // starting one, and the group count shows whether it did.
        query.addAtom(aromaticAtom(6, c.extra()));
        DearomatizationsGroups groups(query, false);
        EXPECT_EQ(c.groups, groups.findAromaticGroups(nullptr)) << c.name;
    }
}

TEST(QueryDearomatization, AtomWithOpenChargeIsStillReachedFromItsNeighbours)
{
    auto query = build({6, 6, 6, 6, 6, 6}, ring(6, AROMATIC));
    // Only the constraint of atom 0 changes. The other five atoms can still start the group, which
    // then spreads over the aromatic bonds to atom 0, so a single group holds all six.
    query->resetAtom(0, aromaticAtom(6, Atom::oder(std::make_unique<Atom>(QueryMolecule::OP_ATOM_CHARGE, 0),
                                                    std::make_unique<Atom>(QueryMolecule::OP_ATOM_CHARGE, 1))));
    DearomatizationsGroups groups(*query, false);
    ASSERT_EQ(1, groups.findAromaticGroups(nullptr));
    for (int v = 0; v < 6; v++)
        EXPECT_EQ(0, groups.getGroupIndex(v)) << v;
    // An open charge counts as 0 for the valence rules.
    EXPECT_TRUE(groups.canTakeDoubleBond(0));
}

TEST(QueryDearomatization, SureHydrogensAndNonAromaticBondsCountInTheConnectivity)
{
    // Atom 0 of a benzene ring, with a sure implicit-hydrogen count and possibly one
    // substituent bond of open order that cannot be aromatic (it lowers the count by one).
    struct Case
    {
        const char* name;
        int hydrogens; // -1: no hydrogen constraint
        bool substituent;
        bool takesDouble;
        bool keepsSingle;
    };
    // The two ring bonds and the sure hydrogens count against the four valences of carbon. One
    // hydrogen makes 2 + 1 = 3 and leaves one place, which a double bond must fill; two make 4 and
    // leave none. With the open substituent bond, two hydrogens come to 4 - 1 = 3, so the answers
    // match those for one hydrogen.
    const Case cases[] = {
        {"hydrogen count open", -1, false, true, true},
        {"one sure hydrogen", 1, false, true, false},
        {"two sure hydrogens fill carbon", 2, false, false, true},
        {"two sure hydrogens and a non-aromatic open bond", 2, true, true, false},
    };
    for (const Case& c : cases)
    {
        auto query = build({6, 6, 6, 6, 6, 6}, ring(6, AROMATIC));
        // A negative count keeps the atom from build, which has no hydrogen constraint.
        if (c.hydrogens >= 0)
            query->resetAtom(0, aromaticAtom(6, std::make_unique<Atom>(QueryMolecule::OP_ATOM_IMPLICIT_H, c.hydrogens)));
        if (c.substituent)
        {
            // Aliphatic, so that it starts no group of its own.
            const int outside = query->addAtom(Atom::und(std::make_unique<Atom>(QueryMolecule::OP_ATOM_ELEMENT, 6),
                                                         std::make_unique<Atom>(QueryMolecule::OP_ATOM_AROMATICITY, 2)));
            // This bond cannot be aromatic, so the outside atom is not drawn into the ring's
            // group.
            query->addBond(0, outside, makeBond(SINGLE_OR_DOUBLE));
        }
        DearomatizationsGroups groups(*query, false);
        ASSERT_EQ(1, groups.findAromaticGroups(nullptr)) << c.name;
        EXPECT_EQ(c.takesDouble, groups.canTakeDoubleBond(0)) << c.name;
        EXPECT_EQ(c.keepsSingle, groups.canKeepSingleBonds(0)) << c.name;
    }
}

TEST(QueryDearomatization, OnlyBondsThatMayBeAromaticJoinTheGroup)
{
    // Bond 0-1 is a sure single bond and bond 3-4 cannot be aromatic: the ring of six
    // aromatic-constrained carbons falls into the chains 0-5-4 and 1-2-3.
    std::vector<BondInput> bonds = ring(6, ANY);
    // In the numbering of ring, index 0 is bond 0-1 and index 3 is bond 3-4. Cutting a cycle at
    // two bonds leaves two chains.
    bonds[0].kind = SINGLE;
    bonds[3].kind = SINGLE_OR_DOUBLE;
    auto query = build({6, 6, 6, 6, 6, 6}, bonds);
    DearomatizationsGroups groups(*query, false);
    ASSERT_EQ(2, groups.findAromaticGroups(nullptr));
    // Groups are numbered in the order of their lowest atom: atom 0 opens group 0 with 5 and 4,
    // and atom 1 opens group 1 with 2 and 3.
    const int expectedGroup[6] = {0, 1, 1, 1, 0, 0};
    for (int v = 0; v < 6; v++)
        EXPECT_EQ(expectedGroup[v], groups.getGroupIndex(v)) << v;
    AromaticGroupData data;
    groups.collectGroupData(0, 0, data);
    // Bonds 4 and 5 are 4-5 and 5-0. The array is copied into a vector so that the whole list can
    // be compared at once.
    EXPECT_EQ((std::vector<int>{4, 5}), std::vector<int>(data.bonds.ptr(), data.bonds.ptr() + data.bonds.size()));
    // The same data object is filled again, so its bonds must be replaced and not added to: only 1
    // and 2 are expected.
    groups.collectGroupData(1, 0, data);
    EXPECT_EQ((std::vector<int>{1, 2}), std::vector<int>(data.bonds.ptr(), data.bonds.ptr() + data.bonds.size()));
}

TEST(QueryDearomatization, AnyOrderBondBetweenAtomsOfOpenAromaticityIsNotAromatic)
{
    // Without aromaticity constraints on its ends an any-order bond may not be aromatic:
    // every carbon is a group of its own, without bonds.
    QueryMolecule query;
    for (int i = 0; i < 6; i++)
        query.addAtom(6);
    for (const BondInput& b : ring(6, ANY))
        query.addBond(b.beg, b.end, makeBond(b.kind));
    DearomatizationsGroups groups(query, false);
    ASSERT_EQ(6, groups.findAromaticGroups(nullptr));
    AromaticGroupData data;
    for (int g = 0; g < 6; g++)
    {
        EXPECT_EQ(g, groups.getGroupIndex(g));
        groups.collectGroupData(g, 0, data);
        EXPECT_EQ(0, data.bonds.size()) << g;
    }
    // The result is not checked; what counts is that the bonds stay open. For a bond without a
    // fixed order getBondOrder gives -1.
    query.dearomatize(AromaticityOptions());
    for (int e = 0; e < 6; e++)
        EXPECT_EQ(-1, query.getBondOrder(e)) << e;
}

TEST(QueryDearomatization, OddRingKeepsItsAromaticBonds)
{
    auto query = build({6, 6, 6, 6, 6}, ring(5, AROMATIC));
    // A double bond uses two atoms, so five carbons leave one over and no structure exists. The
    // count is 0 and not -1 because the group itself is found.
    EXPECT_EQ(0, storedStructures(*query, 0));
    EXPECT_FALSE(query->dearomatize(AromaticityOptions()));
    for (int e = 0; e < 5; e++)
        EXPECT_EQ(4, query->getBondOrder(e));
}

TEST(QueryDearomatization, AmbiguousQueryGroupIsRefusedWithTheUniqueFlag)
{
    // Imidazole: either nitrogen may take the double bond.
    auto query = build({7, 6, 7, 6, 6}, ring(5, AROMATIC));
    // One nitrogen keeps its lone pair and the other four atoms pair up. If that is atom 0, the
    // double bonds are 1=2 and 3=4; if it is atom 2, they are 0=1 and 3=4.
    EXPECT_EQ(2, storedStructures(*query, 0));
    AromaticityOptions options;
    options.unique_dearomatization = true;
    try
    {
        query->dearomatize(options);
        // Reached only if dearomatize returns without throwing.
        FAIL() << "no exception";
    }
    catch (const NonUniqueDearomatizationException& e)
    {
        EXPECT_STREQ("dearomatization: non-unique dearomatization: Dearomatization is not unique", e.message());
    }
}

TEST(QueryDearomatization, HydrogensAreNotRestoredOnAQuery)
{
    auto query = build({6, 6, 6, 6, 6, 6}, ring(6, AROMATIC));
    EXPECT_FALSE(MoleculeDearomatizer::restoreHydrogensByDearomatization(*query, false));
    // The refusal leaves the ring aromatic, and the connectivity call below starts from those
    // bonds.
    EXPECT_EQ(4, query->getBondOrder(0));

    Array<int> connectivity;
    ASSERT_TRUE(MoleculeDearomatizer::calcConnectivityByDearomatization(*query, AromaticityOptions(), connectivity));
    // In a Kekule structure each ring carbon has one double and one single ring bond, so its
    // connectivity is 2 + 1 = 3.
    for (int v = 0; v < 6; v++)
        EXPECT_EQ(3, connectivity[v]) << v;
}
