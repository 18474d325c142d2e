// The text of binary CDX property values: each value reads as the attribute CDXML writes
// for the same property, so that one loader serves both encodings.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/cancellation_poll.h"
#include "cdx/cdx_enumerations.h"
#include "cdx/cdx_property.h"
#include "cdx/cdx_vocabulary.h"
#include "cdx/cdx_walk.h"

using namespace velmor;

namespace
{
    std::string format(const char* fmt, ...) VELMOR_PRINTF(1, 2);

    std::string format(const char* fmt, ...)
    {
        char small[64];
        va_list args;
        va_start(args, fmt);
        const int length = std::vsnprintf(small, sizeof(small), fmt, args);
        va_end(args);
        if (length < 0)
            return std::string();
        if (static_cast<size_t>(length) < sizeof(small))
            return std::string(small, length);
        std::string text(static_cast<size_t>(length) + 1, '\0');
        va_start(args, fmt);
        std::vsnprintf(&text[0], text.size(), fmt, args);
        va_end(args);
        text.resize(length);
        return text;
    }

    int32_t s32(const uint8_t* p)
    {
        return static_cast<int32_t>(CdxWalk::u32(p));
    }

    int16_t s16(const uint8_t* p)
    {
        return static_cast<int16_t>(CdxWalk::u16(p));
    }

