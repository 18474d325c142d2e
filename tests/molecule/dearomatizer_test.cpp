// Kekule structures of hand-built aromatic molecules: groups, enumerated structures,
// dearomatization, hydrogen restoration and the unique-structure refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/bit_array.h"
#include "base/cancellation_handler.h"
#include "molecule/aromatic_group_data.h"
#include "molecule/aromaticity_options.h"
#include "molecule/dearomatization_exceptions.h"
#include "molecule/dearomatizations_groups.h"
#include "molecule/dearomatizations_storage.h"
#include "molecule/dearomatizer.h"
#include "molecule/molecule.h"
#include "molecule/molecule_dearomatizer.h"

#include "../base/always_cancelled.h"

using namespace velmor;
using test_support::AlwaysCancelled;

namespace
{
    // One bond for build() to add; beg and end are positions in the atom list given with it, so
    // that list and the bonds must be changed together.
    struct BondSpec
    {
        int beg;
        int end;
        // 1 is single, 2 double and 4 aromatic, the value that aromaticBondCount() looks for.
        int order;
    };

    // States a known implicit hydrogen count. An atom without an entry keeps an unknown count,
    // which is not the same as an entry of 0: {0, 0} says that atom 0 has no hydrogen.
    struct HSpec
    {
        int atom;
        int count;
    };

    // Makes a molecule from plain lists. The atoms go in first because bonds and hydrogens name
    // them by index. The tests also count on list positions being the molecule's own indexes: the
    // third bond listed is read back as edge 2.
    std::unique_ptr<Molecule> build(const std::vector<int>& atoms, const std::vector<BondSpec>& bonds,
                                    const std::vector<HSpec>& hydrogens = {})
    {
        auto molecule = std::make_unique<Molecule>();
        for (int number : atoms)
            molecule->addAtom(number);
        for (const BondSpec& bond : bonds)
            molecule->addBond(bond.beg, bond.end, bond.order);
        for (const HSpec& h : hydrogens)
            molecule->setImplicitH(h.atom, h.count);
        return molecule;
    }

    // A ring of n aromatic bonds over atoms first .. first + n - 1.
    std::vector<BondSpec> ring(int first, int n)
    {
        std::vector<BondSpec> bonds;
        // The modulo closes the ring: ring(5, 6) gives 5-6, 6-7, 7-8, 8-9, 9-10 and then 10-5.
        // Bond i and bond i + 1 therefore share an atom, which the alternation test relies on.
        for (int i = 0; i < n; i++)
            bonds.push_back({first + i, first + (i + 1) % n, 4});
        return bonds;
    }

