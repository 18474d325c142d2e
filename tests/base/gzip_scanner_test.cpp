// GZipScanner: inflation of gzip data made here with zlib, across buffer boundaries, and
// the errors of truncated, damaged and foreign streams.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/buffer_scanner.h"
#include "base/gzip_scanner.h"
#include "scanner_sources.h"

using namespace velmor;
using namespace velmor::testing_sources;

namespace
{
    // Bytes that compress poorly, so that both the input and the output buffers refill.
    std::string noise(size_t size)
    {
        std::string bytes(size, '\0');
        // The fixed start value makes the bytes the same on each run, so a failure can be
        // repeated.
        unsigned state = 12345;
        for (char& b : bytes)
        {
            // Unsigned arithmetic wraps by definition, which this generator relies on. The top
            // byte is taken because the low bits of such a sequence repeat after short periods.
            state = state * 1103515245u + 12345u;
            b = static_cast<char>(state >> 24);
        }
        return bytes;
    }

    // The scanner pulls its input from source while inflating, so source and the compressed string
    // have to stay alive until readAll is done. Errors are passed on to the caller.
    std::string inflateAll(const std::string& compressed)
    {
        BufferScanner source(compressed.data(), static_cast<int>(compressed.size()));
        GZipScanner gz(source);
        Array<char> out;
        gz.readAll(out);
        return std::string(out.ptr(), out.size());
    }

    struct Case
    {
        const char* name;
        std::string compressed;
        std::string expectedError;
    };

    // Inflates only for the error: the bytes are dropped, and a stream that reads without trouble
    // gives "no error", which matches none of the expected texts.
    std::string errorOf(const std::string& compressed)
    {
        try
        {
            inflateAll(compressed);
        }
        catch (const GZipScanner::Error& e)
        {
            return e.message();
        }
        return "no error";
    }

