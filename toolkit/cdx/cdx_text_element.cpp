/*
 * Splits a text value into a 16-bit run count, a table of 10-byte run records and the characters
 * behind it. Each element stands for one run of the same value; nextSiblingElement() makes the
 * next one until the table is used up, then goes on behind the value. A record holds a 16-bit
 * offset into the characters, then the four 16-bit style fields. Without a usable table the run
 * count stays 0 and the element gives its text with no properties.
 */
#include "cdx/cdx_text_element.h"

#include <algorithm>

#include "cdx/cdx_style_property.h"
#include "cdx/cdx_vocabulary.h"
#include "cdx/cdx_walk.h"

using namespace velmor;

namespace
{
    constexpr uint32_t RUN_SIZE = 10;
}

CDXTextElement::CDXTextElement(uint16_t tag, const uint8_t* data, uint32_t size, int32_t runIndex, const uint8_t* end,
                               int depth)
    : CDXElement(tag, data, size, end, depth), _runIndex(runIndex), _runCount(0), _text(data), _textLength(size),
      _start(0)
{
    // Must come first: the count and the text length it sets are what bound _start.
    _readRunTable();
    // Only the first run can be made from outside; the others follow from it.
    if (_runCount != 0)
        _start = std::min(_runOffset(0), _textLength);
}

CDXTextElement::CDXTextElement(uint16_t tag, const uint8_t* data, uint32_t size, int32_t runIndex, const uint8_t* end,
                               int depth, uint32_t start)
    : CDXElement(tag, data, size, end, depth), _runIndex(runIndex), _runCount(0), _text(data), _textLength(size),
      _start(start)
{
    _readRunTable();
}

void CDXTextElement::_readRunTable()
{
    if (_size < 2)
        return; // no room for the run count: the bytes are plain text
    const uint16_t count = CdxWalk::u16(_data);
    if (count == 0)
    {
        _text = _data + 2;
        _textLength = _size - 2;
    }
    else if (2 + static_cast<uint64_t>(RUN_SIZE) * count <= _size)
    {
        // A count of 2 takes 2 + 20 bytes, so a 30-byte value leaves 8 characters.
        _runCount = count;
        _text = _data + 2 + RUN_SIZE * count;
        _textLength = _size - RUN_SIZE * count - 2;
    }
}

uint32_t CDXTextElement::_runOffset(int32_t run) const
{
    return CdxWalk::u16(_data + 2 + RUN_SIZE * static_cast<uint32_t>(run));
}

std::unique_ptr<BaseCDXElement> CDXTextElement::clone() const
{
    // _start must be passed on: for a later run it comes from the runs before it, which the clone
    // does not walk.
    return std::unique_ptr<BaseCDXElement>(new CDXTextElement(_tag, _data, _size, _runIndex, _end, _depth, _start));
}

std::unique_ptr<BaseCDXProperty> CDXTextElement::firstProperty()
{
    if (_runCount == 0 || _runIndex >= _runCount)
        return std::make_unique<CDXProperty>(this);
    // 4 skips the run count and the record's offset, so the fields of run 1 begin at byte 14.
    return std::make_unique<CDXStyleProperty>(this, _data + 4 + RUN_SIZE * _runIndex, 0, _end);
}

std::unique_ptr<BaseCDXProperty> CDXTextElement::findProperty(const std::string& name)
{
    const auto& names = cdx::style_names;
    auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end() || _runCount == 0 || _runIndex >= _runCount)
        return std::make_unique<CDXProperty>(this);
    const auto index = static_cast<uint8_t>(found - names.begin());
    // "size" has index 2, so in run 0 it stands at byte 4 + 4 = 8.
    return std::make_unique<CDXStyleProperty>(this, _data + 4 + RUN_SIZE * _runIndex + 2 * index, index, _end);
}

std::unique_ptr<BaseCDXElement> CDXTextElement::firstChildElement()
{
    return std::make_unique<CDXElement>();
}

std::unique_ptr<BaseCDXElement> CDXTextElement::nextSiblingElement()
{
    if (_runIndex + 1 < _runCount)
    {
        // Offsets that point back or beyond the text are held at the previous start and
        // the text's end, so that runs never overlap nor leave the text.
        const uint32_t next = std::max(_start, std::min(_runOffset(_runIndex + 1), _textLength));
        return std::unique_ptr<BaseCDXElement>(
            new CDXTextElement(_tag, _data, _size, _runIndex + 1, _end, _depth, next));
    }
    return _elementAt(_data + _size, _depth);
}

std::string CDXTextElement::name()
{
    return "s";
}

std::string CDXTextElement::value()
{
    return "s";
}

std::string CDXTextElement::getText()
{
    const char* text = reinterpret_cast<const char*>(_text);
    if (_runCount == 0)
        return std::string(text, _textLength);
    uint32_t stop = _textLength;
    // The same bounds as in nextSiblingElement(), so a run stops where the next starts and stop -
    // _start cannot wrap. With 8 characters and offsets 0, 5, 3 the runs are 0 to 5, an empty one
    // at 5, and 5 to 8.
    if (_runIndex + 1 < _runCount)
        stop = std::max(_start, std::min(_runOffset(_runIndex + 1), _textLength));
    return std::string(text + _start, stop - _start);
}
