// The second half of the pathway layout: the steps' texts, the arrows and the molecules'
// places in their boxes.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "base/vec3f.h"
#include "molecule/base_molecule.h"
#include "molecule/meta_object.h"
#include "molecule/simple_text_object.h"
#include "molecule/simple_text_object_builder.h"
#include "reaction/schemes/pathway_layout.h"
#include "reaction/schemes/pathway_reaction.h"

namespace velmor
{
    namespace
    {
        constexpr int ARROW_FILLED_TRIANGLE = ReactionArrowObject::FILLED_TRIANGLE;
        // Added after each molecule when a box is filled. The centring sum in _placeMolecules
        // counts n - 1 gaps of 1 each, so the two have to change together.
        constexpr float MOLECULE_GAP = 1.0f;

        // Byte offsets of the UTF-8 characters of text, and the end as a last entry. A
        // byte that starts no valid sequence counts as a character of its own, so that a
        // cut never lands inside a well-formed sequence.
        std::vector<size_t> characterStarts(const std::string& text)
        {
            // For the bytes C3 A9 61, a two-byte character and then a letter, the result is {0, 2,
            // 3}. Character c covers the bytes from entry c up to entry c + 1.
            std::vector<size_t> starts;
            size_t i = 0;
            while (i < text.size())
            {
                starts.push_back(i);
                const unsigned char lead = static_cast<unsigned char>(text[i]);
                size_t length = 1;
                // C0, C1 and F5 to FF start no valid UTF-8 sequence and 80 to BF are continuation
                // bytes, so all of these keep length 1.
                if (lead >= 0xC2 && lead <= 0xDF)
                    length = 2;
                else if (lead >= 0xE0 && lead <= 0xEF)
                    length = 3;
                else if (lead >= 0xF0 && lead <= 0xF4)
                    length = 4;
                // A sequence cut off by the end of the text falls back to one byte. This test has
                // to come before the loop below, which would otherwise read past the last byte.
                if (i + length > text.size())
                    length = 1;
                for (size_t k = 1; k < length; k++)
                    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                    {
                        length = 1;
                        break;
                    }
                i += length;
            }
            // The end entry lets callers read starts[c + 1] for the last character too. The
            // character count is therefore size() - 1, and empty text gives {0}, which is 0
            // characters.
            starts.push_back(text.size());
            return starts;
        }

        // The character classes apply to one-byte characters only; every other character
        // counts as a letter.
        bool isSpaceChar(const std::string& text, const std::vector<size_t>& starts, size_t c)
        {
            // c must be a character index below starts.size() - 1, as the next entry is read. The
            // cast is needed because std::isspace is undefined for negative char values.
            return starts[c + 1] - starts[c] == 1 && std::isspace(static_cast<unsigned char>(text[starts[c]])) != 0;
        }

        bool isPunctChar(const std::string& text, const std::vector<size_t>& starts, size_t c)
        {
            return starts[c + 1] - starts[c] == 1 && std::ispunct(static_cast<unsigned char>(text[starts[c]])) != 0;
        }

        bool isByte(const std::string& text, const std::vector<size_t>& starts, size_t c, char byte)
        {
            return starts[c + 1] - starts[c] == 1 && text[starts[c]] == byte;
        }

        // Rounds to whole thousandths so that two lengths differing only by accumulated float
        // error compare as equal.
        long thousandths(float value)
        {
            return std::lround(static_cast<double>(value) * 1000.0);
        }
    }

    // ---------------------------------------------------------------- wrapping

