// Packed integers: 7-bit groups, least significant first (readPackedUInt), and the
// two-byte short form (readPackedShort), checked against bytes written by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/buffer_scanner.h"

using namespace velmor;

namespace
{
    // Writes the bytes independently of the output classes. The loop sends 7 bits per pass, marked
    // with 0x80, until the rest fits in one unmarked byte: 16384 gives 0x80, 0x80, 0x01. Zero
    // skips the loop and still yields one byte, and a 32-bit value needs five at most.
    std::string packUInt(unsigned int value)
    {
        std::string bytes;
        while (value >= 0x80)
        {
            bytes += static_cast<char>((value & 0x7F) | 0x80);
            value >>= 7;
        }
        bytes += static_cast<char>(value);
        return bytes;
    }

    // The value must not exceed 32767, because bit 15 is taken by the two-byte mark. For example,
    // 1000 = 0x03E8 becomes 0x83, 0xE8.
    std::string packShort(unsigned int value)
    {
        if (value < 0x80)
            return std::string(1, static_cast<char>(value));
        return std::string{static_cast<char>(0x80 | (value >> 8)), static_cast<char>(value & 0xFF)};
    }

    TEST(PackedUInt, RoundTrips)
    {
        const std::vector<unsigned int> values = {0,          1,          127,        128,        255,
                                                  16383,      16384,      (1u << 21) - 1, 1u << 21, (1u << 28) - 1,
                                                  1u << 28,   0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 123456789};
        std::string stream;
        for (unsigned int v : values)
            stream += packUInt(v);
        BufferScanner s(stream.data(), static_cast<int>(stream.size()));
        for (unsigned int v : values)
            EXPECT_EQ(s.readPackedUInt(), v);
        // Being exactly at the end shows that no value took a byte too many or too few.
        EXPECT_TRUE(s.isEOF());
    }

    TEST(PackedUInt, ReadsKnownBytes)
    {
        const struct
        {
            // Sequences with a zero byte are built with an explicit length, since conversion from
            // a plain literal stops at the first zero.
            std::string bytes;
            unsigned int value;
        } cases[] = {
            {std::string("\x00", 1), 0},
            {"\x7F", 127},
            {"\x80\x01", 128},
            {"\xFF\x7F", 16383},
            {"\x80\x80\x01", 16384},
            {"\xFF\xFF\xFF\xFF\x0F", 0xFFFFFFFF},
            {std::string("\x80\x80\x80\x80\x00", 5), 0}, // over-long but within five bytes
        };
        for (const auto& c : cases)
        {
            BufferScanner s(c.bytes.data(), static_cast<int>(c.bytes.size()));
            EXPECT_EQ(s.readPackedUInt(), c.value);
            EXPECT_TRUE(s.isEOF());
        }
    }

    TEST(PackedUInt, RefusesValuesBeyond32Bits)
    {
        const struct
        {
            std::string bytes;
            // Four groups supply 28 bits, so the fifth byte may add only the lowest four: 0x0F is
            // the limit and 0x10 would be bit 32. A fifth byte with the top bit set is refused
            // even if only zeros follow. A lone 0x80 promises another byte and runs into the end
            // of the buffer.
            const char* message;
        } cases[] = {
            {"\xFF\xFF\xFF\xFF\x8F\x01", "scanner: readPackedUInt(): more than 5 bytes"},
            {std::string("\x80\x80\x80\x80\x80\x80\x80\x00", 8), "scanner: readPackedUInt(): more than 5 bytes"},
            {"\xFF\xFF\xFF\xFF\x10", "scanner: readPackedUInt(): value exceeds 32 bits"},
            {"\x80\x80\x80\x80\x7F", "scanner: readPackedUInt(): value exceeds 32 bits"},
            {"\x80", "scanner: readByte(): end of buffer"},
        };
        for (const auto& c : cases)
        {
            BufferScanner s(c.bytes.data(), static_cast<int>(c.bytes.size()));
            try
            {
                s.readPackedUInt();
                // Reached only when no error was thrown; without it such a case would pass
                // unnoticed.
                ADD_FAILURE() << "no error for " << c.message;
            }
            catch (const Scanner::Error& e)
            {
                EXPECT_STREQ(e.message(), c.message);
            }
        }
    }

    TEST(PackedShort, RoundTrips)
    {
        std::string stream;
        std::vector<int> values;
        // Each value up to 300 is tried, covering the change at 128, then one in 97. That stride
        // ends at 32698, so the largest value is added by hand after the loop.
        for (int v = 0; v <= 32767; v += (v < 300 ? 1 : 97))
        {
            values.push_back(v);
            stream += packShort(static_cast<unsigned int>(v));
        }
        values.push_back(32767);
        stream += packShort(32767);
        BufferScanner s(stream.data(), static_cast<int>(stream.size()));
        for (int v : values)
            EXPECT_EQ(s.readPackedShort(), v);
        EXPECT_TRUE(s.isEOF());
    }
}