    // Takes the first list by value and appends the second, so bonds of the first keep their
    // numbers and those of the second follow. In join(ring(0, 5), ring(5, 6)) the five-ring holds
    // bonds 0 to 4 and the six-ring bonds 5 to 10.
    std::vector<BondSpec> join(std::vector<BondSpec> a, const std::vector<BondSpec>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    int aromaticBondCount(Molecule& molecule)
    {
        int count = 0;
        for (int e = molecule.edgeBegin(); e != molecule.edgeEnd(); e = molecule.edgeNext(e))
            count += molecule.getBondOrder(e) == 4 ? 1 : 0;
        return count;
    }

    // Every atom has a valid valence; returns the total implicit hydrogens.
    int checkedHydrogens(Molecule& molecule)
    {
        int total = 0;
        for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
        {
            // The returned valence is dropped on purpose: the call is made for its check, and a
            // failure shows as an exception that ends the test.
            molecule.getAtomValence(v);
            total += molecule.getImplicitH(v);
        }
        return total;
    }

    // Acene strip of `rings` fused hexagons: two chains of 2 * rings + 1 carbons joined
    // at every other position.
    std::unique_ptr<Molecule> acene(int rings)
    {
        // With 500 rings each chain has 1001 carbons, so 2002 atoms in all. One ring gives two
        // chains of three, which is a single hexagon.
        const int length = 2 * rings + 1;
        std::vector<int> atoms(2 * length, 6);
        std::vector<BondSpec> bonds;
        for (int i = 0; i + 1 < length; i++)
        {
            bonds.push_back({i, i + 1, 4});
            bonds.push_back({length + i, length + i + 1, 4});
        }
        // The cross bonds stand at 0, 2, 4 and so on up to 2 * rings, one more than there are
        // rings. Two neighbouring cross bonds enclose three atoms of each chain, hence a hexagon.
        for (int i = 0; i < length; i += 2)
            bonds.push_back({i, length + i, 4});
        return build(atoms, bonds);
    }

    // Holds the recipe for a molecule and not the molecule itself, because dearomatizing changes
    // it in place and two tests each need an untouched one.
    struct KekuleCase
    {
        const char* name;
        std::vector<int> atoms;
        std::vector<BondSpec> bonds;
        std::vector<HSpec> hydrogens;
        // Total over the whole molecule once the aromatic bonds are gone. For pyrrole it is four
        // CH plus the NH, so 5; for furan the oxygen carries none, so 4.
        int expectedHydrogens;
    };

    const std::vector<KekuleCase>& kekuleCases()
    {
        // Built on the first call and shared by the tests after that, so callers get a const
        // reference and must not depend on changing it.
        static const std::vector<KekuleCase> cases = {
            {"benzene", {6, 6, 6, 6, 6, 6}, ring(0, 6), {}, 6},
            {"pyridine", {7, 6, 6, 6, 6, 6}, ring(0, 6), {}, 5},
            {"pyrrole with known NH", {7, 6, 6, 6, 6}, ring(0, 5), {{0, 1}}, 5},
            {"furan", {8, 6, 6, 6, 6}, ring(0, 5), {}, 4},
            {"thiophene", {16, 6, 6, 6, 6}, ring(0, 5), {}, 4},
            {"naphthalene",
             {6, 6, 6, 6, 6, 6, 6, 6, 6, 6},
             join(ring(0, 6), {{5, 6, 4}, {6, 7, 4}, {7, 8, 4}, {8, 9, 4}, {9, 0, 4}}),
             {},
             8},
            {"azulene",
             {6, 6, 6, 6, 6, 6, 6, 6, 6, 6},
             join(ring(0, 7), {{6, 7, 4}, {7, 8, 4}, {8, 9, 4}, {9, 0, 4}}),
             {},
             8},
            {"indole with known NH",
             {6, 6, 6, 6, 6, 6, 7, 6, 6},
             join(ring(0, 6), {{5, 6, 4}, {6, 7, 4}, {7, 8, 4}, {8, 0, 4}}),
             {{6, 1}},
             7},
            {"quinoline",
             {6, 6, 6, 6, 6, 6, 7, 6, 6, 6},
             join(ring(0, 6), {{5, 6, 4}, {6, 7, 4}, {7, 8, 4}, {8, 9, 4}, {9, 0, 4}}),
             {},
             7},
            {"benzothiophene",
             {6, 6, 6, 6, 6, 6, 16, 6, 6},
             join(ring(0, 6), {{5, 6, 4}, {6, 7, 4}, {7, 8, 4}, {8, 0, 4}}),
             {},
             6},
            {"pyridone with exocyclic oxygen",
             {7, 6, 6, 6, 6, 6, 8},
             join(ring(0, 6), {{1, 6, 2}}),
             {{0, 1}},
             5},
        };
        return cases;
    }
}

// Three things are checked together: the call reports success, no bond of order 4 is left, and the
// hydrogen total is right. A wrongly placed double bond would show in the valence or in that total
// even when all bonds were converted.
TEST(DearomatizerKekule, GivesValidKekuleStructureWithTheSameHydrogens)
{
    for (const KekuleCase& c : kekuleCases())
    {
        SCOPED_TRACE(c.name);
        auto molecule = build(c.atoms, c.bonds, c.hydrogens);
        // Method 1 accepts the exocyclic C=O of the pyridone in the Kekule check.
        AromaticityOptions options;
        options.method = 1;
        EXPECT_TRUE(molecule->dearomatize(options));
        EXPECT_EQ(0, aromaticBondCount(*molecule));
        EXPECT_EQ(c.expectedHydrogens, checkedHydrogens(*molecule));
    }
}

// A round trip: the first Kekule structure sets the hydrogen total, and the structure found after
// aromatizing again may place its double bonds elsewhere but has to give the same total.
TEST(DearomatizerKekule, AromatizeThenDearomatizeKeepsTheHydrogens)
{
    for (const KekuleCase& c : kekuleCases())
    {
        SCOPED_TRACE(c.name);
        auto molecule = build(c.atoms, c.bonds, c.hydrogens);
        AromaticityOptions options;
        options.method = 1;
        molecule->dearomatize(options);
        const int hydrogens = checkedHydrogens(*molecule);

        molecule->aromatize(options);
        // Without this the second dearomatization could pass with nothing to do, since a molecule
        // without aromatic bonds also returns true.
        EXPECT_GT(aromaticBondCount(*molecule), 0);
        EXPECT_TRUE(molecule->dearomatize(options));
        EXPECT_EQ(0, aromaticBondCount(*molecule));
        EXPECT_EQ(hydrogens, checkedHydrogens(*molecule));
    }
}

TEST(DearomatizerKekule, BenzeneBondsAlternate)
{
    auto molecule = build({6, 6, 6, 6, 6, 6}, ring(0, 6));
    DearomatizationsStorage storage;
    Dearomatizer(*molecule, nullptr, AromaticityOptions()).enumerateDearomatizations(storage);
    ASSERT_EQ(1, storage.getGroupCount());
    // The two ways to alternate the double bonds of benzene count as one structure. Counts above 1
    // come from a choice between heteroatoms, as in the imidazole cases.
    EXPECT_EQ(1, storage.getGroupDearomatizationCount(0));
    EXPECT_EQ(DearomatizationsStorage::PARAMS_SAVE_ALL_DEAROMATIZATIONS, storage.getMode());

    ASSERT_TRUE(molecule->dearomatize(AromaticityOptions()));
    // Edges e and (e + 1) % 6 meet at an atom, the last pair being edges 5 and 0, so unequal
    // neighbours all the way round mean strict alternation.
    for (int e = 0; e < 6; e++)
        EXPECT_NE(molecule->getBondOrder(e), molecule->getBondOrder((e + 1) % 6));
}

// Counts what the enumeration keeps under default options, where a structure must also be aromatic
// again when checked. A group can thus end with 0 for two reasons: its atoms cannot be paired, or
// the pairing does not pass the check.
TEST(DearomatizerKekule, StructureCountsPerGroup)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<Molecule> molecule;
        // Expected number of structures for each group, in group order; an empty list means that
        // no aromatic group is found at all.
        std::vector<int> counts;
    };
    // The five CH atoms of the odd ring each need one double bond, and five atoms cannot be split
    // into pairs, so its count is 0. Cyclobutadiene does pair up, but four ring electrons are not
    // 4n + 2 and the check turns it down.
    Case cases[] = {
        {"no aromatic bond", build({6, 6}, {{0, 1, 2}}), {}},
        {"pyrrole, unknown NH", build({7, 6, 6, 6, 6}, ring(0, 5)), {1}},
        {"pyrrole, known NH", build({7, 6, 6, 6, 6}, ring(0, 5), {{0, 1}}), {1}},
        {"pyridine", build({7, 6, 6, 6, 6, 6}, ring(0, 6)), {1}},
        {"imidazole, both NH unknown", build({7, 6, 7, 6, 6}, ring(0, 5)), {2}},
        {"odd ring of CH", build({6, 6, 6, 6, 6}, ring(0, 5), {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}), {0}},
        {"benzene and pyridine", build({6, 6, 6, 6, 6, 6, 7, 6, 6, 6, 6, 6}, join(ring(0, 6), ring(6, 6))), {1, 1}},
        // Each group is judged by its own rings, whichever group comes first.
        {"cyclobutadiene, then benzene",
         build({6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, join(ring(0, 4), ring(4, 6)),
               {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}),
         {0, 1}},
        {"benzene, then cyclobutadiene",
         build({6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, join(ring(0, 6), ring(6, 4)),
               {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}),
         {1, 0}},
        {"imidazole, both NH unknown, and benzene",
         build({7, 6, 7, 6, 6, 6, 6, 6, 6, 6, 6}, join(ring(0, 5), ring(5, 6))), {2, 1}},
        // The double bond pulls atom 6 into the first group, so the second group's atoms
        // form no ring of their own: their aromatic bond to atom 6 must not close one.
        {"rings joined by an exocyclic double bond",
         build({6, 6, 6, 6, 6, 7, 6, 6, 6, 6, 6, 7}, join(join(ring(0, 6), ring(6, 6)), {{0, 6, 2}}),
               {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 0}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}}),
         {0, 1}},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DearomatizationsStorage storage;
        Dearomatizer(*c.molecule, nullptr, AromaticityOptions()).enumerateDearomatizations(storage);
        // This has to stop the test on a mismatch, because the loop below uses the group number as
        // an index into counts.
        ASSERT_EQ(static_cast<int>(c.counts.size()), storage.getGroupCount());
        // With no group the loop below checks nothing, so the storage mode is what tells this case
        // apart.
        if (c.counts.empty())
        {
            EXPECT_EQ(DearomatizationsStorage::PARAMS_NO_DEAROMATIZATIONS, storage.getMode());
        }
        for (int g = 0; g < storage.getGroupCount(); g++)
            EXPECT_EQ(c.counts[g], storage.getGroupDearomatizationCount(g));
    }
}


