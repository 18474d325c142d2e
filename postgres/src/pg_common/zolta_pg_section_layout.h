// ZoltaPgSectionMeta: the metadata of an index section, which lists every block the
// section owns (structure and slot bitsets, bit counts, bit densities, map blocks, the
// fingerprint stripes and the bin directory), and the block arithmetic of a section,
// free of server headers so that the layout and its checks are testable on their own.
//
// A section holds up to 64000 structures in slots. Its blocks are taken from the end of
// the relation when they are first needed, so a small table gets a small index. The
// fingerprint bits come in stripes: a stripe covers a run of slots and keeps, for each
// fingerprint bit that one of its structures has, the bitset of its slots (a "slice");
// a page holds as many slices as fit, and a bit no structure of the stripe has takes no
// room at all. A section built whole has one stripe; a section that fills up adds a
// stripe as large as all before it, until it has 64000 slots.
// The whole stored format is drawn, with the rules its parts keep, in docs/index_format.md.
#pragma once

#include <cstdint>

#include "base/exception.h"

namespace zolta
{
    VELMOR_DECLARE_ERROR(ZoltaPgSectionError, "zolta postgres section: ");

    namespace ZoltaPgSectionLayout
    {
        constexpr int MAX_STRUCTURES = 64000;
        constexpr int BIT_COUNT_BLOCKS = 16;
        constexpr int COUNTS_PER_BLOCK = 4000;
        constexpr int BIT_COUNT_PAYLOAD = 8000;
        constexpr int MAP_ENTRIES = 400;
        constexpr int MAP_BLOCKS = 160;
        // Fingerprint bit densities: a 16-bit count of the section's structures per bit,
        // as the build found them (inserts leave them be: they only order screening).
        constexpr int DENSITIES_PER_BLOCK = 4000;
        constexpr int DENSITY_PAYLOAD = 8000;
        constexpr int MAX_DENSITY_BLOCKS = 16;
        constexpr int MAX_FINGERPRINT_BITS = MAX_DENSITY_BLOCKS * DENSITIES_PER_BLOCK;
        constexpr int MAX_STRIPES = 8;
        // The first stripe of a section has at least this many slots.
        constexpr int MIN_STRIPE_SLOTS = 832;
        // A stripe's slice directory: a 16-bit slice number per fingerprint bit.
        constexpr int SLICE_ENTRIES_PER_BLOCK = 4000;
        constexpr int SLICE_DIRECTORY_PAYLOAD = 8000;
        constexpr int MAX_SLICE_DIRECTORY_BLOCKS = MAX_FINGERPRINT_BITS / SLICE_ENTRIES_PER_BLOCK;
        constexpr uint16_t NO_SLICE = 0xFFFF;
        // A stripe's page list: the block of each of its slice pages.
        constexpr int PAGES_PER_LIST_BLOCK = 2000;
        constexpr int PAGE_LIST_PAYLOAD = 8000;
        constexpr int MAX_PAGE_LIST_BLOCKS = MAX_FINGERPRINT_BITS / PAGES_PER_LIST_BLOCK;
        constexpr int BIN_DIRECTORY_BLOCKS = 32;
        constexpr int BIN_DIRECTORY_ENTRIES = 500;
        constexpr int BIN_DIRECTORY_ENTRY_BYTES = 16;
        constexpr int BIN_DIRECTORY_PAYLOAD = BIN_DIRECTORY_ENTRIES * BIN_DIRECTORY_ENTRY_BYTES;
        constexpr int MAX_BINS = BIN_DIRECTORY_BLOCKS * BIN_DIRECTORY_ENTRIES;
        // The payload of a slice page.
        constexpr int SLICE_PAGE_PAYLOAD = 8144;
        // A slice is a bitset image: bit count and words in use, then the words.
        constexpr int SLICE_HEADER = 16;
        constexpr int META_BYTES = 2688;
        constexpr uint32_t NO_RECORD_BLOCK = 0xFFFFFFFFu;
        // The shadow tables name a structure by (section | generation << 15, slot).
        constexpr int SECTION_BITS_OF_SHADOW_BLOCK = 15;

