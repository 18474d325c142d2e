// Reaction exact matching: equal molecules on each side up to atom order, under the
// condition flags ELE, MAS, STE, AAM and RCT, with implied terminal hydrogens left out and
// map numbers paired the same way on both sides.
#include <gtest/gtest.h>

#include <vector>

#include "reaction/reaction_exact_matcher.h"
#include "reaction_match_test_support.h"

using namespace velmor;
using namespace reaction_match_test;

namespace
{
    constexpr int R = BaseReaction::REACTANT;
    constexpr int ELE = ReactionExactMatcher::CONDITION_ELE;
    constexpr int MAS = ReactionExactMatcher::CONDITION_MAS;
    constexpr int STE = ReactionExactMatcher::CONDITION_STE;
    constexpr int AAM = ReactionExactMatcher::CONDITION_AAM;
    constexpr int RCT = ReactionExactMatcher::CONDITION_RCT;
    constexpr int ALL = ReactionExactMatcher::CONDITION_ALL;

    struct Case
    {
        const char* name;
        const char* query;
        const char* target;
        std::vector<Mark> marks;
        // Condition bits for the matcher: 0 asks for none of them, and -1 has every bit set, so it
        // includes ALL.
        int flags;
        bool expected;
    };

    // Both reactions are built by the same helper and given the whole mark list; the last argument
    // says which one is being marked, so one list can hold different values for each. Flags must
    // be in place before find() runs, and the two locals keep the reactions alive until it
    // returns.
    bool matches(const Case& c)
    {
        auto queryRxn = target(c.query);
        applyMarks(*queryRxn, c.marks, true);
        auto targetRxn = target(c.target);
        applyMarks(*targetRxn, c.marks, false);
        ReactionExactMatcher matcher(*queryRxn, *targetRxn);
        matcher.flags = c.flags;
        return matcher.find();
    }

    Mark centre(bool onQuery, int value)
    {
        // The cases use this on CC>>C, where the reactant's C-C bond is the only bond to mark.
        return Mark{onQuery, R, 0, Mark::CENTRE, 0, value};
    }
}

TEST(ReactionExactMatcherTest, ConditionFlagsNameTheCoreWords)
{
    EXPECT_EQ(ALL, 783);
    // 783 is 512 + 256 + 8 + 4 + 2 + 1. The 8 is written as a number because this file has no name
    // for it.
    EXPECT_EQ(ALL, ELE | MAS | STE | 8 | AAM | RCT);
}