// The checked structure of a group passes or fails alike whether its rings are judged in
// the submolecule copy or known from their shape (alternating rings, one lone pair).
TEST(DearomatizerKekule, CheckedStructureCountsOfFusedAndHeteroRings)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<Molecule> molecule;
        std::vector<int> counts;
    };
    // The methylated nitrogen has three single bonds and is full. In N-methylpyrrole that leaves
    // four carbons, which pair up; in the case named pyridinium it leaves five, which cannot.
    // Benzene fused to cyclobutadiene has eight carbons that do pair, so its 0 comes from the
    // re-aromatization check.
    Case cases[] = {
        {"furan", build({8, 6, 6, 6, 6}, ring(0, 5)), {1}},
        {"thiophene", build({16, 6, 6, 6, 6}, ring(0, 5)), {1}},
        {"N-methylpyrrole", build({7, 6, 6, 6, 6, 6}, join(ring(0, 5), {{0, 5, 1}})), {1}},
        {"naphthalene",
         build({6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, join(ring(0, 6), {{5, 6, 4}, {6, 7, 4}, {7, 8, 4}, {8, 9, 4}, {9, 0, 4}})),
         {1}},
        {"indole with known NH",
         build({6, 6, 6, 6, 6, 6, 7, 6, 6}, join(ring(0, 6), {{5, 6, 4}, {6, 7, 4}, {7, 8, 4}, {8, 0, 4}}), {{6, 1}}),
         {1}},
        {"azulene",
         build({6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, join(ring(0, 7), {{6, 7, 4}, {7, 8, 4}, {8, 9, 4}, {9, 0, 4}})), {1}},
        {"benzene fused to cyclobutadiene",
         build({6, 6, 6, 6, 6, 6, 6, 6}, join(ring(0, 6), {{5, 6, 4}, {6, 7, 4}, {7, 0, 4}}),
               {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {6, 1}, {7, 1}}),
         {0}},
        {"pyridinium", build({7, 6, 6, 6, 6, 6, 6}, join(ring(0, 6), {{0, 6, 1}})), {0}},
        {"benzene, then cyclobutadiene with an exocyclic methyl",
         build({6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, join(join(ring(0, 6), ring(6, 4)), {{6, 10, 1}}),
               {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 3}}),
         {1, 0}},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DearomatizationsStorage storage;
        Dearomatizer(*c.molecule, nullptr, AromaticityOptions()).enumerateDearomatizations(storage);
        ASSERT_EQ(static_cast<int>(c.counts.size()), storage.getGroupCount());
        for (int g = 0; g < storage.getGroupCount(); g++)
            EXPECT_EQ(c.counts[g], storage.getGroupDearomatizationCount(g));
    }
}
// Looks at the step before any structure is built: which atoms may take part in the pairing. Two
// ring bonds and the known hydrogen already use the nitrogen's valence of three, while a ring
// carbon still has room for one double bond.
TEST(DearomatizerKekule, PyrroleNitrogenWithKnownHydrogenIsFull)
{
    auto molecule = build({7, 6, 6, 6, 6}, ring(0, 5), {{0, 1}});
    DearomatizationsGroups groups(*molecule, false);
    // The groups have to be found before canTakeDoubleBond() is asked about their atoms.
    ASSERT_EQ(1, groups.findAromaticGroups(nullptr));
    EXPECT_FALSE(groups.canTakeDoubleBond(0));
    for (int v = 1; v < 5; v++)
        EXPECT_TRUE(groups.canTakeDoubleBond(v));
}

TEST(DearomatizerKekule, ImidazoleStructuresComeInGrayOrder)
{
    // Bonds: 0 N0-C1, 1 C1-N2, 2 N2-C3, 3 C3-C4, 4 C4-N0.
    auto molecule = build({7, 6, 7, 6, 6}, ring(0, 5));
    DearomatizationsStorage storage;
    Dearomatizer(*molecule, nullptr, AromaticityOptions()).enumerateDearomatizations(storage);
    // Asking for a structure past the count returns a null pointer, so the test must stop here
    // before the bits are read.
    ASSERT_EQ(2, storage.getGroupDearomatizationCount(0));
    // A structure is a bit array with one bit per bond of the group, set for a double bond. The
    // molecule is a single group, so bit numbers here match the bond numbers listed above.
    const unsigned char* first = storage.getGroupDearomatization(0, 0);
    const unsigned char* second = storage.getGroupDearomatization(0, 1);
    // First: N0 double-bonded (N0=C4? or N0=C1), N2 keeps its hydrogen.
    EXPECT_TRUE(bitGetBit(first, 0) || bitGetBit(first, 4));
    // With N2 left out, C1 can pair only with N0, and C3 is left for C4: bits 0 and 3 are set. Bit
    // 3 is not looked at, since it does not tell the two structures apart.
    EXPECT_FALSE(bitGetBit(first, 1) || bitGetBit(first, 2));
    EXPECT_TRUE(bitGetBit(second, 1) || bitGetBit(second, 2));
    // Here N0 is left out, so C1 pairs with N2 and C3 again with C4, which sets bits 1 and 3.
    EXPECT_FALSE(bitGetBit(second, 0) || bitGetBit(second, 4));
}

// One group without a structure makes the result false, yet the other group is still converted. A
// false result therefore does not mean that the molecule is unchanged.
TEST(DearomatizerKekule, OddRingStaysAromatic)
{
    auto molecule = build({6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6},
                          join(ring(0, 5), ring(5, 6)), {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}});
    EXPECT_FALSE(molecule->dearomatize(AromaticityOptions()));
    // Bonds 0 to 4 are the five-membered ring and 5 to 10 the benzene ring, in the order in which
    // join() put them.
    for (int e = 0; e < 5; e++)
        EXPECT_EQ(4, molecule->getBondOrder(e));
    for (int e = 5; e < 11; e++)
        EXPECT_NE(4, molecule->getBondOrder(e));
}

