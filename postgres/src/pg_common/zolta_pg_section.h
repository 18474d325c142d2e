// ZoltaPgSection: one section of the index, a run of blocks holding up to 64000
// structures with everything a search needs about them (presence, one bitset per
// fingerprint bit, bit counts, heap rows, compact and coordinate records). Opened by the
// index object, which keeps one section open at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/array.h"
#include "base/ptr_array.h"
#include "zolta_pg_buffer.h"
#include "zolta_pg_buffer_cache_bin.h"
#include "zolta_pg_buffer_cache_fp.h"
#include "zolta_pg_buffer_cache_map.h"
#include "zolta_pg_pending_structure.h"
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

        // Opens the section at block start, or creates it there (always while building).
        ZoltaPgSection(RelationData* index, int state, int start, bool createNew, int mapBlocks,
                       int fingerprintBlocks);
        ~ZoltaPgSection();

        ZoltaPgSection(const ZoltaPgSection&) = delete;
        ZoltaPgSection& operator=(const ZoltaPgSection&) = delete;

        // deferBits (updating only): the record is stored, but its fingerprint bits and
        // its bit in the structure bitset are left to setDeferredBits; they go to bits.
        void addStructure(ZoltaPgSectionRecord& record, bool deferBits = false, std::vector<int>* bits = nullptr);
        // Sets the screening bits of structures stored with deferBits, each fingerprint
        // block changed once per run of structures; the structure bitset goes last.
        // structures: of this section, ascending by structure number.
        // fingerprints: sets the fingerprint blocks' bits; structureBits: the structure bitset's,
        // after all of those.
        void setDeferredBits(const std::vector<const ZoltaPgPendingStructure*>& structures, bool fingerprints = true,
                             bool structureBits = true);
        bool canAddStructure() const;
        int getStructuresNumber() const;
        int getPagesCount() const;
        void getExistStructures(ZoltaPgExternalBitset& out);
        bool isStructureRemoved(int structure);
        void removeStructure(int structure);
        // Returns the largest count (0 for none).
        int readSectionBitsCount(velmor::Array<int>& out);

        ZoltaPgBufferCacheFp& getFpBufferCache(int bit);
        ZoltaPgBufferCacheMap& getMapBufferCache(int map);
        ZoltaPgBufferCacheBin& getBinBufferCache(int bin);
        // The record at the place (bin, offset), gathered from the following bins when it
        // is a spread one; empty when no record the section wrote is there.
        void readRecord(int bin, int offset, velmor::Array<char>& out);

        void close();

    private:
        void _open();
        void _create();
        void _fillCommonTail();
        void _writeSectionMetaInfo();
        void _openNewBin();
        void _setBinData(const velmor::Array<char>& bytes, int& lastBin, ZoltaPgItemPointer& place);
        void _setSpreadData(const velmor::Array<char>& bytes, int& lastBin, ZoltaPgItemPointer& place);
        void _setCmfData(ZoltaPgSectionRecord& record, int entry);
        void _setXyzData(ZoltaPgSectionRecord& record, int entry);
        void _ensureBitCountBuffers();
        ZoltaPgBufferCacheFp& _fpCache(int bit);
        void _createBuildFingerprintBlocks();
        void _writeBuildFingerprintBlocks();
        void _gatherFingerprint(ZoltaPgSectionRecord& record, int structure);
        void _addPendingBit(uint64_t* pending, int bit, int word, uint64_t mask);
        void _flushPendingFingerprint();
        bool _building() const
        {
            return _state == BUILDING;
        }

        RelationData* _index;
        int _start;
        int _state;
        ZoltaPgSectionMeta _meta;
        ZoltaPgBuffer _metaBuffer;
        std::unique_ptr<ZoltaPgBufferCacheFp> _existCache;
        velmor::PtrArray<ZoltaPgBufferCacheFp> _fpCaches;
        velmor::PtrArray<ZoltaPgBufferCacheMap> _mapCaches;
        velmor::PtrArray<ZoltaPgBufferCacheBin> _binCaches;
        velmor::Array<int> _fpBlocks;
        velmor::Array<int> _mapBlocks;
        velmor::Array<int> _binBlocks;
        velmor::PtrArray<ZoltaPgBuffer> _bitCountBuffers;

        // While building, the fingerprint blocks have no caches: the section keeps their
        // words, 1000 per fingerprint bit (_fpWords, bit-major), and writes each block once
        // at close. The bits of a run of PENDING_WORDS x 64 consecutive structures wait in
        // _pendingFp, PENDING_WORDS words per fingerprint bit, before they are laid into
        // _fpWords: stored structure by structure, each of the hundreds of bits of a
        // structure would land 8 KB from the last, a cache and TLB miss every time.
        static constexpr int PENDING_WORDS = 8;
        velmor::Array<uint64_t> _fpWords;
        velmor::Array<uint64_t> _pendingFp;
        // First structure of the waiting run; -1 when nothing waits.
        int _pendingFirst = -1;
        ZoltaPgBuffer _fpBuffer;
    };
}
