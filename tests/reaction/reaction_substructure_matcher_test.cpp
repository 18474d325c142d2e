// Reaction substructure matching: sides and molecule pairing, map numbers across sides,
// reacting-centre, exact-change and inversion marks, recursive SMARTS over several target
// molecules and the SMARTS reading of map numbers; plus the matcher's reports and errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/exception.h"
#include "molecule/base_molecule.h"
#include "reaction/reaction_atom_neighbourhood_counters.h"
#include "reaction/reaction_substructure_matcher.h"
#include "reaction_match_test_support.h"

using namespace velmor;
using namespace reaction_match_test;

namespace
{
    constexpr int R = BaseReaction::REACTANT;
    constexpr int P = BaseReaction::PRODUCT;

    // q() and t() differ only in the onQuery flag, by which applyMarks() later picks its marks, so
    // a case can keep query and target marks in one list.
    Mark q(int side, int ordinal, Mark::Kind kind, int index, int value)
    {
        return Mark{true, side, ordinal, kind, index, value};
    }

    Mark t(int side, int ordinal, Mark::Kind kind, int index, int value)
    {
        return Mark{false, side, ordinal, kind, index, value};
    }

    // The name is a borrowed pointer, so its text must outlive the case. One expected value covers
    // the plain, counted and transposed runs.
    struct Case
    {
        const char* name;
        const char* query;
        bool smarts;
        const char* target;
        std::vector<Mark> marks;
        bool aamCheck;
        bool expected;
    };

    // The way the cartridge runs a query (transposed copy), and the plain query; with and
    // without neighbourhood counters, which may only prune, never change an answer.
    bool matches(const Case& c, bool transpose, bool counters)
    {
        // Both reactions are read afresh on each call, so marks set for one run cannot leak into
        // the next. The marks go on before the transposed copy is made and before the counters are
        // calculated, because both are taken from the marked reactions.
        auto queryRxn = query(c.query, c.smarts);
        applyMarks(*queryRxn, c.marks, true);
        auto targetRxn = target(c.target);
        applyMarks(*targetRxn, c.marks, false);

        QueryReaction transposed;
        QueryReaction* used = queryRxn.get();
        if (transpose)
        {
            transposed.makeTransposedForSubstructure(*queryRxn);
            used = &transposed;
        }
        // The counters and the transposed query are declared before the matcher, so they are
        // destroyed after it. The matcher is given pointers to the counters, which must live
        // through find().
        ReactionAtomNeighbourhoodCounters queryCounters;
        ReactionAtomNeighbourhoodCounters targetCounters;
        ReactionSubstructureMatcher matcher(*targetRxn);
        matcher.setQuery(*used);
        matcher.smarts_aam_check = c.aamCheck;
        if (counters)
        {
            // Counted on the same reaction that setQuery() got, so that counters and matcher speak
            // of the same atoms in the transposed run too.
            queryCounters.calculate(*used);
            targetCounters.calculate(*targetRxn);
            matcher.setNeiCounters(&queryCounters, &targetCounters);
        }
        return matcher.find();
    }

    bool hasIgnorableMark(const Case& c)
    {
        for (const Mark& mark : c.marks)
            if (mark.kind == Mark::IGNORABLE)
                return true;
        return false;
    }

    void runCases(const std::vector<Case>& cases)
    {
        // Each case runs plain, plain with counters and, where allowed, transposed with counters.
        // A failed expectation does not stop the loop, and the suffix after the name tells which
        // run went wrong.
        for (const Case& c : cases)
        {
            EXPECT_EQ(matches(c, false, false), c.expected) << c.name;
            EXPECT_EQ(matches(c, false, true), c.expected) << c.name << " (counters)";
            // The transposed copy carries no ignorable-mapping flags.
            if (!hasIgnorableMark(c))
            {
                EXPECT_EQ(matches(c, true, true), c.expected) << c.name << " (transposed)";
            }
        }
    }
}

