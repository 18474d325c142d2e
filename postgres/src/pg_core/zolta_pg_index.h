// ZoltaPgIndex: the index relation as one object. Owns the metapage (block 0), knows the
// configuration, section-offset and dictionary blocks, keeps the current section, and
// offers what the build, the update callbacks, the scans and the statistics need: add or
// remove a structure, read its records and heap row, screen with fingerprint blocks, and
// store or load the shared compression dictionary.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/array.h"
#include "pg_common/zolta_pg_buffer.h"
#include "pg_common/zolta_pg_buffer_cache_layout.h"
#include "pg_common/zolta_pg_section.h"
#include "zolta_pg_index_layout.h"

namespace zolta
{
    class ZoltaPgConfig;

    class ZoltaPgIndex
    {
    public:
        using Error = ZoltaPgIndexError;

        enum State
        {
            BUILDING = ZoltaPgSection::BUILDING,
            UPDATING = ZoltaPgSection::UPDATING,
            READING = ZoltaPgSection::READING
        };

        explicit ZoltaPgIndex(RelationData* index);
        ~ZoltaPgIndex();

        ZoltaPgIndex(const ZoltaPgIndex&) = delete;
        ZoltaPgIndex& operator=(const ZoltaPgIndex&) = delete;

        // fingerprintBits and indexType are the build engine's (1 molecule, 2 reaction).
        void openForBuild(int fingerprintBits, int indexType, const ZoltaPgConfig& config);
        void openForUpdate();
        int openForRead();
        void readMetaPage();
        void readConfigBlock(ZoltaPgConfig& config);

        void insertStructure(ZoltaPgSectionRecord& record);
        // Updating: stores the record, but leaves its screening bits for
        // setPendingStructures; pending gets its numbers and bits. The structure count on
        // the metapage grows when the bits are set.
        void insertStructureDeferred(ZoltaPgSectionRecord& record, ZoltaPgPendingStructure& pending);
        // Updating: sets the screening bits of structures stored with insertStructureDeferred
        // (those whose slots still hold them)
        // and counts them on the metapage; the fingerprint bits of the structures parked in
        // the pending area are set with them, and the area is emptied.
        void setPendingStructures(const std::vector<ZoltaPgPendingStructure>& structures);
        // Updating: parks structures stored with insertStructureDeferred in the pending area
        // when they all fit (false otherwise, nothing changed), then sets their bits in the
        // structure bitset and counts them: screening finds them from then on.
        bool parkPendingStructures(const std::vector<ZoltaPgPendingStructure>& structures);
        // Vacuum: frees the slots set in slots (see ZoltaPgSection::removeStructure) and
        // marks the shadow rows for deletion; the metapage is written by writeMetaPage.
        // Returns the structures taken out of the count.
        int removeStructure(int section, const ZoltaPgExternalBitset& slots, uint64_t safeXid);
        // Whether shadow rows of freed slots wait to be deleted (see ZoltaPgShadowCleanup);
        // the metapage is written at once.
        void setShadowCleanup(bool pending);
        // The engine's compression dictionary, cut into bin-sized chunks.
        void writeDictionary(const char* data, int size);
        void writeMetaPage();
        // End of a build: closes the last section and checks that the relation ends
        // where it does and that every block of it carries its tuple.
        void finishBuild();

        ZoltaPgSection& getSection(int section);
        void readCmfItem(int section, int structure, velmor::Array<char>& out);
        void readXyzItem(int section, int structure, velmor::Array<char>& out);
        // itemPointer: a structure as the shadow tables name it (block = section and
        // generation, offset = slot).
        void readHeapTid(const ZoltaPgItemPointer& itemPointer, ZoltaPgItemPointer& out);
        void readHeapTid(int section, int structure, ZoltaPgItemPointer& out);
        // The heap rows of the structures set in structures, in their order: one lock of
        // each map block rather than one per row.
        void readHeapTids(int section, const ZoltaPgExternalBitset& structures, velmor::Array<ZoltaPgItemPointer>& out);
        // Whether the structure a shadow row names is no longer the one its slot holds.
        bool isStructureRemoved(const ZoltaPgItemPointer& itemPointer);
        void getSectionStructures(int section, ZoltaPgExternalBitset& bitset);
        void getUsedSlots(int section, ZoltaPgExternalBitset& bitset);
        // Returns the bits left in bitset.
        int andWithFingerprint(int section, int bit, ZoltaPgExternalBitset& bitset);
        // See ZoltaPgSectionFingerprints::prefetch.
        void prefetchFingerprint(int section, int bit, const ZoltaPgExternalBitset& bitset);
        // Adds the section's fingerprint block of bit to counter.
        void countFingerprint(int section, int bit, ZoltaPgCommonBitCounter& counter);
        // The same for count bits (1 to the counter's GROUP) at once.
        void countFingerprints(int section, const int* bits, int count, ZoltaPgCommonBitCounter& counter);
        // Returns the largest count (0 for none).
        int readBitCounts(int section, velmor::Array<int>& counts);
        int getSectionStructureCount(int section);
        // See ZoltaPgSection::readDensities.
        bool readDensities(int section, const int* bits, int count, std::vector<int>& out);
        // Under a lock that a concurrent rewrite of the dictionary excludes.
        void readDictionaryBlocks(velmor::Array<char>& out);

