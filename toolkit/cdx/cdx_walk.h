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
        static uint16_t tagAt(const uint8_t* t, const uint8_t* end);
        // The value of the property whose tag stands at t: a u16 length behind the tag, or
        // 0xFFFF and a u32 length.
        static Extent property(const uint8_t* t, const uint8_t* end);
        // q stands at an object's id: the position behind the object's end tag. Iterative,
        // so any nesting depth costs no stack.
        static const uint8_t* skipObject(const uint8_t* q, const uint8_t* end, CancellationPoll& poll);
        // Fails when the work of a walk has been cancelled.
        static void poll(CancellationPoll& poll, unsigned steps = 1);
    };
}