// Having nothing to convert counts as success, so the result is true and not false.
TEST(DearomatizerKekule, MoleculeWithoutAromaticBondsIsUnchanged)
{
    auto molecule = build({6, 6, 8}, {{0, 1, 1}, {1, 2, 2}});
    EXPECT_TRUE(molecule->dearomatize(AromaticityOptions()));
    EXPECT_EQ(1, molecule->getBondOrder(0));
    EXPECT_EQ(2, molecule->getBondOrder(1));
}

// Two entry points refuse the same molecule, each with its own message text. The group order
// matters: with the clear benzene ring first, code that converted each group as it went would have
// changed it before reaching the imidazole.
TEST(DearomatizerUnique, RefusesAmbiguousGroupsWithTheExactMessage)
{
    struct Case
    {
        const char* name;
        bool restore;
        const char* message;
    };
    const Case cases[] = {
        {"dearomatize", false, "dearomatization: non-unique dearomatization: Dearomatization is not unique"},
        {"restore hydrogens", true,
         "dearomatization: non-unique dearomatization: Dearomatization is not unique. Cannot restore hydrogens."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Benzene first, then imidazole with both nitrogen hydrogens unknown.
        auto molecule = build({6, 6, 6, 6, 6, 6, 7, 6, 7, 6, 6}, join(ring(0, 6), ring(6, 5)));
        AromaticityOptions options;
        options.unique_dearomatization = true;
        try
        {
            // The uniqueness demand is passed here as the argument, while dearomatize() takes it
            // from the options.
            if (c.restore)
                molecule->restoreAromaticHydrogens(true);
            else
                molecule->dearomatize(options);
            // Reached only when the call returns normally; FAIL() then leaves the test, so the
            // checks after the catch block run only after the expected exception.
            FAIL() << "no exception";
        }
        catch (NonUniqueDearomatizationException& e)
        {
            EXPECT_STREQ(c.message, e.message());
        }
        // Nothing was converted, not even the unambiguous benzene before the imidazole.
        EXPECT_EQ(11, aromaticBondCount(*molecule));
        // The second argument is the value returned for an unknown count, so -1 shows that
        // nitrogen 6 was given no hydrogen count.
        EXPECT_EQ(-1, molecule->getImplicitH_NoThrow(6, -1));
    }
}

TEST(DearomatizerUnique, AmbiguousGroupGetsItsFirstStructureWithoutTheFlag)
{
    auto molecule = build({7, 6, 7, 6, 6}, ring(0, 5));
    EXPECT_TRUE(molecule->dearomatize(AromaticityOptions()));
    EXPECT_EQ(0, aromaticBondCount(*molecule));
    // Three CH and one NH: whichever nitrogen is chosen, the total is the same.
    EXPECT_EQ(4, checkedHydrogens(*molecule));
}

TEST(DearomatizerHydrogens, RestoresUnknownAromaticHydrogens)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<Molecule> molecule;
        int atom;
        // False does not mean that nothing was written: in the last case the five-membered ring
        // has no structure, yet the nitrogen of the other ring still gets its count of 0.
        bool result;
        int hydrogens; // -1: left unknown, -2: not checked
    };
    // In pyrrole four carbons pair among themselves and the nitrogen stays out, which gives it a
    // hydrogen. In pyridine the five carbons need the nitrogen as a sixth partner, so it has none.
    Case cases[] = {
        {"pyrrole nitrogen", build({7, 6, 6, 6, 6}, ring(0, 5)), 0, true, 1},
        {"pyridine nitrogen", build({7, 6, 6, 6, 6, 6}, ring(0, 6)), 0, true, 0},
        {"indole nitrogen",
         build({6, 6, 6, 6, 6, 6, 7, 6, 6}, join(ring(0, 6), {{5, 6, 4}, {6, 7, 4}, {7, 8, 4}, {8, 0, 4}})), 6,
         true, 1},
        {"odd ring without structure", build({6, 6, 6, 6, 6}, ring(0, 5), {{0, 1}, {1, 1}, {2, 1}, {3, 1}}), 4,
         false, -2},
        {"aromatic nitrogen beside a ring without structure",
         build({6, 6, 6, 6, 6, 7, 6, 6, 6, 6, 6}, join(ring(0, 5), ring(5, 6)), {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}),
         5, false, 0},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.molecule->restoreAromaticHydrogens(true));
        if (c.hydrogens != -2)
        {
            EXPECT_EQ(c.hydrogens, c.molecule->getImplicitH_NoThrow(c.atom, -1));
        }
        // Restoring hydrogens reads a Kekule structure but does not apply it: the bonds stay
        // aromatic.
        EXPECT_GT(aromaticBondCount(*c.molecule), 0);
    }
}

