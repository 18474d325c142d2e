// Text objects in the two rich-text forms: format 1 (block-and-range JSON text in a
// string) and format 2 (paragraphs and parts as JSON objects).
#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "base/vec2f.h"
#include "document/molecule_json_saver.h"
#include "molecule/simple_text_object.h"
#include "molecule/simple_text_object_builder.h"

namespace velmor
{
    namespace
    {
        // A stretch of one paragraph with one style. Offset and length count bytes of the
        // paragraph's std::string, not characters.
        struct StyleRun
        {
            uint64_t offset;
            uint64_t length;
            DOVFontStyle style;
        };

        // Compares the value and not the kind. That is enough for formatOneLine, which compares
        // only runs from a sequence of a single kind.
        bool sameValue(const DOVFontStyle& a, const DOVFontStyle& b)
        {
            return a.value == b.value;
        }

        // The format-1 name of a style range; empty for styles format 1 cannot show.
        std::string formatOneName(const DOVFontStyle& style)
        {
            // A size of 12 becomes "CUSTOM_FONT_SIZE_12px". The kinds without a case here, and a
            // size whose value is not a uint32_t, give an empty name, which formatOneLine takes as
            // a sign to drop the range.
            switch (style.kind)
            {
            case FontStyleKind::BOLD:
                return "BOLD";
            case FontStyleKind::ITALIC:
                return "ITALIC";
            case FontStyleKind::SUPERSCRIPT:
                return "SUPERSCRIPT";
            case FontStyleKind::SUBSCRIPT:
                return "SUBSCRIPT";
            case FontStyleKind::SIZE:
                if (std::holds_alternative<uint32_t>(style.value))
                    return "CUSTOM_FONT_SIZE_" + std::to_string(std::get<uint32_t>(style.value)) + "px";
                return "";
            default:
                return "";
            }
        }

        // Length of the run from s to the next change t (or to the end of the text).
        uint64_t runLength(const std::string& text, uint64_t s, const uint64_t* t)
        {
            const uint64_t length = text.size();
            // An offset equal to the length is valid and gives an empty run, as for a change at
            // the very end. A larger one has to throw here, because the unsigned subtraction below
            // would wrap to a huge number.
            if (s > length)
                // The standard error of taking a substring beyond the end.
                (void)text.substr(s);
            // The run is clipped to the text. With 10 bytes and s = 4, a next change at 7 gives 3,
            // a next change at 20 gives 6, and no next change also gives 6.
            return t == nullptr ? length - s : std::min(length - s, *t - s);
        }

        // Converts one paragraph to a builder line with its text and style ranges. Each change is
        // combined with the text and paragraph styles and taken to hold up to the next change.
        // Neighbouring runs with the same style value are then joined into one range.
        SimpleTextObjectBuilder::Line formatOneLine(const SimpleTextObject& text,
                                                    const SimpleTextObject::DOVTextParagraph& paragraph)
        {
            SimpleTextObjectBuilder::Line line;
            line.text = paragraph.text;
            // One character replaces one character, so the offsets of the style changes still fit
            // the new text.
            std::replace(line.text.begin(), line.text.end(), '\r', '\n');
            FontStyleSet active = text.fontStyles;
            mergeFontStyles(active, paragraph.fontStyles);
            // A run needs a change at its start and another at its end. With fewer than two, the
            // line has plain text only, even if the text or paragraph has styles; saveParts sets
            // the same limit.
            if (paragraph.styleChanges.size() < 2)
                return line;

            // One sequence per style kind, built from the last change to the first so that
            // a run continuing the range that follows it joins that range.
            std::map<int, std::deque<StyleRun>> sequences;
            // Null stands for "no later change", so the first pass, which handles the last change,
            // measures its run to the end of the text.
            const uint64_t* next = nullptr;
            uint64_t nextOffset = 0;
            for (auto change = paragraph.styleChanges.rbegin(); change != paragraph.styleChanges.rend(); ++change)
            {
                const uint64_t s = change->first;
                const uint64_t run = runLength(paragraph.text, s, next);
                // Each change starts from a fresh copy of the common styles. Styles set by one
                // change do not carry over to the next.
                FontStyleSet styles = active;
                mergeFontStyles(styles, change->second);
                for (const FontStyleEntry& entry : styles)
                {
                    // A false flag means the style is switched off, which format 1 shows by having
                    // no range there.
                    if (!entry.second)
                        continue;
                    std::deque<StyleRun>& sequence = sequences[static_cast<int>(entry.first.kind)];
                    // The front of the sequence is the nearest range to the right. It can be
                    // extended only if it starts exactly where this run ends. Take a 10-byte text,
                    // bold at 0 and 4, with a closing change at 10 that has no styles: the change
                    // at 4 makes the range 4 to 10, and the change at 0 widens it to 0 to 10. If
                    // the style were off at 4, there would be a gap and a new range would start.
                    if (next != nullptr && !sequence.empty() && sameValue(sequence.front().style, entry.first) &&
                        sequence.front().offset == nextOffset)
                    {
                        sequence.front().offset = s;
                        sequence.front().length += run;
                    }
                    else
                        sequence.push_front({s, run, entry.first});
                }
                // Updated only after all styles of this change are done, since the joining test
                // above still needs the offset of the later change. next points to this variable,
                // so the following pass sees the new value.
                nextOffset = s;
                next = &nextOffset;
            }
            // Ranges come out grouped by style kind and by rising offset within a kind.
            for (const auto& sequence : sequences)
                for (const StyleRun& range : sequence.second)
                {
                    const std::string name = formatOneName(range.style);
                    if (name.empty())
                        continue;
                    SimpleTextObjectBuilder::StyleRange styleRange;
                    styleRange.offset = static_cast<int>(range.offset);
                    styleRange.length = static_cast<int>(range.length);
                    // Each range carries a single style, so text that is both bold and italic
                    // gives two ranges over the same bytes.
                    styleRange.styles.push_back(name);
                    line.styleRanges.push_back(styleRange);
                }
            return line;
        }
    }