    // A signed 16.16 fixed-point number, rounded to hundredths (halves away from zero), as
    // "%.2f" writes it, put behind text (and a blank when text is not empty). The double
    // holds the whole number of hundredths exactly, so the digits are written from it
    // directly; a negative zero keeps its sign ("-0.00").
    void appendCoordinate(std::string& text, int32_t v)
    {
        const double hundredths = std::round(static_cast<double>(v) * 100.0 / 65536.0);
        auto magnitude = static_cast<uint64_t>(std::fabs(hundredths));
        char digits[32];
        char* p = digits + sizeof(digits);
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        *--p = '.';
        do
        {
            *--p = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (std::signbit(hundredths))
            *--p = '-';
        if (!text.empty())
            text += ' ';
        text.append(p, static_cast<size_t>(digits + sizeof(digits) - p));
    }

    void appendItem(std::string& list, const std::string& item)
    {
        if (!list.empty())
            list += ' ';
        list += item;
    }

    // Long values (lists, pictures) are converted in one loop each; the thread's handler is
    // asked now and then so that a cancelled load stops inside them too.
    class ValuePoll
    {
    public:
        void step(unsigned items)
        {
            if (_poll.cancelled(items))
                throw CDXProperty::Error("reading has been cancelled: %s", _poll.message());
        }

    private:
        CancellationPoll _poll{1 << 16};
    };

    std::string enumName(const std::string* name, int value)
    {
        return name ? *name : std::to_string(value);
    }

    // The name of a value that must be one of its vocabulary's.
    template <typename Key, typename Value>
    const std::string& exactName(const cdx::CdxMap<Key, std::string>& vocabulary, Value value, uint16_t tag)
    {
        const std::string* name = vocabulary.find(static_cast<Key>(value));
        if (name == nullptr)
        {
            const cdx::CdxPropertyInfo* info = cdx::property_by_tag.find(tag);
            throw CDXProperty::Error("%s: %d is none of its values", info != nullptr ? info->name.c_str() : "property",
                                     static_cast<int>(value));
        }
        return *name;
    }
}

std::string CDXProperty::value()
{
    if (_is_id)
        return _data == nullptr ? std::string() : _decodeValue(CDXTypeObjectId);
    const cdx::CdxPropertyInfo* info = _info;
    if (info == nullptr)
    {
        static const char DIGITS[] = "0123456789abcdef";
        std::string text = "raw value:";
        ValuePoll poll;
        for (uint32_t i = 0; i < _size; ++i)
        {
            poll.step(1);
            text += DIGITS[_data[i] >> 4];
            text += DIGITS[_data[i] & 0x0F];
            text += ' ';
        }
        return text;
    }
    if (_size == 0)
        return std::string();
    return _decodeValue(info->type);
}

std::string CDXProperty::_decodeValue(CDXDataType type)
{
    // Fixed-size codes need their bytes; bytes behind them are ignored.
    auto need = [this, type](uint64_t bytes) {
        if (_size < bytes)
            throw Error("property %d: %u bytes are too few for a value of type %d", _tag, _size,
                        static_cast<int>(type));
    };
    switch (type)
    {
    case CDXTypeString: {
        // Style runs, then the characters; a run table that does not fit leaves the value
        // plain characters, as in a text object's runs.
        uint64_t skip = 0;
        if (_size >= 2)
        {
            const uint64_t runs = 2 + 10 * static_cast<uint64_t>(CdxWalk::u16(_data));
            if (runs <= _size)
                skip = runs;
        }
        return std::string(reinterpret_cast<const char*>(_data) + skip, _size - skip);
    }
    case CDXTypeInt8:
    case CDXTypeUInt8:
        need(1);
        return _byteEnumName(_data[0]);
    case CDXTypeInt16:
        need(1);
        if (_size == 1)
            return _shortEnumName(static_cast<int8_t>(_data[0]));
        return _shortEnumName(s16(_data));
    case CDXTypeUInt16:
        need(2);
        return std::to_string(CdxWalk::u16(_data));
    case CDXTypeUInt32:
    case CDXTypeObjectId:
        need(4);
        return std::to_string(CdxWalk::u32(_data));
    case CDXTypeBooleanImplied:
        return "yes";
    case CDXTypeBoolean:
        need(1);
        return _data[0] != 0 ? "yes" : "no";
    case CDXTypeFontTable:
        return "FontTable not implemented";
    case CDXTypeFontStyle:
        return "FontStyle not implemented";
    case CDXTypePoint2D:
    case CDXTypeRectangle: {
        // Stored y before x (top, left, bottom, right for a rectangle); written x, y.
        const uint32_t n = _size / 4;
        if (n % 2 != 0)
            throw Error("property %d: %u coordinates do not make whole points", _tag, n);
        std::string text;
        ValuePoll poll;
        for (uint32_t i = 0; i < n; ++i)
        {
            poll.step(16);
            appendCoordinate(text, s32(_data + 4 * (i ^ 1u)));
        }
        return text;
    }
    case CDXTypePoint3D: {
        std::string text;
        ValuePoll poll;
        for (uint32_t i = 0; i < _size / 4; ++i)
        {
            poll.step(16);
            appendCoordinate(text, s32(_data + 4 * i));
        }
        return text;
    }
    case CDXTypeAngle: {
        need(4);
        const int32_t v = s32(_data);
        if (_tag == 0x0803) // "ChainAngle" is stored in 16.16 degrees
            return format("%.2f", v / 65536.0);
        return std::to_string(v);
    }
    case CDXTypeColorTable: {
        // 0xRRGGBB from the high byte of each 16-bit channel, as CDXML colours are packed.
        if (_size < 2)
            return std::string();
        const uint32_t count = CdxWalk::u16(_data);
        if (count == 0 || count != (_size - 2) / 6)
            return std::string();
        std::string text;
        ValuePoll poll;
        for (uint32_t i = 0; i < count; ++i)
        {
            poll.step(8);
            const uint8_t* record = _data + 2 + 6 * i;
            const uint32_t rgb = (static_cast<uint32_t>(CdxWalk::u16(record) >> 8) << 16) |
                                 (static_cast<uint32_t>(CdxWalk::u16(record + 2) >> 8) << 8) |
                                 static_cast<uint32_t>(CdxWalk::u16(record + 4) >> 8);
            appendItem(text, std::to_string(rgb));
        }
        return text;
    }
    case CDXTypeObjectIdArray: {
        std::string text;
        ValuePoll poll;
        for (uint32_t i = 0; i < _size / 4; ++i)
        {
            poll.step(8);
            appendItem(text, std::to_string(CdxWalk::u32(_data + 4 * i)));
        }
        return text;
    }
    case CDXTypeObjectIdArrayWithCounts: {
        if (_size < 2)
            throw Error("property %d: %u bytes is too short for an id array with counts", _tag, _size);
        const uint32_t count = CdxWalk::u16(_data);
        const uint32_t needed = 2 + 4 * count;
        if (_size != needed)
            throw Error("property %d: %u ids need %u bytes, the file gives %u", _tag, count, needed, _size);
        std::string text;
        ValuePoll poll;
        for (uint32_t i = 0; i < count; ++i)
        {
            poll.step(8);
            appendItem(text, std::to_string(CdxWalk::u32(_data + 2 + 4 * i)));
        }
        return text;
    }
    case CDXTypeFloat64: {
        need(8);
        double v;
        std::memcpy(&v, _data, sizeof(v));
        return format("%f", v);
    }
    case CDXTypeInt16ListWithCounts: {
        need(2);
        const int16_t count = s16(_data);
        if (count <= 0)
            return std::string();
        need(2 + 2 * static_cast<uint64_t>(count));
        std::string text;
        ValuePoll poll;
        for (int i = 0; i < count; ++i)
        {
            poll.step(8);
            appendItem(text, std::to_string(s16(_data + 2 + 2 * i)));
        }
        return text;
    }
    case CDXTypeUnformatted: {
        static const char DIGITS[] = "0123456789abcdef";
        std::string text(2 * static_cast<size_t>(_size), '0');
        ValuePoll poll;
        for (uint32_t i = 0; i < _size; ++i)
        {
            poll.step(1);
            text[2 * i] = DIGITS[_data[i] >> 4];
            text[2 * i + 1] = DIGITS[_data[i] & 0x0F];
        }
        return text;
    }
    case CDXTypeCoordinate: {
        need(4);
        std::string text;
        appendCoordinate(text, s32(_data));
        return text;
    }
    case CDXTypeDate: {
        // Year, month, day, hour, minute, second (and milliseconds, not written), each 16
        // bits.
        need(12);
        return format("%04d-%02d-%02dT%02d:%02d:%02d", s16(_data), s16(_data + 2), s16(_data + 4), s16(_data + 6),
                      s16(_data + 8), s16(_data + 10));
    }
    case CDXTypeRepresentsProperty: {
        // Records of an object id and the tag of the property it stands for; written as
        // the id and the property's name (its tag in decimal when the vocabulary lacks it).
        std::string text;
        ValuePoll poll;
        for (uint32_t i = 0; i + 6 <= _size; i += 6)
        {
            poll.step(8);
            appendItem(text, std::to_string(CdxWalk::u32(_data + i)));
            const uint16_t tag = CdxWalk::u16(_data + i + 4);
            const cdx::CdxPropertyInfo* represented = cdx::property_by_tag.find(tag);
            appendItem(text, represented != nullptr ? represented->name : std::to_string(tag));
        }
        return text;
    }
    case CDXTypeElementList: {
        // A 16-bit count, negative for a list of excluded elements, then the atomic
        // numbers; written as CDXML writes the list ("NOT 7 8" for a negative count).
        need(2);
        const int32_t count = s16(_data);
        const uint32_t items = static_cast<uint32_t>(count < 0 ? -count : count);
        need(2 + 2 * static_cast<uint64_t>(items));
        std::string text = count < 0 ? "NOT" : "";
        ValuePoll poll;
        for (uint32_t i = 0; i < items; ++i)
        {
            poll.step(8);
            appendItem(text, std::to_string(s16(_data + 2 + 2 * i)));
        }
        return text;
    }
    case CDXTypeFormula:
        // Stored as a string is, style runs first.
        return _decodeValue(CDXTypeString);
    case CDXTypeGenericList: {
        // A 16-bit count, negative for an excluded list, then each item as a 16-bit
        // length and its characters.
        need(2);
        const int32_t count = s16(_data);
        const uint32_t items = static_cast<uint32_t>(count < 0 ? -count : count);
        std::string text = count < 0 ? "NOT" : "";
        uint64_t at = 2;
        ValuePoll poll;
        for (uint32_t i = 0; i < items; ++i)
        {
            poll.step(8);
            need(at + 2);
            const uint32_t length = CdxWalk::u16(_data + at);
            need(at + 2 + length);
            appendItem(text, std::string(reinterpret_cast<const char*>(_data) + at + 2, length));
            at += 2 + length;
        }
        return text;
    }
    case CDXTypeCurvePoints:
    case CDXTypeCurvePoints3D: {
        // A 16-bit count, then the points: 2D ones stored y before x (written x, y), 3D
        // ones in order.
        need(2);
        const bool flat = type == CDXTypeCurvePoints;
        const uint32_t perPoint = flat ? 2 : 3;
        const int32_t count = s16(_data);
        if (count <= 0)
            return std::string();
        const uint32_t coordinates = perPoint * static_cast<uint32_t>(count);
        need(2 + 4 * static_cast<uint64_t>(coordinates));
        std::string text;
        ValuePoll poll;
        for (uint32_t i = 0; i < coordinates; ++i)
        {
            poll.step(16);
            appendCoordinate(text, s32(_data + 2 + 4 * (flat ? (i ^ 1u) : i)));
        }
        return text;
    }
    case CDXTypeValue:
        // The value of an object tag, whose kind its owner's TagType gives; kept whole.
        return _decodeValue(CDXTypeUnformatted);
    default:
        throw Error("undefined property type: %d", static_cast<int>(type));
    }
}

std::string CDXProperty::_byteEnumName(uint8_t value)
{
    const auto b = static_cast<int8_t>(value);
    switch (_tag)
    {
    case 0x0401: // LabelDisplay
    case 0x0705: // LabelAlignment
        return exactName(cdx::label_alignment_to_str, b, _tag);
    case 0x0422: // Radical: the names the node loader reads
        return value < cdx::radical_names.size() ? cdx::radical_names[value] : std::to_string(b);
    case 0x0430: // Geometry
        return exactName(cdx::geometry_to_str, b, _tag);
    case 0x0437: // AS
        return value < cdx::atom_cip_letters.size() ? cdx::atom_cip_letters[value] : std::to_string(b);
    case 0x0446: // EnhancedStereoType
        return exactName(cdx::enhanced_stereo_to_str, b, _tag);
    case 0x0606: // Topology
        return exactName(cdx::topology_to_str, b, _tag);
    case 0x0607: // RxnParticipation
        return exactName(cdx::rxn_participation_to_str, b, _tag);
    case 0x060A: // BS
        return value < cdx::bond_cip_letters.size() ? cdx::bond_cip_letters[value] : std::to_string(b);
    case 0x0701: // Justification
    case 0x080C: // CaptionJustification
    case 0x0823: // LabelJustification
        return exactName(cdx::justification_to_str, b, _tag);
    case 0x0A24: // BracketUsage
        return exactName(cdx::bracket_usage_to_str, b, _tag);
    case 0x0A25: // PolymerRepeatPattern
        return exactName(cdx::polymer_repeat_pattern_to_str, b, _tag);
    default:
        return std::to_string(b);
    }
}

std::string CDXProperty::_shortEnumName(int16_t v)
{
    switch (_tag)
    {
    case 0x0400: // NodeType
        return exactName(cdx::node_type_to_str, v, _tag);
    case 0x0600: { // Order: a combination of its own, or the list of its single bits
        if (const std::string* name = cdx::bond_order_to_str.find(v))
            return *name;
        std::string text;
        for (int bit = 0; bit < 16; ++bit)
            if ((static_cast<uint16_t>(v) >> bit) & 1u)
                appendItem(text, exactName(cdx::bond_order_to_str, static_cast<int32_t>(1u << bit), _tag));
        return text;
    }
    case 0x0601: // Display
    case 0x0602: // Display2
        return exactName(cdx::bond_display_to_str, v, _tag);
    case 0x0804: { // BondSpacing, in tenths; the division is unsigned over the sign-extended bits
        const auto bits = static_cast<uint32_t>(static_cast<int32_t>(v));
        return std::to_string(static_cast<int16_t>(static_cast<uint16_t>((bits / 10) & 0xFFFFu)));
    }
    case 0x0A00: // GraphicType
        return exactName(cdx::graphic_type_to_str, v, _tag);
    case 0x0A01: // LineType
        return enumName(cdx::line_type_to_str.find(v), v);
    case 0x0A02: // ArrowType
        return exactName(cdx::arrow_type_to_str, v, _tag);
    case 0x0A07: // SymbolType
        return exactName(cdx::symbol_type_to_str, v, _tag);
    case 0x0A2F: // ArrowheadType
        return enumName(cdx::arrowhead_type_to_str.find(v), v);
    case 0x0A35: // ArrowheadHead
    case 0x0A36: // ArrowheadTail
        return enumName(cdx::arrowhead_to_str.find(v), v);
    default:
        return std::to_string(v);
    }
}