        // The slots of the stripe that a section of capacity slots adds when it is full,
        // 0 when it has all it may have.
        int nextStripeSlots(int capacity);
        // The slots of the one stripe of a section a build fills with structures.
        int buildStripeSlots(int structures);
        // Bytes of one slice of a stripe of slots (a bitset image).
        inline int sliceBytes(int slots)
        {
            return SLICE_HEADER + 8 * ((slots + 63) / 64);
        }
        // Slices of a stripe per page, at most the fingerprint bits.
        int slicesPerBlock(int slots, int fingerprintBits);
        inline int sliceDirectoryBlocks(int fingerprintBits)
        {
            return (fingerprintBits + SLICE_ENTRIES_PER_BLOCK - 1) / SLICE_ENTRIES_PER_BLOCK;
        }
        inline int pageListBlocks(int pages)
        {
            return (pages + PAGES_PER_LIST_BLOCK - 1) / PAGES_PER_LIST_BLOCK;
        }

        inline int bitCountBlockIndex(int structure)
        {
            return structure / COUNTS_PER_BLOCK;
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
        inline int densityBlocksFor(int fingerprintBits)
        {
            return (fingerprintBits + DENSITIES_PER_BLOCK - 1) / DENSITIES_PER_BLOCK;
        }
        inline uint32_t shadowBlock(int section, int generation)
        {
            return static_cast<uint32_t>(section) | (static_cast<uint32_t>(generation) << SECTION_BITS_OF_SHADOW_BLOCK);
        }
        inline int sectionOfShadowBlock(uint32_t block)
        {
            return static_cast<int>(block & ((1u << SECTION_BITS_OF_SHADOW_BLOCK) - 1));
        }
        inline int generationOfShadowBlock(uint32_t block)
        {
            return static_cast<int>(block >> SECTION_BITS_OF_SHADOW_BLOCK);
        }
    }

    // A run of slots with its slices. A block number 0 in a list means "not made yet".
    struct ZoltaPgStripe
    {
        int32_t firstSlot = 0;
        int32_t slots = 0;
        int32_t perBlock = 0;
        // Slices handed out so far, in the order of the pages.
        int32_t sliceCount = 0;
        int32_t directoryBlocks[ZoltaPgSectionLayout::MAX_SLICE_DIRECTORY_BLOCKS] = {};
        int32_t pageListBlocks[ZoltaPgSectionLayout::MAX_PAGE_LIST_BLOCKS] = {};

        int pagesUsed() const
        {
            return perBlock > 0 ? (sliceCount + perBlock - 1) / perBlock : 0;
        }
        // The byte offset of a slice in the payload of its page.
        int offsetOf(int slice) const
        {
            return (slice % perBlock) * ZoltaPgSectionLayout::sliceBytes(slots);
        }
        int firstWord() const
        {
            return firstSlot / 64;
        }
    };

    struct ZoltaPgSectionMeta
    {
        // Slots handed out so far; slots below it may be free again (slot bitset clear).
        int32_t structureCount = 0;
        int32_t freeCount = 0;
        int32_t fingerprintBits = 0;
        int32_t binCount = 0;
        int32_t lastCmfBin = -1;
        int32_t lastXyzBin = -1;
        // 1 once a vacuum has taken a structure out.
        uint8_t removed = 0;
        int32_t existBlock = 0;
        int32_t slotBlock = 0;
        int32_t stripeCount = 0;
        ZoltaPgStripe stripes[ZoltaPgSectionLayout::MAX_STRIPES];
        int32_t densityBlocks[ZoltaPgSectionLayout::MAX_DENSITY_BLOCKS] = {};
        int32_t bitCountBlocks[ZoltaPgSectionLayout::BIT_COUNT_BLOCKS] = {};
        int32_t mapBlocks[ZoltaPgSectionLayout::MAP_BLOCKS] = {};
        int32_t binDirectoryBlocks[ZoltaPgSectionLayout::BIN_DIRECTORY_BLOCKS] = {};

        // META_BYTES bytes, little-endian, padding zero.
        void write(char* out) const;
        void read(const char* in);
        // The checks of a section whose metadata lies at block start, in an index of
        // fingerprintBits bits and relationBlocks blocks, in order.
        void check(int start, uint32_t relationBlocks, int indexFingerprintBits) const;

        // Slots the stripes made so far cover.
        int capacity() const;
        // The stripe of a slot below capacity(), -1 otherwise.
        int stripeOf(int slot) const;
        // Blocks the section owns besides its bins.
        int ownBlocks() const;
        // Appends a stripe of slots after the others.
        void addStripe(int slots);
    };
}
