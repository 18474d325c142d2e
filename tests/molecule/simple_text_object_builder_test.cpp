/*
 * Checks the JSON text that SimpleTextObjectBuilder makes from lines with style ranges, and that
 * SimpleTextObject can read it back. The calls go in a fixed order: addLine for the content,
 * finalize to complete the JSON, then getJsonString. Results are compared as exact text, so key
 * order and spacing are part of what is tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "molecule/simple_text_object.h"
#include "molecule/simple_text_object_builder.h"

using namespace velmor;

namespace
{
    using Line = SimpleTextObjectBuilder::Line;
    using StyleRange = SimpleTextObjectBuilder::StyleRange;
}

TEST(SimpleTextObjectBuilder, WritesOneBlockPerLine)
{
    struct Case
    {
        const char* name;
        std::vector<Line> lines;
        const char* json;
    };
    // A range with several names becomes one JSON entry per name with the same offset and length,
    // so {1, 2} with BOLD and ITALIC gives two entries. A range without names writes nothing.
    // Quotes, newlines and backslashes are escaped, while the UTF-8 bytes C3 A9 pass through
    // unchanged.
    const Case cases[] = {
        {"empty line",
         {Line{"", {}}},
         R"({"blocks":[{"text":"","inlineStyleRanges":[],"entityRanges":[],"data":{}}],"entityMap":{}})"},
        {"two names in one range",
         {Line{"abc", {StyleRange{1, 2, {"BOLD", "ITALIC"}}}}},
         R"({"blocks":[{"text":"abc","inlineStyleRanges":[{"offset":1,"length":2,"style":"BOLD"},)"
         R"({"offset":1,"length":2,"style":"ITALIC"}],"entityRanges":[],"data":{}}],"entityMap":{}})"},
        {"range without names",
         {Line{"ab", {StyleRange{0, 1, {}}, StyleRange{0, 2, {"CUSTOM_FONT_SIZE_12px"}}}}},
         R"({"blocks":[{"text":"ab","inlineStyleRanges":[{"offset":0,"length":2,"style":"CUSTOM_FONT_SIZE_12px"}],)"
         R"("entityRanges":[],"data":{}}],"entityMap":{}})"},
        {"two lines",
         {Line{"a", {}}, Line{"b", {}}},
         R"({"blocks":[{"text":"a","inlineStyleRanges":[],"entityRanges":[],"data":{}},)"
         R"({"text":"b","inlineStyleRanges":[],"entityRanges":[],"data":{}}],"entityMap":{}})"},
        {"escapes",
         {Line{"say \"hi\"\n\\ \xC3\xA9", {}}},
         R"({"blocks":[{"text":"say \"hi\"\n\\ )"
         "\xC3\xA9"
         R"(","inlineStyleRanges":[],"entityRanges":[],"data":{}}],"entityMap":{}})"},
    };
    for (const Case& c : cases)
    {
        SimpleTextObjectBuilder builder;
        // A new builder returns an empty string, not an empty JSON frame.
        EXPECT_EQ(builder.getJsonString(), "");
        for (const Line& line : c.lines)
            builder.addLine(line);
        EXPECT_EQ(builder.getLineCount(), static_cast<int>(c.lines.size()));
        builder.finalize();
        EXPECT_EQ(builder.getJsonString(), c.json) << c.name;
    }
}

TEST(SimpleTextObjectBuilder, OutputReadsBackAsTheSameLines)
{
    SimpleTextObjectBuilder builder;
    builder.addLine(Line{"quote \" and\nbreak", {StyleRange{0, 5, {"BOLD"}}}});
    builder.addLine(Line{"x", {StyleRange{0, 1, {"CUSTOM_FONT_SIZE_14px"}}}});
    builder.finalize();
    const SimpleTextObject text(Rect2f(), builder.getJsonString());
    ASSERT_EQ(text.paragraphs.size(), 2u);
    EXPECT_EQ(text.paragraphs[0].text, "quote \" and\nbreak");
    EXPECT_EQ(text.paragraphs[1].text, "x");
    const FontStyleSet& start = text.paragraphs[0].styleChanges.at(0);
    EXPECT_EQ(start.count(FontStyleEntry(DOVFontStyle(FontStyleKind::BOLD), true)), 1u);
    const FontStyleSet& size = text.paragraphs[1].styleChanges.at(0);
    // The search key has no size, yet it finds the entry whose value 14 came from
    // CUSTOM_FONT_SIZE_14px, because entries compare by kind and switch alone.
    auto it = size.find(FontStyleEntry(DOVFontStyle(FontStyleKind::SIZE), true));
    ASSERT_NE(it, size.end());
    EXPECT_EQ(std::get<uint32_t>(it->first.value), 14u);
}

TEST(SimpleTextObjectBuilder, FinishingTwiceOrWithoutLinesStaysValid)
{
    SimpleTextObjectBuilder empty;
    empty.finalize();
    EXPECT_EQ(empty.getJsonString(), R"({"blocks":[],"entityMap":{}})");
    EXPECT_EQ(empty.getLineCount(), 0);

    SimpleTextObjectBuilder builder;
    builder.addLine(Line{"a", {}});
    builder.finalize();
    const std::string done = builder.getJsonString();
    // A second finalize must not add the closing part again. After it, addLine throws and leaves
    // the finished JSON as it was.
    builder.finalize();
    EXPECT_EQ(builder.getJsonString(), done);
    EXPECT_THROW(builder.addLine(Line{"b", {}}), SimpleTextObjectBuilder::Error);
    EXPECT_EQ(builder.getJsonString(), done);
}
