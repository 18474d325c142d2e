// ZoltaPgIndexMeta: the nine metapage fields of a zolta index and the fixed top-level
// block layout (configuration, section offsets, dictionary, first section), kept free of
// server headers so that the arithmetic and the checks can be tested on their own.
#pragma once

#include <cstdint>

#include "base/exception.h"
#include "pg_common/zolta_pg_buffer_bytes.h"

namespace zolta
{
    VELMOR_DECLARE_ERROR(ZoltaPgIndexError, "zolta index: ");

    namespace ZoltaPgIndexLayout
    {
        constexpr uint32_t META_BLOCK = 0;
        constexpr uint32_t CONFIG_BLOCK = 1;
        constexpr uint32_t FIRST_OFFSET_BLOCK = 2;
        constexpr int OFFSET_BLOCKS = 10;
        constexpr int OFFSETS_PER_BLOCK = 2000;
        constexpr int OFFSET_PAYLOAD = 8000;
        constexpr uint32_t FIRST_DICTIONARY_BLOCK = 12;
        constexpr int DICTIONARY_BLOCKS = 100;
        constexpr int DICTIONARY_PAYLOAD = 8150;
        // A dictionary chunk is one bin record: the bin's capacity without its counter.
        constexpr int DICTIONARY_CHUNK = 8140;
        constexpr int DICTIONARY_MAX = DICTIONARY_BLOCKS * DICTIONARY_CHUNK;
        // The lowest block a section may start at: an index made with a pending area (see
        // zolta_pg_pending_area_layout.h) has its blocks here and its first section after them.
        constexpr uint32_t FIRST_SECTION_BLOCK = 112;
        constexpr uint32_t FIRST_PENDING_BLOCK = FIRST_SECTION_BLOCK;
        constexpr int MAX_SECTIONS = OFFSET_BLOCKS * OFFSETS_PER_BLOCK;
        constexpr int STRUCTURES_PER_SECTION = 64000;
        // 440-entry map blocks needed for 64000 structures.
        constexpr int MAP_BLOCKS = 146;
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

    struct ZoltaPgIndexMeta
    {
        static constexpr int FIELD_COUNT = 9;
        static constexpr int BYTES = 4 * FIELD_COUNT;

        // The first block of the pending area, 0 for an index made without one.
        int32_t pendingOffset = 0;
        int32_t structureCount = 0;
        int32_t mapBlocks = 0;
        int32_t fingerprintBlocks = 0;
        int32_t dictionaryBlocks = 0;
        int32_t dictionaryOffset = 0;
        int32_t sectionCount = 0;
        int32_t lastSectionOffset = 0;
        int32_t indexType = 0;

        // The fields in order, little-endian, BYTES bytes.
        void write(char* out) const;
        void read(const char* in);
        // The checks of a metapage read from an index of relationBlocks blocks, in order.
        void check(uint32_t relationBlocks) const;
    };

    // The relation OIDs of an index's shadow tables (0: none), kept on the metapage right
    // after the nine fields, so that the tables are found whatever they or the index are
    // called. A reaction index has no hash table.
    struct ZoltaPgShadowTables
    {
        static constexpr int OFFSET = ZoltaPgIndexMeta::BYTES;
        static constexpr int BYTES = 8;

        uint32_t shadow = 0;
        uint32_t hash = 0;

        void write(char* out) const;
        void read(const char* in);
    };
}
