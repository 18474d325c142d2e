// Placing the pi electrons of small conjugated molecules as pi bonds and lone pairs under
// fixed charges, valences and bond orders.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "search/molecule_electrons_localizer.h"

#include "../base/error_text.h"

using namespace velmor;
using error_text::messageOf;

namespace
{
    // The SMILES supplies atoms, hydrogens and the sigma skeleton. The double bonds and charges
    // drawn in it do not bind the result: later cases take C=C[O-] and ask for the form with the
    // double bond at the oxygen. Callers keep the returned molecule in a variable declared before
    // the localizer, so it outlives the localizer built on it.
    std::unique_ptr<Molecule> skeleton(const std::string& smiles)
    {
        auto molecule = std::make_unique<Molecule>();
        BufferScanner scanner(smiles.c_str());
        SmilesLoader(scanner).loadMolecule(*molecule);
        return molecule;
    }

    // Totals for the whole molecule, given by position in the tables. Each unit is one electron
    // pair: a pi bond takes one orbital on each of two atoms, a lone pair takes one orbital on one
    // atom. Formaldehyde has 12 valence electrons, 6 of them in sigma bonds, so the remaining 6
    // make {1, 2, 0} or {0, 2, 1}.
    struct Counts
    {
        int doubleBonds;
        int primaryLonePairs;
        int secondaryLonePairs;
    };

    // Sets the counts anew before each search, so one localizer can be asked about several
    // distributions in a row. Fixes made earlier on the localizer stay in force, because setting
    // counts does not release them.
    bool localize(MoleculeElectronsLocalizer& localizer, const Counts& counts, bool relaxed = false)
    {
        localizer.setCounts(counts.doubleBonds, counts.primaryLonePairs, counts.secondaryLonePairs);
        return localizer.localize(relaxed);
    }
}