TEST(ReactionSubstructureMatcherTest, PairsMoleculesSideBySide)
{
    // Each query molecule needs a target molecule of its own on the same side. In "C.CO" against
    // "CO.C" the query C also fits CO, but that leaves only C for the query CO, so the matcher
    // must undo the first choice. OCCO holds CO twice, yet it can serve just one of two CO
    // queries, and the other molecule, C, does not contain CO.
    const std::vector<Case> cases = {
        {"empty query matches any target", ">>", true, "CC>>CO", {}, false, true},
        {"more query reactants than target reactants", "C.O>>", true, "CO>>CO", {}, false, false},
        {"more query products than target products", ">>C.O", true, "CO>>CO", {}, false, false},
        {"reactant and product fragments", "[#6][#8]>>[#6]=[#8]", true, "CCO>>CC=O", {}, false, true},
        {"product fragment missing", "[#6][#8]>>[#6]#[#7]", true, "CCO>>CC=O", {}, false, false},
        {"a reactant is not looked for among products", "[#7]>>", true, "C>>N", {}, false, false},
        {"backtracks to the second target molecule", "C.CO>>", true, "CO.C>>", {}, false, true},
        {"two query molecules cannot share a target molecule", "CO.CO>>", true, "OCCO.C>>", {}, false, false},
        {"several molecules on each side", "[#6].[#7]>>[#6][#7].[#8]", true, "CC.N>>CCN.O", {}, false, true},
        {"target catalysts are ignored", "CC>>CO", true, "CC>O>CO", {}, false, true},
        {"query catalysts are ignored", "CC>[Na]>CO", true, "CC>>CO", {}, false, true},
        {"SMILES query", "CCO>>CC=O", false, "CCCO>>CCC=O", {}, false, true},
        {"aromatic SMILES query", "c1ccccc1>>", false, "Cc1ccccc1>>", {}, false, true},
        {"aromatic SMILES query against a saturated ring", "c1ccccc1>>", false, "C1CCCCC1>>", {}, false, false},
        {"same stereocentre", "C[C@H](N)O>>", false, "CC[C@H](N)O>>", {}, false, true},
        {"opposite stereocentre", "C[C@H](N)O>>", false, "C[C@@H](N)O>>", {}, false, false},
        {"query without stereo against a stereocentre", "CC(N)O>>", false, "C[C@@H](N)O>>", {}, false, true},
        {"stereocentre query against a plain atom", "C[C@H](N)O>>", false, "CC(N)O>>", {}, false, false},
    };
    runCases(cases);
}

TEST(ReactionSubstructureMatcherTest, MapNumbersTellTheSameStoryOnBothSides)
{
    const char* oxidation = "[C:1][O:2]>>[C:1]=[O:2]";
    // Query numbers only say which atoms correspond across the arrow; their values need not occur
    // in the target. Against 7 and 8, query 1 goes to 7 and 2 to 8 on both sides, which agrees.
    // With swapped product numbers the carbon is 1 on the left and 2 on the right, so the match is
    // refused. A target without numbers is accepted. In the last two rows the written order of the
    // products does not matter: Cl must sit on carbon 1, because the reactant with O has that
    // number.
    const std::vector<Case> cases = {
        {"numbers agree", oxidation, true, "[CH3:1][OH:2]>>[CH2:1]=[O:2]", {}, false, true},
        {"other numbers, same pairing", oxidation, true, "[CH3:7][OH:8]>>[CH2:7]=[O:8]", {}, false, true},
        {"unmapped target", oxidation, true, "CO>>C=O", {}, false, true},
        {"target numbers swapped in the product", oxidation, true, "[CH3:1][OH:2]>>[CH2:2]=[O:1]", {}, false, false},
        {"partner atom with another number", oxidation, true, "[CH3:1][OH:3]>>[CH2:1]=[O:2]", {}, false, false},
        {"only candidates numbered 7 and 8", "[N:1]>>[N:1]", true, "C[NH2:7]>>C[NH2:8]", {}, false, false},
        {"only candidates numbered 7 and 7", "[N:1]>>[N:1]", true, "C[NH2:7]>>C[NH2:7]", {}, false, true},
        {"number only in the query's other side", "[C:3]>>[C:3]", true, "[CH4:3]>>[CH4:4]", {}, false, false},
        {"target number absent from the target's other side", "[C:3]>>[C:3]", true, "C>>[CH4:4]", {}, false, false},
        // The target's reactants hold 5 twice: the reactant pair is searched freely and
        // checked against the product's numbers at the end.
        {"free second-side pair with another number", "[N:1]>>[N:1]", true, "[NH2:6]C([CH3:5])[CH3:5]>>[NH3:5]", {},
         false, false},
        {"free second-side pair with the same number", "[N:1]>>[N:1]", true, "[NH2:5]C([CH3:5])[CH3:6]>>[NH3:5]", {},
         false, true},
        // The product side holds 3 twice: a reactant embedding whose first mapped atom
        // carries 3 cannot say which product it goes to, and is refused.
        {"repeated query number, only embedding refused", "[C:3]>>[C:3].[N:3]", true, "[CH4:3]>>[CH4:3].N", {},
         false, false},
        {"repeated query number, unmapped atom taken", "[C:3]>>[C:3].[N:3]", true, "[CH3:3]C>>[CH4:3].N", {}, false,
         true},
        {"two reactants anchor two products", "[C:1].[N:2]>>[C:1].[N:2]", true, "[CH4:1].[NH3:2]>>[NH3:2].[CH4:1]",
         {}, false, true},
        {"products swapped between reactants", "[C:1]O.[C:2]N>>[C:1]Cl.[C:2]Br", true,
         "[CH3:1]O.[CH3:2]N>>[CH3:2]Cl.[CH3:1]Br", {}, false, false},
        {"products paired with their reactants", "[C:1]O.[C:2]N>>[C:1]Cl.[C:2]Br", true,
         "[CH3:1]O.[CH3:2]N>>[CH3:2]Br.[CH3:1]Cl", {}, false, true},
    };
    runCases(cases);
}

