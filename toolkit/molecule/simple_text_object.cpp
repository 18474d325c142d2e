/*
 * Builds rich text objects from two JSON shapes: a string that holds a document with "blocks" and
 * style ranges (format 1), and an object whose "paragraphs" consist of styled "parts". Both end in
 * the same form, paragraphs of plain text with a map from byte offset to the styles switched on or
 * off there. The checked helpers test the JSON type before a value is read and throw an error
 * naming the key. The reading loops poll for cancellation, which also ends the reading with an
 * exception. Copying, cloning and moving the bounding box complete the object.
 */
#include "molecule/simple_text_object.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "base/cancellation_poll.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

namespace velmor
{
    namespace
    {
        using Value = rapidjson::Value;
        using TextAlignment = SimpleTextObject::TextAlignment;
        using Paragraph = SimpleTextObject::DOVTextParagraph;

        constexpr char CUSTOM_FONT_SIZE[] = "CUSTOM_FONT_SIZE_";
        // sizeof counts the terminating NUL, hence the - 1: the prefix has 17 characters.
        constexpr size_t CUSTOM_FONT_SIZE_LENGTH = sizeof(CUSTOM_FONT_SIZE) - 1;

        // The table is built on the first call and shared by later ones. The names are lower case
        // and matched exactly, so "Left" is not found.
        const std::map<std::string, TextAlignment>& alignmentNames()
        {
            static const std::map<std::string, TextAlignment> names = {{"left", TextAlignment::LEFT},
                                                                       {"right", TextAlignment::RIGHT},
                                                                       {"center", TextAlignment::CENTER},
                                                                       {"full", TextAlignment::FULL}};
            return names;
        }

        // Cancellation is reported by throwing. Called from a constructor, this means that no
        // partly read object reaches the caller.
        void poll(CancellationPoll& cancellation)
        {
            if (cancellation.cancelled())
                throw SimpleTextObject::Error("reading has been cancelled: %s", cancellation.message());
        }

        // Returns the value it was given, so a check can stand directly in a range-for or a member
        // lookup. The key serves only for the error message.
        const Value& checkedArray(const Value& value, const char* key)
        {
            if (!value.IsArray())
                throw SimpleTextObject::Error("'%s' is not an array", key);
            return value;
        }

        const Value& checkedObject(const Value& value, const char* key)
        {
            if (!value.IsObject())
                throw SimpleTextObject::Error("'%s' is not an object", key);
            return value;
        }

        std::string checkedString(const Value& value, const char* key)
        {
            if (!value.IsString())
                throw SimpleTextObject::Error("'%s' is not a string", key);
            // The length is passed on so that a string with an embedded NUL is kept whole; offsets
            // into the text count its bytes.
            return std::string(value.GetString(), value.GetStringLength());
        }

        int checkedInt(const Value& value, const char* key)
        {
            // IsInt holds for a number written as an integer that fits an int, so 3.0 and
            // 3000000000 are both refused.
            if (!value.IsInt())
                throw SimpleTextObject::Error("'%s' is not an integer", key);
            return value.GetInt();
        }

        // A float member, 0 when absent. Converting a double beyond the float range is
        // undefined, so such a number is refused.
        float floatMember(const Value& object, const char* key)
        {
            auto it = object.FindMember(key);
            if (it == object.MemberEnd())
                return 0;
            if (!it->value.IsNumber())
                throw SimpleTextObject::Error("'%s' is not a number", key);
            const double d = it->value.GetDouble();
            // Written as a negated comparison so that a NaN, for which every comparison is false,
            // is refused too.
            if (!(std::fabs(d) <= FLT_MAX))
                throw SimpleTextObject::Error("'%s' is out of range", key);
            return static_cast<float>(d);
        }

        // Adds entry at offset: a new set holding only it, or into the set already there.
        void addChange(Paragraph& paragraph, uint64_t offset, const FontStyleEntry& entry)
        {
            paragraph.styleChanges[offset].insert(entry);
        }

