/*
 * Checks how an index's metapage is written, read back and validated, and the arithmetic that
 * places sections, their offsets and the dictionary in blocks. The metapage tests start from one
 * valid set of fields and change it, so an error comes from that change. The later tests probe the
 * limits on both sides, and the last one ties together the constants on which the other
 * calculations rest.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "pg_core/zolta_pg_index_layout.h"
#include "../base/error_text.h"

using zolta::ZoltaPgIndexError;
using zolta::ZoltaPgIndexMeta;
namespace layout = zolta::ZoltaPgIndexLayout;


namespace
{
    // Describes an index with one section that passes check for 3000 blocks. The values depend on
    // one another: the dictionary blocks and the last section must lie at block 28 or later and
    // below the relation size, and a freeSection of -1 is accepted while there is none.
    ZoltaPgIndexMeta builtMeta()
    {
        ZoltaPgIndexMeta meta;
        meta.pendingOffset = 12;
        meta.structureCount = 10;
        meta.mapBlocks = 160;
        meta.fingerprintBlocks = 3736;
        meta.dictionaryBlocks = 2;
        meta.dictionaryList[0] = 40;
        meta.dictionaryList[1] = 41;
        meta.sectionCount = 1;
        meta.lastSectionOffset = 28;
        meta.indexType = 1;
        meta.formatVersion = layout::FORMAT_VERSION;
        meta.dictionaryVersion = 5;
        meta.freeSection = -1;
        return meta;
    }
}

TEST(IndexMetaLayout, FieldsAreLittleEndianWordsAroundTheShadowTables)
{
    ZoltaPgIndexMeta meta = builtMeta();
    meta.shadowCleanup = 1;
    meta.freeSection = 0;
    char bytes[ZoltaPgIndexMeta::BYTES];
    // The 0x55 fill tells bytes that write leaves alone from bytes it sets to zero. The shadow
    // tables' part has to survive, so write must not clear the whole area.
    std::memset(bytes, 0x55, sizeof(bytes));
    meta.write(bytes);
    // The first nine fields are 32-bit values without gaps, at bytes 0 to 35. Their order is part
    // of the stored format, so moving one would make existing indexes unreadable.
    const int32_t expected[9] = {12, 10, 160, 3736, 2, 0, 1, 28, 1};
    for (int i = 0; i < 9; i++)
    {
        int32_t v = 0;
        std::memcpy(&v, bytes + 4 * i, 4);
        EXPECT_EQ(expected[i], v) << "field " << i + 1;
    }
    // The shadow tables' OIDs in between are left as they are.
    EXPECT_EQ(0x55, static_cast<unsigned char>(bytes[zolta::ZoltaPgShadowTables::OFFSET]));
    int32_t format = 0;
    std::memcpy(&format, bytes + 44, 4);
    EXPECT_EQ(layout::FORMAT_VERSION, format);
    ZoltaPgIndexMeta back;
    back.read(bytes);
    EXPECT_EQ(3736, back.fingerprintBlocks);
    EXPECT_EQ(5, back.dictionaryVersion);
    EXPECT_EQ(1, back.shadowCleanup);
    EXPECT_EQ(0, back.freeSection);
    EXPECT_EQ(41, back.dictionaryList[1]);
    EXPECT_EQ(0, back.dictionaryList[2]);
}

TEST(IndexMetaLayout, MetapageChecksRunInOrder)
{
    struct Case
    {
        std::function<void(ZoltaPgIndexMeta&)> damage;
        uint32_t blocks;
        const char* message;
    };
    // The limits follow from the valid fields: one section allows 64000 structures, so 64001
    // fails; dictionary blocks and the last section must lie from 28 to 2999; a free section must
    // be below the section count, so 1 fails. The fingerprint block count of 3736 passes although
    // the relation has 3000 blocks, as it is not compared with that size.
    const Case cases[] = {
        {[](ZoltaPgIndexMeta&) {}, 3000, ""},
        // An index of the earlier layout (whose page holds zero there) is rebuilt first of all.
        {[](ZoltaPgIndexMeta& m) { m.formatVersion = 0; m.sectionCount = 0; }, 3000,
         "zolta index: the index is stored in an older format: rebuild it with REINDEX"},
        {[](ZoltaPgIndexMeta& m) { m.sectionCount = 0; }, 3000, "zolta index: internal error: invalid zolta section count 0"},
        {[](ZoltaPgIndexMeta& m) { m.sectionCount = 20001; }, 3000,
         "zolta index: internal error: invalid zolta section count 20001"},
        {[](ZoltaPgIndexMeta& m) { m.structureCount = 64001; }, 3000,
         "zolta index: internal error: invalid zolta molecule count 64001 for 1 sections"},
        {[](ZoltaPgIndexMeta& m) { m.structureCount = -1; }, 3000,
         "zolta index: internal error: invalid zolta molecule count -1 for 1 sections"},
        {[](ZoltaPgIndexMeta& m) { m.mapBlocks = 146; }, 3000, "zolta index: internal error: invalid zolta map block count 146"},
        {[](ZoltaPgIndexMeta& m) { m.fingerprintBlocks = 0; }, 3000,
         "zolta index: internal error: invalid zolta fingerprint block count 0"},
        {[](ZoltaPgIndexMeta& m) { m.dictionaryBlocks = 101; }, 3000,
         "zolta index: internal error: invalid zolta dictionary block count 101"},
        {[](ZoltaPgIndexMeta& m) { m.dictionaryBlocks = -1; }, 3000,
         "zolta index: internal error: invalid zolta dictionary block count -1"},
        {[](ZoltaPgIndexMeta& m) { m.dictionaryList[1] = 3000; }, 3000,
         "zolta index: internal error: invalid zolta dictionary block 3000"},
        {[](ZoltaPgIndexMeta& m) { m.dictionaryList[0] = 27; }, 3000,
         "zolta index: internal error: invalid zolta dictionary block 27"},
        // Only the blocks in use are looked at.
        {[](ZoltaPgIndexMeta& m) { m.dictionaryList[2] = 9999; }, 3000, ""},
        {[](ZoltaPgIndexMeta& m) { m.lastSectionOffset = 27; }, 3000,
         "zolta index: internal error: invalid zolta final section offset 27 for relation size 3000"},
        {[](ZoltaPgIndexMeta& m) { m.lastSectionOffset = 3000; }, 3000,
         "zolta index: internal error: invalid zolta final section offset 3000 for relation size 3000"},
        {[](ZoltaPgIndexMeta& m) { m.pendingOffset = 0; }, 3000,
         "zolta index: internal error: invalid zolta pending area offset 0"},
        {[](ZoltaPgIndexMeta& m) { m.indexType = 3; }, 3000, "zolta index: internal error: invalid zolta index type 3"},
        {[](ZoltaPgIndexMeta& m) { m.freeSection = 1; }, 3000, "zolta index: internal error: invalid zolta free section 1"},
        {[](ZoltaPgIndexMeta& m) { m.shadowCleanup = 2; }, 3000,
         "zolta index: internal error: invalid zolta shadow cleanup mark 2"},
        // The first failing check wins.
        {[](ZoltaPgIndexMeta& m) { m.indexType = 0; m.sectionCount = 0; }, 3000,
         "zolta index: internal error: invalid zolta section count 0"},
    };
    for (const Case& c : cases)
    {
        // A fresh set of fields per case keeps one case's damage out of the next.
        ZoltaPgIndexMeta meta = builtMeta();
        c.damage(meta);
        EXPECT_EQ(c.message, error_text::messageOf([&] { meta.check(c.blocks); }));
    }
}

TEST(IndexMetaLayout, SectionOffsetsLieInTenBlocksOfTwoThousand)
{
    struct Case
    {
        int section;
        int block;
        int word;
        const char* message;
    };
    // The block is section / 2000 and the word is section % 2000, so 19999 is the last word of
    // block 9. The limit in the message counts structures: 20000 sections * 64000 = 1280000000.
    const Case cases[] = {
        {0, 0, 0, ""},
        {1999, 0, 1999, ""},
        {2000, 1, 0, ""},
        {19999, 9, 1999, ""},
        {20000, 0, 0, "zolta index: internal error: can not add new section, max limit reached: 1280000000"},
        {-1, 0, 0, "zolta index: internal error: zolta section index -1 is out of bounds"},
    };
    for (const Case& c : cases)
    {
        int block = 0;
        EXPECT_EQ(c.message, error_text::messageOf([&] { block = layout::offsetBlockOf(c.section); })) << c.section;
        // The word is asked for only when the section was accepted, since offsetBlockOf is the
        // call shown here to refuse bad numbers.
        if (c.message[0] == '\0')
        {
            EXPECT_EQ(c.block, block);
            EXPECT_EQ(c.word, layout::offsetWordOf(c.section));
        }
    }
    // The offset of section 5 is the sixth 4-byte value, so it ends at byte 24: a payload of 20
    // bytes is too small and 24 is just enough.
    EXPECT_EQ("zolta index: internal error: zolta section offset block is too small for section 5",
              error_text::messageOf([] { layout::checkOffsetPayload(5, 20); }));
    EXPECT_EQ("", error_text::messageOf([] { layout::checkOffsetPayload(5, 24); }));
    // A section may start from block 28, the first behind the fixed blocks, up to the last block
    // of the relation: 27 and 500 are refused for 500 blocks, 499 is accepted.
    EXPECT_EQ("zolta index: internal error: zolta section 2 has invalid offset 27 for relation size 500",
              error_text::messageOf([] { layout::checkSectionStart(2, 27, 500); }));
    EXPECT_EQ("zolta index: internal error: zolta section 2 has invalid offset 500 for relation size 500",
              error_text::messageOf([] { layout::checkSectionStart(2, 500, 500); }));
    EXPECT_EQ("", error_text::messageOf([] { layout::checkSectionStart(2, 499, 500); }));
}

TEST(IndexMetaLayout, DictionaryIsCutIntoBinSizedChunks)
{
    struct Case
    {
        int size;
        int chunks;
        const char* message;
    };
    // The count is the size divided by 8140, rounded up. 100 chunks hold 814000 bytes, and one
    // byte more would need a 101st, which the metapage check would refuse as well.
    const Case cases[] = {
        {0, 0, ""},
        {1, 1, ""},
        {8140, 1, ""},
        {8141, 2, ""},
        {814000, 100, ""},
        {814001, 0, "zolta index: can not insert a dictionary with size = 814001"},
    };
    for (const Case& c : cases)
    {
        // Starting from -1 makes sure that the 0 expected for an empty dictionary really comes
        // from the call.
        int chunks = -1;
        EXPECT_EQ(c.message, error_text::messageOf([&] { chunks = layout::dictionaryChunks(c.size); }));
        if (c.message[0] == '\0')
        {
            EXPECT_EQ(c.chunks, chunks) << c.size;
        }
    }
}

TEST(IndexMetaLayout, FixedBlocksPrecedeTheFirstSection)
{
    // The pending area starts right behind the offset blocks, so changing the number of offset
    // blocks moves it and what follows.
    EXPECT_EQ(layout::FIRST_OFFSET_BLOCK + layout::OFFSET_BLOCKS, layout::FIRST_PENDING_BLOCK);
    EXPECT_EQ(28u, layout::FIRST_SECTION_BLOCK);
    EXPECT_EQ(20000, layout::MAX_SECTIONS);
    // Each offset takes 4 bytes, so 2000 of them fill the payload of 8000 bytes with nothing left
    // over.
    EXPECT_EQ(layout::OFFSET_PAYLOAD, 4 * layout::OFFSETS_PER_BLOCK);
    // 160 map blocks of 400 entries cover a full section exactly.
    EXPECT_EQ(layout::MAP_BLOCKS * 400, layout::STRUCTURES_PER_SECTION);
    // The fields fit the metapage behind its header.
    EXPECT_LT(ZoltaPgIndexMeta::BYTES, 8192 - 24);
}
