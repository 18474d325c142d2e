// Name build tree: the chains and substituents built from lexeme streams, and the names
// whose streams the grammar refuses.

#include <gtest/gtest.h>

#include <string>

#include "descriptors/name_fragment_tree.h"
#include "descriptors/name_parse.h"
#include "descriptors/name_parser.h"
#include "descriptors/name_tree_builder.h"
#include "molecule/molecule.h"

using namespace velmor;
using Node = MoleculeNameParser::FragmentNode;
using Base = MoleculeNameParser::FragmentNodeBase;
using Substituent = MoleculeNameParser::FragmentNodeSubstituent;

namespace
{
    // Turns the kind into the word used in the expected strings. A bracketed substituent, whose
    // contents are in its nested level, is printed as "none".
    const char* kindName(Base::BaseKind kind)
    {
        switch (kind)
        {
        case Base::BaseKind::chain:
            return "chain";
        case Base::BaseKind::element:
            return "element";
        case Base::BaseKind::replacement:
            return "replacement";
        case Base::BaseKind::bondPosition:
            return "bond";
        default:
            return "none";
        }
    }

    // Declared ahead because describeNode and describeLevel call each other. The recursion goes
    // one level down each time and ends at nodes without children.
    std::string describeLevel(const Node& level);

    // B{multipliers element kind bond [cyclo]} or S<locants>{...} with its nested level.
    std::string describeNode(const Node& node)
    {
        // The cast is unchecked, so this must be given base or substituent nodes only. A root is
        // therefore never passed in itself; treeOf starts with describeLevel, which goes straight
        // to the root's children.
        const Base& base = static_cast<const Base&>(node);
        std::string out = node.type == Node::FragmentNodeType::substituent ? "S<" : "B";
        if (node.type == Node::FragmentNodeType::substituent)
        {
            // The type tag has just been checked, which is what makes this cast to the substituent
            // valid.
            const Substituent& substituent = static_cast<const Substituent&>(node);
            for (size_t i = 0; i < substituent.locants.size(); i++)
                out += (i > 0 ? "," : "") + std::to_string(substituent.locants[i]);
            out += ">";
        }
        out += "{";
        // The multipliers are joined by "+" because they are parts of one sum: "henicosane" prints
        // 1+20. With no multipliers nothing is printed before the blank, so in "{ 1 none 1}" the
        // first 1 is the element number, printed with an empty symbol.
        for (size_t i = 0; i < base.multipliers.size(); i++)
            out += (i > 0 ? "+" : "") + std::to_string(base.multipliers[i]);
        out += " " + base.symbol + std::to_string(base.element) + " " + kindName(base.kind) + " " +
               std::to_string(base.bondOrder) + (base.cyclo ? " cyclo" : "") + "}";
        // Leaves print no level at all, so an empty "[]" never follows a node.
        if (!node.nodes.empty())
            out += describeLevel(node);
        return out;
    }

    // Prints the children of a node in stored order, not the node itself. In the expected trees
    // the substituents come before the base they belong to, as in "[S<2,3>{...}, B{...}]".
    std::string describeLevel(const Node& level)
    {
        std::string out = "[";
        for (size_t i = 0; i < level.nodes.size(); i++)
            out += (i > 0 ? ", " : "") + describeNode(*level.nodes[i]);
        return out + "]";
    }

