// Step texts of the pathway layout: wrapping, "..." when the room runs out, and which
// properties become text lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "molecule/meta_data_storage.h"
#include "molecule/simple_text_object.h"
#include "reaction/schemes/pathway_layout.h"
#include "reaction/schemes/pathway_reaction.h"
#include "schemes_test_support.h"

using namespace velmor;
using namespace schemes_test_support;

namespace
{
    constexpr float MARGIN = 50.0f / 72.0f;
    // The room for text along an arrow of length 7 with a margin left free at each end: 7 - 2 *
    // 0.694, about 5.61.
    const float WRAP = 7.0f - 2 * MARGIN;

    std::string repeat(const std::string& piece, int times)
    {
        std::string out;
        for (int i = 0; i < times; i++)
            out += piece;
        return out;
    }

    // Wraps with a fixed-width measure instead of a font. Every character counts WRAP / 30, about
    // 0.187, so 30 characters fill a line of width WRAP exactly and the expected breaks can be
    // counted by hand.
    std::vector<std::string> wrap(const std::string& text, float limit)
    {
        const float width = WRAP / 30;
        // The measure ignores the bytes it is handed, so a two-byte character is as wide as a
        // one-byte one.
        return PathwayLayout::wrapText(text, limit, [width](const char*, int) { return width; });
    }

    // Lines of the one step's text box as "B:text" / "I:text".
    std::vector<std::string> stepLines(const std::vector<std::pair<std::string, std::string>>& properties)
    {
        // One reactant gives a plain arrow, and a single child is not spread to make room, so the
        // number of lines is limited by the fixed space above the arrow.
        PathwayReaction pathway;
        addStep(pathway, {{"CCO"}, {"CC=O"}, properties});
        PathwayLayout layout(pathway, 1.0f, 0.36f, 7.0f, MARGIN, true);
        layout.make();
        std::vector<std::string> out;
        // A step without usable properties has no entry in stepTexts(), which leaves the result
        // empty.
        for (const PathwayLayout::StepText& text : layout.stepTexts())
            for (const PathwayLayout::StepTextLine& line : text.lines)
                out.push_back(std::string(line.style == "BOLD" ? "B:" : "I:") + line.text);
        return out;
    }

    // No line feed follows the last line, so the count of lines is exactly the number asked for.
    std::string numberedLines(int count)
    {
        std::string out;
        for (int i = 1; i <= count; i++)
            out += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
        return out;
    }
}