    std::vector<std::string> PathwayLayout::wrapText(const std::string& text, float limit, const CharWidth& charWidth)
    {
        std::vector<std::string> lines;
        const std::vector<size_t> starts = characterStarts(text);
        const size_t n = starts.size() - 1;
        // Positions in this function count characters, not bytes. Only these two helpers turn them
        // into byte offsets, which keeps each cut on a character boundary.
        auto piece = [&](size_t from, size_t to) { return text.substr(starts[from], starts[to] - starts[from]); };
        auto width = [&](size_t c) { return charWidth(text.data() + starts[c], static_cast<int>(starts[c + 1] - starts[c])); };

        // Each pass emits one line and moves pos forward by at least one character, so the loop
        // ends. Empty text gives no lines at all.
        size_t pos = 0;
        while (pos < n)
        {
            size_t i = pos;
            // The last space or punctuation mark seen in this line. While it equals pos there is
            // no break point worth using.
            size_t candidate = pos;
            float sum = 0;
            while (i < n)
            {
                const float w = width(i);
                // The sum must stay strictly below the limit: with a limit of 4 and characters 1
                // wide, a line takes three. Writing the test negated also ends the line if a width
                // is NaN.
                if (!(sum + w < limit) || isByte(text, starts, i, '\n'))
                    break;
                if (isSpaceChar(text, starts, i) || isPunctChar(text, starts, i))
                    candidate = i;
                sum += w;
                i++;
            }
            if (i == n)
            {
                lines.push_back(piece(pos, n));
                break;
            }

            // The line ends exactly at a newline or space, which is consumed and belongs to
            // neither line.
            if (isByte(text, starts, i, '\n') || isByte(text, starts, i, ' '))
            {
                lines.push_back(piece(pos, i));
                pos = i + 1;
            }
            else if (i == pos)
            {
                // Not even one character fits (a width of 0 or less): it takes a line of
                // its own, so that wrapping always moves on.
                lines.push_back(piece(pos, pos + 1));
                pos = pos + 1;
            }
            else if (isPunctChar(text, starts, i) || candidate == pos)
            {
                // Either the character that no longer fits is punctuation, so the text before it
                // is kept whole, or there is no earlier break point and the word is cut. With a
                // limit of 4 and widths of 1, "abcdef" becomes "abc" and "def". A mark at the very
                // start of the line also counts as no break point, so it isn't left on a line
                // alone.
                lines.push_back(piece(pos, i));
                pos = i;
            }
            else
            {
                // Goes back to the last break point: a space is dropped, a punctuation mark stays
                // at the end of its line. With a limit of 6 and widths of 1, "ab cdef" gives "ab"
                // and "cdef", while "ab-cdef" gives "ab-" and "cdef".
                lines.push_back(isSpaceChar(text, starts, candidate) ? piece(pos, candidate) : piece(pos, candidate + 1));
                pos = candidate + 1;
            }
            // White space after a break is swallowed, including further newlines, so "a\n\nb"
            // gives two lines and a trailing newline adds no empty one.
            while (pos < n && isSpaceChar(text, starts, pos))
                pos++;
        }
        return lines;
    }

    std::string PathwayLayout::withEllipsis(const std::string& line)
    {
        const std::vector<size_t> starts = characterStarts(line);
        const size_t chars = starts.size() - 1;
        // From 28 characters on, the mark replaces the last three, so the length stays the same;
        // 27 characters grow to exactly 30. The test for more than 2 keeps chars - 3 from wrapping
        // below zero.
        if (chars > 2 && chars + 3 > static_cast<size_t>(LINE_CHARS))
            return line.substr(0, starts[chars - 3]) + "...";
        return line + "...";
    }

    // ---------------------------------------------------------------- texts

    void PathwayLayout::_buildConditionText(int stepIndex, int nodeIndex)
    {
        const PathwayReaction::SimpleReaction& step = _reaction.getReaction(stepIndex);
        PathwayReaction::ReactionNode& node = _reaction.getReactionNode(nodeIndex);
        node.nameText.clear();
        node.conditionsText.clear();

        const float wrapWidth = _arrowLength - 2 * _margin;
        // Every character is given the same width, a LINE_CHARS-th of the wrap width, so wrapping
        // depends on character counts and not on a font.
        const float charWidth = wrapWidth / LINE_CHARS;
        const CharWidth widthOf = [charWidth](const char*, int) { return charWidth; };

        for (int i = 0; i < step.properties.size(); i++)
        {
            const char* key = step.properties.key(i);
            const char* value = step.properties.value(i);
            if (std::strcmp(value, "Not available") == 0)
                continue;
            PtrArray<Array<char>>* target = nullptr;
            if (std::strcmp(key, "Name") == 0)
                target = &node.nameText;
            else if (std::strcmp(key, "Reaction Conditions") == 0)
                target = &node.conditionsText;
            else
                continue;
            // Properties with the same key add to the same list, in property order.
            for (const std::string& line : wrapText(value, wrapWidth, widthOf))
            {
                Array<char>& stored = target->add();
                stored.copy(line.data(), static_cast<int>(line.size()));
                float lineWidth = 0;
                // Counts characters rather than bytes, so a two-byte letter adds one width, just
                // as it did in wrapText.
                const size_t chars = characterStarts(line).size() - 1;
                for (size_t c = 0; c < chars; c++)
                    lineWidth += charWidth;
                node.textWidth = std::max(node.textWidth, lineWidth);
            }
        }
        // An empty last name line separates the name from the conditions. It is added even when
        // there is no name, and it uses up a line of the budget like any other.
        if (node.conditionsText.size() > 0)
            node.nameText.add();
    }