TEST(ElectronsLocalizerTest, RefusesAtomsItCannotDescribe)
{
    // A hydrogen with a singlet radical would need two electrons it does not have.
    auto hydrogen = std::make_unique<Molecule>();
    hydrogen->addAtom(1);
    hydrogen->setAtomRadical(0, 1);
    // Without hydrogens or bonds the atom has no sigma bonds, so the refusal can only come from
    // its electron state and not from the sigma bond limit that the first two cases test.
    hydrogen->setImplicitH(0, 0);

    struct Case
    {
        const char* name;
        // A factory, so that each molecule is built inside its own trace scope. The hydrogen case
        // moves the molecule out of the captured pointer and can therefore run only once.
        std::function<std::unique_ptr<Molecule>()> molecule;
        const char* error;
    };
    // One s and three p orbitals hold at most four sigma bonds, so phosphorus with five neighbours
    // and sulfur with six are refused. The empty error text of the last row stands for a
    // constructor that throws nothing.
    const Case cases[] = {
        {"five sigma bonds", [] { return skeleton("CP(C)(C)(C)C"); },
         "Electron localizer: Atoms with d-obitals used are not supported"},
        {"six sigma bonds", [] { return skeleton("FS(F)(F)(F)(F)F"); },
         "Electron localizer: Atoms with d-obitals used are not supported"},
        {"electron state without electrons", [&] { return std::move(hydrogen); }, "Electron localizer: Invalid atom"},
        {"ordinary molecule", [] { return skeleton("C=CC(=O)[O-]"); }, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto molecule = c.molecule();
        // Only the constructor runs inside the lambda, which pins the refusal to construction,
        // before any counts are set or any search is started.
        EXPECT_EQ(c.error, messageOf([&] { MoleculeElectronsLocalizer localizer(*molecule); }));
    }
}

TEST(ElectronsLocalizerTest, PlacesElectronsOfFormaldehyde)
{
    // C=O: carbon has one free orbital, oxygen three and two neutral lone pairs.
    auto molecule = skeleton("C=O");
    MoleculeElectronsLocalizer localizer(*molecule);
    EXPECT_EQ(2, localizer.getLonePairsCount());

    struct Case
    {
        const char* name;
        Counts counts;
        // Expected results of the relaxed and the strict search for the same counts. In this table
        // and the next, a distribution that passes the strict search also passes the relaxed one,
        // but not the other way round.
        bool relaxed;
        bool strict;
        bool allUsed;
        int charge;
    };
    // The second row puts three pairs on oxygen and none on carbon. Oxygen then has charge -1 and
    // carbon +1, so the sum of absolute charges is 2, and the empty carbon orbital makes
    // allOrbitalsUsed false. In rows whose strict result is false, the last two values are not
    // read.
    const Case cases[] = {
        {"neutral double bond", {1, 2, 0}, true, true, true, 0},
        {"carbocation and oxide", {0, 2, 1}, true, true, false, 2},
        {"oxygen left with an empty orbital", {0, 2, 0}, false, false, false, 0},
        {"double bond beside an empty oxygen orbital", {1, 1, 0}, false, false, false, 0},
        {"two pi bonds on a carbon with one orbital", {2, 0, 0}, false, false, false, 0},
        {"more primary lone pairs than the neutral atoms have", {0, 3, 0}, true, false, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The relaxed search goes first, so that the state read below was left by the strict one.
        // Swapping the two calls would make the getters describe the relaxed result.
        EXPECT_EQ(c.relaxed, localize(localizer, c.counts, true));
        EXPECT_EQ(c.strict, localize(localizer, c.counts));
        // The getters describe a distribution that was found, so they are read only after a strict
        // search that succeeded.
        if (c.strict)
        {
            EXPECT_EQ(c.allUsed, localizer.allOrbitalsUsed());
            EXPECT_EQ(c.charge, localizer.totalAbsoluteCharge());
        }
    }
}

// The strict search wants an atom that holds a lone pair to have no empty orbital, while the
// relaxed one lets that pass in these molecules. An atom without lone pairs may stay empty: in the
// first row nitrogen takes both pairs and the two carbons keep one empty orbital each, yet the
// strict search succeeds.
TEST(ElectronsLocalizerTest, KeepsNoLonePairBesideAnEmptyOrbital)
{
    struct Case
    {
        const char* name;
        const char* skeleton;
        Counts counts;
        bool relaxed;
        bool strict;
    };
    // In [NH-]C=C the nitrogen has two sigma bonds and so two free orbitals, and each carbon has
    // one. The counts {0, 1, 0} fill only one nitrogen orbital, which the strict search refuses.
    // In C=[N-] the nitrogen has one sigma bond, so {0, 1, 2} fills its three free orbitals and
    // {0, 1, 1} leaves one of them empty.
    const Case cases[] = {
        // The nitrogen has two free orbitals: with one lone pair of its own it must take
        // the second pair too rather than leave an orbital empty beside it.
        {"amide anion with both pairs on nitrogen", "[NH-]C=C", {0, 1, 1}, true, true},
        {"amide anion with one pair left for carbon", "[NH-]C=C", {0, 1, 0}, true, false},
        {"enamine anion as drawn", "[NH-]C=C", {1, 1, 1}, true, true},
        {"two amide nitrogens each taking both pairs", "[NH-]C=C[NH-]", {0, 2, 2}, true, true},
        // A nitrogen with one sigma bond has three free orbitals to fill or to leave
        // without any lone pair.
        {"imine nitrogen taking three pairs", "C=[N-]", {0, 1, 2}, true, true},
        {"imine nitrogen with two pairs and an empty orbital", "C=[N-]", {0, 1, 1}, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto molecule = skeleton(c.skeleton);
        MoleculeElectronsLocalizer localizer(*molecule);
        EXPECT_EQ(c.relaxed, localize(localizer, c.counts, true));
        EXPECT_EQ(c.strict, localize(localizer, c.counts));
    }
}

// Atom 0 is the terminal carbon, 1 the middle carbon and 2 the oxygen. A demanded valence counts
// sigma and pi bonds together: 3 on the terminal carbon means no pi bond and 4 means one, while on
// oxygen 1 means none and 2 means one.
TEST(ElectronsLocalizerTest, HonoursDemandedValencesAndCharges)
{
    // The enolate C=C-[O-] holds one pi bond, two primary and one secondary lone pair,
    // either as C=C-O(-) or as (-)C-C=O.
    const Counts enolate = {1, 2, 1};
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> valences; // atom, valence
        std::vector<std::pair<int, int>> charges;  // atom, charge
        bool localized;
    };
    // The middle carbon has one free orbital, and that decides most of the failures. Oxygen cannot
    // get two pi bonds from it, and the two ends cannot both have one. An oxide oxygen and a
    // terminal carbon of valence 3 leave the pi bond no place at all. The three neutral atoms fail
    // for another reason: these counts hold 8 electrons where neutral atoms would bring 7.
    const Case cases[] = {
        {"nothing fixed", {}, {}, true},
        {"oxygen without pi bond", {{2, 1}}, {}, true},
        {"oxygen with a pi bond", {{2, 2}}, {}, true},
        {"oxygen with two pi bonds", {{2, 3}}, {}, false},
        {"terminal carbon with a pi bond", {{0, 4}}, {}, true},
        {"terminal carbon without pi bond", {{0, 3}}, {}, true},
        {"both ends asking for the middle carbon", {{0, 4}, {2, 2}}, {}, false},
        {"oxide beside a terminal carbon without pi bond", {{0, 3}}, {{2, -1}}, false},
        {"oxide beside a terminal double bond", {{0, 4}}, {{2, -1}}, true},
        {"carbanion at the end", {}, {{0, -1}}, true},
        {"neutral oxygen and neutral carbons", {}, {{0, 0}, {1, 0}, {2, 0}}, false},
        {"oxonium", {}, {{2, 1}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto molecule = skeleton("C=C[O-]");
        MoleculeElectronsLocalizer localizer(*molecule);
        // The && skips the remaining fixes once one is refused. Each fix in this table is accepted
        // on its own, even where two of them contradict each other across different atoms, and
        // such a conflict shows only when localize fails.
        bool fixed = true;
        for (const auto& [atom, valence] : c.valences)
            fixed = fixed && localizer.fixValence(atom, valence);
        for (const auto& [atom, charge] : c.charges)
            fixed = fixed && localizer.fixCharge(atom, charge);
        ASSERT_TRUE(fixed);
        EXPECT_EQ(c.localized, localize(localizer, enolate));
        if (c.localized)
        {
            // The counts fill the molecule exactly: one pi bond and three lone pairs take 2 + 3 =
            // 5 orbitals, and the atoms offer 1 + 1 + 3 = 5. A result with an empty orbital would
            // therefore have lost a pair.
            EXPECT_TRUE(localizer.allOrbitalsUsed());
        }
    }
}

TEST(ElectronsLocalizerTest, FixesThatCannotHoldReturnFalse)
{
    struct Case
    {
        const char* name;
        std::function<bool(MoleculeElectronsLocalizer&)> fix;
        bool accepted;
    };
    // Oxygen at -3 would own 9 electrons and gain one more through its sigma bond, 10 in all.
    // Carbon at +2 keeps 2 electrons for 3 sigma bonds. Oxygen at -1 holds three lone pairs, which
    // leaves valence 1 and rules out 2. Repeating a fix is refused even with the same value. In
    // the rows joined by &&, the first call is one that other cases show to be accepted, so the
    // false comes from the second.
    const Case cases[] = {
        {"charge beyond an octet", [](MoleculeElectronsLocalizer& l) { return l.fixCharge(2, -3); }, false},
        {"charge that leaves too few electrons for the sigma bonds",
         [](MoleculeElectronsLocalizer& l) { return l.fixCharge(0, 2); }, false},
        {"charge fixed twice", [](MoleculeElectronsLocalizer& l) { return l.fixCharge(2, -1) && l.fixCharge(2, -1); },
         false},
        {"valence demanded twice",
         [](MoleculeElectronsLocalizer& l) { return l.fixValence(2, 2) && l.fixValence(2, 2); }, false},
        {"valence against a fixed charge",
         [](MoleculeElectronsLocalizer& l) { return l.fixCharge(2, -1) && l.fixValence(2, 2); }, false},
        {"valence that fits a fixed charge",
         [](MoleculeElectronsLocalizer& l) { return l.fixCharge(2, -1) && l.fixValence(2, 1); }, true},
        {"charge against a demanded valence",
         [](MoleculeElectronsLocalizer& l) { return l.fixValence(2, 2) && l.fixCharge(2, -1); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fix stays until releaseAll, so each case needs a localizer of its own.
        auto molecule = skeleton("C=C[O-]");
        MoleculeElectronsLocalizer localizer(*molecule);
        EXPECT_EQ(c.accepted, c.fix(localizer));
    }
}

TEST(ElectronsLocalizerTest, CountsBelowTheFixedLonePairsFailWithoutSearching)
{
    auto molecule = skeleton("C=C[O-]");
    MoleculeElectronsLocalizer localizer(*molecule);
    ASSERT_TRUE(localizer.fixCharge(2, -1)); // three lone pairs: two primary, one secondary

    struct Case
    {
        const char* name;
        Counts counts;
        bool localized;
    };
    // One localizer serves all rows, and the fixed oxygen keeps its pairs through each change of
    // counts: primary 1 is below the fixed 2, and secondary 0 is below the fixed 1. The last row
    // repeats the first after a success, to show that the earlier solution does not leak into a
    // new request.
    const Case cases[] = {
        {"fewer primary lone pairs than fixed", {1, 1, 1}, false},
        {"fewer secondary lone pairs than fixed", {1, 2, 0}, false},
        {"counts that fit the fix", {1, 2, 1}, true},
        {"fewer primary lone pairs again", {1, 1, 1}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.localized, localize(localizer, c.counts));
    }
}

TEST(ElectronsLocalizerTest, ReleaseAllDropsEveryFix)
{
    auto molecule = skeleton("C=C[O-]");
    MoleculeElectronsLocalizer localizer(*molecule);
    const Counts enolate = {1, 2, 1};

    // Each fix is possible alone, but together they leave the pi bond no place. Carbon 0 may have
    // none, and bond 1, between the middle carbon and the oxygen, must stay single.
    ASSERT_TRUE(localizer.fixValence(0, 3));
    ASSERT_TRUE(localizer.fixCharge(2, -1));
    ASSERT_TRUE(localizer.fixBondOrder(1, 1));
    EXPECT_FALSE(localize(localizer, enolate));

    localizer.releaseAll();
    EXPECT_TRUE(localize(localizer, enolate));
    // Fixable again, and this time in a way that fits.
    EXPECT_TRUE(localizer.fixCharge(2, -1));
    EXPECT_TRUE(localizer.fixValence(0, 4));
    EXPECT_TRUE(localizer.fixBondOrder(1, 1));
    EXPECT_TRUE(localize(localizer, enolate));

    // The third round asks for the other form, with the double bond at the oxygen and the extra
    // pair on carbon 0. It contradicts the second round, so it passes only if the release dropped
    // the charge, the valence and the bond order alike.
    localizer.releaseAll();
    EXPECT_TRUE(localizer.fixBondOrder(1, 2));
    EXPECT_TRUE(localizer.fixCharge(0, -1));
    EXPECT_TRUE(localize(localizer, enolate));
}

TEST(ElectronsLocalizerTest, BondFixesBoundThePiBondsOfABond)
{
    // H-C#C-H: each carbon has two free orbitals, so the bond may carry two pi bonds.
    struct Case
    {
        const char* name;
        std::function<bool(MoleculeElectronsLocalizer&)> fix;
        bool twoPiBonds;
        bool onePiBond;
        bool noPiBond;
    };
    // Fixing order n demands exactly n - 1 pi bonds, whereas limitBondToDouble only sets an upper
    // bound of one and still accepts none. With zero pi bonds all four free orbitals stay empty,
    // which the strict search accepts because no atom has a lone pair.
    const Case cases[] = {
        {"free", [](MoleculeElectronsLocalizer&) { return true; }, true, true, true},
        {"single or double", [](MoleculeElectronsLocalizer& l) { return l.limitBondToDouble(0); }, false, true, true},
        {"single", [](MoleculeElectronsLocalizer& l) { return l.fixBondOrder(0, 1); }, false, false, true},
        {"double", [](MoleculeElectronsLocalizer& l) { return l.fixBondOrder(0, 2); }, false, true, false},
        {"triple", [](MoleculeElectronsLocalizer& l) { return l.fixBondOrder(0, 3); }, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto molecule = skeleton("C#C");
        MoleculeElectronsLocalizer localizer(*molecule);
        EXPECT_EQ(0, localizer.getLonePairsCount());
        ASSERT_TRUE(c.fix(localizer));
        EXPECT_EQ(c.twoPiBonds, localize(localizer, {2, 0, 0}));
        EXPECT_EQ(c.onePiBond, localize(localizer, {1, 0, 0}));
        EXPECT_EQ(c.noPiBond, localize(localizer, {0, 0, 0}));

        // Released, the bond has the capacity it had at construction.
        localizer.releaseAll();
        // Two pi bonds are the most this bond can carry, so this request fails if any limit
        // outlives the release.
        EXPECT_TRUE(localize(localizer, {2, 0, 0}));
    }
}

TEST(ElectronsLocalizerTest, BondFixErrors)
{
    struct Case
    {
        const char* name;
        std::function<void(MoleculeElectronsLocalizer&)> action;
        const char* error;
    };
    // A bond fixed a second time throws, unlike a charge or valence, where the second fix returns
    // false. Limiting and fixing block each other in either order. The comma operator runs the
    // calls from left to right, so in the rows about repeated fixes it is the second call that
    // throws.
    const Case cases[] = {
        {"aromatic order", [](MoleculeElectronsLocalizer& l) { l.fixBondOrder(0, 4); },
         "Electron localizer: Only single, double and triple bonds are supported"},
        {"zero order", [](MoleculeElectronsLocalizer& l) { l.fixBondOrder(0, 0); },
         "Electron localizer: Only single, double and triple bonds are supported"},
        {"fixed twice", [](MoleculeElectronsLocalizer& l) { l.fixBondOrder(0, 2), l.fixBondOrder(0, 2); },
         "Electron localizer: Bond has already been fixed"},
        {"limited after a fix", [](MoleculeElectronsLocalizer& l) { l.fixBondOrder(0, 1), l.limitBondToDouble(0); },
         "Electron localizer: Bond has already been fixed"},
        {"fixed after a limit", [](MoleculeElectronsLocalizer& l) { l.limitBondToDouble(0), l.fixBondOrder(0, 2); },
         "Electron localizer: Bond has already been fixed"},
        {"fixed again after releasing",
         [](MoleculeElectronsLocalizer& l) { l.fixBondOrder(0, 2), l.releaseAll(), l.fixBondOrder(0, 3); }, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto molecule = skeleton("C#C");
        MoleculeElectronsLocalizer localizer(*molecule);
        EXPECT_EQ(c.error, messageOf([&] { c.action(localizer); }));
    }
}
