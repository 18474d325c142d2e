// Name lexer: the lexeme streams of names, the parts that match no token, the bracket
// count and the option words.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "descriptors/name_parse.h"
#include "descriptors/name_parser.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // "[text]/type" per lexeme, blank-separated, the end of the stream "$"; then the
    // unmatched parts, each after a "!".
    std::string streamOf(const MoleculeNameParser& parser, const std::string& name)
    {
        // The lexemes and failures are filled by scan(), so it has to run before either list is
        // read.
        MoleculeNameParser::Parse parse(name, parser);
        parse.scan();
        std::string out;
        for (const MoleculeNameParser::Lexeme& lexeme : parse.lexemes)
        {
            if (!out.empty())
                out += ' ';
            // The end lexeme is printed as a bare "$" without text or type, so an empty name gives
            // just "$".
            if (lexeme.token.type == MoleculeNameParser::endOfStream)
                out += "$";
            else
                out += "[" + lexeme.lexeme + "]/" + std::to_string(lexeme.token.type);
        }
        // Failures are kept apart from the lexemes and printed after the end mark, so the output
        // does not show where in the name they stood: "methyljjj-ethxyz" gives its four lexemes,
        // then "$ !jjj !xyz".
        for (const std::string& failure : parse.failures)
            out += " !" + failure;
        return out;
    }

    // Runs the whole parse and returns the message of the exception, or "no error" so that a name
    // that is accepted by mistake shows up as a mismatch. The molecule is thrown away.
    std::string parseError(MoleculeNameParser& parser, const char* name)
    {
        Molecule mol;
        try
        {
            parser.parseMolecule(name, mol);
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "no error";
    }
}

TEST(NameLexer, CutsNamesIntoDictionaryLexemes)
{
    // The number after each slash is the numeric token type, so renumbering the types changes
    // these strings. For example 9 is a locant, 5 punctuation, 12 a base, 13 a suffix and 16 a
    // trivial name.
    struct Case
    {
        const char* name;
        const char* stream;
    } cases[] = {
        {"benzene", "[benzene]/16 $"},
        {"acetic acid", "[acetic acid]/16 $"},
        {"p-cymene", "[p-cymene]/16 $"},
        {"sodium", "[sodium]/10 $"},
        {"2,3-dimethylbutane", "[2]/9 [,]/5 [3]/9 [-]/5 [di]/1 [meth]/12 [yl]/13 [but]/12 [ane]/13 $"},
        {"12-methyltridecane", "[12]/9 [-]/5 [meth]/12 [yl]/13 [tri]/1 [deca]/1 [ane]/13 $"},
        // Repairs of elided vowels: "penty" and the left-over "ne".
        {"pentane", "[penta]/1 [ane]/13 $"},
        {"pentyl", "[penta]/1 [yl]/13 $"},
        {"dodecane", "[do]/1 [deca]/1 [ane]/13 $"},
        {"but-2-ene", "[but]/12 [-]/5 [2]/9 [-]/5 [ene]/13 $"},
        {"2-(2-methylpropyl)butane",
         "[2]/9 [-]/5 [(]/6 [2]/9 [-]/5 [meth]/12 [yl]/13 [prop]/12 [yl]/13 [)]/7 [but]/12 [ane]/13 $"},
        {"2-oxapropane", "[2]/9 [-]/5 [oxa]/15 [prop]/12 [ane]/13 $"},
        {"cis-but-2-ene", "[cis]/14 [-]/5 [but]/12 [-]/5 [2]/9 [-]/5 [ene]/13 $"},
        {"1'", "[1]/9 [']/8 $"},
        // Blanks between parts start new components; a run counts once.
        {"methane  ethane", "[meth]/12 [ane]/13 [ ]/5 [eth]/12 [ane]/13 $"},
        {"", "$"},
        {"jjj", "$ !jjj"},
        {"xyz", "$ !xyz"},
        {"methyljjj-ethxyz", "[meth]/12 [yl]/13 [-]/5 [eth]/12 $ !jjj !xyz"},
    };
    MoleculeNameParser parser;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Digits are single separators in the dictionary, yet a run of them becomes one locant:
        // "12-methyltridecane" starts with [12]/9. Likewise "p-cymene" stays whole although it
        // contains a "-", because the full text is a token.
        EXPECT_EQ(streamOf(parser, c.name), c.stream);
    }
}

