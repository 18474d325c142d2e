// Fixing and releasing bond orders of aromatic targets against their stored Kekule
// structures.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "molecule/aromaticity_options.h"
#include "molecule/dearomatization_matcher.h"
#include "molecule/dearomatizations_storage.h"
#include "molecule/dearomatizer.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // Bond i joins atoms i and i + 1, and the last bond closes the ring to atom 0, so the tests
    // can address ring bonds by position. The optional methyl comes last: on a six-membered ring
    // it is atom 6 and its bond is bond 6.
    std::unique_ptr<Molecule> ringMolecule(const std::vector<int>& atoms, int extraSingleTo = -1)
    {
        auto molecule = std::make_unique<Molecule>();
        for (int number : atoms)
            molecule->addAtom(number);
        const int n = static_cast<int>(atoms.size());
        for (int i = 0; i < n; i++)
            molecule->addBond(i, (i + 1) % n, 4);
        if (extraSingleTo >= 0)
        {
            const int methyl = molecule->addAtom(6);
            molecule->addBond(extraSingleTo, methyl, 1);
        }
        return molecule;
    }

    // Member order matters: members are destroyed in reverse, so the matcher goes before the
    // storage and the molecule it was built on.
    struct Target
    {
        std::unique_ptr<Molecule> molecule;
        DearomatizationsStorage storage;
        std::unique_ptr<DearomatizationMatcher> matcher;

        explicit Target(std::unique_ptr<Molecule> m) : molecule(std::move(m))
        {
            // The storage must be filled before the matcher is created from it. The member is used
            // here because the parameter has already been moved from.
            Dearomatizer(*molecule, nullptr, AromaticityOptions()).enumerateDearomatizations(storage);
            matcher = std::make_unique<DearomatizationMatcher>(storage, *molecule, nullptr, false);
        }
    };
}

// Both orders are asked for every bond before anything is fixed, so a query must not itself commit
// the ring to one structure.
TEST(DearomatizationMatcherTest, BenzeneBondsTakeEitherOrderUntilOneIsFixed)
{
    Target benzene(ringMolecule({6, 6, 6, 6, 6, 6}));
    for (int e = 0; e < 6; e++)
    {
        EXPECT_TRUE(benzene.matcher->isAbleToFixBond(e, 1));
        EXPECT_TRUE(benzene.matcher->isAbleToFixBond(e, 2));
    }

    ASSERT_TRUE(benzene.matcher->fixBond(0, 2));
    struct Case
    {
        int bond;
        bool single;
        bool dbl;
    };
    // With bond 0 double the alternation is settled: bonds 2 and 4 are double, and 1, 3 and 5 are
    // single.
    const Case cases[] = {{1, true, false}, {2, false, true}, {3, true, false}, {4, false, true}, {5, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bond);
        EXPECT_EQ(c.single, benzene.matcher->isAbleToFixBond(c.bond, 1));
        EXPECT_EQ(c.dbl, benzene.matcher->isAbleToFixBond(c.bond, 2));
    }

    // Releasing the only fixed bond frees the ring again. Bond 1 can then become double, which
    // rules out its neighbours 0 and 2.
    benzene.matcher->unfixBond(0);
    EXPECT_TRUE(benzene.matcher->isAbleToFixBond(1, 2));
    EXPECT_TRUE(benzene.matcher->fixBond(1, 2));
    EXPECT_FALSE(benzene.matcher->isAbleToFixBond(0, 2));
    EXPECT_FALSE(benzene.matcher->isAbleToFixBond(2, 2));
}

TEST(DearomatizationMatcherTest, FixingTheStoredOrderChangesNoStructure)
{
    Target benzene(ringMolecule({6, 6, 6, 6, 6, 6}));
    // The byte is copied by value, so the later comparison sees the state before the fix. Its
    // lowest bit stands for bond 0, set when that bond is double; asking for that same order must
    // leave the stored byte as it was.
    const unsigned char before = benzene.storage.getGroupDearomatization(0, 0)[0];
    const int order = (before & 1) ? 2 : 1;
    EXPECT_TRUE(benzene.matcher->fixBond(0, order));
    EXPECT_EQ(before, benzene.storage.getGroupDearomatization(0, 0)[0]);
}

TEST(DearomatizationMatcherTest, RejectsWhatCannotBeFixed)
{
    struct Case
    {
        const char* name;
        int bond;
        int order;
    };
    // Bonds 0 to 5 form the ring and bond 6 leads to the methyl. The second case uses a ring bond,
    // so only its order can be the reason for refusal.
    Target toluene(ringMolecule({6, 6, 6, 6, 6, 6}, 0));
    const Case cases[] = {{"bond outside the groups", 6, 1}, {"triple order", 0, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The query and the fix must refuse alike.
        EXPECT_FALSE(toluene.matcher->isAbleToFixBond(c.bond, c.order));
        EXPECT_FALSE(toluene.matcher->fixBond(c.bond, c.order));
    }
}

// Ethene has a double bond but no aromatic one, so even asking for the order it already has is
// refused, and releasing the bond must be harmless.
TEST(DearomatizationMatcherTest, TargetWithoutAromaticGroupsMatchesNothing)
{
    auto molecule = std::make_unique<Molecule>();
    molecule->addAtom(6);
    molecule->addAtom(6);
    molecule->addBond(0, 1, 2);
    Target ethene(std::move(molecule));
    EXPECT_EQ(DearomatizationsStorage::PARAMS_NO_DEAROMATIZATIONS, ethene.storage.getMode());
    EXPECT_FALSE(ethene.matcher->isAbleToFixBond(0, 2));
    EXPECT_FALSE(ethene.matcher->fixBond(0, 2));
    ethene.matcher->unfixBond(0);
}

TEST(DearomatizationMatcherTest, TriesTheOtherStoredStructuresInCyclicOrder)
{
    // Imidazole with both hydrogens unknown: two structures, N0 double-bonded first.
    // Bonds: 0 N0-C1, 1 C1-N2, 2 N2-C3, 3 C3-C4, 4 C4-N0.
    Target imidazole(ringMolecule({7, 6, 7, 6, 6}));
    // Two double bonds cover four of the five atoms and leave out one nitrogen. Leaving out N2
    // puts them on bonds 0 and 3; leaving out N0 puts them on bonds 1 and 3.
    ASSERT_EQ(2, imidazole.storage.getGroupDearomatizationCount(0));

    // N2 double-bonded exists only in the second structure: no path inside the first.
    EXPECT_TRUE(imidazole.matcher->fixBond(1, 2) || imidazole.matcher->fixBond(2, 2));
    // With N2 taking the double bond, N0 keeps single bonds only.
    EXPECT_FALSE(imidazole.matcher->isAbleToFixBond(0, 2));
    // Bonds 0 and 4 are the two ring bonds of N0, so both must refuse a double bond once N2 holds
    // one.
    EXPECT_FALSE(imidazole.matcher->isAbleToFixBond(4, 2));
    EXPECT_TRUE(imidazole.matcher->isAbleToFixBond(0, 1));
}

// The release is tried both before any fix and while bond 0 is fixed. The second must not loosen
// bond 0: bond 1 shares an atom with it and still cannot be double.
TEST(DearomatizationMatcherTest, UnfixOfANeverFixedBondChangesNothing)
{
    Target benzene(ringMolecule({6, 6, 6, 6, 6, 6}));
    benzene.matcher->unfixBond(3);
    EXPECT_TRUE(benzene.matcher->fixBond(0, 2));
    benzene.matcher->unfixBond(3);
    EXPECT_FALSE(benzene.matcher->isAbleToFixBond(1, 2));
}
