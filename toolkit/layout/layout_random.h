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
        // In 0 .. |n| - 1; 0 without advancing for n = 0. Inline: it picks the corner of
        // every smoothing step.
        int next(int n)
        {
            if (n == 0)
                return 0;
            _advance();
            const uint32_t bits = static_cast<uint32_t>(_state >> 16);
            const uint32_t modulus = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
            return static_cast<int>(bits % modulus);
        }
        // In [0, 1).
        double nextDouble();

    private:
        void _advance()
        {
            // Knuth's MMIX multiplier; unsigned arithmetic wraps modulo 2^64.
            _state = _state * 6364136223846793005ULL + 1ULL;
        }

        uint64_t _state;
    };
}