// False here means that there was no count to fill in. The unchanged edit revision shows that the
// molecule was not even touched, so anything derived from that number stays valid.
TEST(DearomatizerHydrogens, KnownHydrogensLeaveNothingToDo)
{
    auto molecule = build({7, 6, 6, 6, 6}, ring(0, 5), {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}});
    const int revision = molecule->getEditRevision();
    EXPECT_FALSE(molecule->restoreAromaticHydrogens(true));
    EXPECT_EQ(revision, molecule->getEditRevision());
}

TEST(DearomatizerConnectivity, SumsBondOrdersOfTheChosenStructure)
{
    // Toluene-like: benzene with a methyl on atom 0.
    auto molecule = build({6, 6, 6, 6, 6, 6, 6}, join(ring(0, 6), {{0, 6, 1}}));
    Array<int> connectivity;
    EXPECT_TRUE(MoleculeDearomatizer::calcConnectivityByDearomatization(*molecule, AromaticityOptions(), connectivity));
    // Ring bonds of order 1 and 2 plus the single bond to the methyl group make 4. The other ring
    // atoms have just the two ring bonds, 1 + 2 = 3, whichever of the two is double.
    EXPECT_EQ(4, connectivity[0]);
    for (int v = 1; v < 6; v++)
        EXPECT_EQ(3, connectivity[v]);
    // The methyl carbon belongs to no aromatic group, so its entry stays 0 although it has a
    // single bond.
    EXPECT_EQ(0, connectivity[6]);
}

