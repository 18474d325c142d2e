// CrfFlags: how CRF carries a reaction's per-atom inversion and per-bond reacting-centre
// values in the CMF atom and bond flag bits, both ways. Bits 2, 4 and 8 of a reacting
// centre are flag bits 0-2; the centre bit 1 and the "not a centre" value -1 use flag bits
// 3 and 4, so that every value comes back as it was written.
#pragma once

namespace velmor
{
    namespace CrfFlags
    {
        constexpr int NOT_CENTER_FLAG = 16;

        inline bool holdsInversion(int value)
        {
            return value >= 0 && value <= 3;
        }
        // 2 (retains) is flag bit 0, 1 (inverts) flag bit 1.
        inline int atomFlags(int inversion)
        {
            return ((inversion & 2) ? 1 : 0) | ((inversion & 1) ? 2 : 0);
        }
        inline int inversion(int flags)
        {
            return ((flags & 1) ? 2 : 0) | ((flags & 2) ? 1 : 0);
        }

        inline bool holdsReactingCenter(int value)
        {
            return value >= -1 && value <= 15;
        }
        inline int bondFlags(int center)
        {
            if (center == -1)
                return NOT_CENTER_FLAG;
            return ((center & 2) ? 1 : 0) | ((center & 4) ? 2 : 0) | ((center & 8) ? 4 : 0) | ((center & 1) ? 8 : 0);
        }
        inline int reactingCenter(int flags)
        {
            if (flags & NOT_CENTER_FLAG)
                return -1;
            return ((flags & 1) ? 2 : 0) | ((flags & 2) ? 4 : 0) | ((flags & 4) ? 8 : 0) | ((flags & 8) ? 1 : 0);
        }
    }
}
