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
        // A short string sits in its code's slot, so that most codes cost one cache line; a
        // longer one in the pool. Longer still, and any once the pool reaches its limit, are
        // walked each time: a hostile dictionary of long strings costs no more memory.
        static constexpr int INLINE_LENGTH = 15;
        static constexpr int MAX_KEPT_LENGTH = 64;
        static constexpr int MAX_POOL_BYTES = 1 << 22;
        // Slot states besides the inline lengths 1..INLINE_LENGTH.
        static constexpr unsigned char UNKNOWN = 0;
        static constexpr unsigned char POOLED = 100;
        static constexpr unsigned char NOT_KEPT = 255;

        struct Slot
        {
            unsigned char state;
            // The string itself, or (pooled) its offset in the pool and its length.
            char bytes[INLINE_LENGTH];
        };

        void _remember(const LzwDict& dict, int code, Slot& slot);
        static int _walk(const LzwDict& dict, int code, char* out, int room);

        uint64_t _generation = 0;
        // Per dictionary entry.
        Array<Slot> _slots;
        Array<char> _pool;
    };
}
