#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "pg_common/zolta_pg_section_layout.h"

using zolta::ZoltaPgSectionMeta;
namespace layout = zolta::ZoltaPgSectionLayout;

namespace
{
    ZoltaPgSectionMeta freshMeta()
    {
        ZoltaPgSectionMeta meta;
        meta.mapBlocks = 146;
        meta.fingerprintBlocks = 100;
        meta.size = 18 + 146 + 100;
        return meta;
    }
}

TEST(SectionLayout, MetadataIsThirtyTwoLittleEndianBytes)
{
    ZoltaPgSectionMeta meta = freshMeta();
    meta.structureCount = 7;
    meta.binBlocks = 2;
    meta.size += 2;
    meta.lastCmfBin = 0;
    meta.lastXyzBin = 1;
    meta.removed = 1;
    char bytes[layout::META_BYTES];
    std::memset(bytes, 0x55, sizeof(bytes));
    meta.write(bytes);
    const int32_t expected[7] = {7, 146, 100, 2, 266, 0, 1};
    for (int i = 0; i < 7; i++)
    {
        int32_t v = 0;
        std::memcpy(&v, bytes + 4 * i, 4);
        EXPECT_EQ(expected[i], v) << i;
    }
    EXPECT_EQ(1, bytes[28]);
    EXPECT_EQ(0, bytes[29]);
    EXPECT_EQ(0, bytes[31]);
    ZoltaPgSectionMeta back;
    back.read(bytes);
    EXPECT_EQ(1, back.lastXyzBin);
    EXPECT_EQ(1, back.removed);
}

TEST(SectionLayout, OpeningChecksRunInOrder)
{
    struct Case
    {
        std::function<void(ZoltaPgSectionMeta&)> damage;
        int start;
        uint32_t blocks;
        const char* message;
    };
    const Case cases[] = {
        {[](ZoltaPgSectionMeta&) {}, 112, 376, ""},
        {[](ZoltaPgSectionMeta& m) { m.structureCount = 64001; }, 112, 376,
         "zolta postgres section: internal error: zolta section 112 has invalid structure count 64001"},
        {[](ZoltaPgSectionMeta& m) { m.mapBlocks = 145; }, 112, 376,
         "zolta postgres section: internal error: zolta section 112 map block count 145 does not match index count "
         "146"},
        {[](ZoltaPgSectionMeta& m) { m.fingerprintBlocks = 99; }, 112, 376,
         "zolta postgres section: internal error: zolta section 112 fingerprint block count 99 does not match index "
         "count 100"},
        {[](ZoltaPgSectionMeta& m) { m.binBlocks = -1; }, 112, 376,
         "zolta postgres section: internal error: zolta section 112 has invalid binary block count -1"},
        {[](ZoltaPgSectionMeta& m) { m.size = 265; }, 112, 376,
         "zolta postgres section: internal error: zolta section 112 size 265 does not match expected size 264"},
        {[](ZoltaPgSectionMeta&) {}, 113, 376,
         "zolta postgres section: internal error: zolta section 113 range exceeds relation size 376"},
        {[](ZoltaPgSectionMeta& m) { m.lastCmfBin = 0; }, 112, 376,
         "zolta postgres section: internal error: zolta section 112 has invalid last CMF block 0"},
        {[](ZoltaPgSectionMeta& m) { m.lastXyzBin = -2; }, 112, 376,
         "zolta postgres section: internal error: zolta section 112 has invalid last XYZ block -2"},
        {[](ZoltaPgSectionMeta& m) { m.removed = 2; }, 112, 376,
         "zolta postgres section: internal error: zolta section 112 has invalid removed flag 2"},
    };
    for (const Case& c : cases)
    {
        ZoltaPgSectionMeta meta = freshMeta();
        c.damage(meta);
        std::string message;
        try
        {
            meta.check(c.start, c.blocks, 146, 100);
        }
        catch (const velmor::Exception& e)
        {
            message = e.message();
        }
        EXPECT_EQ(c.message, message);
    }
}

TEST(SectionLayout, StructuresMapToTheirBlocksAndEntries)
{
    struct Case
    {
        int structure;
        int bitCountBlock;
        int bitCountEntry;
        int mapBlock;
        int mapEntry;
    };
    const int s = 112;
    const Case cases[] = {
        {0, s + 2, 0, s + 18, 0},
        {439, s + 2, 439, s + 18, 439},
        {440, s + 2, 440, s + 19, 0},
        {4000, s + 3, 0, s + 18 + 9, 40},
        {63999, s + 17, 3999, s + 18 + 145, 199},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.bitCountBlock, layout::bitCountBlock(s, c.structure)) << c.structure;
        EXPECT_EQ(c.bitCountEntry, layout::bitCountEntry(c.structure));
        EXPECT_EQ(c.mapBlock, layout::mapBlock(s, layout::mapBlockIndex(c.structure)));
        EXPECT_EQ(c.mapEntry, layout::mapEntry(c.structure));
    }
    EXPECT_EQ(s + 1, layout::bitsetBlock(s));
    EXPECT_EQ(s + 18 + 146 + 7, layout::fingerprintBlock(s, 146, 7));
    // The first bin lies right behind the fingerprint blocks.
    EXPECT_EQ(s + 18 + 146 + 100, layout::binBlock(s, 146, 100, 0));
    EXPECT_EQ(18 + 146 + 100 + 3, layout::sectionSize(146, 100, 3));
    EXPECT_EQ(64000, layout::BIT_COUNT_BLOCKS * layout::COUNTS_PER_BLOCK);
}