TEST(ReactionSubstructureMatcherTest, ReactingCentreFlagsOfBonds)
{
    struct Flags
    {
        int query;
        int target;
        bool expected;
    };
    // A query flag of 4, 8 or a sum with them needs its bits in the target: 12 is found in 13 but
    // not in 4, and 9 not in 8. The others are special: 0 accepts the target values tried here, 2
    // also accepts an unset 0, -1 accepts 2 and 10 but not 4, and 1 accepts 0, 4 and 8 but neither
    // 2 nor -1.
    const Flags flags[] = {
        {0, 0, true},   {0, 4, true},   {0, 12, true},  {2, 2, true},  {2, 10, true}, {2, 0, true},
        {2, 4, false},  {2, 8, false},  {-1, 2, true},  {-1, 10, true}, {-1, 4, false}, {1, 4, true},
        {1, 8, true},   {1, 0, true},   {1, 2, false},  {1, -1, false}, {4, 4, true},  {4, 12, true},
        {12, 4, false}, {12, 13, true}, {8, 4, false},  {9, 8, false},  {9, 9, true},
    };
    std::vector<Case> cases;
    std::vector<std::string> names;
    for (const Flags& f : flags)
        names.push_back("query flag " + std::to_string(f.query) + ", target flag " + std::to_string(f.target));
    // A second loop is needed because the c_str() pointers stay valid only while names does not
    // grow: push_back() may move the strings and leave earlier cases with dangling names. For the
    // same reason names must outlive runCases().
    for (size_t k = 0; k < names.size(); k++)
        cases.push_back({names[k].c_str(), "CC>>C", true, "CC>>C",
                         {q(R, 0, Mark::CENTRE, 0, flags[k].query), t(R, 0, Mark::CENTRE, 0, flags[k].target)}, false,
                         flags[k].expected});
    runCases(cases);
}

