// MoleculeExactMatcher: the conditions text, what each condition flag compares, the
// component-by-component identity without FRA, and the renumbering law on a real set.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "../formats/formats_test_support.h"
#include "base/exception.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "search/molecule_exact_matcher.h"
#include "search/query_molecule.h"
#include "../base/test_data.h"

using namespace velmor;
using formats_test_support::loadSmiles;

namespace
{
    // Both molecules are compared as loaded, without aromatization, and the flags are set before
    // the search starts. The tables show the bits: 1 for ELE, 2 for MAS, 4 for STE, 8 for FRA and
    // 16 for the coordinate check, so 15 is ALL without coordinates.
    bool exactMatch(const std::string& query, const std::string& target, int flags)
    {
        Molecule q;
        Molecule t;
        loadSmiles(query, q);
        loadSmiles(target, t);
        MoleculeExactMatcher matcher(q, t);
        matcher.conditionFlags = flags;
        return matcher.find();
    }
}

TEST(ExactMatcherTest, ParsesConditionWords)
{
    struct Case
    {
        const char* text;
        int flags;
        float rms;
        const char* error;
    };
    // Blank text means ALL, but any word starts from zero: "-ELE" gives 0, not 14. Words are added
    // or removed from left to right without regard to case. A number sets bit 16 and ends the
    // parsing, so "ELE 0.5 STE" gives 1 + 16 = 17 without the 4 of STE, and the x in "0.5x" raises
    // no error. "STE 1e-1" gives 4 + 16 = 20.
    const Case cases[] = {
        {"", 15, 0, nullptr},
        {"   \t ", 15, 0, nullptr},
        {"ALL -STE", 11, 0, nullptr},
        {"ele mas", 3, 0, nullptr},
        {"-ELE", 0, 0, nullptr},
        {"NONE", 0, 0, nullptr},
        {"ALL -ALL", 0, 0, nullptr},
        {"FRA -none", 8, 0, nullptr},
        {"ELE 0.5 STE", 17, 0.5f, nullptr},
        {"0.5x", 16, 0.5f, nullptr},
        {"STE 1e-1", 20, 0.1f, nullptr},
        {"X", 0, 0, "molecule exact matcher: parseConditions(): unknown token X"},
        {"ELE bogus", 0, 0, "molecule exact matcher: parseConditions(): unknown token bogus"},
        {"nan", 0, 0, "molecule exact matcher: parseConditions(): unknown token nan"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Neither start value is a valid result, so the checks below also prove that the parser
        // writes both outputs, including an rms of 0 when the text has no number.
        int flags = -1;
        float rms = -1;
        if (c.error != nullptr)
        {
            try
            {
                MoleculeExactMatcher::parseConditions(c.text, flags, rms);
                ADD_FAILURE() << "no error";
            }
            catch (const MoleculeExactMatcher::Error& e)
            {
                EXPECT_STREQ(e.message(), c.error);
            }
            // The call below stands outside the try block, so a case that expects an error must
            // not reach it.
            continue;
        }
        MoleculeExactMatcher::parseConditions(c.text, flags, rms);
        EXPECT_EQ(flags, c.flags);
        EXPECT_FLOAT_EQ(rms, c.rms);
    }
}

// A null pointer is an error, whereas an empty text is accepted and means ALL.
TEST(ExactMatcherTest, RefusesNullConditionsText)
{
    int flags = 0;
    float rms = 0;
    EXPECT_THROW(MoleculeExactMatcher::parseConditions(nullptr, flags, rms), MoleculeExactMatcher::Error);
}

TEST(ExactMatcherTest, ComparesUnderConditionFlags)
{
    struct Case
    {
        const char* query;
        const char* target;
        int flags;
        bool same;
    };
    // Flags of 0 still compare elements and connectivity, as the Cl and Br row shows. The relation
    // is not symmetric without FRA: CC(=O)O is found in CC(=O)O.O, but the two-component query is
    // not found in the single acid. Flags 11 and 14 are ALL without STE and ALL without ELE, which
    // isolates one condition by its absence. Cl[C@@H](O)C equals C[C@H](O)Cl because writing it
    // from the other end swaps two neighbours, and that turns @ into @@.
    const Case cases[] = {
        // Counter-ions: extra components are allowed only without whole-molecule counting.
        {"C[N+](C)(C)C", "C[N+](C)(C)C.[Cl-]", 7, true},
        {"C[N+](C)(C)C", "C[N+](C)(C)C.[Cl-]", 15, false},
        {"CC(=O)[O-].[Na+]", "[Na+].CC(=O)[O-]", 15, true},
        {"CC(=O)O", "CC(=O)O.O", 0, true},
        {"CC(=O)O.O", "CC(=O)O", 0, false},
        // A component never embeds inside a larger one, though its atoms would.
        {"CC", "CCC", 0, false},
        {"CC", "CCC", 8, false},
        {"CCO", "OCC", 15, true},
        // Explicit hydrogens on carbon are implied by the hydrogen count on either side.
        {"[H]C([H])([H])O", "CO", 15, true},
        {"CO", "[H]C([H])([H])O", 15, true},
        {"[H]C([H])([H])C([H])([H])[H]", "CC", 15, true},
        // A deuterium is an atom of its own only when isotopes are compared.
        {"[2H]CO", "CO", 2, false},
        {"[2H]CO", "[2H]CO", 2, true},
        {"[2H]CO", "CO", 1, true},
        {"[13CH3]O", "CO", 2, false},
        {"[13CH3]O", "CO", 1, true},
        // Hydrogen molecules and lone hydrogens stay atoms.
        {"[H][H]", "[H][H]", 15, true},
        {"[H][H]", "[H]", 0, false},
        // Charges, valences and bond orders under ELE only.
        {"[NH4+]", "[NH3]", 1, false},
        {"[NH4+]", "[NH3]", 0, true},
        {"C[O-]", "CO", 1, false},
        {"C[O-]", "CO", 0, true},
        {"C=C", "CC", 1, false},
        {"C=C", "CC", 0, true},
        {"[CH3]C", "[CH2]C", 1, false},
        // Aromatic bonds keep their own order as read, so ELE tells the two drawings apart.
        {"c1ccccc1", "C1=CC=CC=C1", 15, false},
        {"c1ccccc1", "C1=CC=CC=C1", 14, true},
        // Stereo configurations under STE only.
        {"C[C@H](O)Cl", "C[C@@H](O)Cl", 4, false},
        {"C[C@H](O)Cl", "C[C@H](O)Cl", 4, true},
        {"C[C@H](O)Cl", "Cl[C@@H](O)C", 4, true},
        {"C[C@H](O)Cl", "C[C@@H](O)Cl", 11, true},
        {"C[C@H](O)Cl", "CC(O)Cl", 4, false},
        {"F/C=C/F", "F/C=C\\F", 4, false},
        {"F/C=C/F", "F\\C=C\\F", 4, true},
        {"F/C=C/F", "F/C=C\\F", 11, true},
        {"Cl", "Br", 0, false},
    };
    for (const Case& c : cases)
    {
        // Several pairs appear more than once with different flags, so the trace needs the flags
        // to tell the cases apart.
        SCOPED_TRACE(std::string(c.query) + " vs " + c.target + " flags " + std::to_string(c.flags));
        EXPECT_EQ(exactMatch(c.query, c.target, c.flags), c.same);
    }
}

// The conditions compare charges, valences, radicals and bond orders, not hydrogen counts.
// Once both sides are aromatized, as exact search does, a hydrogen that moves between two
// nitrogens of one aromatic ring changes none of them: the two tautomers are one structure
// for exact search, though their canonical SMILES differ. Drawn in Kekule form and compared
// as drawn, the bond orders tell them apart.
TEST(ExactMatcherTest, AromaticRingsHideWhereTheirMobileHydrogenSits)
{
    struct Case
    {
        const char* query;
        const char* target;
        bool aromatize;
        bool same;
    };
    // The Kekule pair is the 4-methyl and 5-methyl drawing of one imidazole, whose ring double
    // bonds sit in different places, so it fails as drawn. The oxazole row shows that
    // aromatization does not hide a change of element: an oxygen stands where the query has a
    // nitrogen.
    const Case cases[] = {
        {"O=C([O-])C(O)Cc1cnc[nH]1", "O=C([O-])C(O)Cc1c[nH]cn1", true, true},
        {"Cc1cnc[nH]1", "Cc1c[nH]cn1", true, true},
        {"CC1=CN=CN1", "CC1=CNC=N1", false, false},
        {"Cc1cnc[nH]1", "Cc1cocn1", true, false},
        // A hydrogen that leaves the ring changes the valence of the carbon that takes it.
        {"Oc1ccccn1", "O=C1C=CC=CN1", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " vs " + c.target);
        Molecule q;
        Molecule t;
        loadSmiles(c.query, q);
        loadSmiles(c.target, t);
        if (c.aromatize)
        {
            // Both sides are aromatized with the same options and before the matcher is built.
            // Treating only one side would compare aromatic orders with single and double ones,
            // which differ under ELE.
            q.aromatize(AromaticityOptions());
            t.aromatize(AromaticityOptions());
        }
        MoleculeExactMatcher matcher(q, t);
        matcher.conditionFlags = 15;
        EXPECT_EQ(matcher.find(), c.same);
    }
}

TEST(ExactMatcherTest, ComparesRSitesAndPseudoAtomsByTheirOwnData)
{
    // An atom: element number, R-group bit (R-sites) or label (pseudo atoms), charge, isotope.
    struct Atom
    {
        int number;
        int rgroup;
        const char* label;
        int charge;
        int isotope;
    };
    struct Case
    {
        Atom query;
        Atom target;
        int flags;
        bool same;
    };
    const int R = Molecule::ELEM_RSITE;
    const int P = Molecule::ELEM_PSEUDO;
    // R-sites are compared by their R-groups alone: the first row differs in charge and isotope
    // and still matches with both conditions on. Pseudo atoms must have equal labels even with
    // flags 0, and their charge does count under ELE. An R-site or pseudo atom does not match a
    // carbon, whichever side it is on. For plain atoms, each of charge and isotope is tried under
    // its own flag and under the other one.
    const Case cases[] = {
        {{R, 1, nullptr, -1, 0}, {R, 1, nullptr, 0, 13}, 3, true},
        {{R, 1, nullptr, 0, 0}, {R, 2, nullptr, 0, 0}, 0, false},
        {{R, 1, nullptr, 0, 0}, {6, 0, nullptr, 0, 0}, 0, false},
        {{6, 0, nullptr, 0, 0}, {R, 1, nullptr, 0, 0}, 0, false},
        {{P, 0, "Ph", 0, 0}, {P, 0, "Ph", 0, 0}, 15, true},
        {{P, 0, "Ph", 0, 0}, {P, 0, "Me", 0, 0}, 0, false},
        {{P, 0, "Ph", 0, 0}, {6, 0, nullptr, 0, 0}, 0, false},
        {{6, 0, nullptr, 0, 0}, {P, 0, "Ph", 0, 0}, 0, false},
        {{P, 0, "Ph", 1, 0}, {P, 0, "Ph", 0, 0}, 1, false},
        {{6, 0, nullptr, 1, 0}, {6, 0, nullptr, 0, 0}, 1, false},
        {{6, 0, nullptr, 1, 0}, {6, 0, nullptr, 0, 0}, 2, true},
        {{6, 0, nullptr, 0, 13}, {6, 0, nullptr, 0, 0}, 2, false},
        {{6, 0, nullptr, 0, 13}, {6, 0, nullptr, 0, 0}, 1, true},
        {{6, 0, nullptr, 0, 0}, {7, 0, nullptr, 0, 0}, 0, false},
    };
    auto build = [](const Atom& a, Molecule& mol) {
        int atom = mol.addAtom(a.number);
        // The two guards let one record describe the three kinds of atom: R-groups are set only on
        // R-sites, and a null label leaves the atom without a pseudo atom name.
        if (a.number == Molecule::ELEM_RSITE)
            mol.allowRGroupOnRSite(atom, a.rgroup);
        if (a.label != nullptr)
            mol.setPseudoAtom(atom, a.label);
        mol.setAtomCharge(atom, a.charge);
        mol.setAtomIsotope(atom, a.isotope);
        return atom;
    };
    int row = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("row " + std::to_string(row++));
        Molecule q;
        Molecule t;
        int qa = build(c.query, q);
        int ta = build(c.target, t);
        // The atom comparison is called directly, so the result does not depend on component
        // matching or on the treatment of hydrogens in find.
        EXPECT_EQ(MoleculeExactMatcher::matchAtoms(q, t, qa, ta, c.flags), c.same);
    }
}