TEST(NameLexer, RefusesUnbalancedBracketsAndUnknownWords)
{
    struct Case
    {
        const char* name;
        const char* message;
    } cases[] = {
        {"(methyl", "velmor::MoleculeNameParser: Opening and closing brackets don't match: 1"},
        {"methyl)", "velmor::MoleculeNameParser: Opening and closing brackets don't match: -1"},
        {"[[{methyl", "velmor::MoleculeNameParser: Opening and closing brackets don't match: 3"},
        {"jjj", "velmor::MoleculeNameParser: Cannot parse input jjj due to errors: jjj "},
        {"Xyz", "velmor::MoleculeNameParser: Cannot parse input Xyz due to errors: xyz "},
        // The failure is the text up to where the walk broke off ("qq": no token starts so).
        {"jjj-methyl-qqq", "velmor::MoleculeNameParser: Cannot parse input jjj-methyl-qqq due to errors: jjj qq "},
        {"%s%n", "velmor::MoleculeNameParser: Cannot parse input %s%n due to errors: %s%n "},
    };
    MoleculeNameParser parser;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The number in a bracket message is openings minus closings: three openings give 3, a
        // lone closing one gives -1. In the other messages the name keeps its spelling while the
        // failed part is in lower case ("Xyz", then "xyz"), and a blank follows each part, even
        // the last. "%s%n" must come out literally, not be taken as a format.
        EXPECT_EQ(parseError(parser, c.name), c.message);
    }
    // Only the count is checked, not the order or kind of brackets.
    EXPECT_NO_THROW(MoleculeNameParser::_checkBrackets(")methyl("));
    EXPECT_NO_THROW(MoleculeNameParser::_checkBrackets("(]"));
}

TEST(NameLexer, ReadsSignedOptionWords)
{
    // A null message means that the call must not throw. before tells whether the strict option is
    // switched on first, and after is the option word expected at the end, where IUPAC_STRICT is
    // 1. Unknown names with a sign, such as "+FOO", are accepted and change nothing.
    struct Case
    {
        const char* options;
        std::uint64_t before;
        std::uint64_t after;
        const char* message;
    } cases[] = {
        {"+IUPAC_STRICT -FOO", 0, 1, nullptr},
        {"  +IUPAC_STRICT  ", 0, 1, nullptr},
        {"-IUPAC_STRICT", 1, 0, nullptr},
        {"", 1, 1, nullptr},
        {"+FOO", 0, 0, nullptr},
        {"IUPAC_STRICT", 0, 0, "velmor::MoleculeNameParser: Invalid option notation: IUPAC_STRICT"},
        // Words before the bad one have taken effect.
        {"+IUPAC_STRICT bad", 0, 1, "velmor::MoleculeNameParser: Invalid option notation: bad"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.options);
        // Options stay with a parser, so each row needs a new one; otherwise a row would start
        // from what the row before it had set.
        MoleculeNameParser parser;
        if (c.before != 0)
        {
            char on[] = "+IUPAC_STRICT";
            parser.setOptions(on);
        }
        // The text is copied with its terminator (the + 1) into a writable buffer. For "" that
        // still leaves one element, so data() points to a valid empty string.
        std::vector<char> buffer(c.options, c.options + std::string(c.options).size() + 1);
        std::string message = "no error";
        try
        {
            parser.setOptions(buffer.data());
        }
        catch (const Exception& e)
        {
            message = e.message();
        }
        // The null pointer has to be turned into "no error" before the comparison, because a
        // std::string cannot be compared with a null pointer.
        EXPECT_EQ(message, c.message == nullptr ? "no error" : c.message);
        // Checked after a throw as well: "+IUPAC_STRICT bad" fails on its second word but leaves
        // the options at 1.
        EXPECT_EQ(parser.getOptions(), c.after);
    }
}

TEST(NameLexer, StreamEndsInOneEndLexemeThatCannotBeReadPast)
{
    MoleculeNameParser parser;
    MoleculeNameParser::Parse parse("methane", parser);
    parse.scan();
    // "methane" gives "meth", "ane" and the end lexeme. The count must hold before the reads
    // below, which rely on the third one being the end.
    ASSERT_EQ(parse.lexemes.size(), 3u);
    parse.getNextLexeme();
    parse.getNextLexeme();
    EXPECT_EQ(parse.getNextLexeme().token.type, MoleculeNameParser::endOfStream);
    // A try block is used instead of EXPECT_THROW so that the text of the exception can be
    // compared too.
    try
    {
        parse.getNextLexeme();
        FAIL() << "read past the end";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ(e.message(), "MoleculeNameParser::Parse: Lexemes stream pointer overflow");
    }
}
