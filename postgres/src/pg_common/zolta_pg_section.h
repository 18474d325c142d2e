// ZoltaPgSection: one section of the index, up to 64000 slots each holding a structure
// with everything a search needs about it (presence, fingerprint bits, bit count, heap
// row, compact and coordinate records). Its blocks are listed by its metadata block and
// made as they are needed; a slot a vacuum frees takes a new structure again. Opened by
// the index object, which keeps one section open at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/array.h"
#include "base/ptr_array.h"
#include "zolta_pg_bin_directory.h"
#include "zolta_pg_buffer.h"
#include "zolta_pg_buffer_cache_bin.h"
#include "zolta_pg_buffer_cache_fp.h"
#include "zolta_pg_buffer_cache_map.h"
#include "zolta_pg_pending_structure.h"
#include "zolta_pg_section_fingerprints.h"
#include "zolta_pg_section_layout.h"
#include "zolta_pg_section_record.h"

namespace zolta
{
    class ZoltaPgSection
    {
    public:
        using Error = ZoltaPgSectionError;

        // Index states, as the index object has them.
        enum State
        {
            BUILDING = 0,
            UPDATING = 1,
            READING = 2
        };

        // Opens the section whose metadata lies at block start.
        // tables: what a reader keeps of the index's stripes across scans, or null.
        // knownBlocks: a size the relation has reached (0 for none); the metadata's blocks
        // are checked against it, and against the size now only when one lies beyond it.
        ZoltaPgSection(RelationData* index, int state, int start, int fingerprintBits,
                       ZoltaPgStripeTables* tables = nullptr, uint32_t knownBlocks = 0);
        // Makes a section at the end of the relation.
        static std::unique_ptr<ZoltaPgSection> createNew(RelationData* index, int state, int fingerprintBits);
        ~ZoltaPgSection();

        ZoltaPgSection(const ZoltaPgSection&) = delete;
        ZoltaPgSection& operator=(const ZoltaPgSection&) = delete;

        // The block of the metadata.
        int start() const
        {
            return _start;
        }

        // Stores the record in a free slot (the lowest one freed, else the next one) and
        // gives the record its slot and generation; returns the slot. deferred (updating
        // only): its fingerprint bits and its bit in the structure bitset are left to
        // setDeferredBits; deferred gets the slot, the generation and the bits.
        int addStructure(ZoltaPgSectionRecord& record, ZoltaPgPendingStructure* deferred = nullptr);
        // Sets the screening bits of structures stored with deferBits, the fingerprint
        // bits first, the structure bitset last. structures: of this section, ascending.
        void setDeferredBits(const std::vector<const ZoltaPgPendingStructure*>& structures, bool fingerprints = true,
                             bool structureBits = true);
        bool canAddStructure() const;
        // Slots handed out so far (some may be free again).
        int getStructuresNumber() const;
        int getFreeSlots() const
        {
            return _meta.freeCount;
        }
        // Updating: whether an insert finds a freed slot here. A free count the slot bitset
        // does not bear out (a slot taken and not yet counted out when a crash came) is
        // recounted and written, so inserts move on instead of failing.
        bool hasFreeSlot();
        int getPagesCount();
        // Pages of fingerprint slices.
        int getFingerprintPages() const;
        // The structures screening may find, below getStructuresNumber().
        void getExistStructures(ZoltaPgExternalBitset& out);
        // The slots taken: structures present, and those whose bits wait to be set.
        void getUsedSlots(ZoltaPgExternalBitset& out);
        // Whether the slot holds the structure of that generation and screening finds it.
        bool isStructureCurrent(int structure, int generation);
        // Vacuum: frees the slots set in slots; bins left without a live record become
        // reusable once every snapshot is newer than safeXid. Returns how many of the slots
        // held a structure screening found (the others were never finished).
        int removeStructure(const ZoltaPgExternalBitset& slots, uint64_t safeXid);
        // Returns the largest count (0 for none).
        int readSectionBitsCount(velmor::Array<int>& out);
        // How many of the section's structures had each of the given fingerprint bits when
        // it was built, in their order; false (out empty) for a section made by inserts.
        bool readDensities(const int* bits, int count, std::vector<int>& out);

        ZoltaPgSectionFingerprints& fingerprints()
        {
            return *_fingerprints;
        }
        // The metadata as opened, and the bin directory: what the structure check compares.
        const ZoltaPgSectionMeta& meta() const
        {
            return _meta;
        }
        const ZoltaPgBinDirectory& binDirectory()
        {
            return _directory();
        }
        ZoltaPgBufferCacheMap& getMapBufferCache(int map);
        // The record at the place (bin, offset), gathered from the following bins when it
        // is a spread one; empty when no record the section knows of is there.
        void readRecord(int bin, int offset, velmor::Array<char>& out);

        void close();

    private:
        ZoltaPgSection(RelationData* index, int state);
        void _open();
        void _create(int fingerprintBits);
        void _writeSectionMetaInfo();
        ZoltaPgBinDirectory& _directory();
        ZoltaPgBufferCacheBin& _getBinBufferCache(int bin);
        int _openNewBin(bool spread);
        void _setBinData(const velmor::Array<char>& bytes, int32_t& lastBin, ZoltaPgItemPointer& place);
        // Compact and coordinate records never share a bin: each kind fills its own last bin.
        void _setCmfData(const velmor::Array<char>& bytes, ZoltaPgItemPointer& place);
        void _setXyzData(const velmor::Array<char>& bytes, ZoltaPgItemPointer& place);
        void _setSpreadData(const velmor::Array<char>& bytes, int32_t& lastBin, ZoltaPgItemPointer& place);
        int _takeSlot(int& generation);
        // The slots below the count that the slot bitset leaves free.
        int _countFreeSlots();
        // Writes the free count the slot bitset gives; a section no vacuum freed a slot of
        // has none to count, and a count there is a damage reported as it is.
        void _recountFreeSlots();
        void _ensureSlotBlocks(int slot);
        void _writeBitCount(int slot, uint16_t count);
        void _freeBins(uint64_t safeXid);
        void _storeBuild();
        bool _building() const
        {
            return _state == BUILDING;
        }

        RelationData* _index;
        int _start = 0;
        ZoltaPgStripeTables* _tables = nullptr;
        uint32_t _knownBlocks = 0;
        int _state;
        ZoltaPgSectionMeta _meta;
        ZoltaPgBuffer _metaBuffer;
        ZoltaPgBuffer _writer;
        std::unique_ptr<ZoltaPgBufferCacheFp> _existCache;
        std::unique_ptr<ZoltaPgBufferCacheFp> _slotCache;
        std::unique_ptr<ZoltaPgSectionFingerprints> _fingerprints;
        std::unique_ptr<ZoltaPgBinDirectory> _bins;
        velmor::PtrArray<ZoltaPgBufferCacheMap> _mapCaches;
        velmor::PtrArray<ZoltaPgBufferCacheBin> _binCaches;
        // While building: the bit counts, written at close.
        std::vector<uint16_t> _bitCounts;
        ZoltaPgBuffer _countBuffer;
    };
}