        // The style of a format-1 range name: a named style, a CUSTOM_FONT_SIZE_<n>px size,
        // or NONE. The size number ends two characters before the name does ("px").
        DOVFontStyle formatOneStyle(const std::string& name)
        {
            // A name that fontStyleFromName knows wins; the size prefix is looked at only when the
            // result is NONE.
            const FontStyleKind kind = fontStyleFromName(name);
            if (kind != FontStyleKind::NONE || name.compare(0, CUSTOM_FONT_SIZE_LENGTH, CUSTOM_FONT_SIZE) != 0)
                return DOVFontStyle(kind);
            // For "CUSTOM_FONT_SIZE_14px" the count is 21 - 17 - 2 = 2, which leaves "14". A name
            // shorter than 19 characters has no room for a digit and "px", so all that follows the
            // prefix is taken: "CUSTOM_FONT_SIZE_7" gives "7".
            const size_t count = name.size() < CUSTOM_FONT_SIZE_LENGTH + 2 ? std::string::npos
                                                                           : name.size() - CUSTOM_FONT_SIZE_LENGTH - 2;
            // Text that does not start with a number, or one beyond the int range, leaves here as
            // the std::invalid_argument or std::out_of_range of std::stoi, not as a
            // SimpleTextObject::Error.
            const int size = std::stoi(name.substr(CUSTOM_FONT_SIZE_LENGTH, count));
            return DOVFontStyle(FontStyleKind::SIZE, static_cast<uint32_t>(size));
        }

        void readFormatOneRange(Paragraph& paragraph, const Value& range)
        {
            checkedObject(range, "inlineStyleRanges");
            // Held in 64 bits because the sum of two ints may not fit an int: offset 2147483647
            // with length 1 ends at 2147483648. An absent offset or length counts as 0.
            int64_t start = 0;
            int64_t length = 0;
            auto it = range.FindMember("offset");
            if (it != range.MemberEnd())
                start = checkedInt(it->value, "offset");
            it = range.FindMember("length");
            if (it != range.MemberEnd())
                length = checkedInt(it->value, "length");
            // Offsets are byte positions: a negative one would wrap to a huge map key.
            if (start < 0 || length < 0)
                throw SimpleTextObject::Error("style range with a negative offset or length");
            std::string name;
            it = range.FindMember("style");
            if (it != range.MemberEnd())
                name = checkedString(it->value, "style");
            const DOVFontStyle style = formatOneStyle(name);
            // The range becomes a pair of changes, on at its first byte and off just past its
            // last: offset 2 with length 3 switches the style on at 2 and off at 5.
            addChange(paragraph, static_cast<uint64_t>(start), FontStyleEntry(style, true));
            addChange(paragraph, static_cast<uint64_t>(start + length), FontStyleEntry(style, false));
        }

        Paragraph readFormatOneBlock(const Value& block, CancellationPoll& cancellation)
        {
            checkedObject(block, "blocks");
            Paragraph paragraph;
            auto text = block.FindMember("text");
            // Without "text" the paragraph stays empty, and its style ranges are not read.
            if (text == block.MemberEnd())
                return paragraph;
            paragraph.text = checkedString(text->value, "text");
            // This neutral entry gives the map a key at both ends of the text even when there are
            // no ranges: "abc" gets keys 0 and 3. For an empty text the two fall together at 0.
            const FontStyleEntry mark(DOVFontStyle(FontStyleKind::NONE), false);
            addChange(paragraph, 0, mark);
            addChange(paragraph, paragraph.text.size(), mark);
            auto ranges = block.FindMember("inlineStyleRanges");
            if (ranges != block.MemberEnd())
            {
                for (const Value& range : checkedArray(ranges->value, "inlineStyleRanges").GetArray())
                {
                    poll(cancellation);
                    readFormatOneRange(paragraph, range);
                }
            }
            return paragraph;
        }

