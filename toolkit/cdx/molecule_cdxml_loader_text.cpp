// Text objects: a t element becomes one rich-text paragraph with its style changes, or a
// reaction plus when its run reads "+"; inside a node with a nested fragment it is the
// abbreviation label of that node.
#include <algorithm>
#include <cmath>
#include <optional>

#include "cdx/base_cdx_element.h"
#include "cdx/base_cdx_property.h"
#include "cdx/cdx_enumerations.h"
#include "cdx/cdx_value_text.h"
#include "cdx/cdxml_loader_walk.h"
#include "cdx/molecule_cdxml_loader.h"
#include "molecule/dov_font_style.h"
#include "molecule/dov_text_helpers.h"

using namespace velmor;

namespace
{
    // 96 is 0x40 plus 0x20, the superscript and subscript bits together. It is compared as a
    // whole, so such a run gets neither style.
    constexpr int FORMULA_FACE = 96;
    // A run of this size, after scaling by fontSize, gets no size style of its own.
    constexpr int DEFAULT_SIZE = 13;
    constexpr float MAX_FONT_SIZE = 65535.0f;

    // A CDX size in points to the editor's size, clamped so that a damaged value never
    // overflows the conversion to an integer.
    int fontSize(float size)
    {
        // A size of 10 becomes 15, and 9 becomes 13.5, which rounds to 14.
        const float scaled = size * 1.5f;
        // The negated test sends NaN to 0 as well, and _onText adds no size style for 0.
        if (!(scaled > 0.0f))
            return 0;
        if (scaled >= MAX_FONT_SIZE)
            return static_cast<int>(MAX_FONT_SIZE);
        return static_cast<int>(std::lround(scaled));
    }

    // Selects the nodes an abbreviation label covers; 7 is the generic nickname type of the node
    // loader.
    bool isTreeNode(int type)
    {
        return type == 1 || type == 2 || type == 7;
    }
}

