// CdxBuilder: writes binary CDX documents for tests, so that each hand-written CDXML drawing
// has a binary twin made by our own code: objects open and close, properties take their
// value bytes (or a number, coordinate, point, id list or styled text encoded as binary CDX
// stores it). Objects and properties may be named by tag or by their CDXML name.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "cdx/cdx_vocabulary.h"

namespace cdx_test
{
    class CdxBuilder
    {
    public:
        // One style run of a text property; size in points (stored in twentieths).
        struct Run
        {
            uint16_t start;
            uint16_t font;
            uint16_t face;
            uint16_t size;
            uint16_t color;
        };

        // Begins an object: its tag and 32-bit id.
        CdxBuilder& begin(uint16_t tag, uint32_t id)
        {
            putU16(tag);
            putU32(id);
            ++_open;
            return *this;
        }

        CdxBuilder& begin(const std::string& object, uint32_t id)
        {
            return begin(objectTag(object), id);
        }

        // Ends the innermost open object.
        CdxBuilder& end()
        {
            if (_open == 0)
                throw std::logic_error("CdxBuilder: end() without an open object");
            putU16(0);
            --_open;
            return *this;
        }

        // A property with its value bytes as they stand; lengths from 0xFFFF on take the
        // long form (0xFFFF and a 32-bit length), as does any value when escape is set.
        CdxBuilder& raw(uint16_t tag, const std::string& value, bool escape = false)
        {
            putU16(tag);
            if (escape || value.size() >= 0xFFFF)
            {
                putU16(0xFFFF);
                putU32(static_cast<uint32_t>(value.size()));
            }
            else
                putU16(static_cast<uint16_t>(value.size()));
            _bytes += value;
            return *this;
        }

        CdxBuilder& raw(const std::string& property, const std::string& value, bool escape = false)
        {
            return raw(propertyTag(property), value, escape);
        }

        CdxBuilder& bytes(const std::string& property, std::initializer_list<uint8_t> value)
        {
            return raw(property, std::string(value.begin(), value.end()));
        }

        CdxBuilder& i8(const std::string& property, int8_t v)
        {
            return raw(property, le(static_cast<uint8_t>(v), 1));
        }

        CdxBuilder& i16(const std::string& property, int16_t v)
        {
            return raw(property, le(static_cast<uint16_t>(v), 2));
        }

        CdxBuilder& u16(const std::string& property, uint16_t v)
        {
            return raw(property, le(v, 2));
        }

        CdxBuilder& u32(const std::string& property, uint32_t v)
        {
            return raw(property, le(v, 4));
        }

        CdxBuilder& i32(const std::string& property, int32_t v)
        {
            return raw(property, le(static_cast<uint32_t>(v), 4));
        }

        CdxBuilder& f64(const std::string& property, double v)
        {
            std::string value(8, '\0');
            std::memcpy(&value[0], &v, 8);
            return raw(property, value);
        }

        // A 16.16 fixed-point coordinate.
        CdxBuilder& coordinate(const std::string& property, double v)
        {
            return raw(property, fixed(v));
        }

        // A 2D point, stored y before x.
        CdxBuilder& point(const std::string& property, double x, double y)
        {
            return raw(property, fixed(y) + fixed(x));
        }

        CdxBuilder& point3(const std::string& property, double x, double y, double z)
        {
            return raw(property, fixed(x) + fixed(y) + fixed(z));
        }

        // A rectangle given as CDXML writes it (left, top, right, bottom), stored top, left,
        // bottom, right.
        CdxBuilder& rectangle(const std::string& property, double left, double top, double right, double bottom)
        {
            return raw(property, fixed(top) + fixed(left) + fixed(bottom) + fixed(right));
        }

        CdxBuilder& ids(const std::string& property, std::initializer_list<uint32_t> list)
        {
            std::string value;
            for (uint32_t id : list)
                value += le(id, 4);
            return raw(property, value);
        }

        // A string property without style runs.
        CdxBuilder& string(const std::string& property, const std::string& text)
        {
            return raw(property, le(0, 2) + text);
        }

        // The text property (tag 0x0700) of a "t" object.
        CdxBuilder& text(const std::vector<Run>& runs, const std::string& characters)
        {
            std::string value = le(static_cast<uint32_t>(runs.size()), 2);
            for (const Run& run : runs)
                value +=
                    le(run.start, 2) + le(run.font, 2) + le(run.face, 2) + le(run.size * 20u, 2) + le(run.color, 2);
            return raw(velmor::cdx::TAG_TEXT, value + characters);
        }

        // Colours as 0xRRGGBB, each channel stored as 16 bits.
        CdxBuilder& colorTable(std::initializer_list<uint32_t> colors)
        {
            std::string value = le(static_cast<uint32_t>(colors.size()), 2);
            for (uint32_t rgb : colors)
                value += le(((rgb >> 16) & 0xFF) * 0x101, 2) + le(((rgb >> 8) & 0xFF) * 0x101, 2) +
                         le((rgb & 0xFF) * 0x101, 2);
            return raw(0x0300, value);
        }

        // The document as the reader sees it: the document object's tag first.
        const std::string& document() const
        {
            return _bytes;
        }

        // A CDX file: the signature and header the format-detecting loaders skip, then the
        // document.
        std::string file() const
        {
            return std::string("VjCD0100\x04\x03\x02\x01", 12) + std::string(10, '\0') + _bytes;
        }

        static std::string le(uint32_t v, int width)
        {
            std::string out;
            for (int i = 0; i < width; ++i)
                out += static_cast<char>((v >> (8 * i)) & 0xFF);
            return out;
        }

        static std::string fixed(double v)
        {
            return le(static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536.0))), 4);
        }

        static uint16_t objectTag(const std::string& name)
        {
            const uint16_t* tag = velmor::cdx::str_to_object.find(name);
            if (tag == nullptr)
                throw std::logic_error("CdxBuilder: no object " + name);
            return *tag;
        }

        static uint16_t propertyTag(const std::string& name)
        {
            const velmor::cdx::CdxPropertyInfo* info = velmor::cdx::property_by_name.find(name);
            if (info == nullptr)
                throw std::logic_error("CdxBuilder: no property " + name);
            return info->tag;
        }

    private:
        void putU16(uint32_t v)
        {
            _bytes += le(v, 2);
        }

        void putU32(uint32_t v)
        {
            _bytes += le(v, 4);
        }

        std::string _bytes;
        int _open = 0;
    };
}