    // Appends the lines of one source that still fit and lowers budget by one line height for
    // each. As budget is a reference, a second call with the same variable gets only what the
    // first one left.
    void PathwayLayout::_addTextLines(std::vector<StepTextLine>& lines, int nodeIndex, bool conditions,
                                      const char* style, float& budget) const
    {
        const PathwayReaction::ReactionNode& node = _reaction.getReactionNode(nodeIndex);
        const PtrArray<Array<char>>& source = conditions ? node.conditionsText : node.nameText;
        for (int i = 0; i < source.size(); i++)
        {
            // Compared in thousandths, so that nine lines fill a budget of nine line heights
            // whatever the single-precision rounding of the sums.
            if (thousandths(_textLineHeight) > thousandths(budget))
                continue;
            budget -= _textLineHeight;
            std::string text(source.at(i).ptr(), static_cast<size_t>(source.at(i).size()));
            // This is the last line that fits and more follow in this source, so it gets the mark.
            // With a line height of 1, a budget of 2 and three lines, the second line leaves 0 and
            // ends in "...", and the third is skipped.
            if (thousandths(budget) < thousandths(_textLineHeight) && i + 1 < source.size())
                text = withEllipsis(text);
            lines.push_back(StepTextLine{text, style});
        }
    }

    // Fits the step's text into budget and adds it as one text object with its left edge at x,
    // just above the arrow line at y. The same lines and box are kept in _stepTexts.
    void PathwayLayout::_addConditionText(int nodeIndex, float x, float y, float budget)
    {
        StepText stepText;
        stepText.reactionIndex = _reaction.getReactionNode(nodeIndex).reactionIdx;
        // The name goes first and so has first claim on the budget; the conditions get the rest.
        _addTextLines(stepText.lines, nodeIndex, false, "BOLD", budget);
        _addTextLines(stepText.lines, nodeIndex, true, "ITALIC", budget);

        SimpleTextObjectBuilder builder;
        for (const StepTextLine& line : stepText.lines)
        {
            SimpleTextObjectBuilder::Line entry;
            entry.text = line.text;
            entry.styleRanges.push_back(
                SimpleTextObjectBuilder::StyleRange{0, static_cast<int>(line.text.size()), {line.style}});
            builder.addLine(entry);
        }
        builder.finalize();

        const float bottom = y - _textLineHeight / 2 + _margin;
        // The height follows the lines that were really added, not those stored in the node, and y
        // grows upwards here.
        const float top = bottom + static_cast<float>(builder.getLineCount()) * _textLineHeight;
        const float right = x + _reaction.getReactionNode(nodeIndex).textWidth;
        stepText.box = Rect2f(Vec2f(x, bottom), Vec2f(right, top));
        // Marked as part of the reaction's drawing, so that the next layout drops it.
        _reaction.meta().addMetaObject(std::make_unique<SimpleTextObject>(stepText.box, builder.getJsonString()), true);
        _stepTexts.push_back(std::move(stepText));
    }

    // ---------------------------------------------------------------- placement

    void PathwayLayout::_placeMolecules(const PathwayLayoutItem& item)
    {
        if (item.molecules.empty())
            return;
        float total = 0;
        for (const auto& entry : item.molecules)
            total += entry.second.width();
        const float n = static_cast<float>(item.molecules.size());
        // Centres the row of molecules in the box. Widths 2 and 3 in a box 10 wide take 6 with the
        // gap, so the row starts 2 from the left edge and ends 2 before the right one.
        float x = item.box.left() + (item.box.width() - (total + (n - 1))) / 2;
        const float y = item.box.center().y;
        for (const auto& entry : item.molecules)
        {
            const Rect2f& b = entry.second;
            BaseMolecule& mol = _reaction.getMolecule(entry.first);
            // The box was taken when the molecule was prepared and has the centre of its
            // atoms' box then; the current box is used, so that a molecule placed twice
            // (a pathway built by hand) is not moved twice.
            Rect2f current;
            mol.getBoundingBox(current);
            mol.offsetCoordinates(Vec3f(x + b.width() / 2 - current.center().x, y - current.center().y, 0));
            x += b.width() + MOLECULE_GAP;
        }
    }

