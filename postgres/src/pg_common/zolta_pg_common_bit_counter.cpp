#include "zolta_pg_common_bit_counter.h"

#include <cstring>

#include "base/exception.h"
#include "zolta_pg_ext_bitset.h"

namespace zolta
{
    namespace
    {
        // Planes of the sum of one group of blocks: GROUP = 8 bits sum to at most 8.
        constexpr int SUM_PLANES = 4;
        static_assert(ZoltaPgCommonBitCounter::GROUP == 8, "the adder tree sums eight words");

        // What a missing block of a short group reads: as many words as a section's bitset.
        constexpr uint64_t ZERO_WORD_COUNT = ZoltaPgExternalBitset::SECTION_BITS / 64;
        const uint64_t ZERO_WORDS[ZERO_WORD_COUNT] = {};

        inline void fullAdd(uint64_t a, uint64_t b, uint64_t c, uint64_t& sum, uint64_t& carry)
        {
            const uint64_t half = a ^ b;
            sum = half ^ c;
            carry = (a & b) | (half & c);
        }

        // For each of the 64 bit positions, how many of the eight words have the bit:
        // a carry-save adder tree, ones first, then twos and fours.
        inline void groupSum(const uint64_t* x, uint64_t* sum)
        {
            uint64_t ones = 0;
            uint64_t twos[4];
            fullAdd(x[0], x[1], x[2], ones, twos[0]);
            fullAdd(ones, x[3], x[4], ones, twos[1]);
            fullAdd(ones, x[5], x[6], ones, twos[2]);
            sum[0] = ones ^ x[7];
            twos[3] = ones & x[7];
            uint64_t two = 0;
            uint64_t fours[2];
            fullAdd(twos[0], twos[1], twos[2], two, fours[0]);
            sum[1] = two ^ twos[3];
            fours[1] = two & twos[3];
            sum[2] = fours[0] ^ fours[1];
            sum[3] = fours[0] & fours[1];
        }

        // A ripple-carry addition of a group's sums to 64 counters at once: the sum's planes
        // first, then the carry while there is one.
        inline void addSum(uint64_t* plane, int planes, const uint64_t* sum)
        {
            uint64_t carry = 0;
            int p = 0;
            if (planes >= SUM_PLANES)
            {
                uint64_t a = plane[0];
                plane[0] = a ^ sum[0];
                carry = a & sum[0];
                for (p = 1; p < SUM_PLANES; p++)
                {
                    a = plane[p];
                    const uint64_t half = a ^ sum[p];
                    plane[p] = half ^ carry;
                    carry = (a & sum[p]) | (half & carry);
                }
            }
            else
            {
                // Fewer blocks than a group can sum to: the sum's higher planes are zero.
                for (; p < planes; p++)
                {
                    const uint64_t a = plane[p];
                    const uint64_t half = a ^ sum[p];
                    plane[p] = half ^ carry;
                    carry = (a & sum[p]) | (half & carry);
                }
            }
            for (; carry != 0 && p < planes; p++)
            {
                const uint64_t next = plane[p] & carry;
                plane[p] ^= carry;
                carry = next;
            }
        }

        int countOf(const uint64_t* planes, int planeCount, int bit)
        {
            int value = 0;
            for (int p = 0; p < planeCount; p++)
                value |= static_cast<int>((planes[p] >> bit) & 1) << p;
            return value;
        }

