/*
 * Checks the arithmetic that spreads a section of up to 64000 structures over blocks, and the
 * metadata that describes it. Slots come in stripes, added until the section is full; each stripe
 * stores its fingerprint slices on pages that are reached through directory and page list blocks.
 * ZoltaPgSectionMeta records the block numbers, converts itself to and from a fixed number of
 * bytes, and check refuses values that contradict each other or the size of the relation. Several
 * tests start from builtMeta, a valid section which they extend, damage or count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "pg_common/zolta_pg_section_layout.h"
#include "../base/error_text.h"

using zolta::ZoltaPgSectionMeta;
using zolta::ZoltaPgStripe;
namespace layout = zolta::ZoltaPgSectionLayout;


namespace
{
    // There is one slice per fingerprint bit, so this is also the upper limit of a stripe's
    // sliceCount.
    constexpr int BITS = 3736;

    // A section of 1000 structures in one stripe, with every block it needs listed.
    ZoltaPgSectionMeta builtMeta()
    {
        ZoltaPgSectionMeta meta;
        // The width is set before the stripe is added, since the number of slices to a page is
        // capped by the number of fingerprint bits.
        meta.fingerprintBits = BITS;
        meta.structureCount = 1000;
        // The section itself is taken to be block 28 and its blocks follow without a gap up to 37,
        // so the relation needs at least 38 blocks for check to pass.
        meta.existBlock = 29;
        meta.slotBlock = 30;
        // 1000 structures get a stripe of 1024 slots. addStripe comes before the assignments to
        // stripes[0], which complete the stripe it has set up.
        meta.addStripe(layout::buildStripeSlots(1000));
        meta.stripes[0].sliceCount = 100;
        meta.stripes[0].directoryBlocks[0] = 31;
        meta.stripes[0].pageListBlocks[0] = 32;
        meta.bitCountBlocks[0] = 33;
        // At 400 entries to a block, 1000 structures need three map blocks; at 4000 counts to a
        // block, one bit count block is enough.
        meta.mapBlocks[0] = 34;
        meta.mapBlocks[1] = 35;
        meta.mapBlocks[2] = 36;
        meta.binCount = 2;
        meta.binDirectoryBlocks[0] = 37;
        meta.lastCmfBin = 1;
        return meta;
    }
}

TEST(SectionLayout, MetadataRoundTripsEveryFieldLittleEndian)
{
    ZoltaPgSectionMeta meta = builtMeta();
    meta.freeCount = 3;
    meta.removed = 1;
    meta.lastXyzBin = 0;
    meta.densityBlocks[0] = 38;
    // Doubling the capacity of 1024 adds another 1024 slots, so the second stripe starts at slot
    // 1024.
    meta.addStripe(layout::nextStripeSlots(meta.capacity()));
    meta.stripes[1].sliceCount = 5;
    meta.stripes[1].directoryBlocks[0] = 40;
    meta.stripes[1].pageListBlocks[0] = 41;
    char bytes[layout::META_BYTES];
    // The pattern exposes bytes that write leaves alone: the last byte must be 0 afterwards, not
    // 0x55.
    std::memset(bytes, 0x55, sizeof(bytes));
    meta.write(bytes);
    // The metadata opens with six 32-bit numbers: structures, free slots, fingerprint bits, bins,
    // last CMF bin and last XYZ bin. They take 24 bytes, so the removed flag lies at offset 24.
    const int32_t leading[6] = {1000, 3, BITS, 2, 1, 0};
    for (int i = 0; i < 6; i++)
    {
        int32_t v = 0;
        std::memcpy(&v, bytes + 4 * i, 4);
        EXPECT_EQ(leading[i], v) << i;
    }
    EXPECT_EQ(1, bytes[24]);
    EXPECT_EQ(0, bytes[layout::META_BYTES - 1]);

    ZoltaPgSectionMeta back;
    back.read(bytes);
    char again[layout::META_BYTES];
    back.write(again);
    // Comparing the bytes of a second write catches a field that read loses. The expectations
    // after it catch one that write leaves out both times, which the comparison alone would miss.
    EXPECT_EQ(0, std::memcmp(bytes, again, sizeof(bytes)));
    EXPECT_EQ(2, back.stripeCount);
    EXPECT_EQ(1024, back.stripes[1].firstSlot);
    EXPECT_EQ(1024, back.stripes[1].slots);
    EXPECT_EQ(41, back.stripes[1].pageListBlocks[0]);
    EXPECT_EQ(38, back.densityBlocks[0]);
    EXPECT_EQ(37, back.binDirectoryBlocks[0]);
}

TEST(SectionLayout, OpeningChecksRunInOrder)
{
    struct Case
    {
        // Each case changes an otherwise valid section, so the message shows which check answers
        // first. An empty message means that the section must be accepted.
        std::function<void(ZoltaPgSectionMeta&)> damage;
        uint32_t blocks;
        const char* message;
    };
    const char* prefix = "zolta postgres section: internal error: zolta section 28 ";
    // Limits follow from builtMeta: 1001 free slots exceed its 1000 structures, and bin 2 is the
    // first one past its two bins. The case with 960 slots also sets perBlock to 59, the right
    // value for that size; otherwise the stripe check would answer before the comparison of
    // structures with slots. In a relation of 37 blocks the highest block is 36, so of the listed
    // blocks just the bin directory at 37 lies outside.
    const Case cases[] = {
        {[](ZoltaPgSectionMeta&) {}, 100, ""},
        {[](ZoltaPgSectionMeta& m) { m.structureCount = 64001; }, 100, "has invalid structure count 64001"},
        {[](ZoltaPgSectionMeta& m) { m.fingerprintBits = 99; }, 100,
         "fingerprint block count 99 does not match index count 3736"},
        {[](ZoltaPgSectionMeta& m) { m.freeCount = 1001; }, 100, "has invalid free slot count 1001"},
        {[](ZoltaPgSectionMeta& m) { m.binCount = -1; }, 100, "has invalid binary block count -1"},
        {[](ZoltaPgSectionMeta& m) { m.lastCmfBin = 2; }, 100, "has invalid last CMF block 2"},
        {[](ZoltaPgSectionMeta& m) { m.lastXyzBin = -2; }, 100, "has invalid last XYZ block -2"},
        {[](ZoltaPgSectionMeta& m) { m.removed = 2; }, 100, "has invalid removed flag 2"},
        {[](ZoltaPgSectionMeta& m) { m.stripeCount = 9; }, 100, "has invalid stripe count 9"},
        {[](ZoltaPgSectionMeta& m) { m.stripes[0].perBlock = 1; }, 100, "has invalid stripe 0"},
        {[](ZoltaPgSectionMeta& m) { m.stripes[0].slots = 900; }, 100, "has invalid stripe 0"},
        {[](ZoltaPgSectionMeta& m) { m.stripes[0].sliceCount = BITS + 1; }, 100, "has invalid stripe 0"},
        // The slice directory and the page list of the slices handed out must be there.
        {[](ZoltaPgSectionMeta& m) { m.stripes[0].directoryBlocks[0] = 0; }, 100,
         "has invalid slice directory block 0 at 0"},
        {[](ZoltaPgSectionMeta& m) { m.stripes[0].pageListBlocks[0] = 100; }, 100,
         "has invalid slice page list block 100 at 0"},
        {[](ZoltaPgSectionMeta& m) { m.stripes[0].slots = 960; m.stripes[0].perBlock = 59; }, 100,
         "has 1000 structures for 960 slots"},
        {[](ZoltaPgSectionMeta& m) { m.existBlock = 0; }, 100, "has invalid structure bitset block 0 at 0"},
        {[](ZoltaPgSectionMeta& m) { m.slotBlock = 100; }, 100, "has invalid slot bitset block 100 at 0"},
        {[](ZoltaPgSectionMeta& m) { m.bitCountBlocks[0] = 0; }, 100, "has invalid bit count block 0 at 0"},
        {[](ZoltaPgSectionMeta& m) { m.mapBlocks[2] = 0; }, 100, "has invalid map block 0 at 2"},
        // Blocks made ahead of the count are allowed, as long as they lie in the relation.
        {[](ZoltaPgSectionMeta& m) { m.mapBlocks[3] = 99; }, 100, ""},
        {[](ZoltaPgSectionMeta& m) { m.mapBlocks[3] = 100; }, 100, "has invalid map block 100 at 3"},
        {[](ZoltaPgSectionMeta& m) { m.binDirectoryBlocks[0] = 0; }, 100, "has invalid bin directory block 0 at 0"},
        // Every listed block lies inside the relation.
        {[](ZoltaPgSectionMeta&) {}, 37, "has invalid bin directory block 37 at 0"},
    };
    for (const Case& c : cases)
    {
        // A fresh section for each case keeps one damage from hiding the next.
        ZoltaPgSectionMeta meta = builtMeta();
        c.damage(meta);
        const std::string expected = c.message[0] == '\0' ? "" : std::string(prefix) + c.message;
        EXPECT_EQ(expected, error_text::messageOf([&] { meta.check(28, c.blocks, BITS); }));
    }
}

TEST(SectionLayout, StripesGrowToAFullSectionWithinTheirLimit)
{
    // From any first stripe, doubling reaches exactly 64000 slots in at most eight stripes,
    // every stripe a whole number of words.
    for (const int structures : {0, 1, 831, 833, 2000, 20000, 32448, 50000, 63999, 64000})
    {
        ZoltaPgSectionMeta meta;
        meta.fingerprintBits = BITS;
        meta.addStripe(layout::buildStripeSlots(structures));
        EXPECT_GE(meta.capacity(), structures < 64000 ? structures : 64000);
        // nextStripeSlots returns 0 once the section is full, which ends the loop. From a first
        // stripe of 832 slots the additions are 832, 1664, 3328, 6656, 13312, 26624 and a last
        // 10752, eight stripes in all.
        while (layout::nextStripeSlots(meta.capacity()) > 0)
            meta.addStripe(layout::nextStripeSlots(meta.capacity()));
        EXPECT_EQ(layout::MAX_STRUCTURES, meta.capacity()) << structures;
        EXPECT_LE(meta.stripeCount, layout::MAX_STRIPES) << structures;
        for (int i = 0; i < meta.stripeCount; i++)
        {
            EXPECT_EQ(0, meta.stripes[i].slots % 64);
            // Looking up both the first and the last slot of each stripe shows that neighbouring
            // stripes leave no gap and do not overlap.
            EXPECT_EQ(i, meta.stripeOf(meta.stripes[i].firstSlot));
            EXPECT_EQ(i, meta.stripeOf(meta.stripes[i].firstSlot + meta.stripes[i].slots - 1));
        }
        EXPECT_EQ(-1, meta.stripeOf(64000));
    }
    EXPECT_EQ(832, layout::nextStripeSlots(0));
    EXPECT_EQ(1664, layout::nextStripeSlots(1664));
    // Doubling 50048 would pass the limit, so the stripe is cut to 64000 - 50048 = 13952 slots.
    EXPECT_EQ(13952, layout::nextStripeSlots(50048));
    EXPECT_EQ(0, layout::nextStripeSlots(64000));

    ZoltaPgSectionMeta full;
    full.fingerprintBits = BITS;
    // A full section refuses another stripe with an error instead of shortening it.
    full.addStripe(64000);
    EXPECT_EQ("zolta postgres section: internal error: a stripe of 64 slots does not fit a section of 64000",
              error_text::messageOf([&] { full.addStripe(64); }));
}

TEST(SectionLayout, SlicesFillTheirPages)
{
    struct Case
    {
        int slots;
        int bytes;
        int perBlock;
    };
    // A slice is 16 bytes plus one bit per slot, so 832 slots take 120 bytes. 32448 is the largest
    // stripe with two slices to a page, 2 x 4072 = 8144 bytes; 64 slots more would need 8160.
    const Case cases[] = {
        {832, 16 + 104, 67},
        {2048, 16 + 256, 29},
        {32448, 16 + 4056, 2},
        {32512, 16 + 4064, 1},
        {64000, 16 + 8000, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.bytes, layout::sliceBytes(c.slots)) << c.slots;
        EXPECT_EQ(c.perBlock, layout::slicesPerBlock(c.slots, BITS)) << c.slots;
        EXPECT_LE(c.perBlock * c.bytes, layout::SLICE_PAGE_PAYLOAD);
    }
    // Never more slices to a page than the fingerprint has bits.
    EXPECT_EQ(5, layout::slicesPerBlock(832, 5));

    ZoltaPgStripe stripe;
    stripe.slots = 832;
    stripe.perBlock = 67;
    // One slice more than a page holds: slice 67 opens the second page at offset 0, while slice 1
    // follows the 120 bytes of slice 0 on the first.
    stripe.sliceCount = 68;
    EXPECT_EQ(2, stripe.pagesUsed());
    EXPECT_EQ(0, stripe.offsetOf(67));
    EXPECT_EQ(120, stripe.offsetOf(1));
    EXPECT_EQ(1, layout::pageListBlocks(1));
    EXPECT_EQ(2, layout::pageListBlocks(2001));
    EXPECT_EQ(1, layout::sliceDirectoryBlocks(BITS));
}

TEST(SectionLayout, ShadowRowsNameSectionGenerationAndSlot)
{
    // Section and generation share one 32-bit block number, and both must come back out of it
    // unchanged, even with generation 65535.
    const uint32_t block = layout::shadowBlock(20000 - 1, 65535);
    EXPECT_EQ(19999, layout::sectionOfShadowBlock(block));
    EXPECT_EQ(65535, layout::generationOfShadowBlock(block));
    // Never the invalid block number.
    EXPECT_LT(block, 0xFFFFFFFFu);
    // A structure of generation 0 keeps the name an index built before slots were reused
    // gave it.
    EXPECT_EQ(7u, layout::shadowBlock(7, 0));
}

TEST(SectionLayout, StructuresMapToTheirBlocksAndEntries)
{
    // Block and entry are quotient and remainder of the structure number. For 63999, a division by
    // 400 gives map block 159, entry 399; a division by 4000 gives bit count block 15, entry 3999.
    EXPECT_EQ(0, layout::mapBlockIndex(399));
    EXPECT_EQ(1, layout::mapBlockIndex(400));
    EXPECT_EQ(399, layout::mapEntry(63999));
    EXPECT_EQ(159, layout::mapBlockIndex(63999));
    EXPECT_EQ(15, layout::bitCountBlockIndex(63999));
    EXPECT_EQ(3999, layout::bitCountEntry(63999));
    // Both kinds of block cover a full section exactly, so the last structure takes the last entry
    // of the last block.
    EXPECT_EQ(64000, layout::BIT_COUNT_BLOCKS * layout::COUNTS_PER_BLOCK);
    EXPECT_EQ(64000, layout::MAP_BLOCKS * layout::MAP_ENTRIES);
    // Metadata, the two bitsets, directory, page list, bit counts, three maps, bin directory.
    EXPECT_EQ(1 + 2 + 2 + 2 + 1 + 3 + 1, builtMeta().ownBlocks());
}