// A query atom without a charge constraint is not a wildcard here: [#6] refuses [CH3+] because the
// missing charge is read as 0. It accepts the radical [CH3], since that differs from methane only
// in things not compared against a query.
TEST(ExactMatcherTest, QueryChargeNotSetCountsAsNeutral)
{
    struct Case
    {
        const char* smarts;
        const char* target;
        bool same;
    };
    // Valence and radical are never compared against a query molecule.
    const Case cases[] = {
        {"[#6]", "C", true},
        {"[#6]", "[CH3+]", false},
        {"[#6]", "[CH3]", true},
        {"[#6+]", "[CH3+]", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smarts);
        QueryMolecule q;
        BufferScanner scanner(c.smarts);
        SmilesLoader(scanner).loadSMARTS(q);
        Molecule t;
        loadSmiles(c.target, t);
        EXPECT_EQ(MoleculeExactMatcher::matchAtoms(q, t, 0, 0, MoleculeExactMatcher::CONDITION_ELECTRONS), c.same);
    }
}

// In the query, atom 0 is the hydrogen, 1 the oxygen and 2 the carbon; in the target, 0 is the
// carbon and 1 the oxygen. The hydrogen has no partner atom and gets the IGNORED mark, while the
// heavy atoms map crosswise as 1 to 1 and 2 to 0. The target mapping is the inverse, so target
// atom 0 leads back to query atom 2.
TEST(ExactMatcherTest, MapsEveryHeavyAtomAndMarksIgnoredHydrogens)
{
    Molecule q;
    Molecule t;
    loadSmiles("[H]OC", q);
    loadSmiles("CO", t);
    MoleculeExactMatcher matcher(q, t);
    matcher.conditionFlags = 15;
    // The mappings are read only after a successful search, so a failure here has to end the test.
    ASSERT_TRUE(matcher.find());
    const int* map = matcher.getQueryMapping();
    EXPECT_EQ(map[0], EmbeddingEnumerator::IGNORED);
    EXPECT_EQ(map[1], 1);
    EXPECT_EQ(map[2], 0);
    EXPECT_EQ(matcher.getTargetMapping()[0], 2);
}