        // The counters of one word whose count is at least bound (0 <= bound < 2^planeCount),
        // compared from the most significant plane down.
        inline uint64_t atLeast(const uint64_t* planes, int planeCount, int bound)
        {
            uint64_t greater = 0;
            uint64_t equal = ~uint64_t(0);
            for (int p = planeCount - 1; p >= 0; p--)
            {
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
        _planes = 1;
        while (_planes < 31 && (adds >> _planes) != 0)
            _planes++;
        _adds = adds;
        _added = 0;
        if (candidates.wordsInUse() > ZERO_WORD_COUNT)
            throw velmor::Exception("common bit counter: %d candidate words, more than a section has",
                                    static_cast<int>(candidates.wordsInUse()));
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
        const ZoltaPgExternalBitset* blocks[1] = {&block};
        add(blocks, 1);
    }

    void ZoltaPgCommonBitCounter::add(const ZoltaPgExternalBitset* const* blocks, int count)
    {
        if (count < 1 || count > GROUP)
            throw velmor::Exception("common bit counter: %d blocks in one addition", count);
        if (_added + count > _adds)
            throw velmor::Exception("common bit counter: more than %d blocks added", _adds);
        _added += count;
        // The blocks missing from a short group read as zero words, and so do the words past
        // a block's words in use: below the least words in use of the group, no word is
        // looked at twice.
        const uint64_t* words[GROUP];
        uint64_t inUse[GROUP];
        uint64_t allInUse = ZERO_WORD_COUNT;
        for (int i = 0; i < GROUP; i++)
        {
            words[i] = i < count ? blocks[i]->words() : ZERO_WORDS;
            inUse[i] = i < count ? blocks[i]->wordsInUse() : ZERO_WORD_COUNT;
            allInUse = inUse[i] < allInUse ? inUse[i] : allInUse;
        }
        const uint64_t *w0 = words[0], *w1 = words[1], *w2 = words[2], *w3 = words[3];
        const uint64_t *w4 = words[4], *w5 = words[5], *w6 = words[6], *w7 = words[7];
        const int planes = _planes;
        const int* live = _live.ptr();
        const int liveCount = _live.size();
        const uint64_t* mask = _mask.ptr();
        uint64_t* counts = _counts.ptr();
        for (int k = 0; k < liveCount; k++)
        {
            const int w = live[k];
            uint64_t x[GROUP];
            if (static_cast<uint64_t>(w) < allInUse)
            {
                x[0] = w0[w];
                x[1] = w1[w];
                x[2] = w2[w];
                x[3] = w3[w];
                x[4] = w4[w];
                x[5] = w5[w];
                x[6] = w6[w];
                x[7] = w7[w];
            }
            else
            {
                for (int i = 0; i < GROUP; i++)
                    x[i] = static_cast<uint64_t>(w) < inUse[i] ? words[i][w] : 0;
            }
            uint64_t sum[SUM_PLANES];
            groupSum(x, sum);
            const uint64_t candidates = mask[w];
            for (int p = 0; p < SUM_PLANES; p++)
                sum[p] &= candidates;
            addSum(counts + static_cast<size_t>(w) * planes, planes, sum);
        }
    }

    void ZoltaPgCommonBitCounter::prune(int bound)
    {
        const int threshold = bound - (_adds - _added);
        if (threshold <= 0)
            return;
        // No count has reached beyond the blocks added so far.
        const bool none = threshold > _added;
        const int planes = _planes;
        const uint64_t* counts = _counts.ptr();
        uint64_t* mask = _mask.ptr();
        int* live = _live.ptr();
        int kept = 0;
        const int liveCount = _live.size();
        for (int k = 0; k < liveCount; k++)
        {
            const int w = live[k];
            const uint64_t alive = none ? 0 : mask[w] & atLeast(counts + static_cast<size_t>(w) * planes, planes, threshold);
            mask[w] = alive;
            if (alive != 0)
                live[kept++] = w;
        }
        _live.resize(kept);
    }

    int ZoltaPgCommonBitCounter::count(int structure) const
    {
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
        // The least count that any bit count admits: the words are compared with it whole,
        // and only the candidates that reach it are looked at one by one.
        int least = -1;
        for (int t = 0; t < boundsSize; t++)
        {
            const int low = lower[t] > 0 ? lower[t] : 0;
            if (low <= upper[t] && (least < 0 || low < least))
                least = low;
        }
        if (least < 0 || (_planes < 31 && least >= (1 << _planes)))
            return;
        const int planes = _planes;
        const uint64_t* counts = _counts.ptr();
        const uint64_t* mask = _mask.ptr();
        const int* live = _live.ptr();
        const int liveCount = _live.size();
        for (int k = 0; k < liveCount; k++)
        {
            const int w = live[k];
            if (w * 64 >= bounded)
                break;
            const uint64_t* wordPlanes = counts + static_cast<size_t>(w) * planes;
            uint64_t keep = 0;
            for (uint64_t rest = mask[w] & atLeast(wordPlanes, planes, least); rest != 0; rest &= rest - 1)
            {
                const int bit = __builtin_ctzll(rest);
                const int structure = w * 64 + bit;
                if (structure >= bounded)
                    break;
                const int t = bitCounts[structure];
                if (t < 0 || t >= boundsSize)
                    continue;
                const int value = countOf(wordPlanes, planes, bit);
                if (value >= lower[t] && value <= upper[t])
                    keep |= uint64_t(1) << bit;
            }
            if (keep != 0)
                out.orWords(w, &keep, 1);
        }
    }
}
