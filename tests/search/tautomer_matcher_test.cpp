// MoleculeTautomerMatcher: the option words, the rule test of chain ends, and exact and
// substructure tautomer searches (keto/enol, amide/imidic acid, salts with and without HYD,
// the chain limit by target size, ring-chain tautomerism), queries drawn in Kekule and in
// aromatic form, and the work a search does to find that nothing matches.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fingerprint_test_support.h"
#include "base/cancellation_handler.h"
#include "base/exception.h"
#include "graph/embedding_enumerator.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "search/molecule_tautomer_matcher.h"
#include "search/query_molecule.h"
#include "../base/test_data.h"

using namespace velmor;
using namespace fingerprint_test_support;

namespace
{
    struct Options
    {
        int rules = 0;
        bool hyd = false;
        bool ringChain = false;
        bool inner = false;
    };

    Options options(const char* text)
    {
        Options o;
        TautomerMethod method = TautomerMethod::BASIC;
        MoleculeTautomerMatcher::parseConditions(text, o.rules, o.hyd, o.ringChain, method, o.inner);
        return o;
    }

    // The rule table the tests use: rule 1 keto/enol (O to C), rule 2 amide-like (N to O),
    // rule 3 O to O.
    void fillRuleTable(PtrArray<TautomerRule>& rules)
    {
        auto add = [&](std::vector<int> first, std::vector<int> second) {
            TautomerRule& rule = rules.add();
            for (int n : first)
                rule.list1.push(n);
            for (int n : second)
                rule.list2.push(n);
        };
        add({8}, {6});
        add({7}, {8});
        add({8}, {8});
    }

    bool exactTautomer(const std::string& query, const std::string& target, const char* conditions)
    {
        auto q = molecule(query);
        auto t = molecule(target);
        PtrArray<TautomerRule> rules;
        fillRuleTable(rules);
        const Options o = options(conditions);
        MoleculeTautomerMatcher matcher(*t, false);
        matcher.setRulesList(&rules);
        matcher.setRules(o.rules, o.hyd, o.ringChain, TautomerMethod::BASIC, o.inner);
        matcher.setQuery(*q);
        return matcher.find();
    }

    bool substructureTautomer(const std::string& query, const std::string& target, const char* conditions)
    {
        auto q = smarts(query);
        auto t = molecule(target);
        PtrArray<TautomerRule> rules;
        fillRuleTable(rules);
        const Options o = options(conditions);
        MoleculeTautomerMatcher matcher(*t, true);
        matcher.setRulesList(&rules);
        matcher.setRules(o.rules, o.hyd, o.ringChain, TautomerMethod::BASIC, o.inner);
        matcher.setQuery(*q);
        return matcher.find();
    }

    // Says "cancelled" from its n-th poll on.
    class CancelledFrom : public CancellationHandler
    {
    public:
        explicit CancelledFrom(int poll) : _poll(poll), _count(0)
        {
        }
        bool isCancelled() override
        {
            return ++_count >= _poll;
        }
        const char* cancelledRequestMessage() override
        {
            return "cancelled";
        }

    private:
        int _poll;
        int _count;
    };

    // A saturated chain of n carbons, to move a target across the chain-limit sizes.
    std::string carbons(int n)
    {
        return std::string(n, 'C');
    }
}