TEST(ReactionSubstructureMatcherTest, ExactChangeAtomsAllowOnlyTheirChanges)
{
    // The middle carbon of C-C-O: bond 0 to the carbon, bond 1 to the oxygen.
    struct Change
    {
        const char* name;
        int exact;
        int query0, query1;
        int target0, target1;
        bool expected;
    };
    // With the exact flag on, the target's flags must be accounted for by the query. Against
    // target 4, 2 the query 1, 0 fails, while 1, 2 and 1, -1 pass. Each centre flag also needs a
    // change of its own: 1, 1 fits 4, 8 but not 4, 0. The last row, with the exact flag off, lets
    // an unasked 4 pass.
    const Change changes[] = {
        {"centre flag stands for one change, the other change unasked", 1, 1, 0, 4, 2, false},
        {"centre flag and an unchanged bond", 1, 1, 2, 4, 2, true},
        {"centre flag and a not-centre bond", 1, 1, -1, 4, 2, true},
        {"no changes anywhere", 1, 0, 0, 0, 0, true},
        {"target change the query does not allow", 1, 0, 0, 4, 0, false},
        {"query centre but no target change", 1, 1, 0, 0, 0, false},
        {"made or broken on both", 1, 4, 0, 4, 0, true},
        {"two centre flags for two changes", 1, 1, 1, 4, 8, true},
        {"two centre flags for one change", 1, 1, 1, 4, 0, false},
        {"without the exact-change flag any change is fine", 0, 0, 0, 4, 0, true},
    };
    std::vector<Case> cases;
    // The exact flag goes on the query atom only. Index 1 of the EXACT mark is an atom, while the
    // CENTRE indices 0 and 1 are the bonds on either side of it.
    for (const Change& c : changes)
        cases.push_back({c.name,
                         "CCO>>C",
                         true,
                         "CCO>>C",
                         {q(R, 0, Mark::EXACT, 1, c.exact), q(R, 0, Mark::CENTRE, 0, c.query0),
                          q(R, 0, Mark::CENTRE, 1, c.query1), t(R, 0, Mark::CENTRE, 0, c.target0),
                          t(R, 0, Mark::CENTRE, 1, c.target1)},
                         false,
                         c.expected});
    runCases(cases);
}

TEST(ReactionSubstructureMatcherTest, InversionFlagsOfQueryAtomsNeedTheSameOnTheTarget)
{
    struct Inversion
    {
        const char* name;
        int query;
        int target;
        bool expected;
    };
    // A query value of 0 accepts target values 0, 1 and 2. A query value of 1 or 2 needs the same
    // value, so a target atom without a flag is refused as well.
    const Inversion inversions[] = {
        {"none asked, none given", 0, 0, true},  {"none asked, inverted", 0, 1, true},
        {"none asked, retained", 0, 2, true},    {"inverted, inverted", 1, 1, true},
        {"inverted, none given", 1, 0, false},   {"inverted, retained", 1, 2, false},
        {"retained, retained", 2, 2, true},      {"retained, inverted", 2, 1, false},
    };
    std::vector<Case> cases;
    for (const Inversion& i : inversions)
        cases.push_back({i.name, "C>>C", true, "C>>C",
                         {q(P, 0, Mark::INVERSION, 0, i.query), t(P, 0, Mark::INVERSION, 0, i.target)}, false,
                         i.expected});
    runCases(cases);
}

TEST(ReactionSubstructureMatcherTest, RecursiveSmartsAnswersBelongToOneTargetMolecule)
{
    // Atom 1 of the first target molecule and atom 1 of the second give opposite answers to
    // the recursive part: an answer kept from the first molecule would decide the second.
    const std::vector<Case> cases = {
        {"carbonyl carbon only in the second molecule", "[C;$(C=O)]>>", true, "CC.CC=O>>", {}, false, true},
        {"carbonyl carbon of the first molecule refused by its inversion flag", "[C;$(C=O)]>>", true, "CC=O.CCC>>",
         {q(R, 0, Mark::INVERSION, 0, 1), t(R, 1, Mark::INVERSION, 1, 1)}, false, false},
        {"carbonyl carbon of the first molecule, accepted", "[C;$(C=O)]>>", true, "CC=O.CCC>>",
         {q(R, 0, Mark::INVERSION, 0, 1), t(R, 0, Mark::INVERSION, 1, 1)}, false, true},
        {"two recursive query molecules", "[C;$(C=O)].[C;$(CN)]>>", true, "CCN.CC=O>>", {}, false, true},
        {"two recursive query molecules, one missing", "[C;$(C=O)].[C;$(CN)]>>", true, "CCO.CC=O>>", {}, false,
         false},
        {"recursive product atom", "C>>[C;$(C=O)]", true, "C>>CC.CC=O", {}, false, true},
    };
    runCases(cases);
}

