// Implicit hydrogens, valence and error texts of single atoms under both valence rule sets.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "molecule/element.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // Tells build to skip the setter, so that the molecule works the value out itself. Zero could
    // not serve for this: a stored radical of 0 changes the outcome for the carbon with five bonds
    // when bad valence is ignored.
    constexpr int UNSET = -1;
    constexpr int ANY = -100; // valence not checked

    // Describes one atom with its neighbours and the results that must hold under both valence
    // modes. A row expects either an error text or a hydrogen count, so the numbers in rows with
    // an error are not compared.
    struct Case
    {
        const char* name;
        int element; // 120 pseudo-atom, 121 R-site, 122 template atom
        int charge;
        int radical; // UNSET: nothing stored
        std::vector<int> bonds; // orders of the bonds to carbon neighbours
        int explicitValence;
        int explicitImplicitH;
        bool ignoreBadValence;
        int hydrogens;     // expected when error is empty
        int valence;       // expected when error is empty; ANY: not checked
        const char* error; // expected message of getImplicitH
    };

    // For plain carbon the hydrogens fill the valence of 4: one single bond leaves 3, one double
    // bond leaves 2. A doublet radical takes one place, so two single bonds then leave 1. The
    // valence column is not always the sum of the drawn orders: nitrogen with 2 + 2 + 1 = 5
    // expects 4, and an ignored explicit valence of 2 is kept despite 3 bonds. Order 4 is an
    // aromatic bond, and a ring carbon with two of them has one hydrogen left.
    const Case CASES[] = {
        {"MethylCarbon", 6, 0, UNSET, {1}, UNSET, UNSET, false, 3, 4, ""},
        {"ThreeConnectedCarbon", 6, 0, UNSET, {1, 1, 1}, UNSET, UNSET, false, 1, 4, ""},
        {"CarbonWithDoubleBond", 6, 0, UNSET, {2}, UNSET, UNSET, false, 2, 4, ""},
        {"FiveConnectedCarbonFails", 6, 0, UNSET, {1, 1, 1, 1, 1}, UNSET, UNSET, false, 0, ANY,
         "element: can not calculate valence on C, charge 0, connectivity 5"},
        {"FiveConnectedCarbonFailsEvenWhenIgnoring", 6, 0, UNSET, {1, 1, 1, 1, 1}, UNSET, UNSET, true, 0, ANY,
         "element: can not calculate valence on C, charge 0, connectivity 5"},
        {"FiveConnectedCarbonWithRadicalSetAndIgnoring", 6, 0, 0, {1, 1, 1, 1, 1}, UNSET, UNSET, true, 0, 5, ""},
        {"CarbonDoubletRadical", 6, 0, 2, {1, 1}, UNSET, UNSET, false, 1, 4, ""},
        {"ExplicitValenceFourOnAmine", 7, 0, UNSET, {1, 1, 1}, 4, UNSET, false, 1, 4, ""},
        {"ExplicitValenceBelowBondsFails", 7, 0, UNSET, {1, 1, 1}, 2, UNSET, false, 0, ANY,
         "element: explicit valence 2 specified on N, but 3 bonds are drawn"},
        {"ExplicitValenceBelowBondsIgnored", 7, 0, UNSET, {1, 1, 1}, 2, UNSET, true, 0, 2, ""},
        {"NitroNitrogenFiveBonds", 7, 0, UNSET, {2, 2, 1}, UNSET, UNSET, false, 0, 4, ""},
        {"Ammonium", 7, 1, UNSET, {1, 1, 1, 1}, UNSET, UNSET, false, 0, 4, ""},
        {"PrimaryAmine", 7, 0, UNSET, {1}, UNSET, UNSET, false, 2, 3, ""},
        {"Hydroxyl", 8, 0, UNSET, {1}, UNSET, UNSET, false, 1, 2, ""},
        {"Alkoxide", 8, -1, UNSET, {1}, UNSET, UNSET, false, 0, ANY, ""},
        {"Borane", 5, 0, UNSET, {1, 1, 1}, UNSET, UNSET, false, 0, 3, ""},
        {"IronWithoutBonds", 26, 0, UNSET, {}, UNSET, UNSET, false, 0, 0, ""},
        {"SetHydrogenCountKept", 6, 0, UNSET, {1}, UNSET, 2, false, 2, ANY, ""},
        {"AromaticRingCarbon", 6, 0, UNSET, {4, 4}, UNSET, UNSET, false, 1, 4, ""},
        {"AromaticCarbonWithSubstituent", 6, 0, UNSET, {4, 4, 1}, UNSET, UNSET, false, 0, 4, ""},
        {"AromaticCarbonDoublet", 6, 0, 2, {4, 4}, UNSET, UNSET, false, 0, 4, ""},
        {"AromaticCarbonCation", 6, 1, UNSET, {4, 4}, UNSET, UNSET, false, 0, ANY,
         "element: cannot calculate implicit hydrogens on aromatic C, charge 1, degree 2, 0 radical electrons"},
        {"TwoConnectedAromaticNitrogenFails", 7, 0, UNSET, {4, 4}, UNSET, UNSET, false, 0, ANY,
         "element: cannot calculate implicit hydrogens on aromatic N, charge 0, degree 2, 0 radical electrons"},
        {"TwoConnectedAromaticNitrogenIgnored", 7, 0, UNSET, {4, 4}, UNSET, UNSET, true, 0, 3, ""},
        {"ThiopheneSulfurFails", 16, 0, UNSET, {4, 4}, UNSET, UNSET, false, 0, ANY,
         "element: cannot calculate implicit hydrogens on aromatic S, charge 0, degree 2, 0 radical electrons"},
        {"ThreeConnectedAromaticNitrogen", 7, 0, UNSET, {4, 4, 1}, UNSET, UNSET, false, 0, 3, ""},
        {"ThreeConnectedAromaticNitrogenCation", 7, 1, UNSET, {4, 4, 1}, UNSET, UNSET, false, 0, 4, ""},
        {"AromaticOxygen", 8, 0, UNSET, {4, 4}, UNSET, UNSET, false, 0, 2, ""},
        {"PseudoAtom", 120, 0, UNSET, {1}, UNSET, UNSET, false, 0, ANY,
         "molecule: getImplicitH() does not work on pseudo-atoms"},
        {"RSite", 121, 0, UNSET, {1}, UNSET, UNSET, false, 0, ANY, "molecule: getImplicitH() does not work on R-sites"},
        {"TemplateAtom", 122, 0, UNSET, {1}, UNSET, UNSET, false, 0, ANY,
         "molecule: getImplicitH() does not work on template atoms"},
    };

    // The atom under test is returned; its neighbours are carbons.
    int build(Molecule& mol, const Case& c, ValenceMode mode)
    {
        // Mode and flag are set before the atom exists, so no value can be calculated under the
        // defaults first.
        mol.setValenceMode(mode);
        mol.setIgnoreBadValenceFlag(c.ignoreBadValence);
        int atom;
        // A template atom is created together with its name. A pseudo-atom is first added by its
        // number and then named, while an R-site goes through addAtom with no R-group assigned.
        if (c.element == Molecule::ELEM_TEMPLATE)
            atom = mol.addTemplateAtom("Ala");
        else
        {
            atom = mol.addAtom(c.element);
            if (c.element == Molecule::ELEM_PSEUDO)
                mol.setPseudoAtom(atom, "Ph");
        }
        // A new carbon is added for each order, so neighbours are not shared and the degree equals
        // the length of the list.
        for (int order : c.bonds)
            mol.addBond(atom, mol.addAtom(6), order);
        // The stored values come after the bonds, so the connectivity no longer changes once they
        // are in place. A charge of 0 needs no call.
        if (c.charge != 0)
            mol.setAtomCharge(atom, c.charge);
        if (c.radical != UNSET)
            mol.setAtomRadical(atom, c.radical);
        // An explicit valence can add hydrogens: nitrogen with three single bonds and a valence of
        // 4 gets 4 - 3 = 1.
        if (c.explicitValence != UNSET)
            mol.setExplicitValence(atom, c.explicitValence);
        if (c.explicitImplicitH != UNSET)
            mol.setImplicitH(atom, c.explicitImplicitH);
        return atom;
    }

    // Catches the common Exception type because the texts come from two sources, the element rules
    // and the molecule, with different prefixes. An empty result means that the call succeeded.
    std::string implicitHError(Molecule& mol, int atom)
    {
        try
        {
            mol.getImplicitH(atom);
        }
        catch (Exception& e)
        {
            return e.message();
        }
        return "";
    }

    // Holds no state of its own; the parameter is the valence mode, and each test body runs once
    // for each mode.
    class ImplicitHydrogens : public ::testing::TestWithParam<ValenceMode>
    {
    };

    TEST_P(ImplicitHydrogens, FollowTheRulesOfTheTable)
    {
        for (const Case& c : CASES)
        {
            SCOPED_TRACE(c.name);
            Molecule mol;
            const int atom = build(mol, c, GetParam());

            // This first question decides the branch below. An error starting with "element: "
            // comes from the valence rules, and getImplicitH_NoThrow replaces it by the given
            // default. Errors for pseudo-atoms, R-sites and template atoms start with "molecule: "
            // and are still thrown. The default 5 is a count no row expects, so it cannot be
            // mistaken for a calculated one.
            const std::string error = implicitHError(mol, atom);
            EXPECT_EQ(c.error, error);
            if (error.empty())
            {
                // Asks the same molecule again, since implicitHError has already called
                // getImplicitH once; the repeated answer must agree with the table.
                EXPECT_EQ(c.hydrogens, mol.getImplicitH(atom));
                if (c.valence != ANY)
                {
                    EXPECT_EQ(c.valence, mol.getAtomValence(atom));
                }
                // A fresh molecule answers the same when valence is asked first.
                Molecule fresh;
                const int again = build(fresh, c, GetParam());
                if (c.valence != ANY)
                {
                    EXPECT_EQ(c.valence, fresh.getAtomValence(again));
                }
                EXPECT_EQ(c.hydrogens, fresh.getImplicitH(again));
            }
            else if (error.rfind("element: ", 0) == 0)
                EXPECT_EQ(5, mol.getImplicitH_NoThrow(atom, 5));
            else
                EXPECT_THROW(mol.getImplicitH_NoThrow(atom, 5), BaseMolecule::Error);
        }
    }

    // The function gives the runs readable names in place of index numbers. GoogleTest needs these
    // names to be unique, so a further mode needs its own branch here: anything other than DEFAULT
    // is named Biovia2017.
    INSTANTIATE_TEST_SUITE_P(BothValenceModels, ImplicitHydrogens,
                             ::testing::Values(ValenceMode::DEFAULT, ValenceMode::BIOVIA_2017),
                             [](const ::testing::TestParamInfo<ValenceMode>& info) {
                                 return info.param == ValenceMode::DEFAULT ? std::string("Default")
                                                                           : std::string("Biovia2017");
                             });

    TEST(ImplicitHydrogensCache, StoresTheRadicalFoundForAThreeConnectedCarbon)
    {
        Molecule mol;
        const int c = mol.addAtom(6);
        for (int i = 0; i < 3; i++)
            mol.addBond(c, mol.addAtom(6), 1);
        // Read before getImplicitH, so this is the stored value before any hydrogens have been
        // worked out.
        EXPECT_EQ(0, mol.getStoredRadical(c));
        EXPECT_EQ(1, mol.getImplicitH(c));
        EXPECT_EQ(0, mol.getAtomRadical(c));
        // A new carbon without bonds has the full four hydrogens, whatever was calculated for the
        // first atom.
        EXPECT_EQ(4, mol.getAtomTotalH(mol.addAtom(6)));
    }

    TEST(ImplicitHydrogensCache, CalcForConnectivityLeavesTheCacheAlone)
    {
        Molecule mol;
        const int c = mol.addAtom(6);
        mol.addBond(c, mol.addAtom(6), 1);
        // The connectivity is passed in and the drawn bond is ignored: 4 - 2 = 2. A connectivity
        // of 5 does not fit carbon and gives -1 instead of an exception. The last check goes back
        // to the one drawn bond, 4 - 1 = 3, so neither trial value was kept.
        EXPECT_EQ(2, mol.calcImplicitHForConnectivity(c, 2));
        EXPECT_EQ(-1, mol.calcImplicitHForConnectivity(c, 5));
        EXPECT_EQ(3, mol.getImplicitH(c));
    }

    TEST(ImplicitHydrogensCache, TotalHydrogensCountAddsHydrogenAtoms)
    {
        Molecule mol;
        const int c = mol.addAtom(6);
        mol.addBond(c, mol.addAtom(1), 1);
        EXPECT_EQ(3, mol.getImplicitH(c));
        // Three implicit hydrogens plus the one drawn as an atom. The total for the molecule is
        // also 4, so the drawn hydrogen is counted once, not again as a neighbour of the carbon.
        EXPECT_EQ(4, mol.getAtomTotalH(c));
        EXPECT_EQ(4, mol.totalHydrogensCount());

        // A single R-site is enough to make the count for the whole molecule fail, although the
        // carbon's own hydrogens could be counted before.
        mol.addBond(c, mol.addAtom(Molecule::ELEM_RSITE), 1);
        try
        {
            mol.totalHydrogensCount();
            FAIL() << "no error";
        }
        catch (BaseMolecule::Error& e)
        {
            EXPECT_STREQ("molecule: getImplicitH() does not work on R-sites", e.message());
        }
    }

    TEST(ShouldWriteHCount, DecidesByDeviationFromTheRules)
    {
        struct HCase
        {
            const char* name;
            int element;
            int radical;
            std::vector<int> bonds;
            // Stored with setImplicitH and replaces the calculated count, unless it is UNSET.
            int setHydrogens;
            bool expected;
        };
        // A methyl carbon would have 3 hydrogens by the rules, so a stored 2 has to be written
        // out. Aromatic nitrogen is written even when nothing is stored, and so is an atom with a
        // radical, whereas plain and aromatic carbons with the usual count are not.
        const HCase cases[] = {
            {"PlainMethyl", 6, UNSET, {1}, UNSET, false},
            {"MethylWithTwoHydrogensSet", 6, UNSET, {1}, 2, true},
            {"Radical", 6, 2, {1}, UNSET, true},
            {"AromaticNitrogen", 7, UNSET, {4, 4, 1}, UNSET, true},
            {"AromaticCarbon", 6, UNSET, {4, 4}, UNSET, false},
        };
        for (const HCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            Molecule mol;
            const int atom = mol.addAtom(c.element);
            for (int order : c.bonds)
                mol.addBond(atom, mol.addAtom(6), order);
            if (c.radical != UNSET)
                mol.setAtomRadical(atom, c.radical);
            if (c.setHydrogens != UNSET)
                mol.setImplicitH(atom, c.setHydrogens);
            EXPECT_EQ(c.expected, Molecule::shouldWriteHCount(mol, atom));
        }
    }

    TEST(AtomConnectivity, CountsAttachmentPointsButNotDativeOrHydrogenBonds)
    {
        Molecule mol;
        const int c = mol.addAtom(6);
        mol.addBond(c, mol.addAtom(6), 1);
        mol.addBond(c, mol.addAtom(8), Molecule::BOND_HYDROGEN);
        // The bond to carbon counts 1 and the hydrogen bond to oxygen counts nothing.
        EXPECT_EQ(1, mol.getAtomConnectivity_noImplH(c));
        mol.addAttachmentPoint(1, c);
        // The attachment point counts like one more single bond, 1 + 1 = 2.
        EXPECT_EQ(2, mol.calcAtomConnectivity_noImplH(c));
        // This variant includes the implicit hydrogens: the connectivity of 2 leaves 4 - 2 = 2 of
        // them, which makes 4 in all.
        EXPECT_EQ(4, mol.getAtomConnectivity(c));
    }
}
