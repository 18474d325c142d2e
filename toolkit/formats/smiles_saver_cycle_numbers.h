// SmilesSaverCycleNumbers: the ring-closure numbers in use while SmilesSaver writes a body.
// Hands out the lowest free number at or above a start in near-constant time, so that a
// text with many thousands of rings open at once is still written in linear time.
#pragma once

#include <cstdint>

#include "base/array.h"

namespace velmor
{
    class SmilesSaverCycleNumbers
    {
    public:
        // Every number is free again, except 0, which no ring uses.
        void clear();
        // Takes the lowest free number that is not below start (start >= 1).
        int take(int start);
        void release(int number);

        SmilesSaverCycleNumbers() = default;
        SmilesSaverCycleNumbers(const SmilesSaverCycleNumbers&) = delete;
        SmilesSaverCycleNumbers& operator=(const SmilesSaverCycleNumbers&) = delete;

    private:
        // Words of bits, the first INLINE_WORDS in the object: the numbers of a common
        // body fit there, and a writer made per molecule then allocates nothing for them.
        struct _Words
        {
            static constexpr int INLINE_WORDS = 4;
            uint64_t inlineWords[INLINE_WORDS];
            Array<uint64_t> heap;
            uint64_t* words = inlineWords;
            int size = 0;

            // Appends a zero word.
            void push();
        };

        void _grow(int words);

        // One bit per number, set while the number is taken.
        _Words _taken;
        // One bit per word of _taken, set while all 64 of its numbers are taken.
        _Words _full;
    };
}
