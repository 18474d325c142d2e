/*
 * Converts between bytes and padded Base64 text, replacing the contents of the caller's array.
 * Both directions rest on one alphabet, from which the decoding table is derived at compile time.
 * Encoding sizes the output exactly beforehand; decoding checks all characters and the length
 * first, then reserves an upper bound, validates padding group by group and trims the result.
 */
#include "base/base64.h"

#include <cstdint>
#include <cstring>

namespace velmor
{
    namespace
    {
        constexpr char _alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

        // Decoding table: value 0..63, PAD for '=', BAD for everything else.
        enum : signed char
        {
            // Both markers are negative, so they cannot be mistaken for a 6-bit value, but they
            // must be tested for before any shifting.
            PAD = -2,
            BAD = -1
        };

        struct DecodeTable
        {
            signed char value[256];

            // BAD goes in everywhere first, then the real entries overwrite it. The casts keep the
            // index non-negative where plain char is signed.
            constexpr DecodeTable() : value()
            {
                for (int i = 0; i < 256; i++)
                    value[i] = BAD;
                for (int i = 0; i < 64; i++)
                    value[static_cast<unsigned char>(_alphabet[i])] = static_cast<signed char>(i);
                value[static_cast<unsigned char>('=')] = PAD;
            }
        };

        // Built at compile time: no start-up code, nothing to initialise in order.
        constexpr DecodeTable _decodeTable;
    }

    void Base64::encode(const void* data, int size, Array<char>& out)
    {
        out.clear();
        if (size <= 0)
            return;
        // Each started group of 3 bytes takes 4 characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
        // Computed in 64 bits because the result can exceed int for sizes that fit.
        const int64_t encodedSize = (static_cast<int64_t>(size) + 2) / 3 * 4;
        if (encodedSize > INT32_MAX)
            throw Error("encode(): input of %d bytes is too long", size);
        const unsigned char* in = static_cast<const unsigned char*>(data);
        out.resize(static_cast<int>(encodedSize));
        char* dst = out.ptr();
        int i = 0;
        for (; i + 3 <= size; i += 3)
        {
            // The bytes 4D 61 6E ("Man") form 0x4D616E, which splits into 19, 22, 5, 46 and is
            // written as "TWFu".
            const unsigned triple = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
            *dst++ = _alphabet[(triple >> 18) & 63];
            *dst++ = _alphabet[(triple >> 12) & 63];
            *dst++ = _alphabet[(triple >> 6) & 63];
            *dst++ = _alphabet[triple & 63];
        }
        const int rest = size - i;
        if (rest > 0)
        {
            // Absent bytes count as zero bits and their characters become '=': "M" gives "TQ==",
            // "Ma" gives "TWE=".
            const unsigned triple = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
            *dst++ = _alphabet[(triple >> 18) & 63];
            *dst++ = _alphabet[(triple >> 12) & 63];
            *dst++ = rest == 2 ? _alphabet[(triple >> 6) & 63] : '=';
            *dst++ = '=';
        }
    }

    void Base64::decode(const char* text, int size, Array<char>& out)
    {
        out.clear();
        if (size <= 0)
            return;
        if (text == nullptr)
            throw Error("decode(): null input");
        // Text ends at the first NUL even when size counts further; if nothing precedes it, the
        // result is empty.
        const void* nul = std::memchr(text, 0, static_cast<size_t>(size));
        if (nul != nullptr)
            size = static_cast<int>(static_cast<const char*>(nul) - text);
        const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
        // Foreign characters (a line break, say) are named before the length is judged.
        for (int i = 0; i < size; i++)
        {
            if (_decodeTable.value[in[i]] == BAD)
                throw Error("decode(): invalid character 0x%02x at position %d", in[i], i);
        }
        if (size % 4 != 0)
            throw Error("decode(): length %d is not a multiple of 4", size);
        // Upper bound that ignores padding, so the loop can write through dst without growing the
        // array.
        out.resize(size / 4 * 3);
        char* dst = out.ptr();
        for (int i = 0; i < size; i += 4)
        {
            int v[4];
            for (int k = 0; k < 4; k++)
                v[k] = _decodeTable.value[in[i + k]];
            const bool last = i + 4 == size;
            // "=" may stand last, or in the last two places together, and nowhere else.
            const bool padOk = v[0] != PAD && v[1] != PAD && (v[2] != PAD || v[3] == PAD);
            if (!padOk || (!last && (v[2] == PAD || v[3] == PAD)))
            {
                // This branch is entered only with a PAD in the group, so the search stops within
                // v. For "AB=C" it reports position 2.
                int at = 0;
                while (v[at] != PAD)
                    at++;
                throw Error("decode(): misplaced padding at position %d", i + at);
            }
            // PAD is replaced by 0 here, since a negative value would set the high bits of the
            // whole group.
            const unsigned quad = (v[0] << 18) | (v[1] << 12) | ((v[2] == PAD ? 0 : v[2]) << 6) | (v[3] == PAD ? 0 : v[3]);
            *dst++ = static_cast<char>(quad >> 16);
            // A padded third place implies a padded fourth, so "TQ==" yields one byte and "TWE="
            // two.
            if (v[2] != PAD)
                *dst++ = static_cast<char>(quad >> 8);
            if (v[3] != PAD)
                *dst++ = static_cast<char>(quad);
        }
        // Drops the places that padding left unwritten: "TWE=" reserved 3 bytes and keeps 2.
        out.resize(static_cast<int>(dst - out.ptr()));
    }
}
