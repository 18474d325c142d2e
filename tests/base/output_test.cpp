/*
 * Checks the classes that turn text and binary values into bytes. A table of write calls with
 * expected bytes is run against each kind of target in a second table, which builds the target,
 * makes the call through the common Output interface and collects what arrived together with
 * tell(). The remaining tests cover reading packed integers back, formatting under a comma locale,
 * how files are opened and named, and the exact text of errors. File tests work inside a temporary
 * directory that is deleted when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/array.h"
#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "base/file_output.h"
#include "base/null_output.h"
#include "base/standard_output.h"
#include "base/string_output.h"

using namespace velmor;

namespace
{
    // Takes ints because values such as 0xFF do not fit a signed char in a braced list. Appending
    // one by one also keeps zero bytes, where a plain literal would end.
    std::string bytes(std::initializer_list<int> list)
    {
        std::string s;
        for (int b : list)
            s.push_back((char)b);
        return s;
    }

    std::string hex(const std::string& s)
    {
        std::string out;
        char buf[4];
        // The loop variable must be unsigned: a negative char would be widened and print as
        // FFFFFFFF, which does not fit buf. Two digits, a space and the terminator fill its four
        // bytes.
        for (unsigned char c : s)
        {
            snprintf(buf, sizeof(buf), "%02X ", c);
            out += buf;
        }
        return out;
    }

    // A file that can't be opened yields a marker text, so the caller's comparison fails with a
    // readable message.
    std::string readFile(const std::string& path)
    {
        std::string content;
        FILE* f = fopen(path.c_str(), "rb");
        if (f == nullptr)
            return "<missing>";
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            content.append(buf, n);
        fclose(f);
        return content;
    }

    void writeFile(const std::string& path, const std::string& content)
    {
        FILE* f = fopen(path.c_str(), "wb");
        // A failed ASSERT returns only from this helper; the calling test is marked as failed but
        // runs on.
        ASSERT_NE(f, nullptr);
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
    }

    // Turns an expected error into a string that can be compared. An action that finishes normally
    // gives "<no error>", and exceptions of other types pass through to the test framework.
    std::string errorText(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "<no error>";
    }

    class TempDir
    {
    public:
        TempDir()
        {
            // mkdtemp() overwrites the X characters in place, so this must be a writable array and
            // not a pointer to a literal. The resulting name is copied into _path before the array
            // goes away.
            char pattern[] = "/tmp/output_test_XXXXXX";
            _path = mkdtemp(pattern);
        }

        ~TempDir()
        {
            // The overload with an error code reports file system failures without throwing. An
            // exception leaving a destructor would terminate the whole test program.
            std::error_code error;
            std::filesystem::remove_all(_path, error);
        }

        std::string file(const char* name) const
        {
            return _path + "/" + name;
        }

        const std::string& path() const
        {
            return _path;
        }

    private:
        std::string _path;
    };

    // Records every write call, to see how the formatter splits its output.
    class RecordingOutput : public Output
    {
    public:
        void write(const void* data, int size) override
        {
            // Copies the bytes with their explicit size, so the entry outlives the caller's buffer
            // and keeps embedded zeros. Each call adds one entry, even for zero bytes.
            writes.emplace_back(static_cast<const char*>(data), (size_t)size);
        }

        void flush() override
        {
        }

        std::vector<std::string> writes;
    };

    struct WriteCase
    {
        const char* name;
        std::function<void(Output&)> write;
        std::string expected;
    };

    // Not a C string: the zeros in the middle and at the end are data, so the length 4 is passed
    // wherever it is used.
    const char ARRAY_BYTES[] = {'a', 0, 'b', 0};

    // Fixed-size binary values go out low byte first. writePackedUInt emits 7-bit groups, lowest
    // first, with the top bit set while more follow: 300 is 0x2C | 0x80 = 0xAC, then 300 >> 7 = 2.
    // writePackedShort uses one byte below 128, otherwise the high byte first with its top bit
    // set: 300 = 0x012C becomes 0x81, 0x2C.
    const WriteCase WRITE_CASES[] = {
        {"printf pads and uses a point", [](Output& o) { o.printf("%10.4f", 1.5); }, "    1.5000"},
        {"printf without digit grouping", [](Output& o) { o.printf("%'d|%s", 1234567, "x"); }, "1234567|x"},
        {"printfCR adds LF", [](Output& o) { o.printfCR("%d-%d", 1, 2); }, "1-2\n"},
        {"writeString", [](Output& o) { o.writeString("abc"); }, "abc"},
        {"writeStringCR", [](Output& o) { o.writeStringCR("abc"); }, "abc\n"},
        {"writeCR is one LF", [](Output& o) { o.writeCR(); }, "\n"},
        {"writeChar", [](Output& o) { o.writeChar('Z'); }, "Z"},
        {"writeByte", [](Output& o) { o.writeByte(0xFF); }, bytes({0xFF})},
        {"writeArray keeps NULs",
         [](Output& o) {
             Array<char> a;
             a.copy(ARRAY_BYTES, 4);
             o.writeArray(a);
         },
         std::string(ARRAY_BYTES, 4)},
        {"writeBinaryInt little-endian", [](Output& o) { o.writeBinaryInt(0x01020304); }, bytes({4, 3, 2, 1})},
        {"writeBinaryInt negative", [](Output& o) { o.writeBinaryInt(-2); }, bytes({0xFE, 0xFF, 0xFF, 0xFF})},
        {"writeBinaryWord", [](Output& o) { o.writeBinaryWord(0x1234); }, bytes({0x34, 0x12})},
        {"writeBinaryUInt16", [](Output& o) { o.writeBinaryUInt16(0xABCD); }, bytes({0xCD, 0xAB})},
        {"writeBinaryFloat", [](Output& o) { o.writeBinaryFloat(1.0f); }, bytes({0, 0, 0x80, 0x3F})},
        {"writePackedUInt 0", [](Output& o) { o.writePackedUInt(0); }, bytes({0x00})},
        {"writePackedUInt 127", [](Output& o) { o.writePackedUInt(127); }, bytes({0x7F})},
        {"writePackedUInt 128", [](Output& o) { o.writePackedUInt(128); }, bytes({0x80, 0x01})},
        {"writePackedUInt 300", [](Output& o) { o.writePackedUInt(300); }, bytes({0xAC, 0x02})},
        {"writePackedUInt 16384", [](Output& o) { o.writePackedUInt(16384); }, bytes({0x80, 0x80, 0x01})},
        {"writePackedUInt max", [](Output& o) { o.writePackedUInt(4294967295u); }, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
        {"writePackedShort 0", [](Output& o) { o.writePackedShort(0); }, bytes({0x00})},
        {"writePackedShort 127", [](Output& o) { o.writePackedShort(127); }, bytes({0x7F})},
        {"writePackedShort 128", [](Output& o) { o.writePackedShort(128); }, bytes({0x80, 0x80})},
        {"writePackedShort 300", [](Output& o) { o.writePackedShort(300); }, bytes({0x81, 0x2C})},
        {"writePackedShort 32767", [](Output& o) { o.writePackedShort(32767); }, bytes({0xFF, 0xFF})},
    };

    // Runs one write case against one kind of output and returns the bytes that arrived.
    struct OutputKind
    {
        const char* name;
        // The position is handed back through a reference because it has to be read while the
        // output object still exists inside the function.
        std::function<std::string(const WriteCase&, long long& tell)> run;
    };

    const OutputKind OUTPUT_KINDS[] = {
        {"ArrayOutput",
         [](const WriteCase& c, long long& tell) {
             Array<char> target;
             ArrayOutput out(target);
             c.write(out);
             tell = out.tell();
             // A null ptr() must not reach the std::string constructor, so an empty literal
             // replaces it. Passing size() keeps zero bytes that a plain C string conversion would
             // cut off.
             return std::string(target.ptr() == nullptr ? "" : target.ptr(), (size_t)target.size());
         }},
        {"StringOutput",
         [](const WriteCase& c, long long& tell) {
             std::string target;
             StringOutput out(target);
             c.write(out);
             tell = out.tell();
             return target;
         }},
        {"FileOutput",
         [](const WriteCase& c, long long& tell) {
             TempDir dir;
             std::string path = dir.file("out.bin");
             {
                 FileOutput out(path.c_str());
                 c.write(out);
                 // The position is taken while the file is still open; close() then pushes
                 // buffered bytes out, so that readFile() sees them.
                 tell = out.tell();
                 out.close();
             }
             return readFile(path);
         }},
        {"StandardOutput",
         [](const WriteCase& c, long long& tell) {
             // Capturing has to begin before the first write, and each case starts and ends its
             // own capture, so its text is not mixed with that of another case.
             testing::internal::CaptureStdout();
             StandardOutput out;
             c.write(out);
             out.flush();
             tell = out.tell();
             return testing::internal::GetCapturedStdout();
         }},
    };
}

TEST(OutputTest, WritesTheSameBytesToEveryKindOfOutput)
{
    for (const OutputKind& kind : OUTPUT_KINDS)
    {
        for (const WriteCase& c : WRITE_CASES)
        {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            long long tell = -1;
            std::string written = kind.run(c, tell);
            // Compared as hex, so that zero and unprintable bytes are visible when a case fails.
            EXPECT_EQ(hex(written), hex(c.expected));
            EXPECT_EQ(tell, (long long)c.expected.size());
        }
    }
}

TEST(OutputTest, NullOutputDiscardsAndTellsZero)
{
    for (const WriteCase& c : WRITE_CASES)
    {
        SCOPED_TRACE(c.name);
        NullOutput out;
        c.write(out);
        // The second write gives a position counter another chance to move; tell() must stay at 0.
        c.write(out);
        out.flush();
        EXPECT_EQ(out.tell(), 0);
    }
}

TEST(OutputTest, PackedIntegersReadBackUnchanged)
{
    // Most values sit on both sides of a length change: 127 and 128 for 7 bits, 16383 and 16384
    // for 14, 2097151 and 2097152 for 21, 268435455 and 268435456 for 28.
    const unsigned int uints[] = {0u, 1u, 127u, 128u, 300u, 16383u, 16384u, 2097151u, 2097152u, 268435455u, 268435456u, 4294967295u};
    const short shorts[] = {0, 1, 127, 128, 255, 256, 300, 32767};
    Array<char> buffer;
    {
        ArrayOutput out(buffer);
        for (unsigned int v : uints)
            out.writePackedUInt(v);
        for (short v : shorts)
            out.writePackedShort(v);
    }
    // The stream carries no type marks, so values must be read in the order and with the packing
    // they were written. Reaching the end exactly shows that both sides agree on each length.
    BufferScanner in(buffer);
    for (unsigned int v : uints)
        EXPECT_EQ(in.readPackedUInt(), v);
    for (short v : shorts)
        EXPECT_EQ(in.readPackedShort(), v);
    EXPECT_TRUE(in.isEOF());
}

TEST(OutputTest, RefusesNegativePackedShort)
{
    Array<char> target;
    ArrayOutput out(target);
    // The two-byte form spends its top bit on the length mark, leaving 0 to 32767, so a negative
    // value can't be expressed. The empty target shows that the refusal comes before any byte is
    // written.
    EXPECT_EQ(errorText([&] { out.writePackedShort(-1); }), "output: writePackedShort(): negative value -1");
    EXPECT_EQ(target.size(), 0);
}

TEST(OutputTest, FormatsLongTextInOneWrite)
{
    struct Case
    {
        int length;
    };
    // Lengths just below, at and above 2048, plus a far longer one, must all arrive whole. Length
    // 0 still produces one write, of an empty string.
    const Case cases[] = {{0}, {1}, {2047}, {2048}, {2049}, {100000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        std::string text((size_t)c.length, 'x');
        RecordingOutput out;
        out.printf("%s", text.c_str());
        // ASSERT stops the test here if nothing was recorded, since writes[0] would then be out of
        // range.
        ASSERT_EQ(out.writes.size(), 1u);
        EXPECT_EQ(out.writes[0], text);
    }
}

TEST(OutputTest, PrintfCRWritesTextAndLineFeedSeparately)
{
    RecordingOutput out;
    out.printfCR("%s", "ab");
    ASSERT_EQ(out.writes.size(), 2u);
    EXPECT_EQ(out.writes[0], "ab");
    EXPECT_EQ(out.writes[1], "\n");
}

TEST(OutputTest, UsesPointDecimalsUnderCommaLocale)
{
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8", "nl_NL.UTF-8"};
    // A null name only queries the locale. The returned text may be overwritten by the next
    // setlocale() call, hence the copy.
    std::string saved = setlocale(LC_ALL, nullptr);
    const char* found = nullptr;
    for (const char* name : candidates)
    {
        // Locale names differ between systems, and a name that is accepted still has to use a
        // comma to be of use here.
        if (setlocale(LC_ALL, name) != nullptr && strcmp(localeconv()->decimal_point, ",") == 0)
        {
            found = name;
            break;
        }
    }
    if (found == nullptr)
    {
        // Skipping leaves the test at once, and the last locale tried may still be active, so the
        // saved one is put back first.
        setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no locale with a comma decimal separator is installed";
    }

    char native[32];
    // Plain snprintf acts as the control: its "1,5" proves that the comma locale was in force
    // while the other two texts were formatted.
    snprintf(native, sizeof(native), "%.1f", 1.5);
    std::string text;
    {
        StringOutput out(text);
        out.printf("%10.4f;%g;%'d", 1.5, 0.25, 1234567);
    }
    Array<char> buffer;
    bprintf(buffer, "%.2f", 2.5);
    // The locale belongs to the whole process, so it is restored as soon as the three texts exist;
    // the comparisons work on stored results.
    setlocale(LC_ALL, saved.c_str());

    EXPECT_STREQ(native, "1,5") << found;
    EXPECT_EQ(text, "    1.5000;0.25;1234567");
    EXPECT_STREQ(buffer.ptr(), "2.50");
}

TEST(OutputTest, BprintfLeavesTerminatedText)
{
    Array<char> out;
    out.readString("old contents", true);
    bprintf(out, "%d", 42);
    // The size includes the terminator: "42" takes 3. The old contents are replaced, not appended
    // to.
    ASSERT_EQ(out.size(), 3);
    EXPECT_STREQ(out.ptr(), "42");

    bprintf(out, "%s", "");
    // Empty text still leaves its terminator, so the array holds one zero byte and is not empty.
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0], 0);
}

TEST(OutputTest, ArrayOutputStartsEmptyAndClears)
{
    Array<char> target;
    target.readString("previous", false);
    // Constructing the output empties the array it is given, unlike StringOutput, which keeps
    // existing text.
    ArrayOutput out(target);
    EXPECT_EQ(target.size(), 0);
    EXPECT_EQ(out.tell(), 0);
    out.writeString("abc");
    EXPECT_EQ(out.tell(), 3);
    out.clear();
    EXPECT_EQ(target.size(), 0);
    out.writeString("d");
    // The length is given explicitly because the array holds just the written bytes, without a
    // terminator.
    EXPECT_EQ(std::string(target.ptr(), 1), "d");
}

TEST(OutputTest, StringOutputAppendsAfterExistingText)
{
    std::string target = "head:";
    StringOutput out(target);
    // The position is the length of the whole string, the text already there included: 5 for
    // "head:", then 5 + 4 = 9.
    EXPECT_EQ(out.tell(), 5);
    out.writeString("tail");
    EXPECT_EQ(target, "head:tail");
    EXPECT_EQ(out.tell(), 9);
    // Clearing drops the text that was there before the output as well.
    out.clear();
    EXPECT_EQ(target, "");
}

TEST(OutputTest, FileConstructorsTruncateOrAppend)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string& path)> write;
        const char* expected;
    };
    // Each case opens a file that already holds "old". Only the append flag keeps that text; the
    // other constructors start from an empty file. The output is destroyed at the end of each
    // lambda, so its bytes are in the file before it is read back.
    const Case cases[] = {
        {"append flag set",
         [](const std::string& p) {
             FileOutput out(true, "%s", p.c_str());
             out.writeString("new");
         },
         "oldnew"},
        {"append flag clear",
         [](const std::string& p) {
             FileOutput out(false, "%s", p.c_str());
             out.writeString("new");
         },
         "new"},
        {"plain name",
         [](const std::string& p) {
             FileOutput out(p.c_str());
             out.writeString("new");
         },
         "new"},
        {"encoded ASCII name",
         [](const std::string& p) {
             FileOutput out(ENCODING_ASCII, p.c_str());
             out.writeString("new");
         },
         "new"},
        {"encoded UTF-8 name",
         [](const std::string& p) {
             FileOutput out(ENCODING_UTF8, p.c_str());
             out.writeString("new");
         },
         "new"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new directory for each pass keeps one case from seeing the file left by another.
        TempDir dir;
        std::string path = dir.file("f.txt");
        writeFile(path, "old");
        c.write(path);
        EXPECT_EQ(readFile(path), c.expected);
    }
}

TEST(OutputTest, AppendModeCreatesMissingFile)
{
    TempDir dir;
    std::string path = dir.file("created.txt");
    {
        FileOutput out(true, "%s/%s", dir.path().c_str(), "created.txt");
        out.writeString("x");
    }
    EXPECT_EQ(readFile(path), "x");
}

TEST(OutputTest, FileNameIsNeverAFormat)
{
    TempDir dir;
    // The conversions are part of the name. Used as a format, %s and %n would look for arguments
    // that were not passed, which is undefined behaviour.
    std::string path = dir.file("a%s%n%d.txt");
    {
        FileOutput out(path.c_str());
        out.writeString("ok");
    }
    EXPECT_EQ(readFile(path), "ok");

    std::string missing = dir.file("no/such/%s%n");
    // The name must also survive unchanged in the error text, which is put together from it.
    EXPECT_EQ(errorText([&] { FileOutput out(missing.c_str()); }),
              "output: can't open file " + missing + ". Error: No such file or directory");
}

TEST(OutputTest, FormattedFileNameIsNotTruncated)
{
    TempDir dir;
    // Four 250-character directories make a path well past 1024 bytes.
    std::string path = dir.path();
    // mkdir() creates one level at a time, so the path grows step by step. Each step adds 251
    // characters, 1004 in all, which together with the 23 of the temporary directory makes 1027.
    for (int i = 0; i < 4; i++)
    {
        path += "/" + std::string(250, (char)('a' + i));
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    }
    ASSERT_GT(path.size(), 1024u);
    {
        FileOutput out(false, "%s/%s", path.c_str(), "deep.txt");
        out.writeString("deep");
    }
    EXPECT_EQ(readFile(path + "/deep.txt"), "deep");
}

TEST(OutputTest, ReportsOpenFailures)
{
    struct Case
    {
        const char* name;
        std::function<void()> open;
        const char* expected;
    };
    // The message shows the name after formatting, 7.txt and not %d.txt, and passes encoded bytes
    // through as given. A null name is reported as "(null)" with "Invalid argument" and is not
    // dereferenced.
    const Case cases[] = {
        {"plain", [] { FileOutput out("/nonexistent-dir/x.txt"); },
         "output: can't open file /nonexistent-dir/x.txt. Error: No such file or directory"},
        {"formatted", [] { FileOutput out(false, "/nonexistent-dir/%d.txt", 7); },
         "output: can't open file /nonexistent-dir/7.txt. Error: No such file or directory"},
        {"encoded", [] { FileOutput out(ENCODING_UTF8, "/nonexistent-dir/\xC3\xA9.txt"); },
         "output: can't open file /nonexistent-dir/\xC3\xA9.txt. Error: No such file or directory"},
        {"null name", [] { FileOutput out((const char*)nullptr); }, "output: can't open file (null). Error: Invalid argument"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorText(c.open), c.expected);
    }
}

TEST(OutputTest, ReportsFailuresOnFullDevice)
{
    // On Linux this device accepts being opened but fails each write with "No space left on
    // device"; where it is absent the test is skipped.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not available";

    struct Case
    {
        const char* name;
        std::function<void(FileOutput&)> action;
        const char* expected;
    };
    // Three bytes only reach the stream buffer, so writeString() succeeds and the error appears at
    // flush() or close(). A block of 1 << 20 bytes does not fit the buffer, so write() itself
    // fails.
    const Case cases[] = {
        {"flush of buffered bytes",
         [](FileOutput& o) {
             o.writeString("abc");
             o.flush();
         },
         "output: file flush error in flush(). Error: No space left on device"},
        {"close of buffered bytes",
         [](FileOutput& o) {
             o.writeString("abc");
             o.close();
         },
         "output: file close error in close(). Error: No space left on device"},
        {"write larger than the stream buffer",
         [](FileOutput& o) {
             std::string big(1 << 20, 'x');
             o.write(big.data(), (int)big.size());
         },
         "output: file write error in write()"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // This object is destroyed outside errorText(), after an operation has already failed, so
        // its destructor must not throw.
        FileOutput out("/dev/full");
        EXPECT_EQ(errorText([&] { c.action(out); }), c.expected);
    }
}

TEST(OutputTest, ClosedFileRefusesWrites)
{
    TempDir dir;
    std::string path = dir.file("closed.txt");
    FileOutput out(path.c_str());
    out.writeString("kept");
    out.close();
    // Closing again and flushing a closed file do nothing and raise no error; only an attempt to
    // write is refused.
    out.close();
    out.flush();
    EXPECT_EQ(errorText([&] { out.writeString("lost"); }), "output: file write error in write()");
    EXPECT_EQ(readFile(path), "kept");
}

TEST(OutputTest, FileOutputSeeksAndTells)
{
    TempDir dir;
    std::string path = dir.file("seek.txt");
    {
        FileOutput out(path.c_str());
        out.writeString("hello");
        EXPECT_EQ(out.tell(), 5);
        // Seeking goes through the separate OutputSeek interface, while writing and tell() go
        // through the file object; both act on one position.
        OutputSeek& seekable = out;
        seekable.seek(0, SEEK_SET);
        out.writeChar('J');
        EXPECT_EQ(out.tell(), 1);
        // The J replaced the h without shortening the file, so the end is still at 5 and the final
        // character makes 6.
        seekable.seek(0, SEEK_END);
        out.writeString("!");
        EXPECT_EQ(out.tell(), 6);
    }
    EXPECT_EQ(readFile(path), "Jello!");
}
