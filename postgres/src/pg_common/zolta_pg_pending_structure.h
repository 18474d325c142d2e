// ZoltaPgPendingStructure: a structure an insert has stored in its section (heap row,
// records, bit count) whose screening bits, the fingerprint bits and its bit in the
// section's structure bitset, wait to be set together with those of other inserts. Until
// they are set no screening sees the structure.
#pragma once

#include <vector>

namespace zolta
{
    struct ZoltaPgPendingStructure
    {
        int section = 0;
        int structure = 0;
        // The slot's generation when the structure was stored: a vacuum that frees the slot
        // of a rolled-back row before the bits are set may give it to another structure.
        int generation = 0;
        // The fingerprint bits of the structure, ascending.
        std::vector<int> bits;
    };
}