    // Builds the arrow from the item's children to the item and, as a side effect, adds the step's
    // text to the drawing. The item must have at least one child, as the first tail is read
    // unconditionally.
    std::unique_ptr<MetaObject> PathwayLayout::_makeArrow(const PathwayLayoutItem& item)
    {
        const Vec2f head(item.box.left() - _margin, item.box.center().y);
        std::vector<Vec2f> tails;
        for (const PathwayLayoutItem* child : item.children)
        {
            const Vec2f tail(child->box.right(), child->box.center().y);
            // Inserts in order of falling y, so that front() is the topmost tail and back() the
            // lowest. The spine ends and the text budget below rely on this.
            auto place = std::find_if(tails.begin(), tails.end(), [&tail](const Vec2f& t) { return !(t.y > tail.y); });
            tails.insert(place, tail);
        }
        // Child boxes can differ in width, so all tails start at the rightmost edge plus the
        // margin and line up.
        float tailX = tails.front().x;
        for (const Vec2f& t : tails)
            tailX = std::max(tailX, t.x);
        for (Vec2f& t : tails)
            t.x = tailX + _margin;

        // Despite its name, the item's reactionIndex is used here as an index of a reaction node.
        // The step's own index is that node's reactionIdx.
        const int nodeIndex = item.reactionIndex;
        const PathwayReaction::ReactionNode& node = _reaction.getReactionNode(nodeIndex);
        std::unique_ptr<MetaObject> arrow;
        float textX = 0;
        float budget = 0;
        if (tails.size() == 1)
        {
            arrow = std::make_unique<ReactionArrowObject>(ARROW_FILLED_TRIANGLE, tails.front(), head, 0.0f);
            // Centres the text over the arrow length less both margins. For an arrow length of 10,
            // a margin of 1 and a text width of 4, it starts 2 after the tail and leaves 2 of the
            // 8 on the other side.
            textX = tails.front().x + (_arrowLength - node.textWidth - 2 * _margin) / 2;
            budget = MAX_TEXT_LINES * _textLineHeight;
        }
        else
        {
            // The spine stands half a bond length to the right of the tails and runs from the
            // topmost to the lowest.
            const Vec2f spineBegin(tails.front().x + _bondLength / 2, tails.front().y);
            const Vec2f spineEnd(tails.back().x + _bondLength / 2, tails.back().y);
            Array<Vec2f> tailArray;
            for (const Vec2f& t : tails)
                tailArray.push(t);
            arrow = std::make_unique<ReactionMultitailArrowObject>(head, tailArray, spineBegin, spineEnd);
            // The text stands to the right of the spine, and its height is limited by the distance
            // from the head up to the topmost tail, less a margin. If that is under one line
            // height, no line is added.
            textX = spineBegin.x + _margin;
            budget = tails.front().y - head.y - _margin;
        }
        if (node.nameText.size() > 0 || node.conditionsText.size() > 0)
            _addConditionText(nodeIndex, textX, head.y, budget);
        return arrow;
    }

    void PathwayLayout::_placeObjects()
    {
        // The reset has to come before the arrows are made, because _makeArrow already adds step
        // texts to the same meta data. _stepTexts is emptied with it so that both stay in step.
        _reaction.meta().resetReactionData();
        _stepTexts.clear();

        for (const PathwayLayoutTree& tree : _trees)
            for (const PathwayLayoutItem* item : tree.items)
                _placeMolecules(*item);

        // Texts enter the drawing in tree order while the arrows are being made. The arrows are
        // held back here and sorted by rising node index, so their order doesn't depend on the
        // tree walk.
        std::vector<std::pair<int, std::unique_ptr<MetaObject>>> arrows;
        for (const PathwayLayoutTree& tree : _trees)
            for (const PathwayLayoutItem* item : tree.items)
            {
                // Starting materials have no reactants, so they get neither an arrow nor a text;
                // this also meets the precondition of _makeArrow.
                if (item->children.empty())
                    continue;
                std::unique_ptr<MetaObject> arrow = _makeArrow(*item);
                const int index = item->reactionIndex;
                auto place = std::find_if(arrows.begin(), arrows.end(),
                                          [index](const auto& entry) { return !(entry.first < index); });
                arrows.insert(place, std::make_pair(index, std::move(arrow)));
            }
        for (auto& entry : arrows)
            _reaction.meta().addMetaObject(std::move(entry.second), false);
    }
}
