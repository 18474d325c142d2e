/*
 * Checks how SimpleTextObject reads styled text from two JSON formats, and how font style sets
 * order and merge their entries. Format one is a string with "blocks", passed along with a
 * bounding box; format two is a parsed rapidjson node with "paragraphs" made of parts. Both end up
 * as paragraphs whose styleChanges map a text offset to the styles switched on or off there. The
 * describe helpers turn these sets into short strings, which the tables compare.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "base/cancellation_handler.h"
#include "molecule/meta_data_storage.h"
#include "molecule/simple_text_object.h"

#include "../base/always_cancelled.h"

using namespace velmor;

namespace
{
    using Kind = FontStyleKind;
    using Changes = std::vector<std::pair<uint64_t, FontStyleSet>>;

    FontStyleEntry on(Kind kind)
    {
        return FontStyleEntry(DOVFontStyle(kind), true);
    }

    FontStyleEntry off(Kind kind)
    {
        return FontStyleEntry(DOVFontStyle(kind), false);
    }

    FontStyleEntry onSize(uint32_t size)
    {
        return FontStyleEntry(DOVFontStyle(Kind::SIZE, size), true);
    }

    // A set as text, in set order: "+bold", "-italic", "+size=12", "+family=Arial".
    std::string describe(const FontStyleSet& set)
    {
        // Indexed by the numeric value of the kind, so the order must follow the FontStyleKind
        // enum. A new kind needs a name here, or the lookup below runs past the array.
        static const char* names[] = {"none", "bold", "italic", "superscript", "subscript", "family", "size", "color"};
        std::string out;
        for (const FontStyleEntry& entry : set)
        {
            if (!out.empty())
                out += " ";
            out += entry.second ? "+" : "-";
            out += names[static_cast<int>(entry.first.kind)];
            if (const auto* text = std::get_if<std::string>(&entry.first.value))
                out += "=" + *text;
            if (const auto* number = std::get_if<uint32_t>(&entry.first.value))
                out += "=" + std::to_string(*number);
        }
        return out;
    }

    // offset:set pairs as text, "0[-none] 3[-none]".
    std::string describe(const SimpleTextObject::DOVTextParagraph& paragraph)
    {
        std::string out;
        for (const auto& change : paragraph.styleChanges)
        {
            if (!out.empty())
                out += " ";
            out += std::to_string(change.first) + "[" + describe(change.second) + "]";
        }
        return out;
    }

    using test_support::AlwaysCancelled;

    rapidjson::Document parse(const char* json)
    {
        rapidjson::Document document;
        document.Parse(json);
        EXPECT_FALSE(document.HasParseError()) << json;
        return document;
    }

    // Both arguments go into the JSON as they are: text must already be escaped, and ranges is
    // empty or a comma-separated run of JSON objects.
    std::string block(const std::string& text, const std::string& ranges)
    {
        return "{\"text\":\"" + text + "\",\"inlineStyleRanges\":[" + ranges + "]}";
    }

    std::string blocks(const std::string& inner)
    {
        return "{\"blocks\":[" + inner + "]}";
    }
}

TEST(FontStyleSet, OrdersOffBeforeOnAndKeepsOneEntryPerKindAndSwitch)
{
    FontStyleSet set;
    set.insert(on(Kind::ITALIC));
    set.insert(off(Kind::SIZE));
    set.insert(on(Kind::BOLD));
    set.insert(off(Kind::BOLD));
    set.insert(onSize(12));
    // Finds the size 12 entry equal, since only kind and switch are compared, and so changes
    // nothing. Six inserts leave five entries, the off ones first.
    set.insert(onSize(14));
    EXPECT_EQ(describe(set), "-bold -size +bold +italic +size=12");
}

TEST(FontStyleSet, StyleNamesAreLookedUpExactly)
{
    struct Case
    {
        const char* name;
        Kind kind;
    };
    // Spelling must match exactly: color is known but COLOR is not, and Bold matches neither bold
    // nor BOLD. Unknown names give NONE instead of an exception.
    const Case cases[] = {
        {"bold", Kind::BOLD},     {"BOLD", Kind::BOLD},       {"italic", Kind::ITALIC},  {"ITALIC", Kind::ITALIC},
        {"superscript", Kind::SUPERSCRIPT}, {"SUBSCRIPT", Kind::SUBSCRIPT}, {"family", Kind::FAMILY},
        {"size", Kind::SIZE},     {"color", Kind::COLOR},     {"COLOR", Kind::NONE},     {"Bold", Kind::NONE},
        {"", Kind::NONE},         {"UNDERLINE", Kind::NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fontStyleFromName(c.name), c.kind) << c.name;
}

TEST(FontStyleSet, MergingAppliesChanges)
{
    const DOVFontStyle arial(Kind::FAMILY, std::string("Arial"));
    const DOVFontStyle times(Kind::FAMILY, std::string("Times"));
    struct Case
    {
        const char* name;
        FontStyleSet target;
        FontStyleSet changes;
        const char* merged;
        const char* mergedCopy;
    };
    // The two merge functions differ where an off entry meets an on entry of the same kind: +bold
    // +italic changed by -bold becomes +italic with mergeFontStyles, but -bold +italic with
    // mergeFontStylesCopy, which keeps the off entry and its value. If the kind is absent, both
    // drop the off entry. An on entry without a value leaves an existing value alone, so +size
    // does not disturb +size=12.
    const Case cases[] = {
        {"on replaces off", {off(Kind::BOLD)}, {on(Kind::BOLD)}, "+bold", "+bold"},
        {"off removes on", {on(Kind::BOLD), on(Kind::ITALIC)}, {off(Kind::BOLD)}, "+italic", "-bold +italic"},
        {"off of an absent kind", {on(Kind::ITALIC)}, {off(Kind::BOLD)}, "+italic", "+italic"},
        {"valued on replaces", {{arial, true}}, {{times, true}}, "+family=Times", "+family=Times"},
        {"valueless on keeps", {onSize(12)}, {on(Kind::SIZE)}, "+size=12", "+size=12"},
        {"new kind is added", {on(Kind::BOLD)}, {onSize(9)}, "+bold +size=9", "+bold +size=9"},
        {"off keeps its value", {onSize(12)}, {FontStyleEntry(DOVFontStyle(Kind::SIZE, 7u), false)}, "",
         "-size=7"},
        {"empty changes", {on(Kind::BOLD)}, {}, "+bold", "+bold"},
    };
    for (const Case& c : cases)
    {
        FontStyleSet merged = c.target;
        mergeFontStyles(merged, c.changes);
        EXPECT_EQ(describe(merged), c.merged) << c.name;
        FontStyleSet copied = c.target;
        mergeFontStylesCopy(copied, c.changes);
        EXPECT_EQ(describe(copied), c.mergedCopy) << c.name;
    }
}

TEST(SimpleTextObject, FormatOneBlocksBecomeParagraphs)
{
    struct Case
    {
        std::string content;
        std::vector<std::string> texts;
        std::vector<std::string> changes;
    };
    // Plain text gets -none at offset 0 and at its end, so abc has entries at 0 and 3; for an
    // empty text both fall on 0. A range switches its style on at offset and off at offset plus
    // length, so two BOLD ranges meeting at 5 leave both -bold and +bold there. A missing offset
    // counts as 0, and an unknown or missing style becomes none. A block without a text key has no
    // changes at all.
    const Case cases[] = {
        {blocks(block("abc", "")), {"abc"}, {"0[-none] 3[-none]"}},
        {blocks(block("", "")), {""}, {"0[-none]"}},
        {blocks("{}"), {""}, {""}},
        {blocks("{\"text\":\"ab\"}"), {"ab"}, {"0[-none] 2[-none]"}},
        {blocks(block("0123456789", "{\"offset\":0,\"length\":5,\"style\":\"BOLD\"},"
                                    "{\"offset\":5,\"length\":5,\"style\":\"BOLD\"}")),
         {"0123456789"},
         {"0[-none +bold] 5[-bold +bold] 10[-none -bold]"}},
        {blocks(block("abcd", "{\"offset\":1,\"length\":2,\"style\":\"CUSTOM_FONT_SIZE_12px\"}")),
         {"abcd"},
         {"0[-none] 1[+size=12] 3[-size=12] 4[-none]"}},
        {blocks(block("ab", "{\"offset\":0,\"length\":1,\"style\":\"CUSTOM_FONT_SIZE_1\"}")),
         {"ab"},
         {"0[-none +size=1] 1[-size=1] 2[-none]"}},
        {blocks(block("ab", "{\"offset\":0,\"length\":1,\"style\":\"UNDERLINE\"},{\"length\":2,\"style\":\"italic\"}")),
         {"ab"},
         {"0[-none +none +italic] 1[-none] 2[-none -italic]"}},
        {blocks(block("x", "{\"offset\":0,\"length\":1}")), {"x"}, {"0[-none +none] 1[-none]"}},
        {blocks(block("one", "") + "," + block("two", "{\"offset\":1,\"length\":1,\"style\":\"SUBSCRIPT\"}")),
         {"one", "two"},
         {"0[-none] 3[-none]", "0[-none] 1[+subscript] 2[-subscript] 3[-none]"}},
    };
    const Rect2f box(Vec2f(1, 2), Vec2f(3, 4));
    for (const Case& c : cases)
    {
        const SimpleTextObject text(box, c.content);
        EXPECT_EQ(text.content, c.content);
        ASSERT_EQ(text.paragraphs.size(), c.texts.size()) << c.content;
        for (size_t i = 0; i < c.texts.size(); i++)
        {
            EXPECT_EQ(text.paragraphs[i].text, c.texts[i]) << c.content;
            EXPECT_EQ(describe(text.paragraphs[i]), c.changes[i]) << c.content;
        }
        EXPECT_TRUE(text.fontStyles.empty());
        EXPECT_FALSE(text.alignment.has_value());
        EXPECT_EQ(text.boundingBox.right(), 3);
    }
}

TEST(SimpleTextObject, FormatOneContentWithoutBlocksKeepsOnlyTheContent)
{
    // None of these throws, and the content is kept even when it is not JSON. The unclosed array
    // yields no paragraph although its one block is complete. A blocks value of the wrong type is
    // ignored, unlike wrong types inside the array.
    for (const char* content : {"{}", "not json", "[1,2]", "{\"blocks\":[]}", "{\"blocks\":{}}", "{\"blocks\":3}",
                                "{\"blocks\":[{}", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})
    {
        const SimpleTextObject text(Rect2f(), content);
        EXPECT_EQ(text.content, content);
        EXPECT_TRUE(text.paragraphs.empty()) << content;
    }
    const SimpleTextObject empty(Rect2f(), "");
    EXPECT_TRUE(empty.content.empty());
    EXPECT_TRUE(empty.paragraphs.empty());
}

TEST(SimpleTextObject, DeeplyNestedFormatOneContentEndsInAnError)
{
    // The brackets balance, so the syntax is valid at 200000 levels. A parser that recurses once
    // per level could exhaust the stack here; reading has to end in Error instead.
    const std::string content = "{\"blocks\":[" + std::string(200000, '[') + std::string(200000, ']') + "]}";
    EXPECT_THROW(SimpleTextObject(Rect2f(), content), SimpleTextObject::Error);
}

TEST(SimpleTextObject, FormatOneValuesOfTheWrongTypeAreErrors)
{
    struct Case
    {
        std::string content;
        const char* message;
    };
    // A wrong element is reported under the name of its array, so the 1 inside blocks gives
    // "'blocks' is not an object". Nothing is converted: the string "0" and the fraction 1.5 are
    // both refused as integers.
    const Case cases[] = {
        {blocks("1"), "SimpleTextObject: 'blocks' is not an object"},
        {blocks("{\"text\":5}"), "SimpleTextObject: 'text' is not a string"},
        {blocks("{\"text\":\"a\",\"inlineStyleRanges\":{}}"), "SimpleTextObject: 'inlineStyleRanges' is not an array"},
        {blocks(block("a", "7")), "SimpleTextObject: 'inlineStyleRanges' is not an object"},
        {blocks(block("a", "{\"offset\":\"0\",\"length\":1,\"style\":\"BOLD\"}")),
         "SimpleTextObject: 'offset' is not an integer"},
        {blocks(block("a", "{\"offset\":0,\"length\":1.5,\"style\":\"BOLD\"}")),
         "SimpleTextObject: 'length' is not an integer"},
        {blocks(block("a", "{\"offset\":0,\"length\":1,\"style\":1}")), "SimpleTextObject: 'style' is not a string"},
        {blocks(block("a", "{\"offset\":-1,\"length\":1,\"style\":\"BOLD\"}")),
         "SimpleTextObject: style range with a negative offset or length"},
    };
    for (const Case& c : cases)
    {
        // EXPECT_THROW cannot compare the message, hence the try block; ADD_FAILURE is reached
        // only when the constructor returns normally.
        try
        {
            SimpleTextObject text(Rect2f(), c.content);
            ADD_FAILURE() << c.content;
        }
        catch (const SimpleTextObject::Error& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(SimpleTextObject, FormatOneRangeEndsBeyondTheIntRangeDoNotOverflow)
{
    const SimpleTextObject text(
        Rect2f(), blocks(block("a", "{\"offset\":2147483647,\"length\":2147483647,\"style\":\"BOLD\"}")));
    ASSERT_EQ(text.paragraphs.size(), 1u);
    // 2147483647 + 2147483647 is 4294967294, too large for a 32-bit int, so the sum must not be
    // made in int. The range end is not cut to the one-character text.
    EXPECT_EQ(text.paragraphs[0].styleChanges.rbegin()->first, 4294967294u);
}

TEST(SimpleTextObject, CustomFontSizeWithoutANumberFails)
{
    // Digits are required after CUSTOM_FONT_SIZE_, but the px is not: CUSTOM_FONT_SIZE_1 reads as
    // size 1 in an earlier test. Missing digits give invalid_argument, and 99999999999, above the
    // 32-bit limit of 4294967295, gives out_of_range.
    EXPECT_THROW(SimpleTextObject(Rect2f(), blocks(block("a", "{\"length\":1,\"style\":\"CUSTOM_FONT_SIZE_px\"}"))),
                 std::invalid_argument);
    EXPECT_THROW(SimpleTextObject(Rect2f(), blocks(block("a", "{\"length\":1,\"style\":\"CUSTOM_FONT_SIZE_abcpx\"}"))),
                 std::invalid_argument);
    EXPECT_THROW(
        SimpleTextObject(Rect2f(), blocks(block("a", "{\"length\":1,\"style\":\"CUSTOM_FONT_SIZE_99999999999px\"}"))),
        std::out_of_range);
}

TEST(SimpleTextObject, FormatTwoNodeFillsTextParagraphsAndParts)
{
    struct Case
    {
        const char* json;
        const char* textStyles;
        std::vector<std::string> texts;
        std::vector<std::string> changes;
    };
    // Offsets run on across the parts of a paragraph: bold ab and plain cd join to abcd, with
    // +bold at 0, -bold at 2 and an empty set at the end, 4. A part with empty text leaves no
    // change, so its bold vanishes. Where parts meet, a kind that the next part sets again gets no
    // off entry: Arial 12 followed by size 9 gives -family=Arial +size=9.
    const Case cases[] = {
        {R"({"paragraphs":[{"parts":[{"text":"ab","bold":true},{"text":"cd"}]}]})", "", {"abcd"},
         {"0[+bold] 2[-bold] 4[]"}},
        {R"({"paragraphs":[{"parts":[{"text":"","bold":true},{"text":"cd","italic":true}]}]})", "", {"cd"},
         {"0[+italic] 2[-italic]"}},
        {R"({"paragraphs":[{"parts":[{"text":"a","font":{"size":12,"family":"Arial"}},{"text":"b","font":{"size":9}}]}]})",
         "", {"ab"}, {"0[+family=Arial +size=12] 1[-family=Arial +size=9] 2[-size=9]"}},
        {R"({"bold":"yes","italic":true,"font":{"color":"#00ff00","size":-3,"family":7}})", "-bold +italic +color=65280",
         {}, {}},
        // A repeated key adds an entry only where its kind and switch are new.
        {R"({"bold":true,"bold":false,"bold":true})", "-bold +bold", {}, {}},
        {R"({"paragraphs":[{"italic":true,"parts":[{"text":"x"}]},{}]})", "", {"x", ""}, {"0[] 1[]", ""}},
        {R"({"unknown":[1],"paragraphs":[{"other":{}}]})", "", {""}, {""}},
    };
    for (const Case& c : cases)
    {
        const rapidjson::Document node = parse(c.json);
        const SimpleTextObject text(node);
        EXPECT_TRUE(text.content.empty());
        // The string "yes" is not true and so gives -bold. A negative size and a numeric family
        // are ignored without an error, and #00ff00 is 65280 as a number.
        EXPECT_EQ(describe(text.fontStyles), c.textStyles) << c.json;
        ASSERT_EQ(text.paragraphs.size(), c.texts.size()) << c.json;
        for (size_t i = 0; i < c.texts.size(); i++)
        {
            EXPECT_EQ(text.paragraphs[i].text, c.texts[i]) << c.json;
            EXPECT_EQ(describe(text.paragraphs[i]), c.changes[i]) << c.json;
        }
    }
    // A paragraph's own styles stay in its fontStyles and do not enter styleChanges, so the table
    // above cannot show them. The parsed document is a temporary that ends with this statement, so
    // the object must not point into it.
    const SimpleTextObject styled(parse(R"({"paragraphs":[{"italic":true,"parts":[{"text":"x"}]}]})"));
    EXPECT_EQ(describe(styled.paragraphs[0].fontStyles), "+italic");
}

TEST(SimpleTextObject, FormatTwoBoxAlignmentIndentAndLineStarts)
{
    const SimpleTextObject text(parse(R"({"boundingBox":{"x":1,"y":2,"width":3,"height":1},"alignment":"center",
        "indent":5.0,"paragraphs":[{"alignment":"middle","indent":5,"lineStarts":[4,0,4]},
        {"alignment":"full","indent":2.5e0}]})"));
    // The y value is the top edge and height runs down from it: y 2 with height 1 gives top 2 and
    // bottom 1.
    EXPECT_EQ(text.boundingBox.left(), 1);
    EXPECT_EQ(text.boundingBox.bottom(), 1);
    EXPECT_EQ(text.boundingBox.right(), 4);
    EXPECT_EQ(text.boundingBox.top(), 2);
    EXPECT_EQ(text.alignment, SimpleTextObject::TextAlignment::CENTER);
    EXPECT_EQ(text.indent, 5.0f);
    ASSERT_EQ(text.paragraphs.size(), 2u);
    // The unknown alignment middle is left unset without an error. The integer 5 leaves indent
    // unset too, while 5.0 and 2.5e0 are taken. lineStarts becomes a set, so 4, 0, 4 ends as 0 and
    // 4.
    EXPECT_FALSE(text.paragraphs[0].alignment.has_value());
    EXPECT_FALSE(text.paragraphs[0].indent.has_value());
    EXPECT_EQ(text.paragraphs[0].lineStarts, (std::set<int>{0, 4}));
    EXPECT_EQ(text.paragraphs[1].alignment, SimpleTextObject::TextAlignment::FULL);
    EXPECT_EQ(text.paragraphs[1].indent, 2.5f);
    EXPECT_FALSE(text.paragraphs[1].lineStarts.has_value());

    // Negative sizes are put in order: x 4 with width -3 spans 1 to 4, and y 1 with height -1
    // spans 1 to 2, so left stays below right and bottom below top.
    const SimpleTextObject mirrored(parse(R"({"boundingBox":{"x":4,"y":1,"width":-3,"height":-1}})"));
    EXPECT_EQ(mirrored.boundingBox.left(), 1);
    EXPECT_EQ(mirrored.boundingBox.bottom(), 1);
    EXPECT_EQ(mirrored.boundingBox.right(), 4);
    EXPECT_EQ(mirrored.boundingBox.top(), 2);

    // Missing box members count as 0. An indent of 1e300 does not fit a float and is left unset,
    // whereas a box height that large is an error.
    const SimpleTextObject partial(parse(R"({"boundingBox":{"width":2},"indent":1e300})"));
    EXPECT_EQ(partial.boundingBox.right(), 2);
    EXPECT_EQ(partial.boundingBox.top(), 0);
    EXPECT_FALSE(partial.indent.has_value());
}

TEST(SimpleTextObject, FormatTwoValuesOfTheWrongTypeAreErrors)
{
    struct Case
    {
        const char* json;
        const char* message;
    };
    // The root node is reported as 'text', the same name as a part's text key; only the expected
    // type in the message tells them apart. A null part is an error, not an empty part.
    const Case cases[] = {
        {"[]", "SimpleTextObject: 'text' is not an object"},
        {R"({"boundingBox":[1,2]})", "SimpleTextObject: 'boundingBox' is not an object"},
        {R"({"boundingBox":{"x":"1"}})", "SimpleTextObject: 'x' is not a number"},
        {R"({"boundingBox":{"height":1e300}})", "SimpleTextObject: 'height' is out of range"},
        {R"({"alignment":1})", "SimpleTextObject: 'alignment' is not a string"},
        {R"({"font":"Arial"})", "SimpleTextObject: 'font' is not an object"},
        {R"({"font":{"color":255}})", "SimpleTextObject: 'color' is not a string"},
        {R"({"paragraphs":{}})", "SimpleTextObject: 'paragraphs' is not an array"},
        {R"({"paragraphs":[1]})", "SimpleTextObject: 'paragraphs' is not an object"},
        {R"({"paragraphs":[{"parts":{}}]})", "SimpleTextObject: 'parts' is not an array"},
        {R"({"paragraphs":[{"parts":[null]}]})", "SimpleTextObject: 'parts' is not an object"},
        {R"({"paragraphs":[{"parts":[{"text":1}]}]})", "SimpleTextObject: 'text' is not a string"},
        {R"({"paragraphs":[{"lineStarts":["0"]}]})", "SimpleTextObject: 'lineStarts' is not an integer"},
    };
    for (const Case& c : cases)
    {
        const rapidjson::Document node = parse(c.json);
        try
        {
            SimpleTextObject text(node);
            ADD_FAILURE() << c.json;
        }
        catch (const SimpleTextObject::Error& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(SimpleTextObject, FormatTwoColourNeedsHexDigitsWithin32Bits)
{
    // Without a leading # the colour is ignored, not refused. With it, hex digits must follow, so
    // # and #xyz throw invalid_argument. #1ffffffff needs 33 bits and throws out_of_range, while
    // #ffffffff is 4294967295, the largest uint32_t.
    const SimpleTextObject text(parse(R"({"font":{"color":"red"}})"));
    EXPECT_TRUE(text.fontStyles.empty());
    EXPECT_THROW(SimpleTextObject(parse(R"({"font":{"color":"#"}})")), std::invalid_argument);
    EXPECT_THROW(SimpleTextObject(parse(R"({"font":{"color":"#xyz"}})")), std::invalid_argument);
    EXPECT_THROW(SimpleTextObject(parse(R"({"font":{"color":"#1ffffffff"}})")), std::out_of_range);
    const SimpleTextObject white(parse(R"({"font":{"color":"#ffffffff"}})"));
    EXPECT_EQ(describe(white.fontStyles), "+color=4294967295");
}

TEST(SimpleTextObject, CopiesAreDeepAndOffsetMovesTheBox)
{
    SimpleTextObject text(Rect2f(Vec2f(0, 0), Vec2f(2, 1)), blocks(block("abc", "")));
    text.alignment = SimpleTextObject::TextAlignment::RIGHT;
    text.fontStyles.insert(on(Kind::BOLD));
    const std::unique_ptr<MetaObject> clone = text.clone();
    ASSERT_EQ(clone->classId(), SimpleTextObject::CID);
    // The literal pins the id, so a changed CID constant fails here, where the comparison with CID
    // alone would still pass.
    EXPECT_EQ(clone->classId(), 0x64E5B13Bu);

    // The original is edited only after cloning, so a paragraph, style set or box shared with the
    // clone would show up in the checks on copy. Moving by (1, -1) turns left 0 and top 1 into 1
    // and 0.
    text.offset(Vec2f(1, -1));
    text.paragraphs[0].text = "changed";
    text.fontStyles.clear();
    Rect2f box;
    text.getBoundingBox(box);
    EXPECT_EQ(box.left(), 1);
    EXPECT_EQ(box.bottom(), -1);
    EXPECT_EQ(box.right(), 3);
    EXPECT_EQ(box.top(), 0);

    // static_cast checks nothing at run time; the ASSERT on classId above is what makes it valid.
    const auto& copy = static_cast<const SimpleTextObject&>(*clone);
    copy.getBoundingBox(box);
    EXPECT_EQ(box.left(), 0);
    EXPECT_EQ(box.top(), 1);
    EXPECT_EQ(copy.paragraphs[0].text, "abc");
    EXPECT_EQ(copy.content, text.content);
    EXPECT_EQ(describe(copy.fontStyles), "+bold");
    EXPECT_EQ(copy.alignment, SimpleTextObject::TextAlignment::RIGHT);

    SimpleTextObject assigned;
    assigned = copy;
    EXPECT_EQ(assigned.paragraphs[0].text, "abc");
    EXPECT_EQ(assigned.boundingBox.top(), 1);
    EXPECT_EQ(assigned.content, copy.content);

    MetaDataStorage storage;
    // Added with true as the second argument, the copy is counted under its class id until
    // resetReactionData brings the count from 1 to 0.
    storage.addMetaObject(std::make_unique<SimpleTextObject>(copy), true);
    EXPECT_EQ(storage.getMetaCount(SimpleTextObject::CID), 1);
    storage.resetReactionData();
    EXPECT_EQ(storage.getMetaCount(SimpleTextObject::CID), 0);
}

TEST(SimpleTextObject, LongTextsStopWhenCancelled)
{
    std::string manyBlocks;
    std::string manyParagraphs;
    for (int i = 0; i < 5000; i++)
    {
        manyBlocks += (i == 0 ? "" : ",") + block("x", "");
        manyParagraphs += i == 0 ? "{}" : ",{}";
    }
    // The node is parsed and both inputs are read in full before the handler is installed. Their
    // 5000 paragraphs each show that the later errors come from cancelling, not from the input.
    const rapidjson::Document node = parse(("{\"paragraphs\":[" + manyParagraphs + "]}").c_str());
    EXPECT_EQ(SimpleTextObject(Rect2f(), blocks(manyBlocks)).paragraphs.size(), 5000u);
    EXPECT_EQ(SimpleTextObject(node).paragraphs.size(), 5000u);

    ScopedCancellationHandler guard(std::make_shared<AlwaysCancelled>("stop now"));
    for (int format = 1; format <= 2; format++)
    {
        try
        {
            if (format == 1)
                SimpleTextObject text(Rect2f(), blocks(manyBlocks));
            else
                SimpleTextObject text(node);
            ADD_FAILURE() << "format " << format;
        }
        catch (const SimpleTextObject::Error& e)
        {
            // Cancelling surfaces as the class's own Error, with the handler's text "stop now"
            // after a fixed prefix that is the same for both formats.
            EXPECT_STREQ(e.what(), "SimpleTextObject: reading has been cancelled: stop now");
        }
    }
}