TEST(PathwayStepText, WrapsAtSpacesPunctuationAndCharacterBoundaries)
{
    struct Case
    {
        const char* behaviour;
        std::string text;
        float limit;
        std::vector<std::string> lines;
    };
    // A break at a space drops the space, while a comma stays at the end of its line. In 20 a's, a
    // space and 20 b's, the limit of 30 falls among the b's, so the break goes back to the space.
    // Without such a place the cut is made at the limit, and a limit of 0 or less still takes one
    // character per line, so wrapping ends.
    const Case cases[] = {
        {"60 letters: two lines of 30, broken hard", repeat("a", 60), WRAP, {repeat("a", 30), repeat("a", 30)}},
        {"a short text is one line", "Pd/C, H2", WRAP, {"Pd/C, H2"}},
        {"breaks at the last space before the letter that no longer fits",
         repeat("a", 20) + " " + repeat("b", 20), WRAP, {repeat("a", 20), repeat("b", 20)}},
        {"a comma before the space ends the line",
         repeat("a", 10) + ", " + repeat("b", 25), WRAP, {repeat("a", 10) + ",", repeat("b", 25)}},
        {"a comma without a space ends the line too",
         repeat("a", 10) + "," + repeat("b", 25), WRAP, {repeat("a", 10) + ",", repeat("b", 25)}},
        {"a line feed always breaks", "first\nsecond", WRAP, {"first", "second"}},
        {"two-byte characters are cut between characters, 30 to a line", repeat("\xC3\xA9", 40), WRAP,
         {repeat("\xC3\xA9", 30), repeat("\xC3\xA9", 10)}},
        {"a width of 0 still ends, a character to a line", "abc", 0.0f, {"a", "b", "c"}},
        {"a negative width too", "a b", -1.0f, {"a", "b"}},
        {"empty text gives no line", "", WRAP, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(wrap(c.text, c.limit), c.lines);
    }
}

TEST(PathwayStepText, EllipsisKeepsLinesWithinThirtyCharacters)
{
    struct Case
    {
        const char* behaviour;
        std::string line;
        std::string expected;
    };
    // The mark takes 3 of the 30 characters. 27 + 3 = 30 still fits and keeps the whole line; 28 +
    // 3 = 31 does not, and the line is cut to 25, giving 28 in all. The count goes by characters:
    // 28 two-byte ones are 56 bytes and keep 25.
    const Case cases[] = {
        {"a 28-character line keeps its first 25", repeat("x", 28), repeat("x", 25) + "..."},
        {"a 27-character line becomes 30 long", repeat("x", 27), repeat("x", 27) + "..."},
        {"a short line gets the mark appended", "ab", "ab..."},
        {"multi-byte characters are dropped whole", repeat("\xC3\xA9", 28), repeat("\xC3\xA9", 25) + "..."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(PathwayLayout::withEllipsis(c.line), c.expected);
    }
}

TEST(PathwayStepText, LinesFillTheRoomAboveThePlainArrow)
{
    std::vector<std::string> nine;
    for (int i = 1; i <= 9; i++)
        nine.push_back("B:line " + std::to_string(i));
    std::vector<std::string> elevenNames(nine);
    elevenNames[8] = "B:line 9...";
    std::vector<std::string> elevenConditions{"B:"};
    for (int i = 1; i <= 8; i++)
        elevenConditions.push_back("I:line " + std::to_string(i));
    elevenConditions[8] = "I:line 8...";

    struct Case
    {
        const char* behaviour;
        std::vector<std::pair<std::string, std::string>> properties;
        std::vector<std::string> lines;
    };
    // The order of the lines is fixed, name before conditions, whatever the order of the
    // properties. Keys are matched with their case: "name" gives no line, and neither does a Name
    // of "Not available".
    const Case cases[] = {
        {"nine name lines all fit", {{"Name", numberedLines(9)}}, nine},
        {"eleven name lines: the ninth gets the mark, two are left out", {{"Name", numberedLines(11)}}, elevenNames},
        {"eleven condition lines after the empty name line: eight fit",
         {{"Reaction Conditions", numberedLines(11)}}, elevenConditions},
        {"a name alone has no empty line", {{"Name", "Swern"}}, {"B:Swern"}},
        {"name, an empty line, then the conditions",
         {{"Name", "Swern"}, {"Reaction Conditions", "DMSO, -78 C"}}, {"B:Swern", "B:", "I:DMSO, -78 C"}},
        {"conditions first in the map still follow the name",
         {{"Reaction Conditions", "DMSO"}, {"Name", "Swern"}}, {"B:Swern", "B:", "I:DMSO"}},
        {"'Not available' and other keys add nothing",
         {{"Name", "Not available"}, {"name", "lower case"}, {"Yield", "90%"}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(stepLines(c.properties), c.lines);
    }
}

TEST(PathwayStepText, TextBoxSitsAboveThePlainArrow)
{
    PathwayReaction pathway;
    addStep(pathway, {{"CCO"}, {"CC=O"}, {{"Name", repeat("a", 10)}}});
    PathwayLayout layout(pathway, 1.0f, 0.36f, 7.0f, MARGIN, true);
    layout.make();
    // Has to hold before the box is taken by reference from the first entry.
    ASSERT_EQ(layout.stepTexts().size(), 1u);
    const Rect2f& box = layout.stepTexts()[0].box;
    const auto& arrow =
        static_cast<const ReactionArrowObject&>(pathway.meta().getMetaObject(ReactionArrowObject::CID, 0));
    // The layout's own measure gives ten a's the same width as the fixed one in wrap(): 10 *
    // 0.187, about 1.87.
    const float textWidth = 10 * (WRAP / 30);
    EXPECT_NEAR(pathway.getReactionNode(0).textWidth, textWidth, 1e-4);
    EXPECT_NEAR(box.width(), textWidth, 1e-4);
    // The text is centred in the space between the margins. (7 - 1.87 - 1.39) / 2 is about 1.87,
    // so the box starts that far right of the arrow's tail.
    EXPECT_NEAR(box.left(), arrow.beginPoint().x + (7.0f - textWidth - 2 * MARGIN) / 2, 1e-4);
    // y grows upwards. The bottom edge lies a margin less half a line above the arrow: 0.694 -
    // 0.18, about 0.51.
    EXPECT_NEAR(box.bottom(), arrow.endPoint().y - 0.18f + MARGIN, 1e-4);
    EXPECT_NEAR(box.height(), 0.36f, 1e-4);

    // The text is a drawing object of the pathway, marked as part of the reaction's
    // drawing, stored before the arrows; laying out again replaces it.
    for (int pass = 0; pass < 2; pass++)
    {
        SCOPED_TRACE(pass);
        MetaDataStorage& meta = pathway.meta();
        // A count of 1 in the second pass shows that the new layout removed the earlier text
        // instead of adding another.
        ASSERT_EQ(meta.getMetaCount(SimpleTextObject::CID), 1);
        const auto& text = static_cast<const SimpleTextObject&>(meta.getMetaObject(SimpleTextObject::CID, 0));
        ASSERT_EQ(text.paragraphs.size(), 1u);
        EXPECT_EQ(text.paragraphs[0].text, repeat("a", 10));
        // In both passes the box is that of the first layout, so the second pass also checks that
        // laying out again puts the text in the same place.
        EXPECT_NEAR(text.boundingBox.left(), box.left(), 1e-5);
        EXPECT_NEAR(text.boundingBox.top(), box.top(), 1e-5);
        // Turns the position among the text objects into the index over all drawing objects. Only
        // that index can be looked up in the explicit set and compared with the index of an arrow.
        const int index = meta.getMetaObjectIndex(SimpleTextObject::CID, 0);
        EXPECT_TRUE(meta.explicitReactionObjectIndexes().find(index));
        EXPECT_LT(index, meta.getMetaObjectIndex(ReactionArrowObject::CID, 0));
        // A fresh layout over the same pathway, which still holds the drawing objects of the
        // previous one; the next pass checks what it leaves.
        PathwayLayout again(pathway, 1.0f, 0.36f, 7.0f, MARGIN, true);
        again.make();
    }
}
