// ZoltaPgBufferCacheFp: the cache of one 64000-bit bitset block of a section (the
// structures present, or the slots taken); in existing-block mode the bitset is laid
// over the page and changed where it lies.
#pragma once

#include "zolta_pg_buffer_cache.h"
#include "zolta_pg_buffer_cache_layout.h"
#include "zolta_pg_common_bit_counter.h"
#include "zolta_pg_ext_bitset.h"

namespace zolta
{
    class ZoltaPgBufferCacheFp : public ZoltaPgBufferCache
    {
    public:
        using Error = ZoltaPgFpCacheError;

        ZoltaPgBufferCacheFp(int block, RelationData* index, bool newBlock, bool walMode,
                             uint32_t reusableTailBoundary);
        ~ZoltaPgBufferCacheFp() override;

        void setBit(int structure, bool value);
        // ORs count words into the bitset from word first on, in one logged change of the
        // block: the bits of a batch of inserts, set together.
        void orWordsLogged(int first, const uint64_t* words, int count);
        bool getBit(int structure);
        // Clears the bits set in bits, in one write of the block.
        void clearBits(const ZoltaPgExternalBitset& bits);
        // The first clear bit below limit, -1 when there is none.
        int firstClearBit(int limit);
        // target becomes target AND the block's bits; returns the bits left in target.
        int andWith(ZoltaPgExternalBitset& target);
        // counter.add(block bits).
        void addTo(ZoltaPgCommonBitCounter& counter);
        // counter.add of the blocks of count caches (1 to the counter's GROUP) at once, each
        // read under its own lock, all held until the group is counted.
        static void addAllTo(ZoltaPgBufferCacheFp* const* caches, int count, ZoltaPgCommonBitCounter& counter);
        // target.copy(block bits): nothing unless target has 1000 words.
        void getCopy(ZoltaPgExternalBitset& target);
        void sync();

    private:
        // Lays the bitset over the page payload under the given access.
        void _openBits(int access);
        void _closeBits();
        void _setLogged(int structure);

        ZoltaPgExternalBitset _bits;
    };
}
