// SMARTS reading: the constraint-tree shapes of atoms and bonds, component groups, the
// implicit SMARTS bond, recursive SMARTS and its nesting limit.

#include <gtest/gtest.h>

#include <string>

#include "../search/query_tree_text.h"
#include "base/buffer_scanner.h"
#include "formats/smiles_loader.h"

using namespace velmor;
using query_tree_text::dump;

namespace
{
    // Exceptions from the loader pass straight through, so a text that should load but is refused
    // fails the calling test instead of leaving a half-read query to be checked.
    void loadSmarts(const std::string& text, QueryMolecule& query)
    {
        BufferScanner scanner(text.c_str());
        SmilesLoader loader(scanner);
        loader.loadSMARTS(query);
    }

    // Turns the outcome into one string: the exception's message, or "" when the text loads. An
    // expected "" therefore means success. smiles_query picks the SMILES query entry point, which
    // refuses some of the notation that loadSMARTS accepts.
    std::string smartsError(const std::string& text, bool smiles_query = false)
    {
        try
        {
            // The length is passed explicitly because a bare C string ends at its first zero byte.
            // The 15-character text with an embedded zero in the recursive SMARTS test has to
            // reach the loader whole.
            BufferScanner scanner(text.c_str(), static_cast<int>(text.size()));
            SmilesLoader loader(scanner);
            QueryMolecule query;
            if (smiles_query)
                loader.loadQueryMolecule(query);
            else
                loader.loadSMARTS(query);
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "";
    }
}

TEST(SmartsLoader, BuildsAtomTrees)
{
    struct Case
    {
        const char* atom;
        const char* tree;
    };
    // The first two rows pin operator precedence. ';' binds loosest, so "[C,N;H1]" is an and whose
    // first child is the or; '&' binds tighter than ',', so in "[C&H1,N]" the hydrogen count
    // belongs to the carbon alone. An upper-case symbol gives two constraints, element and
    // non-aromatic (el6 with arom2), while "#1" gives the element only. Nested ands come out flat,
    // as "[CH2+]" shows with four children of one and.
    const Case cases[] = {
        {"[C,N;H1]", "and(or(and(el6,arom2),and(el7,arom2)),th1)"},
        {"[C&H1,N]", "or(and(el6,arom2,th1),and(el7,arom2))"},
        {"[CH2+]", "and(el6,arom2,th2,ch1)"},
        {"[C,N;!H0]", "and(or(and(el6,arom2),and(el7,arom2)),not(th0))"},
        {"[$(CC),$(CO)]", "or(fragment,fragment)"},
        {"[C;$(C=O)]", "and(el6,arom2,fragment)"},
        {"[#G3]", "or(el5,el13,el31,el49,el81,el113)"},
        {"[a]", "arom1"},
        {"[r5]", "small5"},
        {"[*]", "not(el1)"},
        {"[!#1]", "not(el1)"},
        {"[C@@]", "and(el6,arom2,chir0..2)"},
        {"[#X]", "and(not(el1),not(el6))"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.atom);
        QueryMolecule query;
        loadSmarts(c.atom, query);
        // An assertion rather than an expectation, since atom 0 is read next; a failure here also
        // ends the remaining cases.
        ASSERT_EQ(1, query.vertexCount());
        EXPECT_EQ(std::string(c.tree), dump(query.getAtom(0)));
    }
}

TEST(SmartsLoader, BuildsBondTrees)
{
    struct Case
    {
        const char* bond;
        const char* tree;
    };
    // Negation is resolved where it can be: "!@" becomes the opposite topology top2 instead of a
    // not node, and the two marks in "!!=" cancel to plain ord2.
    const Case cases[] = {
        {"-,:", "or(ord1,ord4)"}, {"=;@", "and(ord2,top1)"}, {"-;!@", "and(ord1,top2)"}, {"~", "bany"}, {"/?", "ord1/4"}, {"=,", "ord1"}, {",=", "ord2"}, {"=;", "ord2"},
        {"!!=", "ord2"}, {"", "ord1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bond);
        QueryMolecule query;
        // Both neighbours are upper-case carbons, so the empty bond text comes out as plain ord1,
        // with no aromatic alternative. The bond under test is the query's single edge, index 0.
        loadSmarts(std::string("C") + c.bond + "C", query);
        ASSERT_EQ(1, query.edgeCount());
        EXPECT_EQ(std::string(c.tree), dump(query.getBond(0)));
    }
}

TEST(SmartsLoader, RefusesWithItsMessage)
{
    struct Case
    {
        const char* text;
        bool smiles_query;
        const char* message;
    };
    // Messages are compared whole, prefix included; those starting with "array:" or "scanner:" are
    // matched as they arrive, without the loader's prefix. The numeric rows use the first value
    // past each limit: 119 for elements, 100 where 99 is the maximum.
    const Case cases[] = {
        {"((C))", false, "SMILES loader: hierarchical component-level grouping is not allowed"},
        {"(C)C", false, "array: stack underflow"},
        {"[C;N]", true, "SMILES loader: ';' is allowed only for query molecules with smarts_mode"},
        {"C=1CCCC-1", false, "SMILES loader: cycle 1: closing bond description - does not match pending bond description ="},
        {"C=1CC", false, "SMILES loader: probably pending bond 0 not closed"},
        {"CC(C", false, "SMILES loader: unclosed branch"},
        {"(CC", false, "SMILES loader: unclosed branch"},
        {"CC(C", true, "SMILES loader: unclosed branch"},
        {"[C;]", false, "SMILES loader: empty atom?"},
        {"[C$(CC]", false, "scanner: BufferScanner::read() error"},
        {"C-,C", true, "SMILES loader: ',' is allowed only with smarts_mode queries"},
        {"C-&C", true, "SMILES loader: '&' is allowed only with smarts_mode queries"},
        {"[#6]", true, "SMILES loader: #num notation can be used only with smarts_mode"},
        {"C%(0)C", false, "SMILES loader: cycle number 0 is not allowed"},
        {"[#119]", false, "SMILES loader: element number is too large (more than 118)"},
        {"[CX100]", false, "SMILES loader: connectivity is too large (more than 99)"},
        {"[CD100]", false, "SMILES loader: substituent count is too large (more than 99)"},
        {"[Ch100]", false, "SMILES loader: implicit hydrogen count is too large (more than 99)"},
        {"[Cx100]", false, "SMILES loader: ring bond count is too large (more than 99)"},
        {"[#6r100]", false, "SMILES loader: ring size is too large (more than 99)"},
        {"[#6R100]", false, "SMILES loader: ring membership count is too large (more than 99)"},
        {"[Cv100]", false, "SMILES loader: valence is too large (more than 99)"},
        {"[#6w100]", false, "SMILES loader: substituent count is too large (more than 99)"},
        {"[C" "++++++++++++++++++++++++++++++++++++++++++++++++++" "++++++++++++++++++++++++++++++++++++++++++++++++++]",
         false, "SMILES loader: charge is too large (more than 99)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A text that loads unexpectedly also fails here, because "" matches none of the messages
        // in the table.
        EXPECT_EQ(std::string(c.message), smartsError(c.text, c.smiles_query));
    }
}

TEST(SmartsLoader, StandAloneAtomTextsRefuseWithTheirMessage)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // A missing ']' is the loader's own error, never a bare string.
    const Case cases[] = {
        {"[C", "SMILES loader: Error: '[' without corrsponding ']'"},
        {"[", "SMILES loader: Error: '[' without corrsponding ']'"},
        {"[C]", ""},
        {"C", ""},
        {"[]", "SMILES loader: empty atom?"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Stays empty unless the call throws, which is how the rows expecting "" check for
        // success.
        std::string message;
        try
        {
            std::unique_ptr<QueryMolecule::Atom> tree;
            SmilesLoader::readSmartsAtomStr(c.text, tree);
        }
        catch (const Exception& e)
        {
            message = e.what();
        }
        EXPECT_EQ(std::string(c.message), message);
    }
}

TEST(SmartsLoader, GroupsComponentsAndKeepsQueryBondsInStep)
{
    QueryMolecule groups;
    loadSmarts("(C).(C)", groups);
    ASSERT_EQ(2, groups.component_ids.size());
    EXPECT_EQ(1, groups.component_ids[0]);
    EXPECT_EQ(2, groups.component_ids[1]);

    // A ring opened with a bond symbol and closed bare: the double bond is added last and
    // the aromatic step must still find every query bond by its own description.
    QueryMolecule ring;
    // The four chain bonds take indices 0 to 3 and the closure between atoms 4 and 0 takes index
    // 4. Reading it as a SMILES query matters: in SMARTS a bare bond between aromatic atoms would
    // be single or aromatic, not ord4.
    BufferScanner scanner("c=1cccc1");
    SmilesLoader loader(scanner);
    loader.loadQueryMolecule(ring);
    ASSERT_EQ(5, ring.edgeCount());
    EXPECT_EQ("ord2", dump(ring.getBond(4)));
    // The closure edge begins at atom 0, which opened the ring, not at atom 4, which closed it.
    EXPECT_EQ(0, ring.getEdge(4).beg);
    for (int b = 0; b < 4; b++)
        EXPECT_EQ("ord4", dump(ring.getBond(b)));
}

TEST(SmartsLoader, RecursiveSmartsKeepsItsTextAndHasANestingLimit)
{
    QueryMolecule query;
    loadSmarts("[C;$(C=O)]", query);
    // The fragment sits beneath the and node beside the carbon constraints, so the lookup has to
    // search inside the tree.
    EXPECT_TRUE(query.getAtom(0).hasConstraint(QueryMolecule::OP_ATOM_FRAGMENT));

    std::string nested = "C";
    // Each pass wraps the text once more: "C", "[$(C)]", "[$([$(C)])]". After the loop the depth
    // equals the limit, which is still accepted; the one extra wrap below is refused.
    for (int i = 0; i < SmilesLoader::MAX_RECURSIVE_SMARTS_DEPTH; i++)
        nested = "[$(" + nested + ")]";
    EXPECT_EQ("", smartsError(nested));
    nested = "[$(" + nested + ")]";
    // The loop follows the constant, but this expected text spells out 32 and has to change along
    // with it.
    EXPECT_EQ("SMILES loader: recursive SMARTS is nested too deeply (more than 32 levels)", smartsError(nested));

    // The fragment's text is kept for the writers; a zero byte in it would cut what they
    // write, so it is refused rather than read past a blank as a name.
    EXPECT_EQ("SMILES loader: recursive SMARTS holds a zero byte", smartsError(std::string("[$(C=O (X\0Y)O)]", 15)));
}

TEST(SmartsLoader, DeepBranchesDoNotUseTheStack)
{
    std::string text = "C";
    for (int i = 0; i < 3000; i++)
        text += "(C";
    // Closes all 3000 branches, since an unclosed one is an error. The nesting is 3000 deep, and
    // the first carbon plus one per branch gives 3001 atoms.
    text += std::string(3000, ')');
    QueryMolecule query;
    loadSmarts(text, query);
    EXPECT_EQ(3001, query.vertexCount());
}