// The second constructor argument chooses whether atoms of a superatom are passed over as starting
// points for a group. It does not fence them off: a group started elsewhere still runs into them
// along aromatic bonds.
TEST(DearomatizerSuperatoms, SuperatomAtomsStartNoGroupButAreReached)
{
    // Two separate benzene rings; the second lies in a superatom.
    auto molecule = build({6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, join(ring(0, 6), ring(6, 6)));
    const int index = molecule->sgroups.addSGroup(SGroup::SG_TYPE_SUP);
    for (int v = 6; v < 12; v++)
        molecule->sgroups.getSGroup(index).atoms.push(v);
    // One atom outside the superatom bonded aromatically to the superatom ring.
    DearomatizationsGroups skipped(*molecule, true);
    EXPECT_EQ(1, skipped.findAromaticGroups(nullptr));
    // -1 marks an atom that is in no group; atom 7 lies in the ring where each atom belongs to the
    // superatom.
    EXPECT_EQ(-1, skipped.getGroupIndex(7));
    DearomatizationsGroups all(*molecule, false);
    EXPECT_EQ(2, all.findAromaticGroups(nullptr));

    // Naphthalene with only atom 0 in the superatom. Nine atoms are left to start from, and the
    // group spreads over the aromatic bonds to atom 0 as well.
    auto bridged = build({6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, join(ring(0, 6), {{5, 6, 4}, {6, 7, 4}, {7, 8, 4}, {8, 9, 4}, {9, 0, 4}}));
    const int sup = bridged->sgroups.addSGroup(SGroup::SG_TYPE_SUP);
    bridged->sgroups.getSGroup(sup).atoms.push(0);
    DearomatizationsGroups reached(*bridged, true);
    EXPECT_EQ(1, reached.findAromaticGroups(nullptr));
    EXPECT_EQ(0, reached.getGroupIndex(0));
}

TEST(DearomatizerLimits, LargeFusedStripDoesNotOverflowTheStack)
{
    auto molecule = acene(500);
    // Guards the purpose of the test: acene(500) gives 2002 atoms in one group, and a much smaller
    // strip would no longer put the depth of the search under strain.
    ASSERT_GE(molecule->vertexCount(), 2000);
    EXPECT_TRUE(molecule->dearomatize(AromaticityOptions()));
    EXPECT_EQ(0, aromaticBondCount(*molecule));
    // The total is of no interest here; the call is made for the valence check of each atom.
    checkedHydrogens(*molecule);
}

// Imidazole with both hydrogens open has two heteroatoms to choose between, so the walk over
// heteroatoms has work to do and asks the handler.
TEST(DearomatizerLimits, HeteroatomWalkPollsTheCancellationHandler)
{
    auto molecule = build({7, 6, 7, 6, 6}, ring(0, 5));
    // Has to be in place before the call and stay alive during it, so it is a named variable and
    // not a temporary.
    ScopedCancellationHandler scope(std::make_shared<AlwaysCancelled>("request cancelled"));
    try
    {
        molecule->dearomatize(AromaticityOptions());
        FAIL() << "no exception";
    }
    catch (DearomatizationException& e)
    {
        // The cancellation arrives as a dearomatization error, with the handler's own text after
        // the module prefix.
        EXPECT_STREQ("dearomatization: request cancelled", e.message());
    }
    // Cancelling leaves all five bonds aromatic, not a half-converted ring.
    EXPECT_EQ(5, aromaticBondCount(*molecule));
}

// Large aromatic systems: one ring of 100,000 carbons (a group far past the size from which
// the walk starts from a greedy matching), 16,667 benzene rings joined para to para (as many
// groups, each collected and reset over its own atoms), and a benzene ring continued by
// 2,000 aromatic phosphorus atoms (a group whose heteroatom walk is cut short by its size).
// Each takes a Kekule structure with sound valences; the phosphorus ring also has its
// hydrogens restored.
TEST(DearomatizerLimits, LargeRingsAndManyGroupsTakeKekuleStructures)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<Molecule> molecule;
    };
    // Filled block by block because some of the bond lists need loops. The carbon ring must stay
    // first: the last check of the test takes it by index 0.
    std::vector<Case> cases;
    cases.push_back({"100,000-carbon ring", build(std::vector<int>(100000, 6), ring(0, 100000))});
    {
        std::vector<BondSpec> bonds;
        const int rings = 16667;
        for (int r = 0; r < rings; r++)
        {
            for (const BondSpec& bond : ring(6 * r, 6))
                bonds.push_back(bond);
            // Ring r holds atoms 6r to 6r + 5, and 6r - 3 is atom 3 of the ring before it,
            // opposite that ring's atom 0. For r = 1 this is the bond 3-6. Ring 0 has no ring
            // before it.
            if (r > 0)
                bonds.push_back({6 * r - 3, 6 * r, 1});
        }
        cases.push_back({"16,667 para-joined benzene rings", build(std::vector<int>(6 * rings, 6), bonds)});
    }
    {
        std::vector<int> atoms(6, 6);
        atoms.insert(atoms.end(), 2000, 15);
        cases.push_back({"benzene ring continued by 2,000 aromatic phosphorus atoms",
                         build(atoms, ring(0, static_cast<int>(atoms.size())))});
    }
    // A ring of 4n atoms is no aromatic ring by the re-aromatization check, which would
    // refuse every structure: the walk and the matching are what is shown here.
    AromaticityOptions options;
    // 100,000 is 4 * 25,000, so the carbon ring pairs up perfectly and would still be turned down
    // by the check.
    options.dearomatize_check = false;
    for (Case& c : cases)
    {
        Molecule& molecule = *c.molecule;
        // Taken before the conversion, which may change bond orders but must neither add nor drop
        // a bond.
        const int bonds = molecule.edgeCount();
        // Picks out the phosphorus case by its last atom, since the other two molecules are all
        // carbon. The hydrogens are restored first, while the bonds are still aromatic; false
        // means that a unique structure is not demanded.
        if (molecule.getAtomNumber(molecule.vertexEnd() - 1) == 15)
            EXPECT_TRUE(molecule.restoreAromaticHydrogens(false)) << c.name;
        EXPECT_TRUE(molecule.dearomatize(options)) << c.name;
        EXPECT_EQ(0, aromaticBondCount(molecule)) << c.name;
        EXPECT_EQ(bonds, molecule.edgeCount()) << c.name;
        checkedHydrogens(molecule);
    }
    // The benzene rings again, each structure now checked by re-aromatization, group by
    // group over the group's own bonds.
    {
        // Built anew because the loop above has already converted the first molecule of this kind.
        std::vector<BondSpec> bonds;
        const int rings = 16667;
        for (int r = 0; r < rings; r++)
        {
            for (const BondSpec& bond : ring(6 * r, 6))
                bonds.push_back(bond);
            if (r > 0)
                bonds.push_back({6 * r - 3, 6 * r, 1});
        }
        auto checked = build(std::vector<int>(6 * rings, 6), bonds);
        // Default options keep the check switched on. Each ring has six electrons and passes, so
        // this exercises the check 16,667 times over in one molecule.
        EXPECT_TRUE(checked->dearomatize(AromaticityOptions()));
        EXPECT_EQ(0, aromaticBondCount(*checked));
    }
    // The carbon ring alternates: every atom has exactly one double bond.
    Molecule& carbon = *cases[0].molecule;
    for (int v = carbon.vertexBegin(); v != carbon.vertexEnd(); v = carbon.vertexNext(v))
    {
        int doubles = 0;
        const Vertex& vertex = carbon.getVertex(v);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            doubles += carbon.getBondOrder(vertex.neiEdge(k)) == 2 ? 1 : 0;
        // Stops at the first bad atom, where a non-fatal check could print up to 100,000 failures.
        ASSERT_EQ(1, doubles) << "atom " << v;
    }
}

