/*
 * Checks the record that carries the prepared data of one structure: fingerprint bits, summed
 * hashes, the CMF and XYZ bytes, the heap position and the section and structure numbers. Setters
 * fill it, and the bits come back either by a walk from begin to end or as one array, which must
 * agree. Both concrete record types are exercised, the walk going through their common base.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pg_core/pexal_pg_fp_data.h"
#include "pg_core/tovan_pg_fp_data.h"

using zolta::PexalPgFpData;
using zolta::TovanPgFpData;
using zolta::ZoltaPgFpData;

namespace
{
    // The loop variable is a cursor for next and getBit; the bit number is what getBit returns for
    // it.
    std::vector<int> setBits(ZoltaPgFpData& record)
    {
        std::vector<int> bits;
        for (int i = record.begin(); i != record.end(); i = record.next(i))
            bits.push_back(record.getBit(i));
        return bits;
    }
}

TEST(PreparedRecord, FingerprintBitsAreReadLeastSignificantFirstUpToTheBitCount)
{
    struct Case
    {
        std::string bytes;
        int nbits;
        std::vector<int> expected;
    };
    // Lengths are given explicitly because the strings contain zero bytes. In the second byte 0x80
    // is bit 8 + 7 = 15, which a count of 16 includes and a count of 15 cuts off; likewise bit 70
    // needs a count of 71.
    const Case cases[] = {
        {std::string("\x05\x80", 2), 16, {0, 2, 15}},
        {std::string("\x05\x80", 2), 8, {0, 2}},
        {std::string("\x05\x80", 2), 15, {0, 2}},
        {std::string("\xFF", 1), 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {std::string("\x00\x00\x01", 3), 24, {16}},
        {std::string("\x00\x00", 2), 16, {}},
        {std::string("\x01", 1), 0, {}},
        {std::string("\x01\0\0\0\0\0\0\x80\x40", 9), 71, {0, 63, 70}},
        {std::string("\x01\0\0\0\0\0\0\x80\x40", 9), 70, {0, 63}},
        {std::string("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x02", 17), 136, {129}},
    };
    for (const Case& c : cases)
    {
        PexalPgFpData record;
        record.setFingerprint(c.bytes.data(), c.nbits);
        EXPECT_EQ(c.expected, setBits(record)) << c.nbits << " bits";
        // The section takes the same bits as one array.
        int count = -1;
        // The length comes back through count. With no bits set the range is empty, so the pointer
        // is not read.
        const int* array = record.bitArray(count);
        EXPECT_EQ(c.expected, std::vector<int>(array, array + count)) << c.nbits << " bits";
    }
}

TEST(PreparedRecord, NewFingerprintReplacesTheOldBits)
{
    TovanPgFpData record;
    record.setFingerprint("\xFF", 8);
    // 0x02 sets bit 1 alone; had the calls been merged, all eight bits of 0xFF would still be
    // there.
    record.setFingerprint("\x02", 8);
    EXPECT_EQ(std::vector<int>({1}), setBits(record));
}

TEST(PreparedRecord, EmptyRecordHasNoBitsAndNoRecords)
{
    PexalPgFpData record;
    EXPECT_EQ(record.begin(), record.end());
    EXPECT_EQ(0, record.cmf().size());
    EXPECT_EQ(0, record.xyz().size());
    EXPECT_EQ(0, record.bitCount());
    EXPECT_TRUE(record.hashes().empty());
}

TEST(PreparedRecord, HashCountsAddUpPerHashInUnsignedOrder)
{
    struct Case
    {
        std::vector<std::pair<uint32_t, int>> added;
        std::vector<std::pair<uint32_t, int>> expected;
    };
    // As signed numbers 0x80000000 and 0xFFFFFFFF would sort before 5. Repeated hashes become one
    // entry with the sum, as 9 does with 3 + 1 = 4.
    const Case cases[] = {
        {{{7, 1}, {7, 2}}, {{7, 3}}},
        {{{0x80000000u, 1}, {5, 1}, {0xFFFFFFFFu, 2}}, {{5, 1}, {0x80000000u, 1}, {0xFFFFFFFFu, 2}}},
        {{{9, 3}, {2, 1}, {9, 1}}, {{2, 1}, {9, 4}}},
    };
    for (const Case& c : cases)
    {
        PexalPgFpData record;
        for (const auto& entry : c.added)
            record.addHash(entry.first, entry.second);
        const std::vector<std::pair<uint32_t, int>> held(record.hashes().begin(), record.hashes().end());
        EXPECT_EQ(c.expected, held);
    }
}

TEST(PreparedRecord, RecordsAndNumbersAreKeptAsGiven)
{
    TovanPgFpData record;
    // Block 70000 does not fit 16 bits, so a narrowed block number would show here.
    record.setHeapTid(70000, 12);
    record.setCmf("abc", 3);
    record.setXyz(nullptr, 0);
    record.setSectionNumber(2);
    record.setStructureNumber(63999);
    EXPECT_EQ(70000u, record.heapBlock());
    EXPECT_EQ(12, record.heapOffset());
    EXPECT_EQ(std::string("abc"), std::string(record.cmf().ptr(), record.cmf().size()));
    EXPECT_EQ(0, record.xyz().size());
    EXPECT_EQ(2, record.sectionNumber());
    EXPECT_EQ(63999, record.structureNumber());
    // A null pointer with length 0 replaces the earlier bytes; it does not mean that they are
    // kept.
    record.setCmf(nullptr, 0);
    EXPECT_EQ(0, record.cmf().size());
}