    // Content that is already in format 1 is written unchanged, and the paragraphs are converted
    // only when it is empty. With neither, "content" is an empty string, but the member is still
    // there.
    void MoleculeJsonSaver::saveTextV1(JsonWriter& writer, const SimpleTextObject& text)
    {
        std::string content = text.content;
        if (content.empty() && !text.paragraphs.empty())
        {
            SimpleTextObjectBuilder builder;
            for (const SimpleTextObject::DOVTextParagraph& paragraph : text.paragraphs)
                builder.addLine(formatOneLine(text, paragraph));
            if (builder.getLineCount() > 0)
            {
                // The builder has to be finalized after the last line and before its JSON string
                // is read.
                builder.finalize();
                content = builder.getJsonString();
            }
        }
        const Rect2f& box = text.boundingBox;
        writer.Key("data");
        writer.StartObject();
        writer.Key("content");
        writer.String(content);
        writer.Key("position");
        writer.WritePoint(Vec2f(box.left(), box.top()));
        writer.Key("pos");
        writer.StartArray();
        // The corners follow the outline of the box: left top, left bottom, right bottom, right
        // top. The first one repeats "position".
        writer.WritePoint(Vec2f(box.left(), box.top()));
        writer.WritePoint(Vec2f(box.left(), box.bottom()));
        writer.WritePoint(Vec2f(box.right(), box.bottom()));
        writer.WritePoint(Vec2f(box.right(), box.top()));
        writer.EndArray();
        writer.EndObject();
    }

    // Writes members into an object the caller has opened. The bounding box is always present,
    // while the other members appear only when they are set or not empty.
    void MoleculeJsonSaver::saveTextV2(JsonWriter& writer, const SimpleTextObject& text)
    {
        writer.Key("boundingBox");
        writer.WriteRect(text.boundingBox);
        if (text.alignment.has_value())
            saveAlignment(writer, *text.alignment);
        if (text.indent.has_value())
        {
            writer.Key("indent");
            writer.Double(*text.indent);
        }
        if (!text.fontStyles.empty())
            saveFontStyles(writer, text.fontStyles);
        if (!text.paragraphs.empty())
            saveParagraphs(writer, text);
    }

    void MoleculeJsonSaver::saveParagraphs(JsonWriter& writer, const SimpleTextObject& text)
    {
        writer.Key("paragraphs");
        writer.StartArray();
        for (const SimpleTextObject::DOVTextParagraph& paragraph : text.paragraphs)
        {
            writer.StartObject();
            if (paragraph.alignment.has_value())
                saveAlignment(writer, *paragraph.alignment);
            if (paragraph.indent.has_value())
            {
                writer.Key("indent");
                writer.Double(*paragraph.indent);
            }
            // The text-level styles are repeated in every paragraph.
            FontStyleSet merged = text.fontStyles;
            // Merging works on a local copy, so the text's own styles stay the same for the next
            // paragraph. The merged set is also the base for the parts below.
            mergeFontStylesCopy(merged, paragraph.fontStyles);
            if (!merged.empty())
                saveFontStyles(writer, merged);
            if (!paragraph.styleChanges.empty())
                saveParts(writer, paragraph, merged);
            // A missing list and an empty one are treated alike, and neither gives a "lineStarts"
            // member.
            if (paragraph.lineStarts.has_value() && !paragraph.lineStarts->empty())
            {
                writer.Key("lineStarts");
                writer.StartArray();
                for (int start : *paragraph.lineStarts)
                    writer.Uint(static_cast<unsigned>(start));
                writer.EndArray();
            }
            writer.EndObject();
        }
        writer.EndArray();
    }