// One record collects group after group: what it holds for a group is what a fresh record
// gets, whatever group it held before (it clears only what it had marked).
TEST(DearomatizerGroups, ReusedRecordCollectsEachGroupAsAFreshOne)
{
    // Benzene, pyrrole (with an unknown hydrogen on its nitrogen: a heteroatom), benzene
    // again, joined by single bonds, so three groups of different sizes.
    auto molecule = build({6, 6, 6, 6, 6, 6, 7, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6},
                          join(join(ring(0, 6), ring(6, 5)), join(ring(11, 6), {{2, 7, 1}, {9, 12, 1}})));
    // The single bonds 2-7 and 9-12 join the rings without being aromatic, so they keep the three
    // groups apart.
    DearomatizationsGroups groups(*molecule, false);
    const int count = groups.findAromaticGroups(nullptr);
    ASSERT_EQ(3, count);
    const int flags = DearomatizationsGroups::GET_HETERATOMS_INDICES | DearomatizationsGroups::GET_VERTICES_FILTER;
    AromaticGroupData reused;
    // Each group comes up twice, after a different group each time where it has one before it, so
    // leftovers from both a larger and a smaller group would show.
    const int order[] = {1, 0, 2, 1, 2, 0};
    for (int group : order)
    {
        // The first pass does not ask for the vertex filter and the second does, on the same
        // record and group. The filter must come out right even though the previous collection was
        // made without it.
        for (int pass = 0; pass < 2; pass++)
            groups.collectGroupData(group, pass == 0 ? DearomatizationsGroups::GET_HETERATOMS_INDICES : flags, reused);
        AromaticGroupData fresh;
        groups.collectGroupData(group, flags, fresh);
        // An ASSERT inside the lambda leaves the lambda and not the test, so the remaining arrays
        // are still compared. Sizes come first, which keeps the element loop within both arrays.
        auto same = [&](const Array<int>& a, const Array<int>& b, const char* what) {
            ASSERT_EQ(a.size(), b.size()) << what << " of group " << group;
            for (int i = 0; i < a.size(); i++)
                ASSERT_EQ(a[i], b[i]) << what << " " << i << " of group " << group;
        };
        same(reused.vertices, fresh.vertices, "vertices");
        same(reused.bonds, fresh.bonds, "bonds");
        same(reused.bondsPosition, fresh.bondsPosition, "bond positions");
        same(reused.verticesFilter, fresh.verticesFilter, "vertex filter");
        same(reused.heteroatoms, fresh.heteroatoms, "heteroatoms");
    }
}

TEST(DearomatizationsStorageTest, PacksAndReadsBackStructures)
{
    DearomatizationsStorage storage;
    storage.setGroupCount(2);
    // The bond count has to be set before a structure is added, because the size of a structure
    // follows from it: 10 bits need 2 bytes, 3 bits need 1.
    storage.getGroup(0).bondCount = 10;
    storage.getGroup(1).bondCount = 3;
    EXPECT_EQ(2, storage.getGroupStructureSize(0));
    EXPECT_EQ(1, storage.getGroupStructureSize(1));

    const unsigned char a[2] = {0x55, 0x02};
    const unsigned char b[2] = {0xAA, 0x01};
    const unsigned char c[1] = {0x05};
    storage.addGroupDearomatization(0, a);
    storage.addGroupDearomatization(0, b);
    storage.addGroupDearomatization(1, c);
    ASSERT_EQ(2, storage.getGroupDearomatizationCount(0));
    EXPECT_EQ(0, std::memcmp(a, storage.getGroupDearomatization(0, 0), 2));
    EXPECT_EQ(0, std::memcmp(b, storage.getGroupDearomatization(0, 1), 2));
    EXPECT_EQ(0x05, storage.getGroupDearomatization(1, 0)[0]);
    // Reading past the last structure of a group gives a null pointer and no exception.
    EXPECT_EQ(nullptr, storage.getGroupDearomatization(1, 1));

    try
    {
        // Group 1 already has a structure, so group 0 can take no more: structures must be added
        // group by group, in rising order. The count and size are fine here; the order alone is
        // refused.
        storage.addGroupDearomatization(0, a);
        FAIL() << "no exception";
    }
    catch (DearomatizationsStorage::Error& e)
    {
        EXPECT_STREQ("dearomatization: Dearomatization storage: "
                     "Dearomatizations::addGroupDearomatization: unable to add dearomatization",
                     e.message());
    }

    // Drops the structures but keeps the groups and their bond counts, so the storage can be
    // filled again without setting it up anew.
    storage.clearStructures();
    EXPECT_EQ(0, storage.getGroupDearomatizationCount(0));
    EXPECT_EQ(nullptr, storage.getGroupDearomatization(0, 0));
    EXPECT_EQ(10, storage.getGroupBondCount(0));
}

namespace
{
    // Naphthalene with a pyridine-like nitrogen (quinoline) and unknown hydrogens: three
    // Kekule structures, all with the same bond orders at every atom.
    std::unique_ptr<Molecule> quinoline()
    {
        // Atoms 0 to 5 are the first ring, and the bond 0-5 is shared with the second, which runs
        // on through nitrogen 6 and carbons 7 to 9.
        return build({6, 6, 6, 6, 6, 6, 7, 6, 6, 6},
                     join(ring(0, 6), {{5, 6, 4}, {6, 7, 4}, {7, 8, 4}, {8, 9, 4}, {9, 0, 4}}));
    }

    // Coumarin-like: benzene fused to a ring with an exocyclic C=O whose Kekule structures
    // the basic method never calls aromatic again; atom 10 is the exocyclic oxygen, atom 6
    // the ring oxygen.
    std::unique_ptr<Molecule> lactoneDrawnAromatic()
    {
        // Carbon 7 spends its double bond on oxygen 10 and ring oxygen 6 takes none, so the eight
        // carbons 0 to 5, 8 and 9 pair among themselves. Six of them carry the hydrogens listed
        // here.
        return build({6, 6, 6, 6, 6, 6, 8, 6, 6, 6, 8},
                     join(ring(0, 6), {{5, 6, 4}, {6, 7, 4}, {7, 8, 4}, {8, 9, 4}, {9, 0, 4}, {7, 10, 2}}),
                     {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {8, 1}, {9, 1}});
    }
}