TEST(ReactionSubstructureMatcherTest, SmartsReadingOfMapNumbers)
{
    // With the check on, a numbered query atom needs a numbered target atom, on the reactant side
    // too, and the numbers must correspond: 6 with 6 passes, 6 with 5 does not. Unnumbered query
    // atoms accept numbered target atoms. The ignorable marks sit on query product atoms; in the
    // row with oxygen marked, the target oxygen is 3 on the left and 2 on the right, so the
    // pairing of the sides still refuses it.
    const std::vector<Case> cases = {
        {"mapped product atom on an unmapped target atom", "[C:1]>>[C:1]", true, "[CH4:1]>>C", {}, true, false},
        {"the same without the SMARTS check", "[C:1]>>[C:1]", true, "[CH4:1]>>C", {}, false, true},
        {"ignorable number on an unmapped target atom", "[C:1]>>[C:1]", true, "[CH4:1]>>C",
         {q(P, 0, Mark::IGNORABLE, 0, 1)}, true, true},
        // The flag frees the number from the SMARTS check, not from the pairing of the sides.
        {"ignorable number still pairs the sides", "[C:1][O:2]>>[C:1]=[O:2]", true, "[CH3:1][OH:3]>>[CH2:1]=[O:2]",
         {q(P, 0, Mark::IGNORABLE, 1, 1)}, true, false},
        {"product number 5 where the reactant got 6", "[C:2]>>[C:2]", true, "[CH4:6]>>[CH4:5]", {}, true, false},
        {"product number 6 where the reactant got 6", "[C:2]>>[C:2]", true, "[CH4:6]>>[CH4:6]", {}, true, true},
        {"mapped reactant atom on an unmapped target atom", "[C:1]>>C", true, "C>>C", {}, true, false},
        {"unmapped query atoms", "CO>>C=O", true, "[CH3:1][OH:2]>>[CH2:1]=[O:2]", {}, true, true},
        {"oxidation with numbers", "[C:1][O:2]>>[C:1]=[O:2]", true, "[CH3:4][OH:3]>>[CH2:4]=[O:3]", {}, true, true},
    };
    runCases(cases);
}

TEST(ReactionSubstructureMatcherTest, StereoChecksCanBeSwitchedOffButNotTheStereocentreType)
{
    struct Stereo
    {
        const char* query;
        const char* target;
        bool checkStereo;
        bool expected;
    };
    // Switching the check off drops the comparison of handedness, so @ matches @@. It does not
    // make a stereocentre query fit a plain atom: the third row is refused with the check off.
    const Stereo cases[] = {
        {"C[C@H](N)O>>", "C[C@@H](N)O>>", true, false},
        {"C[C@H](N)O>>", "C[C@@H](N)O>>", false, true},
        {"C[C@H](N)O>>", "CC(N)O>>", false, false},
        {"CC(N)O>>", "C[C@@H](N)O>>", false, true},
    };
    for (const Stereo& c : cases)
    {
        auto queryRxn = query(c.query, false);
        auto targetRxn = target(c.target);
        ReactionSubstructureMatcher matcher(*targetRxn);
        matcher.setQuery(*queryRxn);
        matcher.check_stereo = c.checkStereo;
        EXPECT_EQ(matcher.find(), c.expected) << c.query << " in " << c.target << " stereo " << c.checkStereo;
    }
}