// Several pairs run both with and without one word, so that a failure can be laid to that word:
// opposite stereocentres fail under STE and pass under ELE | MAS. Atom count and element need no
// word: C.O against C.N fails even with flags 0.
TEST(ReactionExactMatcherTest, MatchesUnderConditionFlags)
{
    // Number pairing also counts with flags 0. In the renamed case 1 pairs with 2 and 2 with 1 on
    // both sides, so it matches; in the next one 1 pairs with 1 among the reactants but with 2
    // among the products, so it fails. For catalysts, C>>C has 2 molecules against 3 in C>O>C and
    // fails, while C>O>C and C>N>C both have 3 and match although the middle differs.
    const std::vector<Case> cases = {
        {"same reaction, other atom and molecule order", "CC(=O)O.OC>>CC(=O)OC", "CO.OC(C)=O>>COC(C)=O", {}, -1,
         true},
        {"same reaction under every word", "CC(=O)O.OC>>CC(=O)OC", "CO.OC(C)=O>>COC(C)=O", {}, ALL, true},
        {"aromatic and Kekule rings", "c1ccccc1>>C", "C1=CC=CC=C1>>C", {}, ALL, true},
        {"more atoms in the target", "CC>>C", "CCC>>C", {}, 0, false},
        {"molecules swapped between the sides", "C>>O", "O>>C", {}, 0, false},
        {"several molecules per side", "C.O>>CO", "O.C>>OC", {}, ALL, true},
        {"one molecule differs", "C.O>>CO", "C.N>>CO", {}, 0, false},

        // Charges, isotopes and bond orders count only under their words.
        {"charge, isotope and order differ, no words", "C=C>>CO", "[13CH3]C>>C[O-]", {}, 0, true},
        {"charge and order differ under ELE", "C=C>>CO", "CC>>C[O-]", {}, ELE, false},
        {"bond order differs under ELE", "C=C>>CO", "CC>>CO", {}, ELE, false},
        {"charge differs under ELE", "CC>>CO", "CC>>C[O-]", {}, ELE, false},
        {"isotope differs under MAS", "CC>>CO", "[13CH3]C>>CO", {}, MAS, false},
        {"isotope differs without MAS", "CC>>CO", "[13CH3]C>>CO", {}, ELE | STE, true},

        // Terminal hydrogens on heavier atoms are implied; H2 always takes part.
        {"explicit terminal hydrogen", "CC>>CO", "[H]CC>>CO", {}, ALL, true},
        {"deuterium under MAS", "[H]CC>>CO", "[2H]CC>>CO", {}, MAS, false},
        {"deuterium in the query under MAS", "[2H]CC>>CO", "[H]CC>>CO", {}, MAS, false},
        {"deuterium on both under MAS", "[2H]CC>>CO", "CC[2H]>>CO", {}, MAS, true},
        {"deuterium without MAS", "[H]CC>>CO", "[2H]CC>>CO", {}, ELE | STE, true},
        {"hydrogen molecule", "[H][H]>>O", "[H][H]>>O", {}, ALL, true},
        {"hydrogen molecule with deuterium under MAS", "[H][H]>>O", "[2H][H]>>O", {}, MAS, false},
        {"hydrogen molecule with deuterium without MAS", "[H][H]>>O", "[2H][H]>>O", {}, ELE, true},

        {"opposite stereocentres under STE", "C[C@H](N)O>>C", "C[C@@H](N)O>>C", {}, STE, false},
        {"opposite stereocentres without STE", "C[C@H](N)O>>C", "C[C@@H](N)O>>C", {}, ELE | MAS, true},
        {"stereocentre against a plain atom under STE", "C[C@H](N)O>>C", "CC(N)O>>C", {}, STE, false},
        {"stereocentre against a plain atom without STE", "C[C@H](N)O>>C", "CC(N)O>>C", {}, 0, true},

        // AAM asks for a number where the other has one, not for the same number.
        {"numbers 3 and 9 under AAM", "[CH4:3]>>C", "[CH4:9]>>C", {}, AAM, true},
        {"number against none under AAM", "[CH4:3]>>C", "C>>C", {}, AAM, false},
        {"none against a number under AAM", "C>>C", "[CH4:9]>>C", {}, AAM, false},
        {"number against none without AAM", "[CH4:3]>>C", "C>>C", {}, ALL & ~AAM, true},
        {"numbers renamed consistently", "[CH3:1][OH:2]>>[CH2:1]=[O:2]", "[CH3:2][OH:1]>>[CH2:2]=[O:1]", {}, ALL,
         true},
        {"numbers paired differently across the sides", "[CH3:1][OH:2]>>[CH2:1]=[O:2]",
         "[CH3:1][OH:2]>>[CH2:2]=[O:1]", {}, 0, false},

        {"reacting-centre flags 4 and 2 under RCT", "CC>>C", "CC>>C", {centre(true, 4), centre(false, 2)}, RCT, false},
        {"reacting-centre flags 4 and 4 under RCT", "CC>>C", "CC>>C", {centre(true, 4), centre(false, 4)}, RCT, true},
        {"reacting-centre flags 4 and 2 without RCT", "CC>>C", "CC>>C", {centre(true, 4), centre(false, 2)},
         ALL & ~RCT, true},

        // Catalysts count towards the molecule total but are not compared.
        {"catalyst only in the target", "C>>C", "C>O>C", {}, ALL, false},
        {"catalyst only in the query", "C>O>C", "C>>C", {}, ALL, false},
        {"catalysts on both", "C>O>C", "C>N>C", {}, ALL, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matches(c), c.expected) << c.name;
}

TEST(ReactionExactMatcherTest, MovedMatcherKeepsItsFlagsAndHooks)
{
    auto queryRxn = target("C[C@H](N)O>>C");
    auto targetRxn = target("C[C@@H](N)O>>C");
    ReactionExactMatcher first(*queryRxn, *targetRxn);
    // ELE without STE is what lets these opposite centres match. If the move lost the flags and
    // STE came back, find() would fail, as the table shows for the same pair.
    first.flags = ELE;
    ReactionExactMatcher moved(std::move(first));
    // The hook context is a plain pointer to the matcher itself, so the move has to redirect it; a
    // copied value would still point at first.
    EXPECT_EQ(moved.hook_context, static_cast<void*>(&moved));
    EXPECT_EQ(moved.flags, ELE);
    EXPECT_TRUE(moved.find());
}
