// The tautomer rule table of a context, filled rule by rule from the texts of both ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tautomer_rule_parser.h"
#include "zolta_context.h"
#include "zolta_core.h"

using namespace zolta;

namespace
{
    std::string failureOf(const std::function<void()>& op)
    {
        try
        {
            op();
        }
        catch (const velmor::Exception& e)
        {
            return e.message();
        }
        return "";
    }

    std::vector<int> elementsOf(const velmor::Array<int>& list)
    {
        return std::vector<int>(list.ptr(), list.ptr() + list.size());
    }
}

TEST(TautomerRule, SideTextGivesConditionAndElements)
{
    struct Case
    {
        const char* text;
        int aromaticity;
        std::vector<int> elements;
    };
    const Case cases[] = {
        {"1N,O,S", 1, {7, 8, 16}},
        {"0N", 0, {7}},
        {"C", -1, {6}},
        {"Cl,Br", -1, {17, 35}},
    };
    for (const Case& c : cases)
    {
        velmor::Array<int> elements;
        int aromaticity = 5;
        parseTautomerRuleSide(c.text, elements, aromaticity);
        EXPECT_EQ(aromaticity, c.aromaticity) << c.text;
        EXPECT_EQ(elementsOf(elements), c.elements) << c.text;
    }
}

TEST(TautomerRule, BadSideTextsAreRefused)
{
    struct Case
    {
        const char* text;
        const char* message; // empty: the element table's own refusal
    };
    const Case cases[] = {
        {"2N", "zolta: Bad tautomer configuration string format"},
        {"9C", "zolta: Bad tautomer configuration string format"},
        {"N;O", "zolta: Bad label list format"},
        {"1N O", "zolta: Bad label list format"},
        {"N2", "zolta: Bad label list format"},
        {"", ""},
        {"1", ""},
        {"N,,O", ""},
        {"Xx", ""},
    };
    for (const Case& c : cases)
    {
        velmor::Array<int> elements;
        int aromaticity = 0;
        const std::string failure = failureOf([&] { parseTautomerRuleSide(c.text, elements, aromaticity); });
        EXPECT_FALSE(failure.empty()) << c.text;
        if (c.message[0] != 0)
        {
            EXPECT_EQ(failure, c.message) << c.text;
        }
    }
}

TEST(TautomerRule, RuleIndexMustLieBetweenOneAndThirtyOne)
{
    struct Case
    {
        int n;
        const char* message;
    };
    const Case cases[] = {
        {0, "zolta: tautomer rule index 0 is out of range"},
        {32, "zolta: tautomer rule index 32 is out of range"},
        {-3, "zolta: tautomer rule index -3 is out of range"},
        {1, ""},
        {31, ""},
    };
    for (const Case& c : cases)
    {
        ZoltaContext context(0);
        ZoltaCore core;
        core.bindContexts(&context, nullptr, nullptr);
        EXPECT_EQ(failureOf([&] { core.addTautomerRule(c.n, "N", "O"); }), c.message) << c.n;
        EXPECT_EQ(context.tautomer_rules.size(), c.message[0] == 0 ? c.n : 0);
    }
}

TEST(TautomerRule, RulesFillTheirSlotsAndReplaceEarlierOnes)
{
    struct Step
    {
        int n;
        const char* begin;
        const char* end;
    };
    struct Case
    {
        std::vector<Step> steps;
        int size;
        std::vector<int> filled;        // slots holding a rule
        std::vector<int> firstElements; // of the rule in the last filled slot, begin side
    };
    const Case cases[] = {
        {{{5, "N", "O"}}, 5, {4}, {7}},
        {{{5, "N", "O"}, {5, "1S", "C"}}, 5, {4}, {16}},
        {{{3, "N", "O"}, {1, "C", "C"}}, 3, {0, 2}, {7}},
    };
    for (const Case& c : cases)
    {
        ZoltaContext context(0);
        ZoltaCore core;
        core.bindContexts(&context, nullptr, nullptr);
        for (const Step& step : c.steps)
            EXPECT_EQ(core.addTautomerRule(step.n, step.begin, step.end), 0);
        ASSERT_EQ(context.tautomer_rules.size(), c.size);
        std::vector<int> filled;
        for (int i = 0; i < context.tautomer_rules.size(); i++)
            if (context.tautomer_rules.getPtr(i) != nullptr)
                filled.push_back(i);
        EXPECT_EQ(filled, c.filled);
        EXPECT_EQ(elementsOf(context.tautomer_rules[c.filled.back()].list1), c.firstElements);
    }
}

TEST(TautomerRule, RefusedRuleLeavesTheSlotAlone)
{
    ZoltaContext context(0);
    ZoltaCore core;
    core.bindContexts(&context, nullptr, nullptr);
    core.addTautomerRule(2, "N", "O");
    EXPECT_EQ(failureOf([&] { core.addTautomerRule(2, "S", "N;O"); }), "zolta: Bad label list format");
    ASSERT_EQ(context.tautomer_rules.size(), 2);
    EXPECT_EQ(elementsOf(context.tautomer_rules[1].list1), std::vector<int>{7});
    EXPECT_EQ(elementsOf(context.tautomer_rules[1].list2), std::vector<int>{8});
}

TEST(TautomerRule, ReadyFlagIsSetAndClearedWithTheTable)
{
    ZoltaContext context(0);
    ZoltaCore core;
    core.bindContexts(&context, nullptr, nullptr);
    core.addTautomerRule(1, "N", "O");
    EXPECT_EQ(core.tautomerRulesReady(), 0);
    EXPECT_TRUE(context.tautomer_rules_ready);
    core.clearTautomerRules();
    EXPECT_FALSE(context.tautomer_rules_ready);
    EXPECT_EQ(context.tautomer_rules.size(), 0);
}
