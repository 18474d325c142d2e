/*
 * Checks the byte layout of a pending block: a header, then entries appended one after another,
 * each with a section, a structure number and its set bits. append writes an entry in place,
 * usedBytes tells how far the payload is filled, read decodes the entries in order, and clear
 * empties the block. The last test overwrites single length and count fields to see read refuse a
 * block that contradicts itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pg_core/zolta_pg_index_layout.h"
#include "pg_core/zolta_pg_pending_area_layout.h"

using zolta::ZoltaPgPendingStructure;
namespace layout = zolta::ZoltaPgPendingAreaLayout;

namespace
{
    // Nothing is checked here, so numbers outside the valid range reach storable as they were
    // given.
    ZoltaPgPendingStructure structure(int section, int number, std::vector<int> bits)
    {
        ZoltaPgPendingStructure s;
        s.section = section;
        s.structure = number;
        s.bits = std::move(bits);
        return s;
    }

    // Returns an empty string when read accepts the payload, so damage that goes unnoticed fails
    // the comparison with the expected message.
    std::string failure(const char* payload, int length)
    {
        try
        {
            std::vector<ZoltaPgPendingStructure> out;
            layout::read(payload, length, out);
        }
        catch (const velmor::Exception& e)
        {
            return e.message();
        }
        return "";
    }
}

TEST(PendingAreaLayout, EntriesReadBackInTheirOrder)
{
    // A zeroed payload is already a valid empty block: it reads as no entries, with just the
    // header in use.
    std::vector<char> payload(layout::PAYLOAD, 0);
    std::vector<ZoltaPgPendingStructure> out;
    layout::read(payload.data(), layout::PAYLOAD, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(layout::HEADER, layout::usedBytes(payload.data(), layout::PAYLOAD));

    ASSERT_TRUE(layout::append(payload.data(), layout::PAYLOAD, structure(0, 63999, {0, 5, 2623})));
    ASSERT_TRUE(layout::append(payload.data(), layout::PAYLOAD, structure(3, 0, {})));
    // The three bits lie as a list of 2-byte numbers, 6 bytes, where a bitmap up to bit 2623 would
    // take 328. The entry without bits costs its header alone.
    EXPECT_EQ(layout::HEADER + 2 * layout::ENTRY_HEADER + 6, layout::usedBytes(payload.data(), layout::PAYLOAD));
    layout::read(payload.data(), layout::PAYLOAD, out);
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ(0, out[0].section);
    EXPECT_EQ(63999, out[0].structure);
    EXPECT_EQ((std::vector<int>{0, 5, 2623}), out[0].bits);
    EXPECT_EQ(3, out[1].section);
    EXPECT_EQ(0, out[1].structure);
    EXPECT_TRUE(out[1].bits.empty());

    // A structure with many bits lies as a bitmap, six times smaller than their list.
    std::vector<int> dense;
    for (int bit = 0; bit < 3000; bit += 2)
        dense.push_back(bit);
    const int used = layout::usedBytes(payload.data(), layout::PAYLOAD);
    ASSERT_TRUE(layout::append(payload.data(), layout::PAYLOAD, structure(2, 7, dense)));
    // The 1500 even bits would take 3000 bytes as a list; the bitmap up to bit 2998 takes 375.
    EXPECT_EQ(layout::ENTRY_HEADER + 2999 / 8 + 1, layout::usedBytes(payload.data(), layout::PAYLOAD) - used);
    out.clear();
    layout::read(payload.data(), layout::PAYLOAD, out);
    ASSERT_EQ(3u, out.size());
    EXPECT_EQ(7, out[2].structure);
    EXPECT_EQ(dense, out[2].bits);

    layout::clear(payload.data(), layout::PAYLOAD);
    out.clear();
    layout::read(payload.data(), layout::PAYLOAD, out);
    EXPECT_TRUE(out.empty());
}

TEST(PendingAreaLayout, AnEntryThatDoesNotFitLeavesTheBlockAsItWas)
{
    std::vector<char> payload(64, 0);
    // 8 + 2 * 20 bytes fit the 60 after the header once (as a list: a bitmap would be larger).
    std::vector<int> bits;
    for (int bit = 100; bit <= 2000; bit += 100)
        bits.push_back(bit);
    const ZoltaPgPendingStructure s = structure(1, 2, bits);
    ASSERT_TRUE(layout::append(payload.data(), 64, s));
    const std::vector<char> before = payload;
    // The first entry leaves 64 - 4 - 48 = 12 bytes, too few for another 48. The whole payload is
    // compared afterwards, so a refused append may not touch the counts or the unused tail either.
    EXPECT_FALSE(layout::append(payload.data(), 64, s));
    EXPECT_EQ(before, payload);
    // Numbers beyond 16 bits have no entry.
    EXPECT_FALSE(layout::storable(structure(0, 65536, {1})));
    EXPECT_FALSE(layout::storable(structure(0, 1, {65536})));
    EXPECT_FALSE(layout::storable(structure(-1, 1, {1})));
    EXPECT_TRUE(layout::storable(structure(0, 65535, {65535})));
}

TEST(PendingAreaLayout, DamagedBlocksAreErrors)
{
    std::vector<char> payload(layout::PAYLOAD, 0);
    ASSERT_TRUE(layout::append(payload.data(), layout::PAYLOAD, structure(0, 1, {2, 3})));
    std::vector<char> damaged = payload;
    // More bytes in use than the payload has.
    zolta::ZoltaPgIndexLayout::writeLe16(damaged.data(), 0xFFFF);
    // The field at offset 0 counts the bytes after the 4-byte header, so 0xFFFF is reported as
    // 65535 + 4 = 65539.
    EXPECT_EQ("zolta index: internal error: zolta pending block uses 65539 of its 8000 bytes",
              failure(damaged.data(), layout::PAYLOAD));
    // A second entry that the used bytes do not hold.
    damaged = payload;
    // Offset 2 holds the number of entries. Entries are numbered from 0, so the one that does not
    // exist is entry 1.
    zolta::ZoltaPgIndexLayout::writeLe16(damaged.data() + 2, 2);
    EXPECT_EQ("zolta index: internal error: zolta pending entry 1 lies past the used bytes",
              failure(damaged.data(), layout::PAYLOAD));
    // An entry with more bits than the used bytes hold.
    damaged = payload;
    zolta::ZoltaPgIndexLayout::writeLe16(damaged.data() + layout::HEADER + 6, 3);
    EXPECT_EQ("zolta index: internal error: zolta pending entry 0 is damaged",
              failure(damaged.data(), layout::PAYLOAD));
    // Used bytes beyond the entries.
    damaged = payload;
    // The stored 14 plus the header gives 18. The entry itself ends at 4 + 8 + 1 = 13, because
    // bits 2 and 3 fit one bitmap byte, which is shorter than a list of 4 bytes.
    zolta::ZoltaPgIndexLayout::writeLe16(damaged.data(), 14);
    EXPECT_EQ("zolta index: internal error: zolta pending block uses 18 bytes, its entries 13",
              failure(damaged.data(), layout::PAYLOAD));
}
