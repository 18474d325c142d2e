// The CML reaction writer and reader: the golden document, names, the frame without
// header, reading the writer's layout back and the forms the reader accepts or refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cml_test_support.h"
#include "formats_test_support.h"
#include "reaction_test_support.h"

using namespace velmor;
using namespace cml_test_support;
using reaction_test_support::loadRsmiles;
using reaction_test_support::summary;

namespace
{
    // Two reactants, one catalyst and two products, so all three component lists of the document
    // are filled and two of them hold more than one molecule.
    const char* const esterification = "CC(=O)O.OCC>[H+]>CC(=O)OCC.O";

    // Per side (reactants, products, catalysts) in order: canonical SMILES and map numbers.
    std::string sideSummary(Reaction& rxn)
    {
        std::string out;
        // The fixed order of sides makes two summaries comparable as plain strings. An empty side
        // adds nothing.
        for (int side : {BaseReaction::REACTANT, BaseReaction::PRODUCT, BaseReaction::CATALYST})
        {
            // Components are listed in the order the reaction holds them, each with its side
            // number in front. A component that was moved to another side or swapped with its
            // neighbour therefore changes the text, even when the set of molecules is the same.
            for (int i = rxn.sideBegin(side); i != rxn.sideEnd(); i = rxn.sideNext(side, i))
                out += std::to_string(side) + ":" + formats_test_support::canonicalSmiles(rxn.getMolecule(i)) + "[" +
                       reaction_test_support::aamOf(rxn, i) + "] ";
        }
        return out;
    }

    // The element name is a parameter so that cases can vary its letter case; the same string
    // closes the element, which keeps the XML well formed. Each component reuses the id "a1", so a
    // document with several components repeats it.
    std::string molecule(const char* element, const char* symbol)
    {
        return std::string("<") + element + "><atomArray><atom id=\"a1\" elementType=\"" + symbol +
               "\"/></atomArray></" + element + ">";
    }
}

TEST(CmlReactionTest, WritesTheGoldenDocument)
{
    Reaction rxn;
    loadRsmiles(esterification, rxn);
    rxn.name.readString("esterification", true);
    // The comparison is exact, so a change in indentation, attribute order or line ends fails as
    // surely as a change in content.
    EXPECT_EQ(reactionCmlOf(rxn), readFile(goldenPath("esterification.cml")));
}