// Works in two ways: a label inside a node with a nested fragment becomes an abbreviation bracket,
// and any other text becomes a plus or a paragraph.
void MoleculeCdxmlLoader::_onText(BaseCDXElement& element, int fragmentStart, bool insideNode)
{
    if (fragmentStart >= 0 && insideNode)
    {
        CdxBracketRecord bracket;
        // The fragment's nodes are taken to run from fragmentStart to the end of _nodes, so they
        // must have been read before this label; nodes added later are not listed.
        for (size_t i = static_cast<size_t>(fragmentStart); i < _nodes.size(); i++)
            if (isTreeNode(_nodes[i].type))
                bracket.object_ids.push_back(_nodes[i].id);
        cdxwalk::forEachChild(element, *_cancellation, [&](BaseCDXElement& run) {
            if (run.name() != "s")
                return;
            std::string piece = run.getText();
            if (!isValidUtf8(piece))
                piece = latin1ToUtf8(piece);
            bracket.label += piece;
        });
        bracket.is_abbreviation = true;
        // The label takes the position of the node just before the fragment's first one. With
        // fragmentStart 0 there is no such node, and the index would wrap around.
        if (fragmentStart > 0)
            bracket.position = _nodes[static_cast<size_t>(fragmentStart) - 1].position;
        _brackets.push_back(bracket);
        return;
    }

    Vec2f position;
    Vec2f boxFirst, boxSecond;
    // Left unset when the property is absent. An unknown name gives 0, which matches no alignment
    // below, so both cases keep the paragraph's default.
    std::optional<int> justification;
    std::set<int> lineStarts;
    cdxwalk::forEachProperty<Error>(element, *_cancellation, [&](const std::string& name, BaseCDXProperty& property) {
        if (name == "p")
        {
            // Pieces after the second are ignored.
            const std::vector<std::string> pieces = cdxtext::splitBlanks(property.value());
            if (pieces.size() < 2)
                throw Error("Not enought coordinates");
            position = _convertPoint(cdxtext::toFloat(pieces[0]), cdxtext::toFloat(pieces[1]));
        }
        else if (name == "BoundingBox")
            _readBox(property.value(), boxFirst, boxSecond);
        else if (name == "Justification")
        {
            const int8_t* code = cdx::str_to_justification.find(property.value());
            justification = code != nullptr ? *code : 0;
        }
        else if (name == "WordWrapWidth")
            cdxtext::toFloat(property.value());
        else if (name == "LineStarts")
        {
            lineStarts.clear();
            for (const std::string& piece : cdxtext::splitBlanks(property.value()))
                lineStarts.insert(cdxtext::toInt(piece));
        }
    });

    SimpleTextObject text;
    text.boundingBox = Rect2f(boxFirst, boxSecond);
    // A missing or flat box has no usable area, so the text is anchored at its point instead.
    if (text.boundingBox.width() == 0 || text.boundingBox.height() == 0)
        text.boundingBox = Rect2f(position, position);
    const Rect2f& box = text.boundingBox;

    bool plus = false;
    cdxwalk::forEachChild(element, *_cancellation, [&](BaseCDXElement& run) {
        // Once a plus is found, the remaining runs are skipped.
        if (plus || run.name() != "s")
            return;
        std::string piece = run.getText();
        if (!isValidUtf8(piece))
            piece = latin1ToUtf8(piece);
        // An empty run becomes a space so that its styles open and close at different offsets; at
        // the same offset the emplace of the closing set would find the key taken and do nothing.
        if (piece.empty())
            piece = " ";
        // The whole run must be "+"; text such as "A+" stays ordinary text.
        if (piece == "+")
        {
            _pluses.push_back(Vec2f((box.left() + box.right()) * 0.5f, (box.bottom() + box.top()) * 0.5f));
            plus = true;
            return;
        }
        // The paragraph is made only when a run needs it, so an element without s runs stores no
        // text object.
        if (text.paragraphs.empty())
            text.paragraphs.emplace_back();
        SimpleTextObject::DOVTextParagraph& paragraph = text.paragraphs.front();

        int font = 0;
        int face = 0;
        float size = 0;
        std::optional<int> colour;
        cdxwalk::forEachProperty<Error>(run, *_cancellation, [&](const std::string& name, BaseCDXProperty& property) {
            if (name == "font")
                font = cdxtext::toInt(property.value());
            else if (name == "face")
                face = cdxtext::toInt(property.value());
            else if (name == "size")
                size = static_cast<float>(fontSize(cdxtext::toFloat(property.value())));
            else if (name == "color")
            {
                const int value = cdxtext::toInt(property.value());
                colour = value == INT32_MIN ? value : value - 2;
            }
        });

        FontStyleSet styles;
        if (face != FORMULA_FACE)
        {
            if (face & 0x01)
                styles.insert({DOVFontStyle(FontStyleKind::BOLD), true});
            if (face & 0x02)
                styles.insert({DOVFontStyle(FontStyleKind::ITALIC), true});
            if (face & 0x40)
                styles.insert({DOVFontStyle(FontStyleKind::SUPERSCRIPT), true});
            if (face & 0x20)
                styles.insert({DOVFontStyle(FontStyleKind::SUBSCRIPT), true});
        }
        const int points = static_cast<int>(size);
        // Size 0 means that none was given or that it was clamped away.
        if (size > 0 && points != DEFAULT_SIZE)
            styles.insert({DOVFontStyle(FontStyleKind::SIZE, static_cast<uint32_t>(points)), true});
        if (colour)
        {
            // The stored index is the file's number less 2: color 1 gives white, color 3 gives
            // _colors[1], and color 0 or an index past the table gives black.
            uint32_t value = 0;
            if (*colour == -1)
                value = 0xFFFFFF;
            else if (*colour >= 0 && static_cast<size_t>(*colour) < _colors.size())
                value = _colors[static_cast<size_t>(*colour)];
            styles.insert({DOVFontStyle(FontStyleKind::COLOR, value), true});
        }
        auto family = _fonts.find(font);
        if (family != _fonts.end())
            styles.insert({DOVFontStyle(FontStyleKind::FAMILY, family->second), true});

        if (justification)
        {
            if (*justification == -1)
                paragraph.alignment = SimpleTextObject::TextAlignment::RIGHT;
            else if (*justification == 1)
                paragraph.alignment = SimpleTextObject::TextAlignment::CENTER;
            else if (*justification == 2)
                paragraph.alignment = SimpleTextObject::TextAlignment::FULL;
        }

        // Offsets count bytes of the UTF-8 text, not characters.
        const uint64_t start = paragraph.text.size();
        // The previous run may already have put its closing set at this offset, and emplace would
        // leave it untouched and lose the new styles. Bold "H" followed by subscript "2" gives
        // bold on at 0, bold off with subscript on at 1, and subscript off at 2.
        auto entry = paragraph.styleChanges.find(start);
        if (entry == paragraph.styleChanges.end())
            paragraph.styleChanges.emplace(start, styles);
        else
            mergeFontStyles(entry->second, styles);
        paragraph.text += piece;

        // Each style opened by this run is switched off at its end, so nothing carries over into
        // the next run.
        FontStyleSet closing;
        for (const FontStyleEntry& style : styles)
            closing.insert({style.first, false});
        if (!closing.empty())
            paragraph.styleChanges.emplace(paragraph.text.size(), closing);
    });
    // A plus anywhere discards the paragraph built from earlier runs.
    if (plus)
        return;
    if (!text.paragraphs.empty())
    {
        text.paragraphs.front().lineStarts = lineStarts;
        _texts.push_back(text);
    }
}