TEST(ExactMatcherTest, CoordinateCheckNeedsSuperposableAtoms)
{
    struct Case
    {
        float oxygen[3];
        float shift;
        float rmsLimit;
        bool same;
    };
    // The query is bent, with its oxygen at (2.2, 1.2, 0), about 1.39 from the middle carbon and
    // 2.51 from the first. A target with the same oxygen matches even when shifted by 5 along each
    // axis, because a translation superposes it. With the oxygen at (3.7, 0, 0) those distances
    // become 2.2 and 3.7, so no rigid motion brings the atoms together within 0.1.
    const Case cases[] = {
        {{2.2f, 1.2f, 0}, 0, 0.1f, true},
        {{2.2f, 1.2f, 0}, 5, 0.1f, true},
        {{3.7f, 0, 0}, 0, 0.1f, false},
        {{3.7f, 0, 0}, 5, 0.1f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("shift " + std::to_string(c.shift) + " oxygen x " + std::to_string(c.oxygen[0]));
        Molecule q;
        Molecule t;
        const float carbon[2][3] = {{0, 0, 0}, {1.5f, 0, 0}};
        for (Molecule* mol : {&q, &t})
        {
            // Only the target is shifted. The query keeps its place, so the rows with shift 5 test
            // the superposition and not a comparison of raw coordinates.
            float d = mol == &t ? c.shift : 0;
            int a = mol->addAtom(6);
            int b = mol->addAtom(6);
            int o = mol->addAtom(8);
            mol->addBond(a, b, 1);
            mol->addBond(b, o, 1);
            mol->setAtomXyz(a, carbon[0][0] + d, carbon[0][1] + d, carbon[0][2] + d);
            mol->setAtomXyz(b, carbon[1][0] + d, carbon[1][1] + d, carbon[1][2] + d);
            if (mol == &q)
                mol->setAtomXyz(o, 2.2f, 1.2f, 0);
            else
                mol->setAtomXyz(o, c.oxygen[0] + d, c.oxygen[1] + d, c.oxygen[2] + d);
            // Marks the coordinates as present. The coordinate check refuses a query that has no
            // XYZ, which the next test relies on.
            mol->haveXyz = true;
        }
        MoleculeExactMatcher matcher(q, t);
        matcher.conditionFlags = MoleculeExactMatcher::CONDITION_ALL | MoleculeExactMatcher::CONDITION_3D;
        matcher.rmsLimit = c.rmsLimit;
        EXPECT_EQ(matcher.find(), c.same);
    }
}

TEST(ExactMatcherTest, RefusesCoordinateCheckWithoutQueryCoordinates)
{
    Molecule q;
    Molecule t;
    loadSmiles("CC", q);
    loadSmiles("CC", t);
    MoleculeExactMatcher matcher(q, t);
    // The same flags that the text "ELE 0.5" would give: 1 for electrons plus 16 for coordinates.
    matcher.conditionFlags = 16 | 1;
    matcher.rmsLimit = 0.5f;
    // Building the matcher and asking needCoords both work without coordinates. The error comes
    // only from find, which is why that call alone sits in the try block.
    EXPECT_TRUE(matcher.needCoords());
    try
    {
        matcher.find();
        ADD_FAILURE() << "no error";
    }
    catch (const MoleculeExactMatcher::Error& e)
    {
        EXPECT_STREQ(e.message(), "molecule exact matcher: cannot do 3D match without XYZ in the query");
    }
}

TEST(ExactMatcherTest, MatchesRenumberedCopyOfEveryMolecule)
{
    std::ifstream in(std::string(testData("")) + "/nci-5k.smi");
    ASSERT_TRUE(in.good());
    // The fixed seed repeats the same shuffles on each run, so a failing molecule can be
    // reproduced.
    std::mt19937 random(12345);
    std::string line;
    int checked = 0;
    while (std::getline(in, line))
    {
        // Keeps the text before the first space or tab. When a line has neither, find_first_of
        // returns npos and substr takes the whole line.
        std::string smiles = line.substr(0, line.find_first_of(" \t"));
        if (smiles.empty())
            continue;
        SCOPED_TRACE(smiles);
        Molecule mol;
        loadSmiles(smiles, mol);
        Molecule copy;
        formats_test_support::shuffled(mol, copy, random);
        MoleculeExactMatcher matcher(mol, copy);
        // Bond orders may be compared without aromatizing, since the copy is made from the loaded
        // molecule itself and both sides have the same drawing.
        matcher.conditionFlags = MoleculeExactMatcher::CONDITION_ALL;
        EXPECT_TRUE(matcher.find());
        checked++;
    }
    // An empty file would pass the loop without a single comparison, so at least one molecule must
    // have been checked.
    EXPECT_GT(checked, 0);
}
