// ZoltaPgCommonBitCounter: for every candidate structure of a section, how many of the
// query's fingerprint bits it has, counted block by block over the section's fingerprint
// blocks. The counts are bit-sliced: plane p holds bit p of the count of 64 structures in
// one word, so that adding a block costs a few word operations per 64 candidates rather
// than a step for every candidate that has the bit, and a whole word of candidates can be
// compared with a bound at once. Blocks are best added GROUP at a time: a carry-save adder
// sums a group's bits for each word first, so the count planes change once per group.
#pragma once

#include <cstdint>

#include "base/array.h"

namespace zolta
{
    class ZoltaPgExternalBitset;

    class ZoltaPgCommonBitCounter
    {
    public:
        // Blocks that one add sums before they reach the counts.
        static constexpr int GROUP = 8;

        // Counts from zero for the structures set in candidates; exactly `adds` blocks are
        // to be added before the next reset (prune relies on the number still to come).
        void reset(const ZoltaPgExternalBitset& candidates, int adds);
        // Adds one to the count of every candidate whose bit is set in block.
        void add(const ZoltaPgExternalBitset& block);
        // The same for count blocks (1 to GROUP) at once.
        void add(const ZoltaPgExternalBitset* const* blocks, int count);
        // Drops the candidates that cannot reach atLeast even if every block still to come
        // has their bit.
        void prune(int atLeast);
        // 0 for a structure that is no candidate.
        int count(int structure) const;
        // out (a bitset of the candidates' size) becomes the candidates j below `bounded`
        // whose count c has lower[t] <= c <= upper[t] for t = bitCounts[j]; lower and upper
        // hold an entry for every t from 0 to boundsSize - 1, and a structure whose t lies
        // outside is dropped.
        void selectWithin(const int* bitCounts, int bounded, const int* lower, const int* upper, int boundsSize,
                          ZoltaPgExternalBitset& out) const;

        int liveWords() const
        {
            return _live.size();
        }

    private:
        int _planes = 0;
        int _words = 0;
        int _adds = 0;
        int _added = 0;
        // The candidates' words, and the indexes of those that are not zero, ascending.
        velmor::Array<uint64_t> _mask;
        velmor::Array<int> _live;
        // Word-major: the planes of word w are _counts[w * _planes ...].
        velmor::Array<uint64_t> _counts;
    };
}