TEST(ReactionSubstructureMatcherTest, ReportsPairsMappingsAndHighlighting)
{
    // The reactant's first embedding (onto the atom numbered 3) is refused; the second,
    // onto the unmapped carbon, is the match.
    auto queryRxn = query("[C:3]>>[C:3].[N:3]", true);
    auto targetRxn = target("[CH3:3]C>>[CH4:3].N");
    ReactionSubstructureMatcher matcher(*targetRxn);
    matcher.setQuery(*queryRxn);
    // Must be set before find(), because the search itself leaves the highlighting on the target
    // reaction.
    matcher.highlight_match = true;
    // An ASSERT, since the getters below throw when there is no mapping to report.
    ASSERT_TRUE(matcher.find());

    struct Pair
    {
        int side;
        int ordinal;
        int targetOrdinal;
        int targetAtom;
    };
    // The reactant carbon lands on atom 1, the second carbon of the target's reactant. In the
    // products C goes to molecule 0 and N to molecule 1, each on atom 0.
    const Pair pairs[] = {{R, 0, 0, 1}, {P, 0, 0, 0}, {P, 1, 1, 0}};
    for (const Pair& p : pairs)
    {
        // Ordinals are turned into reaction-wide molecule indices, which is what the getters work
        // with.
        const int molecule = moleculeOf(*queryRxn, p.side, p.ordinal);
        const int targetMolecule = moleculeOf(*targetRxn, p.side, p.targetOrdinal);
        EXPECT_EQ(matcher.getTargetMoleculeIndex(molecule), targetMolecule) << p.side << " " << p.ordinal;
        EXPECT_EQ(matcher.getQueryMoleculeMapping(molecule)[0], p.targetAtom) << p.side << " " << p.ordinal;
        EXPECT_TRUE(targetRxn->getBaseMolecule(targetMolecule).isAtomHighlighted(p.targetAtom));
    }
    // Atom 0 carries number 3 and was refused, so the abandoned attempt must leave no highlight
    // behind.
    EXPECT_FALSE(targetRxn->getBaseMolecule(moleculeOf(*targetRxn, R, 0)).isAtomHighlighted(0));
}

TEST(ReactionSubstructureMatcherTest, MovedMatcherKeepsItsHooksAndFinds)
{
    auto queryRxn = query("[C;$(C=O)]>>", true);
    auto targetRxn = target("CC.CC=O>>");
    ReactionSubstructureMatcher first(*targetRxn);
    first.setQuery(*queryRxn);
    // After the move hook_context must point to the new object, or the hooks would be handed the
    // address of the moved-from matcher. Do not use first from here on.
    ReactionSubstructureMatcher moved(std::move(first));
    EXPECT_EQ(moved.hook_context, static_cast<void*>(&moved));
    EXPECT_TRUE(moved.find());
    EXPECT_EQ(moved.getTargetMoleculeIndex(moleculeOf(*queryRxn, R, 0)), moleculeOf(*targetRxn, R, 1));
}

TEST(ReactionSubstructureMatcherTest, FailsWithItsMessages)
{
    struct Call
    {
        const char* query;
        const char* target;
        const char* message;
        void (*call)(ReactionSubstructureMatcher&, QueryReaction&);
    };
    // The calls cover a search without a query, a mapping asked for after a failed search (C does
    // not fit N), a molecule index that C>>C does not have, and an error raised by the search
    // itself. The lambdas capture nothing, which lets them convert to the plain function pointer
    // in Call.
    const Call calls[] = {
        {"C>>C", "N>>C", "reaction substructure matcher: no query",
         [](ReactionSubstructureMatcher& m, QueryReaction&) { m.find(); }},
        {"C>>C", "N>>C",
         "reaction substructure matcher: getQueryMoleculeMapping(): can not find mapping for query molecule 0",
         [](ReactionSubstructureMatcher& m, QueryReaction& qr) {
             m.setQuery(qr);
             m.find();
             m.getQueryMoleculeMapping(0);
         }},
        {"C>>C", "N>>C",
         "reaction substructure matcher: getTargetMoleculeIndex(): can not find mapping for query molecule 7",
         [](ReactionSubstructureMatcher& m, QueryReaction& qr) {
             m.setQuery(qr);
             m.getTargetMoleculeIndex(7);
         }},
        // A terminal query hydrogen is left out of the search, so its map number has no
        // target atom to be read from.
        {"C[H:2]>>C", "C>>C",
         "reaction substructure matcher: internal error: can not call atom with negative number -3",
         [](ReactionSubstructureMatcher& m, QueryReaction& qr) {
             m.setQuery(qr);
             m.smarts_aam_check = true;
             m.find();
         }},
    };
    for (const Call& c : calls)
    {
        auto queryRxn = query(c.query, true);
        auto targetRxn = target(c.target);
        ReactionSubstructureMatcher matcher(*targetRxn);
        try
        {
            // Each call has to throw, and the message must be equal to the letter, index included.
            c.call(matcher, *queryRxn);
            ADD_FAILURE() << "no error: " << c.message;
        }
        catch (const Exception& e)
        {
            EXPECT_STREQ(e.message(), c.message);
        }
    }
}
