// ZoltaPgSectionMeta: the 32-byte metadata payload of an index section and the block
// arithmetic of a section (structure bitset, bit counts, map, fingerprint and bin blocks),
// free of server headers so that the layout and its checks are testable on their own.
#pragma once

#include <cstdint>

#include "base/exception.h"

namespace zolta
{
    VELMOR_DECLARE_ERROR(ZoltaPgSectionError, "zolta postgres section: ");

    namespace ZoltaPgSectionLayout
    {
        constexpr int META_BYTES = 32;
        constexpr int MAX_STRUCTURES = 64000;
        constexpr int BIT_COUNT_BLOCKS = 16;
        constexpr int COUNTS_PER_BLOCK = 4000;
        constexpr int BIT_COUNT_PAYLOAD = 8000;
        constexpr int MAP_ENTRIES = 440;
        // Metadata, structure bitset and bit-count blocks precede the map blocks.
        constexpr int FIXED_BLOCKS = 2 + BIT_COUNT_BLOCKS;
        constexpr uint32_t NO_RECORD_BLOCK = 0xFFFFFFFFu;

        inline int bitsetBlock(int start)
        {
            return start + 1;
        }
        inline int bitCountBlock(int start, int structure)
        {
            return start + 2 + structure / COUNTS_PER_BLOCK;
        }
        inline int bitCountEntry(int structure)
        {
            return structure % COUNTS_PER_BLOCK;
        }
        inline int mapBlockIndex(int structure)
        {
            return structure / MAP_ENTRIES;
        }
        inline int mapEntry(int structure)
        {
            return structure % MAP_ENTRIES;
        }
        inline int mapBlock(int start, int map)
        {
            return start + FIXED_BLOCKS + map;
        }
        inline int fingerprintBlock(int start, int mapBlocks, int bit)
        {
            return start + FIXED_BLOCKS + mapBlocks + bit;
        }
        inline int binBlock(int start, int mapBlocks, int fingerprintBlocks, int bin)
        {
            return start + FIXED_BLOCKS + mapBlocks + fingerprintBlocks + bin;
        }
        inline int sectionSize(int mapBlocks, int fingerprintBlocks, int binBlocks)
        {
            return FIXED_BLOCKS + mapBlocks + fingerprintBlocks + binBlocks;
        }
    }

    struct ZoltaPgSectionMeta
    {
        int32_t structureCount = 0;
        int32_t mapBlocks = 0;
        int32_t fingerprintBlocks = 0;
        int32_t binBlocks = 0;
        int32_t size = 0;
        int32_t lastCmfBin = -1;
        int32_t lastXyzBin = -1;
        uint8_t removed = 0;

        // META_BYTES bytes, little-endian, padding zero.
        void write(char* out) const;
        void read(const char* in);
        // The checks of a section at block start opened in an index with the given map and
        // fingerprint block counts and relationBlocks blocks, in order.
        void check(int start, uint32_t relationBlocks, int indexMapBlocks, int indexFingerprintBlocks) const;
    };
}