TEST(DearomatizerUnique, StructuresWithTheSameBondOrdersAreNotAmbiguous)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<Molecule> molecule;
        int atom;
        int hydrogens;
    };
    Case cases[] = {
        {"quinoline nitrogen", quinoline(), 6, 0},
        // Two nitrogens open; putting a hydrogen on both gives fewer double bonds, so the
        // only competitor of the chosen structure is not one.
        {"pyrazine-like ring with both nitrogens open", build({7, 6, 6, 7, 6, 6}, ring(0, 6)), 0, 0},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The argument true asks for uniqueness, as in the refusal test. Several structures are no
        // reason to refuse as long as they agree on the bond orders at each atom.
        EXPECT_NO_THROW(c.molecule->restoreAromaticHydrogens(true));
        EXPECT_EQ(c.hydrogens, c.molecule->getImplicitH_NoThrow(c.atom, -1));
        // The two agree only while the atom indexes run without gaps, so no helper atom and no
        // hole is left behind in the molecule.
        EXPECT_EQ(c.molecule->vertexCount(), c.molecule->vertexEnd());
        checkedHydrogens(*c.molecule);
    }
}

TEST(DearomatizerHydrogens, TakesThemFromAnyStructureWhenNoneReAromatizes)
{
    // 2-Quinolone drawn aromatic with the nitrogen's hydrogen open: under method 1 its
    // structure re-aromatizes, under method 0 none does (the exocyclic C=O is not accepted),
    // and the nitrogen still gets its hydrogen from the Kekule structure.
    for (int method = 0; method < 2; method++)
    {
        SCOPED_TRACE(method);
        // Carbon 7 has its double bond to oxygen 10, which leaves eight carbons and nitrogen 6.
        // Nine atoms cannot pair up, so the nitrogen stays out and takes the hydrogen.
        auto molecule = build({6, 6, 6, 6, 6, 6, 7, 6, 6, 6, 8},
                              join(ring(0, 6), {{5, 6, 4}, {6, 7, 4}, {7, 8, 4}, {8, 9, 4}, {9, 0, 4}, {7, 10, 2}}));
        AromaticityOptions options;
        options.method = method;
        // The result is true under both methods, so failing the re-aromatization check does not
        // make hydrogen restoration fail.
        EXPECT_TRUE(MoleculeDearomatizer::restoreHydrogensByDearomatization(*molecule, options));
        EXPECT_EQ(1, molecule->getImplicitH_NoThrow(6, -1));
        // The nitrogen, benzo carbons 1..4 and ring carbons 8 and 9.
        EXPECT_EQ(7, checkedHydrogens(*molecule));
    }
}

TEST(DearomatizerKekule, FirstStructureOnlyStoresOnePerGroup)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<Molecule> molecule;
        std::vector<int> counts;
    };
    // Imidazole gives 2 when all structures are enumerated and 1 here, which shows that the search
    // stops at the first. A group without a structure still has its place in the list, with a
    // count of 0.
    Case cases[] = {
        {"naphthalene and benzene", build({6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6},
                                          join(join(ring(0, 6), {{5, 6, 4}, {6, 7, 4}, {7, 8, 4}, {8, 9, 4}, {9, 0, 4}}),
                                               ring(10, 6))),
         {1, 1}},
        {"imidazole, both NH unknown", build({7, 6, 7, 6, 6}, ring(0, 5)), {1}},
        {"odd ring of CH", build({6, 6, 6, 6, 6}, ring(0, 5), {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}), {0}},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AromaticityOptions options;
        // With the check off, the 0 of the odd ring can come only from its atoms not pairing up.
        options.dearomatize_check = false;
        DearomatizationsStorage storage;
        Dearomatizer(*c.molecule, nullptr, options).findFirstDearomatizations(storage);
        ASSERT_EQ(static_cast<int>(c.counts.size()), storage.getGroupCount());
        for (int g = 0; g < storage.getGroupCount(); g++)
            EXPECT_EQ(c.counts[g], storage.getGroupDearomatizationCount(g));
    }
}

TEST(DearomatizerKekule, KekulizingForPerceptionKeepsTheHydrogens)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<Molecule> molecule;
        // -1 skips the comparison: in that case a ring stays aromatic, and the valence check is
        // meant for molecules whose bonds have all been converted.
        int hydrogens;      // total after the step
        int aromaticBonds;  // left aromatic: groups without any Kekule structure
    };
    Case cases[] = {
        {"lactone drawn aromatic", lactoneDrawnAromatic(), 6, 0},
        {"quinoline, nitrogen open", quinoline(), 7, 0},
        {"imidazole, both NH unknown", build({7, 6, 7, 6, 6}, ring(0, 5)), 4, 0},
        {"odd ring of CH beside benzene",
         build({6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, join(ring(0, 5), ring(5, 6)), {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}),
         -1, 5},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Filled in vertex order and later read by vertex index, which works because the atoms
        // were added in one go and none was removed.
        std::vector<int> before;
        for (int v = c.molecule->vertexBegin(); v != c.molecule->vertexEnd(); v = c.molecule->vertexNext(v))
            before.push_back(c.molecule->getImplicitH_NoThrow(v, -1));
        // Default options would have the lactone's structure turned down by the re-aromatization
        // check, yet no aromatic bond may be left in it. This step therefore has to take a Kekule
        // structure even where dearomatize() would refuse.
        MoleculeDearomatizer::kekulizeAromaticBonds(*c.molecule, AromaticityOptions());
        EXPECT_EQ(c.aromaticBonds, aromaticBondCount(*c.molecule));
        if (c.hydrogens >= 0)
        {
            EXPECT_EQ(c.hydrogens, checkedHydrogens(*c.molecule));
        }
        // Every count that was known before is the same after.
        for (int v = c.molecule->vertexBegin(); v != c.molecule->vertexEnd(); v = c.molecule->vertexNext(v))
        {
            // An unknown count may be filled in by the step, so it is left out of the comparison.
            if (before[v] >= 0)
            {
                EXPECT_EQ(before[v], c.molecule->getImplicitH_NoThrow(v, -1)) << v;
            }
        }
    }
}