    // The roots' levels joined by " | ", or the refusal.
    std::string treeOf(const char* name, bool strict = false)
    {
        MoleculeNameParser parser;
        // The option is set before the Parse is made from this parser, so both scanning and
        // building run with it.
        if (strict)
        {
            char option[] = "+IUPAC_STRICT";
            parser.setOptions(option);
        }
        MoleculeNameParser::Parse parse(name, parser);
        parse.scan();
        // Names with unmatched parts stop here, so that a lexer problem is not mistaken for a
        // refusal by the grammar.
        if (parse.hasFailures)
            return "lexer failure";
        MoleculeNameParser::TreeBuilder builder(parse);
        builder.addBase();
        try
        {
            // The builder can turn a name down in two ways: false becomes "refused", and an
            // exception, as for locants that do not fit the multiplier, is returned as its
            // message.
            if (!builder.processParseResults())
                return "refused";
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        std::string out;
        // There is one root per blank-separated part of the name, so "methane ethane" gives two
        // levels with " | " between them.
        for (const auto& root : builder.tree().roots)
            out += (out.empty() ? "" : " | ") + describeLevel(*root);
        return out;
    }
}

TEST(NameTree, BuildsChainsAndSubstituents)
{
    // strict switches on IUPAC_STRICT for the row, which lets one name appear with both readings.
    struct Case
    {
        const char* name;
        bool strict;
        const char* tree;
    } cases[] = {
        {"2,3-dimethylbutane", false, "[S<2,3>{1 C6 chain 1}, B{4 C6 chain 1}]"},
        {"but-2-ene", false, "[S<2>{1 C6 bond 2}, B{4 C6 chain 1}]"},
        {"but-2-ene", true, "[S<2>{1 C6 bond 2}, B{4 C6 chain 1}]"},
        {"2-butene", false, "[S<2>{1 C6 bond 2}, B{4 C6 chain 1}]"},
        // In strict mode the locant before the stem names a butyl group on an empty chain.
        {"2-butene", true, "[S<2>{4 C6 chain 2}, B{ C6 none 1}]"},
        {"propene", false, "[B{3 C6 chain 2}]"},
        {"cyclohexane", false, "[B{6 C6 chain 1 cyclo}]"},
        {"tetracontane", false, "[B{40 C6 chain 1}]"},
        {"henicosane", false, "[B{1+20 C6 chain 1}]"},
        {"dodecane", false, "[B{2+10 C6 chain 1}]"},
        {"2-(2-methylpropyl)butane", false,
         "[S<2>{ 1 none 1}[S<2>{1 C6 chain 1}, B{3 C6 chain 1}], B{4 C6 chain 1}]"},
        {"2-oxapropane", false, "[S<2>{1 O8 replacement 1}, B{3 C6 chain 1}]"},
        {"oxacyclohexane", false, "[S<1>{1 O8 replacement 1}, B{6 C6 chain 1 cyclo}]"},
        {"sodium", false, "[B{1 Na11 element 1}]"},
        {"trans-but-2-ene", false, "[S<2>{1 C6 bond 2}, B{4 C6 chain 1}]"},
        {"methane ethane", false, "[B{1 C6 chain 1}] | [B{2 C6 chain 1}]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A double bond with a locant is a substituent of kind "bond": "but-2-ene" gives S<2> with
        // order 2, and the chain keeps order 1. Without a locant, "propene" has the order 2 on the
        // chain itself. "oxacyclohexane" shows that a replacement without a locant gets position
        // 1. In "2-(2-methylpropyl)butane" the bracket becomes a substituent with a level of its
        // own, a methyl at 2 on a chain of three.
        EXPECT_EQ(treeOf(c.name, c.strict), c.tree);
    }
}

TEST(NameTree, RefusesStreamsOutsideTheGrammar)
{
    // result is either "refused" or the text of an exception, as treeOf returns them. These names
    // pass the lexer, since "lexer failure" is not expected in any row.
    struct Case
    {
        const char* name;
        const char* result;
    } cases[] = {
        {"0-methylpropane", "refused"},
        {"methyl()propane", "refused"},
        {"cyclocyclohexane", "refused"},
        {"methylpropane", "refused"},
        {",methane", "refused"},
        {"methane-ethane", "refused"},
        // Trivial names and multipliers that build nothing are refused, not skipped.
        {"benzene-toluene", "refused"},
        {"benzenetoluene", "refused"},
        {"2-methylbenzene", "refused"},
        {"bis(methyl)propane", "refused"},
        {"2-(methane ethyl)propane", "refused"},
        {"2,3,4-dimethylpentane", "MoleculeNameParser::TreeBuilder: Locants and fragment multiplier don't match"},
        {"99999999999999999999-methylpropane", "refused"},
        {"kilialialiane", "refused"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The twenty nines are more than a 64-bit integer can hold, and the name must be refused
        // rather than read with a wrapped number.
        EXPECT_EQ(treeOf(c.name), c.result);
    }
}

TEST(NameTree, RefusesNestingBeyondTheLimit)
{
    // Taken from the builder's own constant, so the test follows when the limit is changed.
    const int depth = MoleculeNameParser::TreeBuilder::MAX_NESTING + 1;
    std::string name;
    for (int i = 0; i < depth; i++)
        name += "2-(";
    name += "methyl";
    // Closes as many brackets as were opened. With a depth of 2 the name would be
    // "2-(2-(methylpropyl)propyl)butane".
    for (int i = 0; i < depth; i++)
        name += "propyl)";
    name += "butane";
    EXPECT_EQ(treeOf(name.c_str()), "refused");
}
