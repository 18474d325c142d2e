#include "layout/layout_random.h"

using namespace velmor;

// The seed is sign-extended, as a signed 64-bit value would carry it.
LayoutRandom::LayoutRandom(int seed) : _state(static_cast<uint64_t>(static_cast<int64_t>(seed)))
{
}

uint64_t LayoutRandom::next()
{
    _advance();
    return _state >> 16;
}

double LayoutRandom::nextDouble()
{
    _advance();
    const uint32_t bits = static_cast<uint32_t>(_state >> 16);
    return bits * (1.0 / 4294967296.0);
}
