// ZoltaPgIndexMeta: the metapage fields of a zolta index and the fixed top-level block
// layout (configuration, section offsets, pending area), kept free of server headers so
// that the arithmetic and the checks can be tested on their own. Every other block
// (sections, the dictionary) is made at the end of the relation when it is needed.
// The whole stored format is drawn, with the rules its parts keep, in docs/index_format.md.
#pragma once

#include <cstdint>

#include "base/exception.h"
#include "pg_common/zolta_pg_buffer_bytes.h"

namespace zolta
{
    VELMOR_DECLARE_ERROR(ZoltaPgIndexError, "zolta index: ");

    namespace ZoltaPgIndexLayout
    {
        // The layout this code reads and writes; an index of another one is rebuilt.
        constexpr int FORMAT_VERSION = 2;
        constexpr uint32_t META_BLOCK = 0;
        constexpr uint32_t CONFIG_BLOCK = 1;
        constexpr uint32_t FIRST_OFFSET_BLOCK = 2;
        constexpr int OFFSET_BLOCKS = 10;
        constexpr int OFFSETS_PER_BLOCK = 2000;
        constexpr int OFFSET_PAYLOAD = 8000;
        constexpr uint32_t FIRST_PENDING_BLOCK = FIRST_OFFSET_BLOCK + OFFSET_BLOCKS;
        // The lowest block a section (or a dictionary block) may lie at: after the pending
        // area (see zolta_pg_pending_area_layout.h).
        constexpr uint32_t FIRST_SECTION_BLOCK = FIRST_PENDING_BLOCK + 16;
        // The tag of the dictionary's lock: a lock name, not a block that holds it.
        constexpr uint32_t DICTIONARY_LOCK_BLOCK = FIRST_PENDING_BLOCK;
        constexpr int DICTIONARY_BLOCKS = 100;
        // A dictionary chunk is one bin record: the bin's capacity without its counter.
        constexpr int DICTIONARY_CHUNK = 8140;
        constexpr int DICTIONARY_MAX = DICTIONARY_BLOCKS * DICTIONARY_CHUNK;
        constexpr int MAX_SECTIONS = OFFSET_BLOCKS * OFFSETS_PER_BLOCK;
        constexpr int STRUCTURES_PER_SECTION = 64000;
        // 400-entry map blocks needed for 64000 structures.
        constexpr int MAP_BLOCKS = 160;
        constexpr int MOLECULE_INDEX = 1;
        constexpr int REACTION_INDEX = 2;

        // The offset block (0..9 from FIRST_OFFSET_BLOCK) that holds section i's start,
        // failing as adding a section beyond the limit does.
        int offsetBlockOf(int section);
        // The word of the offset block payload that holds section i's start.
        inline int offsetWordOf(int section)
        {
            return section % OFFSETS_PER_BLOCK;
        }
        // The offset block's payload must hold the section's word.
        void checkOffsetPayload(int section, int payloadLength);
        // A stored start block must lie among the section blocks of the relation.
        void checkSectionStart(int section, int start, uint32_t relationBlocks);
        // Number of dictionary blocks a dictionary of size bytes fills.
        int dictionaryChunks(int size);

        using ZoltaPgBufferBytes::readLe16;
        using ZoltaPgBufferBytes::readLe32;
        using ZoltaPgBufferBytes::writeLe16;
        using ZoltaPgBufferBytes::writeLe32;
    }

    // The metapage payload: nine fields, the shadow table OIDs (ZoltaPgShadowTables), the
    // format, the dictionary's version and blocks, and the vacuum's marks.
    struct ZoltaPgIndexMeta
    {
        static constexpr int FIELD_COUNT = 9;
        static constexpr int BYTES = 68 + 4 * ZoltaPgIndexLayout::DICTIONARY_BLOCKS;

        // The first block of the pending area.
        int32_t pendingOffset = 0;
        // Structures present in the index.
        int32_t structureCount = 0;
        int32_t mapBlocks = 0;
        // The fingerprint bits of a structure.
        int32_t fingerprintBlocks = 0;
        int32_t dictionaryBlocks = 0;
        int32_t dictionaryOffset = 0;
        int32_t sectionCount = 0;
        // The metadata block of the last section.
        int32_t lastSectionOffset = 0;
        int32_t indexType = 0;
        int32_t formatVersion = 0;
        // Grows with every rewrite of the dictionary.
        int32_t dictionaryVersion = 0;
        // 1 after a vacuum freed slots whose shadow rows are still to be deleted.
        int32_t shadowCleanup = 0;
        // The lowest section with a free slot, -1 for none.
        int32_t freeSection = -1;
        int32_t dictionaryList[ZoltaPgIndexLayout::DICTIONARY_BLOCKS] = {};
        // Drawn at random by the build: what a backend kept of an index is good for this
        // build only, whatever relation numbers a later index is given.
        uint64_t buildStamp = 0;

        // BYTES bytes, little-endian; the shadow table OIDs' bytes are left as they are.
        void write(char* out) const;
        void read(const char* in);
        // The checks of a metapage read from an index of relationBlocks blocks, in order
        // (the format first).
        void check(uint32_t relationBlocks) const;
    };

    // The relation OIDs of an index's shadow tables (0: none), kept on the metapage right
    // after the nine fields, so that the tables are found whatever they or the index are
    // called. A reaction index has no hash table.
    struct ZoltaPgShadowTables
    {
        static constexpr int OFFSET = 4 * ZoltaPgIndexMeta::FIELD_COUNT;
        static constexpr int BYTES = 8;

        uint32_t shadow = 0;
        uint32_t hash = 0;

        void write(char* out) const;
        void read(const char* in);
    };
}
