/*
 * Counts, for each candidate structure, how many of the added bitsets contain it, handling 64
 * structures in one machine word. The counters are stored in bit planes: plane p of a word holds
 * bit p of its 64 counts. reset fixes the candidates and the number of bitsets to come, add takes
 * them one by one, and prune may run between adds to drop candidates that can no longer reach a
 * bound. count and selectWithin then read the remaining candidates; _mask says which those are and
 * _live lists their nonzero words in ascending order.
 */
#include "zolta_common_bit_counter.h"

#include <cstring>

#include "base/exception.h"
#include "zolta_ext_bitset.h"

namespace zolta
{
    namespace
    {
        // Gathers one counter from its planes: bits 1, 0, 1 in planes 0, 1, 2 give 1 + 4 = 5.
        int countOf(const uint64_t* planes, int planeCount, int bit)
        {
            int value = 0;
            for (int p = 0; p < planeCount; p++)
                value |= static_cast<int>((planes[p] >> bit) & 1) << p;
            return value;
        }

        // The counters of one word whose count is at least bound (0 <= bound < 2^planeCount),
        // compared from the most significant plane down.
        uint64_t atLeast(const uint64_t* planes, int planeCount, int bound)
        {
            uint64_t greater = 0;
            uint64_t equal = ~uint64_t(0);
            for (int p = planeCount - 1; p >= 0; p--)
            {
                // equal marks counters that match bound in the planes seen so far. For bound 5
                // (101) a count of 6 (110) matches in plane 2, then has a 1 where bound has 0 in
                // plane 1 and moves to greater; a count of 4 (100) drops out at plane 0.
                if (((bound >> p) & 1) != 0)
                    equal &= planes[p];
                else
                {
                    greater |= equal & planes[p];
                    equal &= ~planes[p];
                }
            }
            return greater | equal;
        }
    }

    void ZoltaPgCommonBitCounter::reset(const ZoltaPgExternalBitset& candidates, int adds)
    {
        if (adds < 0)
            throw velmor::Exception("common bit counter: negative number of blocks %d", adds);
        // Takes the fewest planes that can hold adds, at least one: for 4 blocks, 4 >> 2 is 1 and
        // 4 >> 3 is 0, so three planes.
        _planes = 1;
        while (_planes < 31 && (adds >> _planes) != 0)
            _planes++;
        _adds = adds;
        _added = 0;
        _words = static_cast<int>(candidates.wordsInUse());
        _mask.copy(candidates.words(), _words);
        _live.clear();
        for (int w = 0; w < _words; w++)
            if (_mask[w] != 0)
                _live.push(w);
        _counts.resize(_words * _planes);
        if (_counts.size() > 0)
            std::memset(_counts.ptr(), 0, sizeof(uint64_t) * static_cast<size_t>(_counts.size()));
    }

    void ZoltaPgCommonBitCounter::add(const ZoltaPgExternalBitset& block)
    {
        // The planes were sized for _adds, so a further block could carry out of the top plane and
        // wrap a count to zero.
        if (_added >= _adds)
            throw velmor::Exception("common bit counter: more than %d blocks added", _adds);
        _added++;
        const uint64_t* bits = block.words();
        const uint64_t inUse = block.wordsInUse();
        const int planes = _planes;
        const int live = _live.size();
        for (int k = 0; k < live; k++)
        {
            const int w = _live[k];
            // _live ascends, so the words after this one are beyond the block's words too.
            if (static_cast<uint64_t>(w) >= inUse)
                break;
            // A ripple-carry addition of one bit to 64 counters at once.
            uint64_t carry = bits[w] & _mask[w];
            uint64_t* counts = _counts.ptr() + static_cast<size_t>(w) * planes;
            // Adding to a count of 3 (11) clears planes 0 and 1 and sets plane 2, giving 4; the
            // loop stops as soon as no counter carries.
            for (int p = 0; carry != 0 && p < planes; p++)
            {
                const uint64_t next = counts[p] & carry;
                counts[p] ^= carry;
                carry = next;
            }
        }
    }

    void ZoltaPgCommonBitCounter::prune(int bound)
    {
        // A candidate can gain at most one from each block still to come. With 10 blocks planned,
        // 7 added and bound 5, a count below 5 - 3 = 2 can not get there.
        const int threshold = bound - (_adds - _added);
        if (threshold <= 0)
            return;
        // No count has reached beyond the blocks added so far.
        const bool none = threshold > _added;
        int kept = 0;
        const int live = _live.size();
        for (int k = 0; k < live; k++)
        {
            const int w = _live[k];
            // atLeast needs a bound that fits in the planes; a threshold above _added skips it,
            // and one up to _added fits.
            const uint64_t alive =
                none ? 0 : _mask[w] & atLeast(_counts.ptr() + static_cast<size_t>(w) * _planes, _planes, threshold);
            _mask[w] = alive;
            // Compacts _live in place, which works because kept never passes k, and keeps the
            // ascending order that add relies on.
            if (alive != 0)
                _live[kept++] = w;
        }
        _live.resize(kept);
    }

    int ZoltaPgCommonBitCounter::count(int structure) const
    {
        // A structure outside the candidates or already pruned counts as 0, although its planes
        // may still hold a partial count.
        if (structure < 0)
            return 0;
        const int word = structure >> 6;
        const int bit = structure & 63;
        if (word >= _words || ((_mask[word] >> bit) & 1) == 0)
            return 0;
        return countOf(_counts.ptr() + static_cast<size_t>(word) * _planes, _planes, bit);
    }

    void ZoltaPgCommonBitCounter::selectWithin(const int* bitCounts, int bounded, const int* lower, const int* upper,
                                               int boundsSize, ZoltaPgExternalBitset& out) const
    {
        out.clear();
        const int live = _live.size();
        for (int k = 0; k < live; k++)
        {
            const int w = _live[k];
            const uint64_t* planes = _counts.ptr() + static_cast<size_t>(w) * _planes;
            uint64_t keep = 0;
            // Clearing the lowest set bit each time visits structures in ascending order, so the
            // first one at or past bounded ends the word.
            for (uint64_t rest = _mask[w]; rest != 0; rest &= rest - 1)
            {
                const int bit = __builtin_ctzll(rest);
                const int structure = w * 64 + bit;
                if (structure >= bounded)
                    break;
                // The structure's own bit count chooses its limits: with t = 40 its common count
                // must lie within lower[40] and upper[40], both included. A t without limits
                // leaves the structure out.
                const int t = bitCounts[structure];
                if (t < 0 || t >= boundsSize)
                    continue;
                const int value = countOf(planes, _planes, bit);
                if (value >= lower[t] && value <= upper[t])
                    keep |= uint64_t(1) << bit;
            }
            if (keep != 0)
                out.orWords(w, &keep, 1);
        }
    }
}
