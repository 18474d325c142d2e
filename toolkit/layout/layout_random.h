// LayoutRandom: the layout's seeded linear congruential generator. Every user makes its
// own with a fixed seed, so random probes give the same drawing on every run and thread.
#pragma once

#include <cstdint>

namespace velmor
{
    class LayoutRandom
    {
    public:
        explicit LayoutRandom(int seed);

        // 48 significant bits.
        uint64_t next();
        // In 0 .. |n| - 1; 0 without advancing for n = 0.
        int next(int n);
        // In [0, 1).
        double nextDouble();

    private:
        void _advance();

        uint64_t _state;
    };
}
