// MolfileLoaderColumns: the fixed-width fields of atom and bond lines read in place give
// what the scanner's fixed-width readers give, value, position and error alike.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/array.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/molfile_loader_columns.h"

using namespace velmor;

namespace
{
    Array<char> lineOf(const std::string& text)
    {
        Array<char> line;
        line.copy(text.data(), static_cast<int>(text.size()));
        return line;
    }

    // What a read gave: the value (a float by its bits, so that -0 and 0 differ) and the
    // rest of the line after it, or the error text.
    template <typename Read>
    std::string outcome(Read read)
    {
        try
        {
            return read();
        }
        catch (const Exception& e)
        {
            return std::string("!") + e.message();
        }
    }

    std::string floatBits(float v)
    {
        unsigned int bits;
        std::memcpy(&bits, &v, sizeof(bits));
        char buf[16];
        std::snprintf(buf, sizeof(buf), "%08x", bits);
        return buf;
    }

    std::string restOf(BufferScanner& s)
    {
        char buf[32];
        return std::string(buf, static_cast<size_t>(s.readCharsFlexible(sizeof(buf), buf)));
    }

    std::string restOf(MolfileLoaderColumns& columns)
    {
        char buf[32];
        return std::string(buf, static_cast<size_t>(columns.readChars(sizeof(buf), buf)));
    }

    struct Case
    {
        const char* text;
    };

    // Fields of ten columns (a coordinate) and of three columns (a count or code), each
    // followed by more of the line or cut short, in the shapes writers produce and in the
    // shapes only a damaged file has.
    const Case floatFields[] = {
        {"    1.0000    2.0000"}, {"   -1.0200 C"}, {"  -0.0000 "}, {"    0.0000"}, {"1.5       x"},
        {"    1.5e01 "},          {"   +3.25   "}, {"    .5     "}, {"   -.5    "}, {"  1.2.3   "},
        {"   -      "},          {"          "},  {"   1 2    "}, {"\t\t 1.0    "}, {"   1.0\t   "},
        {"12345678901"},         {"  1.0"},       {"- 1.0     "}, {"1e400     "},  {"  123456789"},
        {"   1.0x   "},          {"   0.1234567"}, {""},          {"+         "}, {"1.0E-2    "},
    };

    const Case intFields[] = {
        {"  0  1"}, {" 12"}, {"123"}, {"+12"}, {" -1"}, {"1 2"}, {"   "}, {"  x"}, {"1  "}, {" 1 "},
        {"\t 1"},   {"-  "}, {"99"},  {""},    {"  7\n"}, {"0  0"}, {" +0"}, {"--1"}, {" 1-"},
    };
}

TEST(MolfileLoaderColumnsTest, FloatFieldsReadAsTheScannerReadsThem)
{
    for (const Case& c : floatFields)
    {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const Array<char> line = lineOf(c.text);
        const std::string expected = outcome([&] {
            BufferScanner s(line);
            const float v = s.readFloatFix(10);
            return floatBits(v) + "|" + restOf(s);
        });
        const std::string actual = outcome([&] {
            MolfileLoaderColumns columns(line);
            const float v = columns.readFloat(10);
            return floatBits(v) + "|" + restOf(columns);
        });
        EXPECT_EQ(actual, expected);
    }
}

// Widths 3 (counts, codes, atom numbers) and 2 (the mass difference).
TEST(MolfileLoaderColumnsTest, IntFieldsReadAsTheScannerReadsThem)
{
    for (const int width : {3, 2})
        for (const Case& c : intFields)
        {
            SCOPED_TRACE(std::string("\"") + c.text + "\" width " + std::to_string(width));
            const Array<char> line = lineOf(c.text);

            // Required fields: the value and the rest of the line, or the scanner's error.
            const std::string expected = outcome([&] {
                BufferScanner s(line);
                const int v = s.readIntFix(width);
                return std::to_string(v) + "|" + restOf(s);
            });
            const std::string actual = outcome([&] {
                MolfileLoaderColumns columns(line);
                const int v = columns.readInt(width);
                return std::to_string(v) + "|" + restOf(columns);
            });
            EXPECT_EQ(actual, expected);

            // Optional fields: no exception; a field that is there but no number is consumed,
            // as the scanner's read consumes it before the conversion fails.
            MolfileLoaderColumns columns(line);
            int value = -77;
            const bool ok = columns.tryInt(width, value);
            const std::string rest = restOf(columns);
            const size_t length = std::strlen(c.text);
            if (expected[0] == '!')
            {
                EXPECT_FALSE(ok);
                EXPECT_EQ(value, -77);
                EXPECT_EQ(rest, length >= static_cast<size_t>(width) ? std::string(c.text + width) : std::string(c.text));
            }
            else
            {
                EXPECT_TRUE(ok);
                EXPECT_EQ(std::to_string(value) + "|" + rest, expected);
            }
        }
}

TEST(MolfileLoaderColumnsTest, SkipsMoveEvenPastTheEnd)
{
    struct SkipCase
    {
        const char* text;
        int skip;
        bool ok;
        const char* requiredError;
    };
    const SkipCase cases[] = {
        {"abc", 3, true, ""},
        {"abc", 4, false, "scanner: skip() passes after end of buffer"},
        {"", 1, false, "scanner: skip() passes after end of buffer"},
        {"", 0, true, ""},
    };
    for (const SkipCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        const Array<char> line = lineOf(c.text);
        MolfileLoaderColumns optional(line);
        EXPECT_EQ(optional.skip(c.skip), c.ok);
        int value;
        EXPECT_FALSE(optional.tryInt(1, value));
        MolfileLoaderColumns required(line);
        EXPECT_EQ(outcome([&] {
                      required.skipRequired(c.skip);
                      return std::string();
                  }),
                  c.requiredError[0] == 0 ? std::string() : std::string("!") + c.requiredError);
    }
}
