// ZoltaPgSectionFingerprints: the fingerprint bits of a section's structures, kept in
// stripes of slices (zolta_pg_section_layout.h): screening with them, counting them,
// setting the bits of new structures, clearing those of removed ones, and laying out a
// built section's slices. Owned by the section, whose metadata it changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/array.h"
#include "zolta_pg_buffer.h"
#include "zolta_pg_common_bit_counter.h"
#include "zolta_pg_ext_bitset.h"
#include "zolta_pg_pending_structure.h"
#include "zolta_pg_section_layout.h"
#include "zolta_pg_stripe_tables.h"

namespace zolta
{
    class ZoltaPgSectionFingerprints
    {
    public:
        using Error = ZoltaPgSectionError;
        static constexpr int GROUP = ZoltaPgCommonBitCounter::GROUP;

        // tables: the directories and page lists a reader keeps across scans, or null.
        ZoltaPgSectionFingerprints(RelationData* index, ZoltaPgSectionMeta& meta, bool building, int start = 0,
                                   ZoltaPgStripeTables* tables = nullptr);
        ~ZoltaPgSectionFingerprints();

        ZoltaPgSectionFingerprints(const ZoltaPgSectionFingerprints&) = delete;
        ZoltaPgSectionFingerprints& operator=(const ZoltaPgSectionFingerprints&) = delete;

        // target becomes target AND the slots having bit; returns the bits left in target.
        int andWith(int bit, ZoltaPgExternalBitset& target);
        // Starts loading the page of bit's slice for an andWith of target that follows: the
        // words target still has, when it has few, else the start of the slice (a section of
        // one stripe whose page was read before; otherwise nothing).
        void prefetch(int bit, const ZoltaPgExternalBitset& target);
        // The slots having each of count bits (1 to GROUP), valid until release(): the
        // slices themselves, locked, for a section of one stripe, copies otherwise.
        void view(const int* bits, int count, const ZoltaPgExternalBitset** out);
        void release();
        // The slice directory and page list of a stripe below the metadata's stripe count.
        const ZoltaPgStripeTables::Table& table(int stripe)
        {
            return _map(stripe);
        }

        // Adds a stripe of slots (its slice directory made at once unless building).
        void addStripe(int slots);
        // Updating. The bits of structures (of this section, ascending by slot) in two
        // steps: prepare hands out the slices that bits without one need, changing the
        // metadata (true when it did), which the section writes before write sets the bits.
        bool prepare(const std::vector<const ZoltaPgPendingStructure*>& structures);
        void write(const std::vector<const ZoltaPgPendingStructure*>& structures);
        // Clears the slots set in freed from every slice.
        void clearSlots(const ZoltaPgExternalBitset& freed);

        // Building: the bits of the structure in a slot, kept in memory until
        // writeBuild lays the section's one stripe out (metadata lists included).
        void gather(int slot, const int* bits, int count);
        void writeBuild(int structures);

    private:
        using StripeMap = ZoltaPgStripeTables::Table;

        const StripeMap& _map(int stripe);
        // The stripe's own table, for the changes of an update or a build.
        StripeMap& _ownMap(int stripe);
        StripeMap& _newMap(int stripe);
        std::shared_ptr<StripeMap> _readMap(int stripe);
        // Reads count list blocks of a stripe (directory or page list) under their share
        // locks, handing each payload of at least minimum bytes to take.
        void _readListBlocks(const int32_t* blocks, int count, int minimum, const char* kind,
                             const std::function<void(int, const char*)>& take);
        // The slice of bit in a stripe, -1 for none.
        int _sliceOf(int stripe, int bit);
        void _checkBit(int bit) const;
        // Locks the page of a slice in buffer and lays target over the slice.
        void _openSlice(int stripe, int slice, ZoltaPgBuffer& buffer, int access, ZoltaPgExternalBitset& target);
        uint32_t _newSlicePage(const ZoltaPgStripe& stripe);
        void _writePageListEntry(int stripe, int page);
        void _writeDirectoryEntries(int stripe, const std::vector<int>& bits);
        void _orRuns(int stripe, std::vector<uint64_t>& runs);
        // Clears the slots of mask (words of the stripe) in the slices of one page.
        void _clearPageWords(uint32_t block, int slices, int sliceBytes, const std::vector<uint64_t>& mask);
        void _addPendingRun();
        void _flushPending();

        RelationData* _index;
        ZoltaPgSectionMeta& _meta;
        bool _building;
        int _start;
        ZoltaPgStripeTables* _tables;
        // Null until read; a kept table is shared with the memo and only read.
        std::shared_ptr<const StripeMap> _stripes[ZoltaPgSectionLayout::MAX_STRIPES];
        // The same tables when this section alone has them, and may change them.
        std::shared_ptr<StripeMap> _own[ZoltaPgSectionLayout::MAX_STRIPES];
        ZoltaPgBuffer _buffers[GROUP];
        ZoltaPgExternalBitset _views[GROUP];
        std::unique_ptr<ZoltaPgExternalBitset> _copies[GROUP];
        int _viewed = 0;
        ZoltaPgExternalBitset _empty;
        // Where the payload of the last slice page read began on its page (the pages of a
        // stripe are laid out alike), -1 before: prefetch's offsets.
        int _payloadOffset = -1;
        ZoltaPgBuffer _writer;
        // prepare's new slices, per stripe: the bits whose directory entries write sets.
        std::vector<int> _newBits[ZoltaPgSectionLayout::MAX_STRIPES];

        // While building: the words of every bit, 1000 per fingerprint bit (bit-major).
        // The bits of a run of PENDING_WORDS x 64 consecutive structures wait in _pending,
        // PENDING_WORDS words per bit, before they are laid into _words: stored structure
        // by structure, each of the hundreds of bits of a structure would land 8 KB from
        // the last, a cache and TLB miss every time.
        static constexpr int PENDING_WORDS = 8;
        velmor::Array<uint64_t> _words;
        velmor::Array<uint64_t> _pending;
        int _pendingFirst = -1;
    };
}
