// CdxWalk: the byte-level steps over a binary CDX buffer that the tree's elements and
// properties share. Every step is given the buffer's end and checks each tag, length and
// value against it (in 64-bit arithmetic) before it forms a pointer; data that stops short
// fails with CDXElement::Error.
#pragma once

#include <cstdint>

#include "base/cancellation_poll.h"

namespace velmor
{
    class CdxWalk
    {
    public:
        struct Extent
        {
            const uint8_t* value; // the first value byte
            uint32_t length;      // the value's length in bytes
            const uint8_t* next;  // the tag behind the value
        };

        static uint16_t u16(const uint8_t* p)
        {
            return static_cast<uint16_t>(p[0] | (p[1] << 8));
        }

        static uint32_t u32(const uint8_t* p)
        {
            return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                   (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        }

        static bool isObjectTag(uint16_t tag)
        {
            return (tag & 0x8000) != 0;
        }

        // The tag at t; t must not be at the end.
        static uint16_t tagAt(const uint8_t* t, const uint8_t* end)
        {
            if (_available(t, end) < 2)
                _failTag();
            return u16(t);
        }

        // The value of the property whose tag stands at t: a u16 length behind the tag, or
        // 0xFFFF and a u32 length.
        static Extent property(const uint8_t* t, const uint8_t* end)
        {
            const uint64_t room = _available(t, end);
            if (room < 4)
                _failHeader();
            uint64_t length = u16(t + 2);
            uint64_t header = 4;
            if (length == 0xFFFF)
            {
                if (room < 8)
                    _failLongHeader(u16(t));
                length = u32(t + 4);
                header = 8;
            }
            if (header + length > room)
                _failLength(u16(t), length);
            return {t + header, static_cast<uint32_t>(length), t + header + length};
        }

        // q stands at an object's id: the position behind the object's end tag. Iterative,
        // so any nesting depth costs no stack.
        static const uint8_t* skipObject(const uint8_t* q, const uint8_t* end, CancellationPoll& poll);

        // Fails when the work of a walk has been cancelled.
        static void poll(CancellationPoll& cancellation, unsigned steps = 1)
        {
            if (cancellation.cancelled(steps))
                _failCancelled(cancellation);
        }

    private:
        static uint64_t _available(const uint8_t* p, const uint8_t* end)
        {
            return p < end ? static_cast<uint64_t>(end - p) : 0;
        }

        // The failures of the steps above, kept out of line.
        [[noreturn]] static void _failTag();
        [[noreturn]] static void _failHeader();
        [[noreturn]] static void _failLongHeader(uint16_t tag);
        [[noreturn]] static void _failLength(uint16_t tag, uint64_t length);
        [[noreturn]] static void _failCancelled(CancellationPoll& cancellation);
    };
}