        // "bold", "italic", "superscript", "subscript" and "font" add to the level's set;
        // false for any other key.
        bool readStyleMember(const std::string& key, const Value& value, FontStyleSet& styles)
        {
            if (key == "font")
            {
                for (const auto& member : checkedObject(value, "font").GetObject())
                {
                    const std::string name(member.name.GetString(), member.name.GetStringLength());
                    const Value& v = member.value;
                    if (name == "family")
                    {
                        // A family that is not a string, or a size that is not an unsigned
                        // integer, is passed over, whereas a color that is not a string is an
                        // error.
                        if (v.IsString())
                        {
                            std::string family(v.GetString(), v.GetStringLength());
                            styles.emplace(DOVFontStyle(FontStyleKind::FAMILY, std::move(family)), true);
                        }
                    }
                    else if (name == "size")
                    {
                        // A negative size would wrap to a huge unsigned one.
                        if (v.IsUint())
                            styles.emplace(DOVFontStyle(FontStyleKind::SIZE, static_cast<uint32_t>(v.GetUint())), true);
                    }
                    else if (name == "color")
                    {
                        const std::string text = checkedString(v, "color");
                        if (!text.empty() && text[0] == '#')
                        {
                            // The digits after '#' are read as hexadecimal: "#FF8000" gives
                            // 0xFF8000, that is 16744448. A text without the leading '#' adds no
                            // style.
                            const unsigned long color = std::stoul(text.substr(1), nullptr, 16);
                            // unsigned long has 64 bits on some platforms, where std::stoul
                            // accepts more than 32 bits. The exception thrown here has the type
                            // std::stoul uses where the number does not fit, so callers see the
                            // same one on either kind of platform.
                            if (color > UINT32_MAX)
                                throw std::out_of_range("stoul");
                            styles.emplace(DOVFontStyle(FontStyleKind::COLOR, static_cast<uint32_t>(color)), true);
                        }
                    }
                }
                // The key counts as handled even when none of its members added a style.
                return true;
            }
            if (key != "bold" && key != "italic" && key != "superscript" && key != "subscript")
                return false;
            // Style names are looked up in upper case. Shifting each letter by 'A' - 'a' is enough
            // because only the four lower-case keys tested above get here: "bold" becomes "BOLD".
            std::string upper = key;
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](char c) { return static_cast<char>(c - 'a' + 'A'); });
            // A value of false, or one that is not a boolean, is not skipped: it is recorded as an
            // entry that switches the style off.
            styles.emplace(DOVFontStyle(fontStyleFromName(upper)), value.IsBool() && value.GetBool());
            return true;
        }

        void readAlignment(const Value& value, std::optional<TextAlignment>& alignment)
        {
            auto it = alignmentNames().find(checkedString(value, "alignment"));
            // An unknown name leaves the alignment as it was.
            if (it != alignmentNames().end())
                alignment = it->second;
        }

        // Only a number written with a fraction or an exponent counts, and only within the
        // float range.
        void readIndent(const Value& value, std::optional<float>& indent)
        {
            if (value.IsDouble() && std::fabs(value.GetDouble()) <= FLT_MAX)
                indent = static_cast<float>(value.GetDouble());
        }

        // Appends one run of text and records its styles at its start and their end behind it. The
        // members are gathered before anything is stored, because "text" may come after the style
        // keys. For "ab" in bold followed by "c" in italic, bold starts at 0, the end of bold and
        // the start of italic meet at 2, and italic ends at 3.
        void readPart(Paragraph& paragraph, const Value& part)
        {
            std::string text;
            FontStyleSet styles;
            for (const auto& member : checkedObject(part, "parts").GetObject())
            {
                const std::string key(member.name.GetString(), member.name.GetStringLength());
                if (key == "text")
                    text = checkedString(member.value, "text");
                else
                    readStyleMember(key, member.value, styles);
            }
            // A part without text leaves no trace; its styles would cover no bytes.
            if (text.empty())
                return;
            const uint64_t start = paragraph.text.size();
            // The previous part has already stored its switch-off entries at this offset, so the
            // new styles are merged into that set. A plain emplace would leave the existing set
            // alone and lose them.
            auto atStart = paragraph.styleChanges.find(start);
            if (atStart == paragraph.styleChanges.end())
                paragraph.styleChanges.emplace(start, styles);
            else
                mergeFontStyles(atStart->second, styles);
            paragraph.text += text;
            FontStyleSet off;
            // Each style of the part gets an off entry, including one that the part itself had
            // recorded as off.
            for (const FontStyleEntry& entry : styles)
                off.emplace(entry.first, false);
            // The key is always new: the text has just grown, and earlier keys reach no further
            // than its former length. The set is stored even when it is empty, so the end of a
            // part is marked with or without styles.
            paragraph.styleChanges.emplace(paragraph.text.size(), std::move(off));
        }

        // Members are handled in the order of the document, and the parts are appended one after
        // another, so their order gives the text. A key not named here is tried as a style of the
        // whole paragraph; one that is no style either is ignored.
        Paragraph readParagraph(const Value& object, CancellationPoll& cancellation)
        {
            Paragraph paragraph;
            for (const auto& member : checkedObject(object, "paragraphs").GetObject())
            {
                const std::string key(member.name.GetString(), member.name.GetStringLength());
                const Value& value = member.value;
                if (key == "alignment")
                    readAlignment(value, paragraph.alignment);
                else if (key == "indent")
                    readIndent(value, paragraph.indent);
                else if (key == "parts")
                {
                    for (const Value& part : checkedArray(value, "parts").GetArray())
                    {
                        poll(cancellation);
                        readPart(paragraph, part);
                    }
                }
                else if (key == "lineStarts")
                {
                    for (const Value& start : checkedArray(value, "lineStarts").GetArray())
                    {
                        poll(cancellation);
                        // Created with the first number, so an empty array leaves lineStarts
                        // unset, just as an absent one does.
                        if (!paragraph.lineStarts)
                            paragraph.lineStarts.emplace();
                        paragraph.lineStarts->insert(checkedInt(start, "lineStarts"));
                    }
                }
                else
                    readStyleMember(key, value, paragraph.fontStyles);
            }
            return paragraph;
        }

        // (x, y) is the top-left corner; a negative width or height mirrors the box.
        Rect2f readBox(const Value& value)
        {
            checkedObject(value, "boundingBox");
            const float x = floatMember(value, "x");
            const float y = floatMember(value, "y");
            const float width = floatMember(value, "width");
            const float height = floatMember(value, "height");
            // y grows upwards, so the opposite corner lies at y - height: x 1, y 5, width 4 and
            // height 2 give the corners (1, 5) and (5, 3). An absent member counts as 0.
            return Rect2f(Vec2f(x, y), Vec2f(x + width, y - height));
        }
    }

    SimpleTextObject::SimpleTextObject() : MetaObject(CID)
    {
    }

    // The members are listed by hand, so a field added to the class has to be added here as well,
    // or copies and clones would lose its value.
    SimpleTextObject::SimpleTextObject(const SimpleTextObject& other)
        : MetaObject(CID), content(other.content), paragraphs(other.paragraphs), boundingBox(other.boundingBox),
          indent(other.indent), alignment(other.alignment), fontStyles(other.fontStyles)
    {
    }

    SimpleTextObject::SimpleTextObject(const Rect2f& box, const std::string& text) : MetaObject(CID), boundingBox(box)
    {
        if (text.empty())
            return;
        // Stored before parsing, so the original string is kept even when the checks below return
        // early.
        content = text;
        rapidjson::Document document;
        // Iterative: a deeply nested text must not exhaust the stack.
        document.Parse<rapidjson::kParseIterativeFlag>(content.c_str(), content.size());
        // Text that is not a JSON object, or has no filled "blocks" array, is accepted and leaves
        // the paragraphs empty. Once blocks are being read, a value of the wrong type throws
        // instead.
        if (document.HasParseError() || !document.IsObject())
            return;
        auto blocks = document.FindMember("blocks");
        if (blocks == document.MemberEnd() || !blocks->value.IsArray() || blocks->value.Empty())
            return;
        CancellationPoll cancellation;
        for (const Value& block : blocks->value.GetArray())
        {
            poll(cancellation);
            paragraphs.push_back(readFormatOneBlock(block, cancellation));
        }
    }

    // Reads the second shape, in which the styles, alignment and indent at this level belong to
    // the whole object. Unknown keys are ignored, and content is not filled from this input.
    SimpleTextObject::SimpleTextObject(const rapidjson::Value& object) : MetaObject(CID)
    {
        CancellationPoll cancellation;
        for (const auto& member : checkedObject(object, "text").GetObject())
        {
            const std::string key(member.name.GetString(), member.name.GetStringLength());
            const Value& value = member.value;
            if (key == "boundingBox")
                boundingBox = readBox(value);
            else if (key == "alignment")
                readAlignment(value, alignment);
            else if (key == "indent")
                readIndent(value, indent);
            else if (key == "paragraphs")
            {
                for (const Value& paragraph : checkedArray(value, "paragraphs").GetArray())
                {
                    poll(cancellation);
                    paragraphs.push_back(readParagraph(paragraph, cancellation));
                }
            }
            else
                readStyleMember(key, value, fontStyles);
        }
    }

    SimpleTextObject::~SimpleTextObject() = default;

    std::unique_ptr<MetaObject> SimpleTextObject::clone() const
    {
        // Goes through the copy constructor, so a clone holds what that one copies; the caller
        // owns the result.
        return std::make_unique<SimpleTextObject>(*this);
    }

    void SimpleTextObject::getBoundingBox(Rect2f& out) const
    {
        out = boundingBox;
    }

    void SimpleTextObject::offset(const Vec2f& d)
    {
        // Both corners move by the same vector, which keeps the size of the box. The offsets in
        // the paragraphs are positions in the text and need no change.
        boundingBox = Rect2f(boundingBox.leftBottom() + d, boundingBox.rightTop() + d);
    }
}