TEST(TautomerMatcherTest, ParsesOptionWords)
{
    struct Case
    {
        const char* text;
        int rules;
        bool hyd;
        bool ringChain;
        TautomerMethod method;
        bool inner;
        const char* error;
    };
    const Case cases[] = {
        {"", 0, false, false, TautomerMethod::BASIC, false, nullptr},
        {"  \t ", 0, false, false, TautomerMethod::BASIC, false, nullptr},
        {"TAU R* HYD", 0xffffff, true, false, TautomerMethod::BASIC, false, nullptr},
        {"TAU R1 R3", 5, false, false, TautomerMethod::BASIC, false, nullptr},
        {"tau r2 r-c inner", 2, false, true, TautomerMethod::BASIC, true, nullptr},
        {"R32", static_cast<int>(0x80000000u), false, false, TautomerMethod::BASIC, false, nullptr},
        {"R30 R*", 0xffffff, false, false, TautomerMethod::BASIC, false, nullptr},
        {"R* R30", 0xffffff | (1 << 29), false, false, TautomerMethod::BASIC, false, nullptr},
        {"R1x", 1, false, false, TautomerMethod::BASIC, false, nullptr},
        {"INCHI_FAST", 0, false, false, TautomerMethod::INCHI, false, nullptr},
        {"inchi", 0, false, false, TautomerMethod::INCHI, false, nullptr},
        {"RSMARTS", 0, false, false, TautomerMethod::RSMARTS, false, nullptr},
        {"R0", 0, false, false, TautomerMethod::BASIC, false,
         "molecule tautomer matcher: parseConditions(): unknown token R0"},
        {"TAU R33", 0, false, false, TautomerMethod::BASIC, false,
         "molecule tautomer matcher: parseConditions(): unknown token R33"},
        {"R99999999999999999999", 0, false, false, TautomerMethod::BASIC, false,
         "molecule tautomer matcher: parseConditions(): unknown token R99999999999999999999"},
        {"TAU HYDX", 0, false, false, TautomerMethod::BASIC, false,
         "molecule tautomer matcher: parseConditions(): unknown token HYDX"},
        {"R", 0, false, false, TautomerMethod::BASIC, false, "molecule tautomer matcher: parseConditions(): unknown token R"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        int rules = -1;
        bool hyd = true;
        bool ringChain = true;
        bool inner = true;
        TautomerMethod method = TautomerMethod::RSMARTS;
        if (c.error != nullptr)
        {
            try
            {
                MoleculeTautomerMatcher::parseConditions(c.text, rules, hyd, ringChain, method, inner);
                ADD_FAILURE() << "no error";
            }
            catch (const Exception& e)
            {
                EXPECT_STREQ(e.message(), c.error);
            }
            continue;
        }
        MoleculeTautomerMatcher::parseConditions(c.text, rules, hyd, ringChain, method, inner);
        EXPECT_EQ(rules, c.rules);
        EXPECT_EQ(hyd, c.hyd);
        EXPECT_EQ(ringChain, c.ringChain);
        EXPECT_EQ(method, c.method);
        EXPECT_EQ(inner, c.inner);
    }
}

TEST(TautomerMatcherTest, RefusesNullConditionText)
{
    int rules = 0;
    bool hyd = false;
    bool ringChain = false;
    bool inner = false;
    TautomerMethod method = TautomerMethod::BASIC;
    try
    {
        MoleculeTautomerMatcher::parseConditions(nullptr, rules, hyd, ringChain, method, inner);
        ADD_FAILURE() << "no error";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ(e.message(), "molecule tautomer matcher: zero pointer passed to parseConditions()");
    }
}

TEST(TautomerMatcherTest, RuleAcceptsChainEndsInEitherDirection)
{
    struct Case
    {
        const char* smiles;
        int first;
        int last;
        int aromaticity1;
        int aromaticity2;
        bool expected;
    };
    // N#CO: atom 0 N, 2 O. c1ccncc1O: atom 3 aromatic N, 6 O.
    const Case cases[] = {
        {"NCO", 0, 2, -1, -1, true},
        {"NCO", 2, 0, -1, -1, true},
        {"NCO", 0, 0, -1, -1, false},
        {"NCO", -1, -1, -1, -1, true},
        {"NCO", -1, 2, -1, -1, true},
        {"CCC", 0, 2, -1, -1, false},
        {"c1ccncc1O", 3, 6, 1, -1, true},
        {"c1ccncc1O", 3, 6, 0, -1, false},
        {"c1ccncc1O", 3, 6, -1, 1, false},
        {"c1ccncc1O", 3, 6, -1, 0, true},
        {"NCO", -1, 2, -1, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        auto mol = molecule(c.smiles);
        mol->aromatize(AromaticityOptions());
        TautomerRule rule;
        rule.list1.push(7);
        rule.list2.push(8);
        rule.aromaticity1 = c.aromaticity1;
        rule.aromaticity2 = c.aromaticity2;
        EXPECT_EQ(rule.check(*mol, c.first, c.last, false, false), c.expected);
    }
}

TEST(TautomerMatcherTest, ExactModeMatchesTautomers)
{
    struct Case
    {
        const char* query;
        const char* target;
        const char* conditions;
        bool expected;
    };
    const Case cases[] = {
        // keto / enol
        {"CC(=O)C", "CC(O)=C", "TAU", true},
        {"CC(O)=C", "CC(=O)C", "TAU", true},
        {"CC(=O)C", "CC(=O)C", "TAU", true},
        {"CC(=O)CC", "CC(O)=CC", "TAU", true},
        // amide / imidic acid
        {"CC(=O)N", "CC(O)=N", "TAU", true},
        {"CC(O)=N", "CC(=O)N", "TAU", true},
        // different structures
        {"CC(=O)C", "CC(=O)N", "TAU", false},
        {"CC(=O)C", "CCC=O", "TAU", false},
        {"CC(=O)C", "CC(=O)CC", "TAU", false},
        {"CC(O)C", "CC(=O)C", "TAU", false},
        // 2-pyridone / 2-hydroxypyridine, through an aromatic target
        {"O=C1NC=CC=C1", "Oc1ccccn1", "TAU", true},
        // rules on and off: rule 1 covers O..C chain ends, rule 2 N..O, rule 3 O..O
        {"CC(=O)C", "CC(O)=C", "TAU R1", true},
        {"CC(=O)C", "CC(O)=C", "TAU R2", false},
        {"CC(=O)C", "CC(O)=C", "TAU R2 R3", false},
        {"CC(=O)C", "CC(O)=C", "TAU R1 R3", true},
        {"CC(=O)N", "CC(O)=N", "TAU R2", true},
        {"CC(=O)N", "CC(O)=N", "TAU R1", false},
        {"OC(=O)C", "O=C(O)C", "TAU R3", true},
        // a rule number past the table is no rule at all
        {"CC(=O)C", "CC(O)=C", "TAU R20", false},
        // a keto form and an enol that is not its tautomer
        {"CC(=O)CC", "CC(O)C=C", "TAU", false},
        {"CC(=O)CC", "CCC(O)=C", "TAU", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " / " + c.target + " / " + c.conditions);
        EXPECT_EQ(exactTautomer(c.query, c.target, c.conditions), c.expected);
    }
}

TEST(TautomerMatcherTest, ExactModeLimitsChainsByTargetSize)
{
    struct Case
    {
        std::string query;
        std::string target;
        bool expected;
    };
    // Two keto groups that both have to move; then three. The padding chain sets the
    // target size (atoms plus bonds): 40 or less no limit, 41 to 80 two chains, above one.
    const std::string twoKeto = "CC(=O)CCCC(=O)C";
    const std::string twoEnol = "C=C(O)CCCC(O)=C";
    const std::string threeKeto = "CC(=O)CCCC(=O)CCCC(=O)C";
    const std::string threeEnol = "C=C(O)CCCC(O)=CCCC(O)=C";
    const std::string twoOfThreeEnol = "CC(=O)CCCC(O)=CCCC(O)=C";
    const Case cases[] = {
        {twoKeto, twoEnol, true},
        {twoKeto + carbons(20), twoEnol + carbons(20), true},
        {twoKeto + carbons(40), twoEnol + carbons(40), false},
        {"CC(=O)C" + carbons(40), "CC(O)=C" + carbons(40), true},
        {threeKeto, threeEnol, true},
        {threeKeto + carbons(15), threeEnol + carbons(15), false},
        {threeKeto + carbons(15), twoOfThreeEnol + carbons(15), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.query + " / " + c.target);
        EXPECT_EQ(exactTautomer(c.query, c.target, "TAU"), c.expected);
    }
}

TEST(TautomerMatcherTest, ExactModeRefusesDifferentHeavyAtomCounts)
{
    auto q = molecule("CC(=O)C");
    auto t = molecule("CC(O)=C.O");
    MoleculeTautomerMatcher matcher(*t, false);
    matcher.setQuery(*q);
    EXPECT_FALSE(matcher.find());
    EXPECT_EQ(matcher.getQueryMapping(), nullptr);
}

TEST(TautomerMatcherTest, SubstructureModeMatchesTautomers)
{
    struct Case
    {
        const char* query;
        const char* target;
        const char* conditions;
        bool expected;
    };
    const Case cases[] = {
        {"CC(=O)C", "CCC(O)=C", "TAU", true},
        {"CC(O)=C", "CCC(=O)C", "TAU", true},
        {"CC(=O)N", "CCC(O)=N", "TAU", true},
        {"CC(=O)C", "CCC(=O)C", "TAU", true},
        // the chain's end carbon lies outside the query: only without INNER
        {"C=O", "CC(O)=C", "TAU", true},
        {"C=O", "CC(O)=C", "TAU INNER", false},
        {"CC=O", "C=C(O)C", "TAU INNER", true},
        {"CC(=O)C", "CC(O)C", "TAU", false},
        {"CC(=O)C", "CC=CC", "TAU", false},
        {"CC(=O)N", "CC(O)=N", "TAU R2", true},
        {"CC(=O)N", "CC(O)=N", "TAU R1", false},
        // the chain's middle carbon outside the query: only without INNER
        {"C=O.[OH]", "CC(O)=C", "TAU", false},
        // a sodium enolate: Na-O stands for O-H unless HYD is given
        {"CC(=[OH0])C", "[Na]OC(C)=C", "TAU", true},
        {"CC(=[OH0])C", "[Na]OC(C)=C", "TAU HYD", false},
        {"CC(=[OH0])C", "OC(C)=C", "TAU", false},
        {"CC(=[OH0])C", "OC(C)=C", "TAU HYD", false},
        {"CC(=O)C", "OC(C)=C", "TAU HYD", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " / " + c.target + " / " + c.conditions);
        EXPECT_EQ(substructureTautomer(c.query, c.target, c.conditions), c.expected);
    }
}

TEST(TautomerMatcherTest, RingChainTautomersNeedRC)
{
    struct Case
    {
        const char* query;
        const char* target;
        const char* conditions;
        bool substructure;
        bool expected;
    };
    // 2-hydroxytetrahydropyran is the ring form of 5-hydroxypentanal.
    const Case cases[] = {
        {"OC1CCCCO1", "OCCCCC=O", "TAU R-C", true, true},
        {"OC1CCCCO1", "OCCCCC=O", "TAU", true, false},
        {"OC1CCCCO1", "OCCCCC=O", "TAU R-C", false, true},
        {"OC1CCCCO1", "OCCCCC=O", "TAU", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " / " + c.target + " / " + c.conditions);
        const bool found = c.substructure ? substructureTautomer(c.query, c.target, c.conditions)
                                          : exactTautomer(c.query, c.target, c.conditions);
        EXPECT_EQ(found, c.expected);
    }
}

TEST(TautomerMatcherTest, HighlightsTheChainAndTheMatch)
{
    struct Case
    {
        const char* query;
        const char* target;
        bool substructure;
        int atoms;
        int bonds;
    };
    const Case cases[] = {
        {"CC(=O)C", "CC(O)=C", false, 3, 2},
        {"CC(=O)C", "CCC(O)=C", true, 4, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " / " + c.target);
        auto t = molecule(c.target);
        MoleculeTautomerMatcher matcher(*t, c.substructure);
        matcher.highlight = true;
        if (c.substructure)
            matcher.setQuery(*smarts(c.query));
        else
            matcher.setQuery(*molecule(c.query));
        ASSERT_TRUE(matcher.find());
        EXPECT_EQ(t->countHighlightedAtoms(), c.atoms);
        EXPECT_EQ(t->countHighlightedBonds(), c.bonds);
    }
}

TEST(TautomerMatcherTest, MapsQueryAtomsAfterAMatch)
{
    auto q = molecule("CC(=O)C");
    auto t = molecule("C=C(O)C");
    MoleculeTautomerMatcher matcher(*t, false);
    matcher.setQuery(*q);
    ASSERT_TRUE(matcher.find());
    const int* mapping = matcher.getQueryMapping();
    ASSERT_NE(mapping, nullptr);
    // The oxygen maps to the oxygen, the carbonyl carbon to the enol carbon.
    EXPECT_EQ(mapping[2], 2);
    EXPECT_EQ(mapping[1], 1);
    EXPECT_EQ(t->getAtomNumber(mapping[0]), 6);
    EXPECT_EQ(t->getAtomNumber(mapping[3]), 6);
}

TEST(TautomerMatcherTest, RepeatedFindsLeaveTheQueryUnchanged)
{
    struct Case
    {
        const char* query;
        const char* target;
        bool expected;
    };
    // Chains through target atoms outside the query extend the query copy while checked.
    const Case cases[] = {
        {"C=O.[OH]", "CC(O)=C", false},
        {"C=O", "CC(O)=C", true},
        {"C=O", "CC(O)=CC(O)=C", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " / " + c.target);
        auto t = molecule(c.target);
        MoleculeTautomerMatcher matcher(*t, true);
        matcher.setQuery(*smarts(c.query));
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(matcher.find(), c.expected);
    }
}

TEST(TautomerMatcherTest, FindWithoutQueryFails)
{
    auto t = molecule("CC(O)=C");
    MoleculeTautomerMatcher matcher(*t, false);
    try
    {
        matcher.find();
        ADD_FAILURE() << "no error";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ(e.message(), "molecule tautomer matcher: query not set");
    }
}

TEST(TautomerMatcherTest, RuleMaskWithoutRuleListTestsNoChainEnds)
{
    struct Case
    {
        bool substructure;
        const char* query;
        const char* target;
    };
    const Case cases[] = {
        {false, "CC(=O)C", "CC(O)=C"},
        {false, "CC(=O)N", "CC(O)=N"},
        {true, "CC(=O)C", "CCC(O)=C"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " / " + c.target);
        auto t = molecule(c.target);
        MoleculeTautomerMatcher matcher(*t, c.substructure);
        // Rule 2 alone would refuse these chains if there were a table to read it from.
        matcher.setRules(2, false, false, TautomerMethod::BASIC, false);
        if (c.substructure)
            matcher.setQuery(*smarts(c.query));
        else
            matcher.setQuery(*molecule(c.query));
        EXPECT_TRUE(matcher.find());

        PtrArray<TautomerRule> empty;
        matcher.setRulesList(&empty);
        EXPECT_TRUE(matcher.find());
    }
}

TEST(TautomerMatcherTest, CancellationEndsTheSearchAndLeavesTheQueryAsItWas)
{
    struct Case
    {
        bool substructure;
        const char* query;
        const char* target;
    };
    // The substructure case needs a chain through a target atom outside the query, so the
    // query copy is extended while the chain is checked.
    const Case cases[] = {
        {true, "C=O", "CC(O)=C"},
        {true, "CC=O", "C=C(O)C"},
        {true, "CC(=O)C", "CCC(O)=C"},
        {false, "CC(=O)CCCC(=O)C", "C=C(O)CCCC(O)=C"},
    };
    for (const Case& c : cases)
    {
        // Whether a middle poll count cancels depends on how many polls the search makes;
        // the first always does, a thousand never does here.
        for (int poll : {1, 2, 3, 5, 8, 1000})
        {
            SCOPED_TRACE(std::string(c.query) + " / " + c.target + " / poll " + std::to_string(poll));
            auto t = molecule(c.target);
            MoleculeTautomerMatcher matcher(*t, c.substructure);
            if (c.substructure)
                matcher.setQuery(*smarts(c.query));
            else
                matcher.setQuery(*molecule(c.query));
            bool cancelled = false;
            {
                ScopedCancellationHandler guard(std::make_shared<CancelledFrom>(poll));
                try
                {
                    matcher.find();
                }
                catch (const EmbeddingEnumerator::TimeoutException& e)
                {
                    cancelled = true;
                    EXPECT_STREQ(e.message(), "embedding enumerator timeout: cancelled");
                }
            }
            if (poll == 1)
            {
                EXPECT_TRUE(cancelled);
            }
            if (poll == 1000)
            {
                EXPECT_FALSE(cancelled);
            }
            EXPECT_TRUE(matcher.find());
            EXPECT_TRUE(matcher.find());
        }
    }
}

TEST(TautomerMatcherTest, EveryMoleculeMatchesARenumberedCopyOfItself)
{
    std::ifstream in(std::string(testData("")) + "/nci-5k.smi");
    ASSERT_TRUE(in.good());
    std::mt19937 random(17);
    std::string line;
    int checked = 0;
    for (int index = 0; std::getline(in, line) && index < 1500; index++)
    {
        if (index % 3 != 0)
            continue;
        const std::string smiles = line.substr(0, line.find('\t'));
        std::unique_ptr<Molecule> mol;
        try
        {
            mol = molecule(smiles);
        }
        catch (const Exception&)
        {
            continue;
        }
        // Both the drawn and the aromatic form, in alternation.
        if (index % 2 == 0)
            mol->aromatize(AromaticityOptions());
        Array<int> vertices;
        for (int v = mol->vertexBegin(); v != mol->vertexEnd(); v = mol->vertexNext(v))
            vertices.push(v);
        std::shuffle(vertices.ptr(), vertices.ptr() + vertices.size(), random);
        Molecule copy;
        copy.makeSubmolecule(*mol, vertices, nullptr);

        MoleculeTautomerMatcher matcher(copy, false);
        matcher.setQuery(*mol);
        EXPECT_TRUE(matcher.find()) << smiles;
        checked++;
    }
    EXPECT_GE(checked, 400);
}

TEST(TautomerMatcherTest, SubstructureModeReadsAromaticTargetsThroughKekuleStructures)
{
    struct Case
    {
        const char* query;
        const char* target;
        bool expected;
    };
    // Queries read as query SMILES (aliphatic letters mean any carbon), targets aromatic.
    const Case cases[] = {
        {"C1=CC=CC=C1", "c1ccccc1", true},
        {"O=C1NC=CC=C1", "Oc1ccccn1", true},
        {"N=C1C=CC=CN1", "Nc1ccccn1", true},
        {"O=C1C=CC=CC1", "Oc1ccccc1", true},
        // not tautomers: another ring atom, another position, two hydrogens apart
        {"O=C1NC=CC=C1", "Oc1ccccc1", false},
        {"O=C1NC=CC=C1", "c1ccncc1O", false},
        {"O=C1C=CC(=O)C=C1", "Oc1ccc(O)cc1", false},
        // an aromatic query bond never carries a chain
        {"Oc1ccccn1", "O=C1C=CC=CN1", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " / " + c.target);
        auto t = molecule(c.target);
        MoleculeTautomerMatcher matcher(*t, true);
        matcher.setQuery(*querySmiles(c.query));
        EXPECT_EQ(matcher.find(), c.expected);
    }
}

TEST(TautomerMatcherTest, ChainsDeeperThanTheNestingLimitAreNotFollowed)
{
    struct Case
    {
        int doubleBonds;
        bool expected;
    };
    // A 1,n hydrogen shift along a polyene aldehyde: the chain runs over the whole
    // molecule, one nesting level per atom. Past the limit the search gives up instead of
    // exhausting the native stack.
    const Case cases[] = {{10, true}, {90, true}, {110, false}};
    for (const Case& c : cases)
    {
        std::string query = "O=C";
        std::string target = "OC=C";
        for (int i = 0; i < c.doubleBonds; i++)
            query += "C=C";
        for (int i = 1; i < c.doubleBonds; i++)
            target += "C=C";
        query += "C";
        target += "C=C";
        for (bool substructure : {false, true})
        {
            SCOPED_TRACE(std::to_string(c.doubleBonds) + (substructure ? " substructure" : " exact"));
            const bool found =
                substructure ? substructureTautomer(query, target, "TAU") : exactTautomer(query, target, "TAU");
            EXPECT_EQ(found, c.expected);
        }
    }
}

namespace
{
    // Counts the polls of a search and never cancels: the amount of work a search does.
    class PollCounter : public CancellationHandler
    {
    public:
        bool isCancelled() override
        {
            polls++;
            return false;
        }
        const char* cancelledRequestMessage() override
        {
            return "";
        }
        long polls = 0;
    };

    // As the cartridge searches: the query as drawn, the target aromatized.
    bool drawnQueryMatches(const std::string& query, const std::string& target, long* polls = nullptr)
    {
        auto t = molecule(target);
        t->aromatize(AromaticityOptions());
        auto counter = std::make_shared<PollCounter>();
        ScopedCancellationHandler guard(counter);
        MoleculeTautomerMatcher matcher(*t, true);
        matcher.setQuery(*querySmiles(query));
        const bool found = matcher.find();
        if (polls != nullptr)
            *polls = counter->polls;
        return found;
    }
}

TEST(TautomerMatcherTest, SubstructureModeAnswersKekuleAndAromaticQueries)
{
    struct Case
    {
        const char* query;
        const char* target;
        bool expected;
    };
    const Case cases[] = {
        {"C1=CC=CC=C1", "C1CCCCC1", false},
        {"C1=CC=CC=C1", "C1=CCCCC1", false},
        {"C1=CC=CC=C1", "c1ccccc1", true},
        {"c1ccccc1", "C1=CC=CC=C1", true},
        {"OC1=CC=CC=C1", "Oc1ccccc1", true},
        {"OC1=CC=CC=C1", "O=C1CC=CC=C1", true},
        {"OC1=CC=CC=C1", "OC1CCCCC1", false},
        {"C1=CC=C(C=C1)C1=CC=CC=C1", "c1ccc(cc1)-c1ccccc1", true},
        {"C1=CC=C(C=C1)C1=CC=CC=C1", "CCCOc1ccccc1N1C(=O)C2C(C1=O)C1c3ccccc3C2c2ccc(C)cc21", false},
        {"c1ccc(cc1)-c1ccccc1", "CCCOc1ccccc1N1C(=O)C2C(C1=O)C1c3ccccc3C2c2ccc(C)cc21", false},
        // chains through target atoms outside the query: along alternating bonds only
        {"C=O", "CC(O)=CC(O)=C", true},
        {"C=O", "OCC=C", false},
        {"C=O", "OC=CC", true},
        {"CC=O", "OC=CC=CC", true},
        {"CC=O", "OCC=CC", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " / " + c.target);
        EXPECT_EQ(drawnQueryMatches(c.query, c.target), c.expected);
    }
}

TEST(TautomerMatcherTest, KekuleQueryOnRingsNoChainCanExplainStopsEarly)
{
    struct Case
    {
        const char* query;
        const char* target;
        // The work allowed, in polls of the cancellation handler.
        long maxPolls;
    };
    // The Kekule rings land on partly saturated rings of the target in many ways; none of
    // them can be explained by chains, and the search has to find that out without walking
    // every path of the molecule for every chain it could close elsewhere.
    const Case cases[] = {
        {"C1=CC=C(C=C1)C1=CC=CC=C1", "CCCOc1ccccc1N1C(=O)C2C(C1=O)C1c3ccccc3C2c2ccc(C)cc21", 500},
        {"C1=CC=C(C=C1)C1=CC=CC=C1", "COc1cc(C2c3cc4c(cc3C(OC3OC5COC(C)OC5C(O)C3O)C3COC(=O)C23)OCO4)cc(OC)c1O", 500},
        {"OC1=CC=CC=C1", "CCOC(=O)C1C(=O)c2c3c(ccc2N1C(C)=O)C(=O)c1ccccc1C3=O", 1500},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " / " + c.target);
        long polls = 0;
        EXPECT_FALSE(drawnQueryMatches(c.query, c.target, &polls));
        EXPECT_LE(polls, c.maxPolls);
    }
}