    TEST(GZipScanner, BadStreamsGiveClearErrors)
    {
        const std::string good = gzipCompress("The quick brown fox jumps over the lazy dog. The quick brown fox.");
        // A gzip header without optional fields takes ten bytes, so index 10 is the first byte of
        // deflate data.
        std::string badBlockType = good;
        badBlockType[10] = static_cast<char>(0xFF); // first deflate block: reserved type 3
        std::string badCrc = good;
        // The trailer is the last eight bytes: a CRC-32 of the data, then its length, both
        // little-endian. Index size - 8 is thus the first CRC byte, and size - 1 is the top byte
        // of the length. The deflate data stays intact in both cases, so the errors come from the
        // trailer checks alone.
        badCrc[badCrc.size() - 8] ^= 0x55;
        std::string badLength = good;
        badLength[badLength.size() - 1] ^= 0x01;
        const std::string bigCompressed = gzipCompress(noise(100000));

        // Cutting 12 bytes removes the whole trailer and the last 4 bytes of deflate data. Input
        // that stops early, even at zero bytes, has to be told apart from input that is wrong,
        // which is why two messages appear.
        const Case cases[] = {
            {"Truncated", good.substr(0, good.size() - 12), "GZip scanner: end of file in source stream"},
            {"TruncatedAfterManyBlocks", bigCompressed.substr(0, 70000), "GZip scanner: end of file in source stream"},
            {"HeaderOnly", good.substr(0, 10), "GZip scanner: end of file in source stream"},
            {"Empty", "", "GZip scanner: end of file in source stream"},
            {"ReservedBlockType", badBlockType, "GZip scanner: corrupted input data"},
            {"WrongCrc", badCrc, "GZip scanner: corrupted input data"},
            {"WrongLength", badLength, "GZip scanner: corrupted input data"},
            {"NotGzip", "plain text, not compressed at all", "GZip scanner: corrupted input data"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(errorOf(c.compressed), c.expectedError);
        }
    }

    TEST(GZipScanner, ReadsAfterAnErrorKeepFailing)
    {
        std::string bad = gzipCompress("abcdef");
        bad[10] = static_cast<char>(0xFF);
        BufferScanner source(bad.data(), static_cast<int>(bad.size()));
        GZipScanner gz(source);
        EXPECT_THROW(gz.readChar(), GZipScanner::Error);
        // The second read must throw as well, and not return leftover bytes or report a normal end
        // after the failure.
        EXPECT_THROW(gz.readChar(), GZipScanner::Error);
    }

    TEST(GZipScanner, RoundTripsAcrossBufferBoundaries)
    {
        // The sizes 32768 and 32769 lie on either side of 32 KiB. The run of 300000 equal letters
        // does the opposite of noise: a little input swells into many buffers of output.
        const std::string cases[] = {"", "x", noise(32768), noise(32769), noise(200000), std::string(300000, 'a')};
        for (const std::string& data : cases)
        {
            SCOPED_TRACE(data.size());
            // Compared inside EXPECT_TRUE, so a failure does not print hundreds of thousands of
            // raw bytes.
            EXPECT_TRUE(inflateAll(gzipCompress(data)) == data);

            // The same through reads of odd sizes, skips and single bytes.
            const std::string compressed = gzipCompress(data, 0);
            BufferScanner source(compressed.data(), static_cast<int>(compressed.size()));
            GZipScanner gz(source);
            std::string seen;
            char buf[4099];
            while (!gz.isEOF())
            {
                const long long left = static_cast<long long>(data.size()) - gz.tell();
                // Limited to what is left, because a read past the end throws. A full round takes
                // 4099 + 1 + 7 = 4107 bytes, so for 32768 bytes seven rounds reach 28749 and the
                // eighth reads the last 4019.
                const int n = static_cast<int>(std::min<long long>(left, sizeof(buf)));
                gz.read(n, buf);
                seen.append(buf, static_cast<size_t>(n));
                if (!gz.isEOF())
                    seen += gz.readChar();
                if (gz.tell() + 7 <= static_cast<long long>(data.size()))
                {
                    // Skipped bytes are not delivered, so they are filled in from data to keep
                    // seen aligned. This has to come before the skip, which moves tell().
                    seen += data.substr(static_cast<size_t>(gz.tell()), 7);
                    gz.skip(7);
                }
            }
            EXPECT_EQ(gz.tell(), static_cast<long long>(data.size()));
            EXPECT_TRUE(seen == data);
        }
    }

    TEST(GZipScanner, SmallStreamEndsOnlyAfterItsLastByte)
    {
        const std::string compressed = gzipCompress("ab");
        BufferScanner source(compressed.data(), static_cast<int>(compressed.size()));
        GZipScanner gz(source);
        EXPECT_EQ(gz.tell(), 0);
        EXPECT_EQ(gz.lookNext(), 'a');
        // Such a short stream may be fully inflated before the first byte is handed out. The end
        // must therefore depend on bytes not yet delivered, not on zlib having finished.
        EXPECT_FALSE(gz.isEOF());
        EXPECT_EQ(gz.readChar(), 'a');
        EXPECT_FALSE(gz.isEOF());
        EXPECT_EQ(gz.readByte(), 'b');
        EXPECT_TRUE(gz.isEOF());
        // Peeking at the end gives -1 and does not throw, unlike reading.
        EXPECT_EQ(gz.lookNext(), -1);
        EXPECT_EQ(gz.tell(), 2);
    }

    TEST(GZipScanner, StopsAtTheEndOfTheFirstMember)
    {
        // The extra bytes follow a complete trailer, so they are neither inflated nor reported as
        // damage.
        const std::string compressed = gzipCompress("first") + "trailing garbage";
        EXPECT_EQ(inflateAll(compressed), "first");
    }

    // Opens a fresh scanner over the three bytes "abc" for each call, so an operation that fails
    // cannot affect the next case.
    std::string messageOf(const std::function<void(GZipScanner&)>& run)
    {
        const std::string compressed = gzipCompress("abc");
        BufferScanner source(compressed.data(), static_cast<int>(compressed.size()));
        GZipScanner gz(source);
        try
        {
            run(gz);
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "no error";
    }

    TEST(GZipScanner, UnsupportedOperations)
    {
        const struct
        {
            const char* name;
            std::function<void(GZipScanner&)> run;
            const char* expected;
        } cases[] = {
            {"Seek", [](GZipScanner& gz) { gz.seek(0, SEEK_SET); }, "GZip scanner: not implemented"},
            {"Length", [](GZipScanner& gz) { gz.length(); }, "GZip scanner: not implemented"},
            {"ReadAllIntoString",
             [](GZipScanner& gz) {
                 // Only the overload that fills a string is refused; the one taking an Array is
                 // what inflateAll uses.
                 std::string all;
                 gz.readAll(all);
             },
             "GZip scanner: not implemented"},
            {"NullDestination", [](GZipScanner& gz) { gz.read(1, nullptr); }, "GZip scanner: zero pointer given"},
            {"ReadPastTheEnd",
             [](GZipScanner& gz) {
                 char buf[4];
                 // Asking for 4 of 3 bytes is an error, not a short read.
                 gz.read(4, buf);
             },
             "GZip scanner: end of compressed data"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(messageOf(c.run), c.expected);
        }
    }
}
