/*
 * Checks the byte layouts of the cache's blocks and the errors raised for bad input, on plain
 * memory buffers. Map entries have a fixed size and are addressed by index and field. Bins hold
 * records one behind another, each a 4-byte length and its bytes, and addRecord returns the place
 * that readRecord later needs. Longer records are cut up by spreadPart and must be joined in bin
 * order, because the count of bytes still to come is worked out from those already read. The last
 * test covers the length-prefixed byte array encoding.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "pg_common/zolta_pg_buffer_cache_layout.h"

using namespace zolta;

namespace
{
    // Gives n bytes all equal to fill, or an empty array for n = 0; different fill letters let a
    // test tell which record it has read back.
    velmor::Array<char> bytesOf(int n, char fill)
    {
        velmor::Array<char> a;
        a.resize(n);
        for (int i = 0; i < n; i++)
            a[i] = fill;
        return a;
    }

    // These bytes do not form valid records, so callers rely just on the size, or on records added
    // behind them or put in their place.
    velmor::Array<char> contentOfSize(int used)
    {
        return bytesOf(used, 'x');
    }
}

// Entry 399 is the last of the block. It starts at 399 * 20 = 7980, its three 6-byte pointers take
// 18 bytes, and the generation takes the last two, 7998 and 7999.
TEST(MapLayout, EntriesAreThreeItemPointersAndAGeneration)
{
    std::vector<char> payload(ZoltaPgMapLayout::PAYLOAD, 0);
    EXPECT_EQ(8000, ZoltaPgMapLayout::PAYLOAD);
    const ZoltaPgItemPointer tid = ZoltaPgItemPointer::make(0x00020003u, 17);
    ZoltaPgMapLayout::writeItem(payload.data(), 399, ZoltaPgMapLayout::TID, tid);
    // The block number is stored as two 16-bit halves, the high half first, each with its low byte
    // first: 0x00020003 becomes 02 00 03 00. The item number 17 follows as a third 16-bit value.
    const unsigned char expected[6] = {0x02, 0x00, 0x03, 0x00, 17, 0};
    EXPECT_EQ(0, std::memcmp(payload.data() + 7980, expected, 6));
    // The neighbouring bytes must stay zero: 7979 ends entry 398, and 7986 begins the next pointer
    // of entry 399.
    EXPECT_EQ(0, payload[7979]);
    EXPECT_EQ(0, payload[7986]);
    ZoltaPgMapLayout::writeGeneration(payload.data(), 399, 0x1234);
    EXPECT_EQ(0x34, static_cast<unsigned char>(payload[7998]));
    EXPECT_EQ(0x12, static_cast<unsigned char>(payload[7999]));
    EXPECT_EQ(0x1234, ZoltaPgMapLayout::readGeneration(payload.data(), 399));

    ZoltaPgMapLayout::writeItem(payload.data(), 3, ZoltaPgMapLayout::XYZ,
                                ZoltaPgItemPointer::make(0xFFFFFFFFu, 0));
    const ZoltaPgItemPointer none = ZoltaPgMapLayout::readItem(payload.data(), 3, ZoltaPgMapLayout::XYZ);
    EXPECT_EQ(0xFFFFFFFFu, none.block());
    EXPECT_EQ(3 * 20 + 12, ZoltaPgMapLayout::fieldOffset(3, ZoltaPgMapLayout::XYZ));
    EXPECT_EQ(0x00020003u, ZoltaPgMapLayout::readItem(payload.data(), 399, ZoltaPgMapLayout::TID).block());
    // The XYZ pointer of entry 3 takes bytes 72 to 77 and the generation starts at 78, so writing
    // one must not reach the other.
    EXPECT_EQ(0, ZoltaPgMapLayout::readGeneration(payload.data(), 3));
}

// Valid indexes are 0 to 399. The message stays empty when nothing is thrown, so one comparison
// covers both the accepted and the refused indexes.
TEST(MapLayout, EntryIndexBeyondTheBlockIsRefused)
{
    struct Case
    {
        int entry;
        const char* message;
    };
    const Case cases[] = {
        {399, ""},
        {400, "zolta buffer cache: internal error: map index 400 is out of range 400"},
        {1000, "zolta buffer cache: internal error: map index 1000 is out of range 400"},
    };
    for (const Case& c : cases)
    {
        std::string message;
        try
        {
            ZoltaPgMapLayout::fieldOffset(c.entry, ZoltaPgMapLayout::CMF);
        }
        catch (const velmor::Exception& e)
        {
            message = e.message();
        }
        EXPECT_EQ(c.message, message);
    }
}

// A record fits when used + length is below 8140, with the 4-byte length left out of the sum. So
// 8100 + 39 is accepted, although the content then ends at 8143, and 8100 + 40 is refused.
TEST(BinLayout, RecordsFitBelowTheCapacityWithoutTheirPrefix)
{
    struct Case
    {
        int used;
        int length;
        bool accepted;
    };
    const Case cases[] = {
        {8100, 40, false},
        {8100, 39, true},
        {0, 8139, true},
        {0, 8140, false},
    };
    for (const Case& c : cases)
    {
        velmor::Array<char> content = contentOfSize(c.used);
        // The question and the insertion must agree: where isEnoughSpace says no, addRecord throws
        // for the same numbers.
        EXPECT_EQ(c.accepted, ZoltaPgBinLayout::isEnoughSpace(c.used, c.length));
        std::string message;
        uint16_t place = 0;
        try
        {
            place = ZoltaPgBinLayout::addRecord(content, bytesOf(c.length, 'r'));
        }
        catch (const velmor::Exception& e)
        {
            message = e.message();
        }
        if (c.accepted)
        {
            EXPECT_EQ("", message);
            EXPECT_EQ(c.used, place);
            EXPECT_EQ(c.used + 4 + c.length, content.size());
        }
        else
        {
            EXPECT_EQ("zolta buffer cache binary data: internal error: can not add cmf to the cache because is not "
                      "enough space",
                      message);
            // A refused record leaves the content at its old size, with no half-written length
            // behind it.
            EXPECT_EQ(c.used, content.size());
        }
    }
}

TEST(BinLayout, RecordsReadBackFromTheirPlaces)
{
    velmor::Array<char> content;
    const uint16_t first = ZoltaPgBinLayout::addRecord(content, bytesOf(5, 'a'));
    const uint16_t second = ZoltaPgBinLayout::addRecord(content, bytesOf(3, 'b'));
    EXPECT_EQ(0, first);
    EXPECT_EQ(4 + 5, second);
    velmor::Array<char> out;
    ZoltaPgBinLayout::readRecord(content, second, out);
    ASSERT_EQ(3, out.size());
    EXPECT_EQ('b', out[0]);
    // A place at the end of the content, where no record starts, gives an empty result instead of
    // an exception. The bytes left in out by the previous read must go too.
    ZoltaPgBinLayout::readRecord(content, content.size(), out);
    EXPECT_EQ(0, out.size());

    // The 0x33 fill shows that writePayload also zeroes what lies behind the content. The used
    // size takes the first 4 bytes, the content of 4 + 5 + 4 + 3 = 16 bytes follows, and byte 20
    // must be zero again.
    std::vector<char> payload(ZoltaPgBinLayout::PAYLOAD, 0x33);
    ZoltaPgBinLayout::writePayload(payload.data(), ZoltaPgBinLayout::PAYLOAD, content);
    EXPECT_EQ(16, ZoltaPgBinLayout::usedSize(payload.data(), ZoltaPgBinLayout::PAYLOAD, 7));
    EXPECT_EQ(5, payload[4]);
    EXPECT_EQ(0, payload[4 + 16]);
    EXPECT_EQ(0, payload[ZoltaPgBinLayout::PAYLOAD - 1]);
}

// A record too long for an empty bin is spread over bins of its own and reads back whole
// from its first bin and the ones after it; shorter ones keep the one-bin form.
TEST(BinLayout, LongRecordsSpreadOverBinsOfTheirOwn)
{
    // The first bin of a spread record also carries the 4-byte length, so it has room for 4 bytes
    // less of the record than the bins after it.
    const int head = ZoltaPgBinLayout::RECORD_AREA - 4;
    struct Case
    {
        int length;
        bool spread;
        int bins;
    };
    // 8139 is the longest record addRecord takes in an empty bin, so 8140 is already spread
    // although it needs just one bin. A length of head fills the first bin exactly, and one byte
    // more opens a second.
    const Case cases[] = {
        {8139, false, 1},
        {8140, true, 1},
        {head, true, 1},
        {head + 1, true, 2},
        {head + ZoltaPgBinLayout::RECORD_AREA, true, 2},
        {head + ZoltaPgBinLayout::RECORD_AREA + 1, true, 3},
        {200000, true, 25},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        velmor::Array<char> record;
        record.resize(c.length);
        // The bytes change with their position, so parts that are shifted or joined in the wrong
        // order fail the comparison below.
        for (int i = 0; i < c.length; i++)
            record[i] = static_cast<char>(i * 7 + i / 8146);
        EXPECT_EQ(c.spread, ZoltaPgBinLayout::needsSpread(c.length));
        if (!c.spread)
            continue;
        ASSERT_EQ(c.bins, ZoltaPgBinLayout::spreadBins(c.length));
        std::vector<velmor::Array<char>> bins(static_cast<size_t>(c.bins));
        for (int k = 0; k < c.bins; k++)
        {
            ZoltaPgBinLayout::spreadPart(record, k, bins[k]);
            EXPECT_LE(bins[k].size(), ZoltaPgBinLayout::RECORD_AREA);
            if (k + 1 < c.bins)
            {
                EXPECT_EQ(ZoltaPgBinLayout::RECORD_AREA, bins[k].size());
            }
        }
        // The last bin takes ordinary records behind the tail, when they fit.
        const int tail = bins.back().size();
        // With a length of head + 1 the tail is a single byte, so the short record lands at place
        // 1; with a length of head the bin is full and nothing more may be added.
        const bool room = ZoltaPgBinLayout::isEnoughSpace(tail, 3);
        EXPECT_EQ(tail < ZoltaPgBinLayout::CAPACITY - 3, room);
        const uint16_t after = room ? ZoltaPgBinLayout::addRecord(bins.back(), bytesOf(3, 'z')) : 0;

        velmor::Array<char> out;
        // For a spread record the return value is the full length, while out gets just the bytes
        // held in the first bin. The difference is what the following bins must supply, and it
        // shrinks as readSpreadPart appends to out.
        const int whole = ZoltaPgBinLayout::readRecord(bins[0], 0, out);
        EXPECT_EQ(c.length, whole);
        for (int k = 1; k < c.bins; k++)
            EXPECT_TRUE(ZoltaPgBinLayout::readSpreadPart(bins[k].ptr(), bins[k].size(), whole - out.size(), out));
        ASSERT_EQ(c.length, out.size());
        EXPECT_EQ(0, std::memcmp(record.ptr(), out.ptr(), static_cast<size_t>(c.length)));
        if (room)
        {
            EXPECT_EQ(tail, after);
            velmor::Array<char> z;
            EXPECT_EQ(3, ZoltaPgBinLayout::readRecord(bins.back(), after, z));
        }
    }
}

TEST(BinLayout, DamagedSpreadRecordsReadAsNoRecord)
{
    // 20000 bytes take three bins, which gives a head, a full middle bin and a tail, each of which
    // is then offered one byte short.
    velmor::Array<char> record = bytesOf(20000, 'q');
    velmor::Array<char> first;
    velmor::Array<char> second;
    ZoltaPgBinLayout::spreadPart(record, 0, first);
    ZoltaPgBinLayout::spreadPart(record, 1, second);
    velmor::Array<char> out;
    // A head that does not start a full bin is no record.
    EXPECT_EQ(0, ZoltaPgBinLayout::readRecord(first.ptr(), first.size() - 1, 0, out));
    EXPECT_EQ(0, out.size());
    // A bin in the middle that is not full cannot continue the record.
    EXPECT_EQ(20000, ZoltaPgBinLayout::readRecord(first, 0, out));
    EXPECT_FALSE(ZoltaPgBinLayout::readSpreadPart(second.ptr(), second.size() - 1, 20000 - out.size(), out));
    EXPECT_TRUE(ZoltaPgBinLayout::readSpreadPart(second.ptr(), second.size(), 20000 - out.size(), out));
    // The last bin must hold the whole tail.
    velmor::Array<char> third;
    ZoltaPgBinLayout::spreadPart(record, 2, third);
    EXPECT_FALSE(ZoltaPgBinLayout::readSpreadPart(third.ptr(), third.size() - 1, 20000 - out.size(), out));
}

// setRecord replaces the whole content instead of adding to it: the 10 bytes there before are
// gone, and the new size is 4 + 8140 = 8144. Its limit is one byte above what addRecord takes in
// an empty bin.
TEST(BinLayout, WholeBinRecordIsAtMostTheCapacity)
{
    struct Case
    {
        int length;
        const char* message;
    };
    const Case cases[] = {
        {8140, ""},
        {8141, "zolta buffer cache binary data: internal error: can not add bin to the cache because is not enough "
               "space"},
    };
    for (const Case& c : cases)
    {
        velmor::Array<char> content = contentOfSize(10);
        std::string message;
        try
        {
            ZoltaPgBinLayout::setRecord(content, bytesOf(c.length, 'd'));
        }
        catch (const velmor::Exception& e)
        {
            message = e.message();
        }
        EXPECT_EQ(c.message, message);
        if (c.message[0] == '\0')
        {
            velmor::Array<char> out;
            ZoltaPgBinLayout::readRecord(content, 0, out);
            EXPECT_EQ(c.length, out.size());
            EXPECT_EQ(8144, content.size());
        }
    }
}

// The used size is the signed 32-bit value at the start of the payload, so it needs a check at
// both ends: -1 is refused as well as 8147. The block number 300 serves the message.
TEST(BinLayout, DamagedUsedSizeIsRefused)
{
    struct Case
    {
        int32_t used;
        const char* message;
    };
    const Case cases[] = {
        {8147, "zolta buffer cache binary data: internal error: invalid binary cache size 8147 in zolta block 300"},
        {-1, "zolta buffer cache binary data: internal error: invalid binary cache size -1 in zolta block 300"},
        {8146, ""},
    };
    for (const Case& c : cases)
    {
        std::vector<char> payload(ZoltaPgBinLayout::PAYLOAD, 0);
        std::memcpy(payload.data(), &c.used, 4);
        std::string message;
        try
        {
            ZoltaPgBinLayout::usedSize(payload.data(), ZoltaPgBinLayout::PAYLOAD, 300);
        }
        catch (const velmor::Exception& e)
        {
            message = e.message();
        }
        EXPECT_EQ(c.message, message);
    }
}

// The arguments choose the direction of handleByteArray: without a scanner it writes the array to
// the output, with a scanner it fills the array, and with both it also copies the encoding on. Six
// bytes encode to 4 + 6 = 10.
TEST(ByteArrayEncoding, RoundTripsAndRefusesDamagedLengths)
{
    velmor::Array<char> source = bytesOf(6, 'q');
    velmor::Array<char> encoded;
    {
        velmor::ArrayOutput output(encoded);
        handleByteArray(source, nullptr, &output);
    }
    ASSERT_EQ(10, encoded.size());
    EXPECT_EQ(6, encoded[0]);
    velmor::Array<char> back;
    velmor::Array<char> copied;
    {
        velmor::BufferScanner scanner(encoded);
        velmor::ArrayOutput output(copied);
        handleByteArray(back, &scanner, &output);
    }
    EXPECT_EQ(6, back.size());
    EXPECT_EQ('q', back[5]);
    EXPECT_EQ(10, copied.size());

    struct Case
    {
        int32_t length;
    };
    // Six bytes follow the length, so 7 is the smallest length that runs past the end. The largest
    // int would overflow if it were added to a position before being compared.
    const Case cases[] = {{-1}, {7}, {0x7FFFFFFF}};
    for (const Case& c : cases)
    {
        velmor::Array<char> damaged;
        // Each case damages a fresh copy, so the good encoding stays intact for the next one.
        damaged.copy(encoded);
        std::memcpy(damaged.ptr(), &c.length, 4);
        velmor::BufferScanner scanner(damaged);
        velmor::Array<char> out;
        EXPECT_THROW(handleByteArray(out, &scanner, nullptr), velmor::Exception) << c.length;
    }
}
