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

    private:
        void _grow(int words);

        // One bit per number, set while the number is taken.
        Array<uint64_t> _taken;
        // One bit per word of _taken, set while all 64 of its numbers are taken.
        Array<uint64_t> _full;
    };
}
