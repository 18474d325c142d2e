// FileScanner: opening by name (formatted, verbatim, UTF-8), lengths, seeking and skipping
// over its read cache.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>

#include "base/file_scanner.h"
#include "scanner_sources.h"

using namespace velmor;
using namespace velmor::testing_sources;

namespace
{
    // One scenario over its own file. The observations are folded into a single string, so
    // position, bytes read and end state are compared together.
    struct Case
    {
        const char* name;
        std::string content;
        // Runs over a scanner of a file holding content; returns what it observed.
        std::function<std::string(FileScanner&)> run;
        std::string expected;
    };

    // The byte at offset n is 'a' + n % 26, so a character read back tells its offset modulo 26.
    // 5000 bytes give room for skips and reads that go well past one filling of the cache.
    std::string largeContent()
    {
        std::string bytes;
        for (int i = 0; i < 5000; i++)
            bytes += static_cast<char>('a' + i % 26);
        return bytes;
    }

    TEST(FileScanner, Behaviour)
    {
        const std::string large = largeContent();
        const Case cases[] = {
            {"LengthAndSeekToEnd", "hello",
             [](FileScanner& s) {
                 s.seek(0, SEEK_END);
                 return std::to_string(s.length()) + " " + std::to_string(s.tell()) + (s.isEOF() ? " eof" : "");
             },
             "5 5 eof"},
            {"SeekRelativeAccountsForTheCache", large,
             [](FileScanner& s) {
                 // The read takes offset 10 and leaves the position at 11, so going back 3 gives
                 // 8, where the byte is 'i'. Counting from the underlying file's own position,
                 // which is ahead because of the cache, would give another result.
                 s.skip(10);
                 s.readChar();
                 s.seek(-3, SEEK_CUR);
                 const std::string at = std::to_string(s.tell());
                 return at + std::string(1, s.readChar());
             },
             "8i"},
            {"SkipWithinAndBeyondTheCache", large,
             [](FileScanner& s) {
                 // Offset 1000 holds 'm' (1000 % 26 = 12). After that read the position is 1001,
                 // the second skip leads to 3001, which holds 'l' (3001 % 26 = 11), and reading it
                 // leaves 3002.
                 s.skip(1000);
                 std::string seen(1, s.readChar());
                 s.skip(2000);
                 seen += s.readChar();
                 return seen + std::to_string(s.tell());
             },
             "ml3002"},
            {"SkipPastEndFailsAndStandsAtTheEnd", "abc",
             [](FileScanner& s) {
                 try
                 {
                     // Skipping 10 of 3 bytes is an error, yet the scanner is left at the end and
                     // not at its old place, which the " eof" suffix shows.
                     s.skip(10);
                 }
                 catch (const Scanner::Error& e)
                 {
                     return std::string(e.message()) + (s.isEOF() ? " eof" : "");
                 }
                 return std::string("no error");
             },
             "scanner: skip() passes after end of file eof"},
            {"FailedSeekKeepsPosition", "abc",
             [](FileScanner& s) {
                 s.readChar();
                 // A target before the start of the file cannot be reached. The seek reports
                 // nothing here, and the position stays at 1, so the next byte is 'b'.
                 s.seek(-5, SEEK_SET);
                 const std::string at = std::to_string(s.tell());
                 return at + std::string(1, s.readChar());
             },
             "1b"},
            {"ReadAcrossTheCacheBoundary", large,
             [](FileScanner& s) {
                 // The read covers offsets 1020 to 1029, so its bytes have to be joined from both
                 // sides of 1024 without a gap or a repeat, and the position ends at 1030.
                 s.skip(1020);
                 char buf[10];
                 s.read(10, buf);
                 return std::string(buf, 10) + std::to_string(s.tell());
             },
             large.substr(1020, 10) + "1030"},
            {"ReadAllFromTheMiddle", large,
             [](FileScanner& s) {
                 s.skip(1500);
                 std::string all;
                 // readAll starts at the current position, not at the beginning: 5000 - 1500 =
                 // 3500 bytes are left.
                 s.readAll(all);
                 return std::to_string(all.size()) + all.substr(0, 3);
             },
             "3500" + large.substr(1500, 3)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string path = tempPath(std::string("velmor_file_scanner_") + c.name);
            writeFile(path, c.content);
            // The path goes in as an argument of "%s", because this constructor treats its first
            // parameter as a format.
            FileScanner s("%s", path.c_str());
            EXPECT_EQ(c.run(s), c.expected);
            // The scanner still has the file open here. On POSIX systems removing the name is
            // allowed, and the data goes away once the file is closed.
            std::remove(path.c_str());
        }
    }

    std::string openError(const std::function<void()>& open)
    {
        try
        {
            open();
        }
        catch (const Scanner::Error& e)
        {
            return e.message();
        }
        // A text that differs from the expected messages, so an unexpected success shows up as a
        // failed comparison.
        return "opened";
    }

    TEST(FileScanner, OpeningFailures)
    {
        EXPECT_EQ(openError([] { FileScanner s("/nonexistent-dir/%s", "x.txt"); }),
                  "scanner: can't open file /nonexistent-dir/x.txt. Error: No such file or directory");
        EXPECT_EQ(openError([] { FileScanner s(ENCODING_UTF8, nullptr); }), "scanner: null filename");
        // With an encoding given, the name is not a format: "%s" and "%n" must reach the message
        // as written, since no arguments exist for them to consume.
        EXPECT_EQ(openError([] { FileScanner s(ENCODING_ASCII, "/nonexistent-dir/100%s%n.txt"); }),
                  "scanner: can't open file /nonexistent-dir/100%s%n.txt. Error: No such file or directory");
    }

    TEST(FileScanner, NameIsTakenVerbatimByTheEncodingConstructor)
    {
        // The first name would change if it were formatted, the second holds two-byte UTF-8
        // characters. Opening the file that was written under the same bytes proves that neither
        // was altered.
        const struct
        {
            Encoding encoding;
            const char* name;
        } names[] = {{ENCODING_ASCII, "velmor_100%s%d.txt"}, {ENCODING_UTF8, "velmor_\xC3\xA9t\xC3\xA9.txt"}};
        for (const auto& n : names)
        {
            SCOPED_TRACE(n.name);
            const std::string path = tempPath(n.name);
            writeFile(path, "xy");
            FileScanner s(n.encoding, path.c_str());
            EXPECT_EQ(s.length(), 2);
            std::remove(path.c_str());
        }
    }

    // Builds a path of exactly `length` characters under the temp dir out of directory
    // components short enough for the file system.
    std::string pathOfLength(size_t length)
    {
        std::string path = tempPath("velmor_long");
        // The result is ignored on purpose of reuse: a directory left by an earlier run makes
        // mkdir fail, but the path still works.
        mkdir(path.c_str(), 0700);
        // Each round adds 200 characters, a slash and 199 letters. The loop stops while 2 to 201
        // characters are still needed, so after the last slash the file name gets between 1 and
        // 200. From a 16-character start, five rounds give 1016, the slash makes 1017 and six
        // letters fill up to 1023.
        while (path.size() + 1 + 200 < length)
        {
            path += "/" + std::string(199, 'd');
            mkdir(path.c_str(), 0700);
        }
        path += "/";
        path += std::string(length - path.size(), 'f');
        return path;
    }

    TEST(FileScanner, LongFormattedNamesAreCutTo1023Characters)
    {
        const std::string path = pathOfLength(FileScanner::MAX_NAME_LENGTH);
        // The rest of the test means nothing unless the path is exactly at the limit, hence ASSERT
        // and not EXPECT.
        ASSERT_EQ(path.size(), 1023u);
        writeFile(path, "abc");
        {
            FileScanner exact("%s", path.c_str());
            EXPECT_EQ(exact.length(), 3);
            // The formatted name would have 1034 characters. Cutting it to 1023 drops exactly the
            // 11-character suffix, which leaves the name of the existing file, so the open
            // succeeds and finds 3 bytes.
            FileScanner cut("%s%s", path.c_str(), "-never-seen");
            EXPECT_EQ(cut.length(), 3);
        }
        std::remove(path.c_str());
    }
}