        // Written to the metapage with its fields; read back by readMetaPage.
        void setShadowTables(const ZoltaPgShadowTables& tables)
        {
            _shadowTables = tables;
        }
        const ZoltaPgShadowTables& shadowTables() const
        {
            return _shadowTables;
        }

        const ZoltaPgIndexMeta& meta() const
        {
            return _meta;
        }
        int getSectionsCount() const
        {
            return _meta.sectionCount;
        }
        int getCurrentSectionNumber() const
        {
            return _currentSectionNumber;
        }
        RelationData* getRelation() const
        {
            return _index;
        }
        // Reading: the sections take their stripe tables from tables (kept by the caller
        // for this build of the index) and leave there those they read.
        void keepStripeTables(ZoltaPgStripeTables* tables)
        {
            _stripeTables = tables;
        }

    private:
        static uint64_t _newBuildStamp();
        void _createFixedBlocks(const ZoltaPgConfig& config);
        void _appendFixedBlock(uint32_t expected, int payload);
        // The section an insert goes to: the lowest with a free slot, else the last one,
        // else a new one.
        ZoltaPgSection& _sectionForInsert();
        ZoltaPgBuffer& _getSectionOffsetBuffer(int section);
        int _getSectionOffset(int section);
        void _addSection();
        void _readItem(int section, int structure, bool coordinates, velmor::Array<char>& out);
        ZoltaPgIndexMeta _readCurrentMeta();
        void _checkPending(const std::vector<ZoltaPgPendingStructure>& structures) const;
        // The structures whose slots still hold them: a vacuum may have freed the slot of
        // a row rolled back with its subtransaction, and an insert taken it since.
        std::vector<ZoltaPgPendingStructure> _stillStored(const std::vector<ZoltaPgPendingStructure>& given);
        // fingerprints: the fingerprint blocks' bits; present: the structure bitset's.
        void _setBits(const std::vector<ZoltaPgPendingStructure>& structures, bool fingerprints, bool present);
        // Read once after each metapage read, before the screening blocks it amends.
        void _loadParked();
        bool _parkedIn(int section);

        // A parked structure with its fingerprint bits as a bitmap.
        struct Parked
        {
            int section = 0;
            int structure = 0;
            std::vector<uint64_t> bits;
            bool has(int bit) const
            {
                const size_t word = static_cast<size_t>(bit) / 64;
                return word < bits.size() && ((bits[word] >> (bit % 64)) & 1) != 0;
            }
        };

        RelationData* _index;
        int _state = READING;
        ZoltaPgIndexMeta _meta;
        ZoltaPgShadowTables _shadowTables;
        ZoltaPgBuffer _metaBuffer;
        std::unique_ptr<ZoltaPgBuffer> _offsetBuffers[ZoltaPgIndexLayout::OFFSET_BLOCKS];
        std::unique_ptr<ZoltaPgSection> _currentSection;
        int _currentSectionNumber = -1;
        // The relation's size when the metapage was last read and checked, 0 before.
        uint32_t _metaPageBlocks = 0;
        ZoltaPgStripeTables* _stripeTables = nullptr;
        std::vector<Parked> _parked;
        bool _parkedLoaded = false;
        // Copies of fingerprint blocks with the bits of parked structures added, for counting.
        std::unique_ptr<ZoltaPgExternalBitset> _counted[ZoltaPgCommonBitCounter::GROUP];
    };
}