    // Writes the text between each pair of neighbouring changes as one part, so n changes give n -
    // 1 parts. base is the merged style set of text and paragraph.
    void MoleculeJsonSaver::saveParts(JsonWriter& writer, const SimpleTextObject::DOVTextParagraph& paragraph,
                                      const FontStyleSet& base)
    {
        // Returning before the key avoids an empty "parts" array, and the check also makes
        // std::prev valid.
        if (paragraph.styleChanges.size() < 2)
            return;
        writer.Key("parts");
        writer.StartArray();
        // The last change only marks the end of the text.
        auto last = std::prev(paragraph.styleChanges.end());
        for (auto change = paragraph.styleChanges.begin(); change != last; ++change)
        {
            const uint64_t s = change->first;
            const uint64_t t = std::next(change)->first;
            // Changes at 0, 5 and 9 over a 9-byte text give the parts 0 to 5 and 5 to 9. runLength
            // cuts a part off at the end of the text and throws if it would start beyond it.
            const uint64_t length = runLength(paragraph.text, s, &t);
            writer.StartObject();
            writer.Key("text");
            writer.String(paragraph.text.substr(s, length));
            // Every part carries the full set, starting again from base, so it can be read without
            // the parts before it.
            FontStyleSet styles = base;
            mergeFontStylesCopy(styles, change->second);
            if (!styles.empty())
                saveFontStyles(writer, styles);
            writer.EndObject();
        }
        writer.EndArray();
    }

    // Bold, italic, superscript and subscript are written at once as booleans. Family, size and
    // colour are collected first, because they share one "font" object and the set may hold them
    // in between the others.
    void MoleculeJsonSaver::saveFontStyles(JsonWriter& writer, const FontStyleSet& styles)
    {
        // The pointers refer to entries of styles, which is const here and outlives the vector.
        std::vector<const DOVFontStyle*> font;
        for (const FontStyleEntry& entry : styles)
        {
            const char* key = nullptr;
            switch (entry.first.kind)
            {
            case FontStyleKind::BOLD:
                key = "bold";
                break;
            case FontStyleKind::ITALIC:
                key = "italic";
                break;
            case FontStyleKind::SUPERSCRIPT:
                key = "superscript";
                break;
            case FontStyleKind::SUBSCRIPT:
                key = "subscript";
                break;
            case FontStyleKind::FAMILY:
            case FontStyleKind::SIZE:
            case FontStyleKind::COLOR:
                // A switched-off font property is left out, whereas a switched-off flag such as
                // bold is written as false.
                if (entry.second)
                    font.push_back(&entry.first);
                break;
            default:
                break;
            }
            if (key != nullptr)
            {
                writer.Key(key);
                writer.Bool(entry.second);
            }
        }
        if (font.empty())
            return;
        writer.Key("font");
        writer.StartObject();
        for (const DOVFontStyle* style : font)
        {
            // Each value's type is checked before std::get, which would throw on a mismatch. A
            // property with an unexpected value type is left out.
            if (style->kind == FontStyleKind::FAMILY && std::holds_alternative<std::string>(style->value))
            {
                writer.Key("family");
                writer.String(std::get<std::string>(style->value));
            }
            else if (style->kind == FontStyleKind::SIZE && std::holds_alternative<uint32_t>(style->value))
            {
                writer.Key("size");
                writer.Uint(std::get<uint32_t>(style->value));
            }
            else if (style->kind == FontStyleKind::COLOR && std::holds_alternative<uint32_t>(style->value))
            {
                // Six digits: a colour such as green keeps its leading zeros.
                char color[16];
                // The value 0x00ff00 gives "#00ff00". Even a full 32-bit value needs only "#",
                // eight digits and the terminator, which fits the buffer.
                std::snprintf(color, sizeof(color), "#%06x", std::get<uint32_t>(style->value));
                writer.Key("color");
                writer.String(color);
            }
        }
        writer.EndObject();
    }

    // Serves both the text and its paragraphs. Every value other than right, center and full is
    // written as "left".
    void MoleculeJsonSaver::saveAlignment(JsonWriter& writer, SimpleTextObject::TextAlignment alignment)
    {
        writer.Key("alignment");
        switch (alignment)
        {
        case SimpleTextObject::TextAlignment::RIGHT:
            writer.String("right");
            break;
        case SimpleTextObject::TextAlignment::CENTER:
            writer.String("center");
            break;
        case SimpleTextObject::TextAlignment::FULL:
            writer.String("full");
            break;
        default:
            writer.String("left");
            break;
        }
    }
}
