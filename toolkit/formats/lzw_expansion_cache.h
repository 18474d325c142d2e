// LzwExpansionCache: the strings of the codes that one reader expanded through a dictionary,
// kept so that records read one after another (the candidates of an index scan) expand each
// code by one copy instead of a walk along its prefixes, one table read per byte.
#pragma once

#include <cstdint>

#include "base/array.h"

namespace velmor
{
    class LzwDict;

    class LzwExpansionCache
    {
    public:
        // The string of code into out, first byte first, at most room bytes: their number,
        // or -1 when they do not fit; a code the dictionary does not have fails as its
        // expandReversed does. What is kept is forgotten when the dictionary is replaced.
        int expand(const LzwDict& dict, int code, char* out, int room);

    private:
        // Longer strings, and any once the kept bytes reach the limit, are walked each time:
        // a hostile dictionary of long strings costs no more memory than the limit.
        static constexpr int MAX_KEPT_LENGTH = 64;
        static constexpr int MAX_KEPT_BYTES = 1 << 22;
        enum
        {
            UNKNOWN = -1,
            NOT_KEPT = -2
        };

        int _remember(const LzwDict& dict, int code, int index);
        static int _walk(const LzwDict& dict, int code, char* out, int room);

        uint64_t _generation = 0;
        // Per dictionary entry: UNKNOWN, NOT_KEPT, or the offset of its string in _bytes
        // times 128 plus its length.
        Array<int> _slots;
        Array<char> _bytes;
    };
}
