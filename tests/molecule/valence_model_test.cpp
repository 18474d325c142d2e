/*
 * Runs one table of atoms through two valence rule sets, the default one and the 2017 one, and
 * compares valence, implicit hydrogens and failure reporting. Each row becomes two parameterized
 * tests, which both hand their expected outcome to checkOutcome(). That function calls the same
 * model with and without the failure pointer and with the throw flag, so the ways of reporting
 * must agree. Separate tests cover the static entry point in Element, elements beyond the table,
 * the choice of model by mode, and the elements each rule set intercepts as main-group metals.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>

#include "molecule/biovia2017_valence_model.h"
#include "molecule/default_valence_model.h"
#include "molecule/element.h"
#include "molecule/valence_model.h"

using namespace velmor;

namespace
{
    // Expected result for one atom under one rule set. The two numbers are compared only when ok
    // is true; for a failure checkOutcome() works out its own values.
    struct Outcome
    {
        bool ok;
        // Where an element has several valences, the rules step up to one that fits: neutral
        // sulfur with 3 drawn bonds passes over 2 and gets 4, with 5 it gets 6, and with 7 none is
        // left and it fails.
        int valence;
        // What remains of the valence after bonds and radical electrons: a triplet carbon without
        // bonds has 4 - 0 - 2 = 2, a doublet carbon with 3 bonds has 4 - 3 - 1 = 0.
        int hydrogens;
    };

    constexpr Outcome ok(int valence, int hydrogens)
    {
        return {true, valence, hydrogens};
    }

    // A failure reports valence = connectivity and no hydrogens.
    constexpr Outcome FAILS = {false, 0, 0};

    // Input and both expected outcomes for one atom. Rows are written positionally, so the order
    // of the fields must match the table.
    struct Case
    {
        // Doubles as the test name suffix, so it must be unique and made of letters, digits and
        // underscores only.
        const char* name;
        int element;
        // A charge can use up a place, as in the carbon anion with 3 bonds, 4 - 3 - 1 = 0, or
        // change the valence itself, as in the nitrogen cation that reaches 4.
        int charge;
        int radical; // 0 none, 1 singlet, 2 doublet, 3 triplet
        // The count that the error text calls drawn bonds, which is also the valence reported on
        // failure.
        int connectivity;
        Outcome byDefault;
        // Differs from byDefault mostly for metals, which are taken as drawn here: neutral
        // aluminium with 2 bonds is ok(3, 1) by default but ok(2, 0) under these rules, and
        // potassium with 2 bonds fails by default but gives ok(2, 0).
        Outcome by2017;
    };

    // Rows come in groups that sit on both sides of a limit, such as carbon with 4 and 5 bonds.
    // Leftover places are not filled with hydrogens everywhere: neutral chlorine with 3 bonds is
    // fine, but with 2 it fails instead of becoming valence 3 with one hydrogen. Al_anion_4 and
    // Al_anion_5 show that the singly charged aluminium anion keeps real limits under the 2017
    // rules too, while the dianion is taken as drawn.
    const Case CASES[] = {
        // Carbon
        {"C_neutral_3", 6, 0, 0, 3, ok(4, 1), ok(4, 1)},
        {"C_neutral_4", 6, 0, 0, 4, ok(4, 0), ok(4, 0)},
        {"C_neutral_5", 6, 0, 0, 5, FAILS, FAILS},
        {"C_doublet_3", 6, 0, 2, 3, ok(4, 0), ok(4, 0)},
        {"C_triplet_0", 6, 0, 3, 0, ok(4, 2), ok(4, 2)},
        {"C_singlet_2", 6, 0, 1, 2, ok(4, 0), ok(4, 0)},
        {"C_anion_3", 6, -1, 0, 3, ok(4, 0), ok(4, 0)},
        {"C_cation_3", 6, 1, 0, 3, ok(4, 0), ok(4, 0)},
        {"C_cation_4", 6, 1, 0, 4, FAILS, FAILS},
        // Nitrogen
        {"N_neutral_2", 7, 0, 0, 2, ok(3, 1), ok(3, 1)},
        {"N_neutral_4", 7, 0, 0, 4, FAILS, FAILS},
        {"N_cation_4", 7, 1, 0, 4, ok(4, 0), ok(4, 0)},
        {"N_cation_3", 7, 1, 0, 3, ok(4, 1), ok(4, 1)},
        {"N_cation_5", 7, 1, 0, 5, FAILS, FAILS},
        {"N_anion_1", 7, -1, 0, 1, ok(3, 1), ok(3, 1)},
        {"N_dication_1", 7, 2, 0, 1, ok(3, 2), ok(3, 2)},
        {"N_doublet_2", 7, 0, 2, 2, ok(3, 0), ok(3, 0)},
        // Oxygen
        {"O_neutral_0", 8, 0, 0, 0, ok(2, 2), ok(2, 2)},
        {"O_anion_1", 8, -1, 0, 1, ok(2, 0), ok(2, 0)},
        {"O_anion_2", 8, -1, 0, 2, FAILS, FAILS},
        {"O_cation_3", 8, 1, 0, 3, ok(3, 0), ok(3, 0)},
        {"O_cation_2", 8, 1, 0, 2, ok(3, 1), ok(3, 1)},
        {"O_neutral_3", 8, 0, 0, 3, FAILS, FAILS},
        {"O_doublet_1", 8, 0, 2, 1, ok(2, 0), ok(2, 0)},
        // Sulfur and its heavier homologues: valences 2, 4, 6
        {"S_neutral_1", 16, 0, 0, 1, ok(2, 1), ok(2, 1)},
        {"S_neutral_2", 16, 0, 0, 2, ok(2, 0), ok(2, 0)},
        {"S_neutral_3", 16, 0, 0, 3, ok(4, 1), ok(4, 1)},
        {"S_neutral_4", 16, 0, 0, 4, ok(4, 0), ok(4, 0)},
        {"S_neutral_5", 16, 0, 0, 5, ok(6, 1), ok(6, 1)},
        {"S_neutral_6", 16, 0, 0, 6, ok(6, 0), ok(6, 0)},
        {"S_neutral_7", 16, 0, 0, 7, FAILS, FAILS},
        {"S_doublet_1", 16, 0, 2, 1, ok(2, 0), ok(2, 0)},
        {"S_cation_3", 16, 1, 0, 3, ok(3, 0), ok(3, 0)},
        {"S_cation_4", 16, 1, 0, 4, ok(5, 1), ok(5, 1)},
        {"S_anion_1", 16, -1, 0, 1, ok(1, 0), ok(1, 0)},
        {"S_anion_2", 16, -1, 0, 2, ok(3, 1), ok(3, 1)},
        {"S_anion_6", 16, -1, 0, 6, ok(7, 1), ok(7, 1)},
        {"S_dication_2", 16, 2, 0, 2, ok(4, 0), ok(4, 0)},
        {"Se_neutral_2", 34, 0, 0, 2, ok(2, 0), ok(2, 0)},
        {"Po_neutral_1", 84, 0, 0, 1, ok(2, 1), ok(1, 0)},
        // Tellurium
        {"Te_neutral_2", 52, 0, 0, 2, ok(2, 0), ok(2, 0)},
        {"Te_neutral_5", 52, 0, 0, 5, ok(6, 1), ok(6, 1)},
        {"Te_anion_5", 52, -1, 0, 5, ok(5, 0), ok(5, 0)},
        {"Te_anion_3", 52, -1, 0, 3, FAILS, FAILS},
        {"Te_cation_3", 52, 1, 0, 3, ok(3, 0), ok(3, 0)},
        {"Te_dication_4", 52, 2, 0, 4, ok(4, 0), ok(4, 0)},
        {"Te_dication_1", 52, 2, 0, 1, ok(2, 1), ok(2, 1)},
        {"Te_trianion_3", 52, -3, 0, 3, ok(3, 0), ok(3, 0)},
        // Phosphorus
        {"P_neutral_3", 15, 0, 0, 3, ok(3, 0), ok(3, 0)},
        {"P_neutral_4", 15, 0, 0, 4, ok(5, 1), ok(5, 1)},
        {"P_neutral_5", 15, 0, 0, 5, ok(5, 0), ok(5, 0)},
        {"P_neutral_6", 15, 0, 0, 6, FAILS, FAILS},
        {"P_cation_4", 15, 1, 0, 4, ok(4, 0), ok(4, 0)},
        {"P_anion_2", 15, -1, 0, 2, ok(2, 0), ok(2, 0)},
        {"P_anion_3", 15, -1, 0, 3, FAILS, FAILS},
        {"P_anion_4", 15, -1, 0, 4, ok(4, 0), ok(4, 0)},
        {"P_anion_5", 15, -1, 0, 5, ok(6, 1), ok(6, 1)},
        {"P_anion_7", 15, -1, 0, 7, FAILS, FAILS},
        // Arsenic, antimony, bismuth
        {"As_cation_2", 33, 1, 0, 2, ok(4, 2), ok(4, 2)},
        {"As_neutral_4", 33, 0, 0, 4, ok(5, 1), ok(5, 1)},
        {"As_anion_6", 33, -1, 0, 6, ok(6, 0), ok(6, 0)},
        {"Sb_cation_2", 51, 1, 0, 2, ok(2, 0), ok(2, 0)},
        {"Bi_neutral_1", 83, 0, 0, 1, ok(3, 2), ok(1, 0)},
        // Halogens
        {"F_neutral_0", 9, 0, 0, 0, ok(1, 1), ok(1, 1)},
        {"F_neutral_1", 9, 0, 0, 1, ok(1, 0), ok(1, 0)},
        {"F_neutral_2", 9, 0, 0, 2, FAILS, FAILS},
        {"F_anion_0", 9, -1, 0, 0, ok(1, 0), ok(1, 0)},
        {"Cl_neutral_0", 17, 0, 0, 0, ok(1, 1), ok(1, 1)},
        {"Cl_neutral_2", 17, 0, 0, 2, FAILS, FAILS},
        {"Cl_doublet_2", 17, 0, 2, 2, ok(2, 0), ok(2, 0)},
        {"Cl_doublet_1", 17, 0, 2, 1, FAILS, FAILS},
        {"Cl_neutral_3", 17, 0, 0, 3, ok(3, 0), ok(3, 0)},
        {"Cl_neutral_8", 17, 0, 0, 8, FAILS, FAILS},
        {"Cl_cation_2", 17, 1, 0, 2, ok(2, 0), ok(2, 0)},
        {"Cl_cation_3", 17, 1, 0, 3, FAILS, FAILS},
        {"Cl_cation_4", 17, 1, 0, 4, ok(4, 0), ok(4, 0)},
        {"Cl_cation_doublet_4", 17, 1, 2, 4, FAILS, FAILS},
        {"Cl_anion_0", 17, -1, 0, 0, ok(0, 0), ok(0, 0)},
        {"Br_neutral_5", 35, 0, 0, 5, ok(5, 0), ok(5, 0)},
        {"I_neutral_7", 53, 0, 0, 7, ok(7, 0), ok(7, 0)},
        {"At_neutral_1", 85, 0, 0, 1, ok(1, 0), ok(1, 0)},
        // Boron group
        {"B_neutral_3", 5, 0, 0, 3, ok(3, 0), ok(3, 0)},
        {"B_neutral_2", 5, 0, 0, 2, ok(3, 1), ok(3, 1)},
        {"B_neutral_4", 5, 0, 0, 4, FAILS, FAILS},
        {"B_anion_4", 5, -1, 0, 4, ok(4, 0), ok(4, 0)},
        {"B_anion_3", 5, -1, 0, 3, ok(4, 1), ok(4, 1)},
        {"B_trianion_0", 5, -3, 0, 0, ok(3, 0), ok(3, 0)},
        {"B_trianion_1", 5, -3, 0, 1, FAILS, FAILS},
        {"Al_neutral_2", 13, 0, 0, 2, ok(3, 1), ok(2, 0)},
        {"Al_anion_4", 13, -1, 0, 4, ok(4, 0), ok(4, 0)},
        {"Al_anion_5", 13, -1, 0, 5, FAILS, FAILS},
        {"Al_dianion_5", 13, -2, 0, 5, ok(5, 0), ok(5, 0)},
        {"Al_dianion_4", 13, -2, 0, 4, FAILS, ok(4, 0)},
        {"Ga_trianion_6", 31, -3, 0, 6, ok(6, 0), ok(6, 0)},
        {"Ga_trianion_7", 31, -3, 0, 7, FAILS, ok(7, 0)},
        {"Tl_neutral_1", 81, 0, 0, 1, ok(1, 0), ok(1, 0)},
        {"Tl_neutral_2", 81, 0, 0, 2, ok(3, 1), ok(2, 0)},
        {"Tl_anion_1", 81, -1, 0, 1, ok(2, 1), ok(1, 0)},
        {"Tl_anion_4", 81, -1, 0, 4, ok(4, 0), ok(4, 0)},
        // Carbon group
        {"Si_neutral_3", 14, 0, 0, 3, ok(4, 1), ok(4, 1)},
        {"Si_neutral_5", 14, 0, 0, 5, FAILS, FAILS},
        {"Si_anion_4", 14, -1, 0, 4, ok(5, 1), ok(5, 1)},
        {"Si_dianion_6", 14, -2, 0, 6, ok(6, 0), ok(6, 0)},
        {"Ge_anion_5", 32, -1, 0, 5, ok(5, 0), ok(5, 0)},
        {"Ge_neutral_5", 32, 0, 0, 5, FAILS, ok(5, 0)},
        {"Sn_neutral_2", 50, 0, 0, 2, ok(2, 0), ok(2, 0)},
        {"Sn_neutral_3", 50, 0, 0, 3, ok(4, 1), ok(3, 0)},
        {"Pb_neutral_0", 82, 0, 0, 0, ok(2, 2), ok(0, 0)},
        // Transition metals, lanthanides, actinides, superheavy main-group elements
        {"Fe_3", 26, 0, 0, 3, ok(3, 0), ok(3, 0)},
        {"Fe_0", 26, 0, 0, 0, ok(0, 0), ok(0, 0)},
        {"Hg_dication_7", 80, 2, 0, 7, ok(7, 0), ok(7, 0)},
        {"La_5", 57, 0, 0, 5, ok(5, 0), ok(5, 0)},
        {"Gd_triplet_9", 64, 0, 3, 9, ok(9, 0), ok(9, 0)},
        {"U_6", 92, 0, 0, 6, ok(6, 0), ok(6, 0)},
        {"Cn_2", 112, 0, 0, 2, ok(2, 0), ok(2, 0)},
        {"Nh_3", 113, 0, 0, 3, ok(3, 0), ok(3, 0)},
        {"Fl_4", 114, 0, 0, 4, ok(4, 0), ok(4, 0)},
        {"Ts_cation_1", 117, 1, 0, 1, ok(1, 0), ok(1, 0)},
        // Alkali and alkaline-earth metals
        {"Li_1", 3, 0, 0, 1, ok(1, 0), ok(1, 0)},
        {"Na_0", 11, 0, 0, 0, ok(1, 1), ok(0, 0)},
        {"Na_cation_0", 11, 1, 0, 0, ok(1, 0), ok(0, 0)},
        {"K_2", 19, 0, 0, 2, FAILS, ok(2, 0)},
        {"Mg_0", 12, 0, 0, 0, ok(2, 0), ok(0, 0)},
        {"Mg_1", 12, 0, 0, 1, FAILS, ok(1, 0)},
        {"Mg_2", 12, 0, 0, 2, ok(2, 0), ok(2, 0)},
        {"Mg_cation_0", 12, 1, 0, 0, FAILS, ok(0, 0)},
        {"Mg_dication_0", 12, 2, 0, 0, ok(2, 0), ok(0, 0)},
        {"Be_singlet_0", 4, 0, 1, 0, ok(2, 0), ok(0, 0)},
        {"Be_doublet_0", 4, 0, 2, 0, FAILS, ok(0, 0)},
        {"Ca_cation_2", 20, 1, 0, 2, FAILS, ok(2, 0)},
        // Hydrogen ignores radicals
        {"H_neutral_0", 1, 0, 0, 0, ok(1, 1), ok(1, 1)},
        {"H_neutral_1", 1, 0, 0, 1, ok(1, 0), ok(1, 0)},
        {"H_neutral_2", 1, 0, 0, 2, FAILS, FAILS},
        {"H_cation_0", 1, 1, 0, 0, ok(1, 0), ok(1, 0)},
        {"H_anion_0", 1, -1, 0, 0, ok(1, 0), ok(1, 0)},
        {"H_cation_1", 1, 1, 0, 1, FAILS, FAILS},
        {"H_dication_0", 1, 2, 0, 0, FAILS, FAILS},
        {"H_doublet_0", 1, 0, 2, 0, ok(1, 1), ok(1, 1)},
        // Noble gases
        {"He_0", 2, 0, 0, 0, ok(0, 0), ok(0, 0)},
        {"He_1", 2, 0, 0, 1, FAILS, FAILS},
        {"Ne_cation_0", 10, 1, 0, 0, FAILS, FAILS},
        {"Ar_anion_1", 18, -1, 0, 1, FAILS, FAILS},
        {"Kr_2", 36, 0, 0, 2, ok(2, 0), ok(2, 0)},
        {"Xe_0", 54, 0, 0, 0, ok(0, 0), ok(0, 0)},
        {"Xe_2", 54, 0, 0, 2, ok(2, 0), ok(2, 0)},
        {"Xe_3", 54, 0, 0, 3, FAILS, FAILS},
        {"Xe_8", 54, 0, 0, 8, ok(8, 0), ok(8, 0)},
        {"Xe_doublet_1", 54, 0, 2, 1, ok(2, 0), ok(2, 0)},
        {"Xe_cation_1", 54, 1, 0, 1, ok(1, 0), ok(1, 0)},
        {"Xe_cation_2", 54, 1, 0, 2, FAILS, FAILS},
        {"Rn_doublet_0", 86, 0, 2, 0, FAILS, FAILS},
        {"Og_1", 118, 0, 0, 1, FAILS, ok(1, 0)},
        {"Og_2", 118, 0, 0, 2, ok(2, 0), ok(2, 0)},
        // Element 0 is no element: the default rules know no valence for it, the 2017
        // rules take anything outside 1-118 as drawn.
        {"None_2", 0, 0, 0, 2, FAILS, ok(2, 0)},
    };

    // Empty on purpose: it only ties the Case parameter to the two TEST_P bodies below.
    class ValenceRulesTest : public testing::TestWithParam<Case>
    {
    };

    // Calls the model three times for one atom: with the failure pointer, without it, and with the
    // throw flag set. The result has to be the same each time apart from how a failure is
    // reported.
    void checkOutcome(ValenceMode mode, const Case& c, const Outcome& expected)
    {
        const ValenceModel& model = ValenceModel::instance(mode);
        // A value no case expects, so an output that the call leaves unwritten shows up.
        int valence = -100;
        int hydrogens = -100;
        // Starts at the wrong answer, so the check passes only if the call writes the flag: for an
        // expected success it starts true and must become false.
        bool failed = expected.ok;
        const bool result =
            model.calcValence(c.element, c.charge, c.radical, c.connectivity, valence, hydrogens, false, &failed);
        EXPECT_EQ(result, expected.ok);
        EXPECT_EQ(failed, !expected.ok);
        // On failure the drawn bonds come back as the valence: carbon with 5 bonds gives 5 and 0
        // hydrogens, not the zeros stored in FAILS.
        EXPECT_EQ(valence, expected.ok ? expected.valence : c.connectivity);
        EXPECT_EQ(hydrogens, expected.ok ? expected.hydrogens : 0);

        // The failure pointer is optional.
        EXPECT_EQ(model.calcValence(c.element, c.charge, c.radical, c.connectivity, valence, hydrogens, false),
                  expected.ok);

        // With the throw flag a failure becomes the bad-valence error; success is unchanged.
        failed = true;
        // The flag was set to true just before, so a success must also clear it when throwing is
        // allowed.
        if (expected.ok)
        {
            EXPECT_TRUE(model.calcValence(c.element, c.charge, c.radical, c.connectivity, valence, hydrogens, true,
                                          &failed));
            EXPECT_FALSE(failed);
            // The rest concerns failures only; going on would demand an error from a good atom.
            return;
        }
        char message[256];
        // The text quotes radical electrons and not the radical code, so the code is converted
        // first.
        std::snprintf(message, sizeof(message),
                      "element: bad valence on %s having %d drawn bonds, charge %d, and %d radical electrons",
                      Element::toString(c.element), c.connectivity, c.charge, Element::radicalElectrons(c.radical));
        // Reset so that a true value after the catch proves the flag was set before the exception
        // left the call.
        failed = false;
        try
        {
            model.calcValence(c.element, c.charge, c.radical, c.connectivity, valence, hydrogens, true, &failed);
            // Records the failure without returning, so that the flag is still checked below.
            ADD_FAILURE() << "no error";
        }
        catch (const Element::Error& e)
        {
            EXPECT_STREQ(e.message(), message);
        }
        EXPECT_TRUE(failed);
    }
}

// Same rows as the 2017 test below; only the mode and the expected column differ.
TEST_P(ValenceRulesTest, UnderTheDefaultRules)
{
    checkOutcome(ValenceMode::DEFAULT, GetParam(), GetParam().byDefault);
}

TEST_P(ValenceRulesTest, UnderThe2017Rules)
{
    checkOutcome(ValenceMode::BIOVIA_2017, GetParam(), GetParam().by2017);
}

// The generator uses the row name in place of a running number, so a failing atom can be read from
// the test name. Two rows with one name would break the registration.
INSTANTIATE_TEST_SUITE_P(Atoms, ValenceRulesTest, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Goes through the static Element::calcValence(), which takes no mode here, and spells the whole
// message out instead of building it with the helpers that checkOutcome() uses.
TEST(ValenceModel, FiveBondedCarbonThrowsTheBadValenceText)
{
    int valence = 0;
    int hydrogens = 0;
    try
    {
        Element::calcValence(6, 0, 0, 5, valence, hydrogens, true);
        FAIL() << "no error";
    }
    catch (const Element::Error& e)
    {
        EXPECT_STREQ(e.message(), "element: bad valence on C having 5 drawn bonds, charge 0, and 0 radical electrons");
    }
}

// These elements raise std::out_of_range even with the throw flag off, not Element::Error. Element
// 0 is not among them: the table above expects an ordinary outcome for it.
TEST(ValenceModel, ElementOutsideTheTableFailsBeforeAnyRule)
{
    const int elements[] = {-1, 119, 120, 122};
    for (ValenceMode mode : {ValenceMode::DEFAULT, ValenceMode::BIOVIA_2017})
    {
        for (int element : elements)
        {
            // Start values that must survive: the exception has to come before either output or
            // the failure flag is written.
            int valence = 7;
            int hydrogens = 7;
            bool failed = false;
            try
            {
                ValenceModel::instance(mode).calcValence(element, 0, 0, 1, valence, hydrogens, false, &failed);
                ADD_FAILURE() << element;
            }
            catch (const std::out_of_range& e)
            {
                EXPECT_STREQ(e.what(), "invalid array<T, N> subscript");
            }
            EXPECT_EQ(valence, 7);
            EXPECT_EQ(hydrogens, 7);
            EXPECT_FALSE(failed);
        }
    }
}

// Only 1 selects the 2017 rules; 0 and the numbers without a rule set of their own, such as 2, -1
// and 100, all give the default model.
TEST(ValenceModel, InstanceSelectsTheRuleSetByMode)
{
    struct Case
    {
        int mode;
        bool is2017;
    };
    const Case cases[] = {{0, false}, {1, true}, {2, false}, {-1, false}, {100, false}};
    for (const Case& c : cases)
    {
        const ValenceModel& model = ValenceModel::instance(static_cast<ValenceMode>(c.mode));
        EXPECT_EQ(dynamic_cast<const Biovia2017ValenceModel*>(&model) != nullptr, c.is2017) << c.mode;
        EXPECT_EQ(dynamic_cast<const DefaultValenceModel*>(&model) != nullptr, !c.is2017) << c.mode;
        // Asking twice must give the very same object, so callers may compare or keep the
        // reference.
        EXPECT_EQ(&model, &ValenceModel::instance(static_cast<ValenceMode>(c.mode)));
    }
}

// The default rules intercept just elements 113 to 117, at each charge tried. The 2017 rules
// intercept everything not listed in nonMetals, which includes transition metals and numbers
// outside 1 to 118. Iron therefore answers false under the default rules here, though the table
// expects it as drawn under both.
TEST(ValenceModel, MainGroupMetalsInterceptedByEachRuleSet)
{
    const DefaultValenceModel defaultModel;
    const Biovia2017ValenceModel model2017;
    // Elements left to the ordinary rules in the 2017 set. Arsenic (33) and tellurium (52) are in
    // it, antimony (51) and polonium (84) are not.
    const std::set<int> nonMetals = {1, 2, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 33, 34, 35, 36, 52, 53, 54, 85, 86};
    // Runs past both ends of the periodic table, so that the answer for numbers that are no
    // element is fixed as well.
    for (int element = -2; element <= 125; element++)
    {
        for (int charge : {-2, -1, 0, 1})
        {
            EXPECT_EQ(defaultModel.interceptMainGroupMetal(element, charge), element >= 113 && element <= 117)
                << element << " " << charge;
            // Aluminium is the one element whose answer depends on charge: -1 is exempt, while -2,
            // 0 and 1 are intercepted.
            const bool expected2017 = !(element == 13 && charge == -1) && nonMetals.count(element) == 0;
            EXPECT_EQ(model2017.interceptMainGroupMetal(element, charge), expected2017) << element << " " << charge;
        }
    }
}
