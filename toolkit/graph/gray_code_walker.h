// GrayCodeWalker: steps through all 2^n settings of n bits in binary reflected Gray-code
// order, flipping exactly one bit per step in constant time. The dearomatizer walks the
// hydrogen placements of an aromatic group with it.
#pragma once

#include "base/array.h"

namespace velmor
{
    class GrayCodeWalker
    {
    public:
        // The walk starts at the all-zero code; the constructor does not step.
        GrayCodeWalker(int n, bool keepCode);

        GrayCodeWalker(const GrayCodeWalker&) = delete;
        GrayCodeWalker& operator=(const GrayCodeWalker&) = delete;

        void next();
        bool isDone() const;

        // -1 before the first step, the bit flipped by the last step, -2 once the walk is over.
        int getChangedBit() const;

        // Meaningful only with keepCode.
        const unsigned char* getCode() const;

    private:
        // Focus pointers of walks up to this many bits live in the walker itself: the
        // dearomatizer makes one walker per aromatic group, and its walks are short.
        static constexpr int INLINE_BITS = 31;

        int _bits;
        int* _focus;
        int _inlineFocus[INLINE_BITS + 1];
        Array<int> _longFocus;
        // Allocated only with keepCode.
        Array<unsigned char> _code;
        bool _keepCode;
        int _changedBit;
    };
}
