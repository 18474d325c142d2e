/*
 * Checks the byte layout of the two OIDs that an index keeps right behind its metapage fields. One
 * test compares written bytes with literal ones and reads them back; the other writes both records
 * into one buffer and reads each back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "pg_core/zolta_pg_index_layout.h"

using zolta::ZoltaPgIndexMeta;
using zolta::ZoltaPgShadowTables;

TEST(ShadowTablesLayout, OidsFollowTheNineFieldsLittleEndianAndUnsigned)
{
    struct Case
    {
        uint32_t shadow;
        uint32_t hash;
        unsigned char expected[8];
    };
    // 16622 is 0x40EE, so its bytes run EE 40 00 00 from the low end. The other rows set the top
    // bit, which a detour through a signed or narrower type could spoil.
    const Case cases[] = {
        {16622, 16630, {0xEE, 0x40, 0, 0, 0xF6, 0x40, 0, 0}},
        {0x80000001u, 0, {0x01, 0, 0, 0x80, 0, 0, 0, 0}},
        {0xFFFFFFFFu, 0xFFFFFFFEu, {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
    };
    EXPECT_EQ(4 * ZoltaPgIndexMeta::FIELD_COUNT, ZoltaPgShadowTables::OFFSET);
    for (const Case& c : cases)
    {
        ZoltaPgShadowTables tables;
        tables.shadow = c.shadow;
        tables.hash = c.hash;
        unsigned char bytes[ZoltaPgShadowTables::BYTES] = {};
        tables.write(reinterpret_cast<char*>(bytes));
        EXPECT_EQ(0, std::memcmp(c.expected, bytes, sizeof(bytes))) << c.shadow;
        ZoltaPgShadowTables back;
        back.read(reinterpret_cast<const char*>(bytes));
        EXPECT_EQ(c.shadow, back.shadow);
        EXPECT_EQ(c.hash, back.hash);
    }
}

TEST(ShadowTablesLayout, MetapageFieldsAndOidsDoNotOverlap)
{
    char contents[ZoltaPgIndexMeta::BYTES + ZoltaPgShadowTables::BYTES] = {};
    ZoltaPgIndexMeta meta;
    meta.indexType = 2;
    meta.sectionCount = 7;
    ZoltaPgShadowTables tables;
    // hash keeps its initial value, which the last check expects to come back as 0.
    tables.shadow = 12345;
    meta.write(contents);
    tables.write(contents + ZoltaPgShadowTables::OFFSET);
    ZoltaPgIndexMeta metaBack;
    metaBack.read(contents);
    ZoltaPgShadowTables tablesBack;
    tablesBack.read(contents + ZoltaPgShadowTables::OFFSET);
    EXPECT_EQ(2, metaBack.indexType);
    EXPECT_EQ(7, metaBack.sectionCount);
    EXPECT_EQ(12345u, tablesBack.shadow);
    EXPECT_EQ(0u, tablesBack.hash);
}