// Only the start and the end of the text are compared, which leaves the layout of the molecules
// between them to the golden document.
TEST(CmlReactionTest, WritesTheFrame)
{
    const struct Case
    {
        const char* behaviour;
        const char* smiles;
        // A function rather than a string, because a name that was never set and a name set to ""
        // are different cases: the first writes no title, the second writes title="".
        std::function<void(Reaction&)> name;
        // Leaves out both the XML declaration and the enclosing <cml> element, so the text starts
        // at <reaction> and ends with its closing tag.
        bool noHeader;
        const char* begins;
        const char* ends;
    } cases[] = {
        {"a name with & and < is escaped", "C>>O", [](Reaction& r) { r.name.readString("a & b < c", true); }, false,
         "<?xml version=\"1.0\" ?>\n<cml>\n<reaction title=\"a &amp; b &lt; c\">\n<reactantList>\n<molecule>",
         "</productList>\n</reaction>\n</cml>\n"},
        {"no name, no title", "C>>O", [](Reaction&) {}, false, "<?xml version=\"1.0\" ?>\n<cml>\n<reaction>\n",
         "</cml>\n"},
        {"an empty name is an empty title", "C>>O", [](Reaction& r) { r.name.readString("", true); }, false,
         "<?xml version=\"1.0\" ?>\n<cml>\n<reaction title=\"\">\n", "</cml>\n"},
        {"without header", "C>>O", [](Reaction&) {}, true, "<reaction>\n<reactantList>\n", "</productList>\n</reaction>\n"},
        {"no list for an empty side", ">>O", [](Reaction&) {}, true, "<reaction>\n<productList>\n",
         "</productList>\n</reaction>\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        Reaction rxn;
        loadRsmiles(c.smiles, rxn);
        c.name(rxn);
        const std::string text = reactionCmlOf(rxn, c.noHeader);
        const std::string begins = c.begins;
        const std::string ends = c.ends;
        EXPECT_EQ(text.substr(0, begins.size()), begins) << text;
        // The subtraction below is unsigned: with a text shorter than the expected end it would
        // wrap to a huge position and substr would throw. Stopping here gives a plain failure
        // instead.
        ASSERT_GE(text.size(), ends.size());
        EXPECT_EQ(text.substr(text.size() - ends.size()), ends) << text;
        // No case has a catalyst, so the list for that side must not appear anywhere, not even
        // empty.
        EXPECT_EQ(text.find("spectatorList"), std::string::npos);
    }
}

// Unlike & and <, which are escaped in a title, a double quote makes the writer refuse the
// reaction.
TEST(CmlReactionTest, RefusesANameWithADoubleQuote)
{
    Reaction rxn;
    loadRsmiles("C>>O", rxn);
    rxn.name.readString("say \"hi\"", true);
    EXPECT_EQ(errorOf([&] { reactionCmlOf(rxn); }), "reaction CML saver: can not save reaction with '\"' in title");
}

TEST(CmlReactionTest, ReadsTheWritersOutputBack)
{
    // The rows cover different losses: a catalyst and an escaped name, double bond and tetrahedral
    // stereo, atom maps, and a reaction whose reactant side is empty.
    const struct Case
    {
        const char* smiles;
        const char* name;
    } cases[] = {
        {esterification, "esterification & co"},
        {"C/C=C/C>>C[C@H](O)CC", "stereo"},
        {"[CH3:1][OH:2]>>[CH2:1]=[O:2]", "mapped"},
        {">>c1ccccc1", "products only"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        Reaction rxn;
        loadRsmiles(c.smiles, rxn);
        rxn.name.readString(c.name, true);
        // Both layouts have to be readable, so the reader must accept <reaction> as the root as
        // well as inside <cml>. Four rows with two layouts give eight round trips.
        for (bool noHeader : {false, true})
        {
            const std::string text = reactionCmlOf(rxn, noHeader);
            Reaction copy;
            ASSERT_EQ(errorOf([&] { loadReactionCml(text, copy); }), "no error") << text;
            // Canonical SMILES and map numbers are compared, so atom order inside a component may
            // differ between the original and the copy without failing.
            EXPECT_EQ(sideSummary(copy), sideSummary(rxn));
            EXPECT_STREQ(copy.name.ptr(), c.name);
        }
    }
}

TEST(CmlReactionTest, ReadsTheFormsItAccepts)
{
    const struct Case
    {
        const char* behaviour;
        std::string input;
        // One "side:SMILES" entry per component. In "1:C 1:N 2:O 16:S" the <Rgroup> among the
        // reactants has left no entry, while a <molecule/> without atoms still counts as a
        // component and gives "1:" with nothing after it.
        const char* summary;
    } cases[] = {
        {"a reaction at the top", "<reaction><reactantList>" + molecule("molecule", "C") + "</reactantList></reaction>",
         "1:C"},
        {"letter case of the component element",
         "<cml><reaction><reactantList>" + molecule("Molecule", "C") + molecule("MOLECULE", "N") +
             "<Rgroup rgroupID=\"1\"/></reactantList><productList>" + molecule("molecule", "O") +
             "</productList><spectatorList>" + molecule("molecule", "S") + "</spectatorList></reaction></cml>",
         "1:C 1:N 2:O 16:S"},
        {"a leading comment hides no component",
         "<reaction><productList><!-- p -->" + molecule("molecule", "O") + "</productList></reaction>", "2:O"},
        {"a component without atoms is empty", "<reaction><reactantList><molecule/></reactantList></reaction>", "1:"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        Reaction rxn;
        ASSERT_EQ(errorOf([&] { loadReactionCml(c.input, rxn); }), "no error");
        EXPECT_EQ(summary(rxn), c.summary);
    }
}

TEST(CmlReactionTest, RefusesWhatItCannotRead)
{
    const struct Case
    {
        const char* behaviour;
        std::string input;
        // Only the beginning of the message, so the XML parser's own detail may follow. The prefix
        // also tells who refused: a fault inside a component is reported as "CML loader", not as
        // "reaction CML loader".
        const char* error;
    } cases[] = {
        {"malformed XML", "<reaction><reactantList></reaction>", "reaction CML loader: XML parsing error: "},
        {"no reaction", "<cml><molecule/></cml>", "reaction CML loader: no <reaction>?"},
        {"a reaction nested too deep", "<cml><list><reaction/></list></cml>", "reaction CML loader: no <reaction>?"},
        {"a component error keeps its prefix",
         "<reaction><reactantList><molecule><atomArray><atom id=\"a\"/></atomArray></molecule></reactantList></reaction>",
         "CML loader: atom without an elementType"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        Reaction rxn;
        const std::string error = errorOf([&] { loadReactionCml(c.input, rxn); });
        // The error is cut to the length of the expected text before comparing, and printed in
        // full on failure because the cut part may hold the useful detail.
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << error;
    }
}
