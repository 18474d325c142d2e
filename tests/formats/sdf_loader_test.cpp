/*
 * Feeds SD file texts from memory to SdfLoader and compares the raw text and the data items of the
 * records with expected values. Most inputs go through readAll, which collects the records, or
 * errorOf, which gives the message of the failure, and many are read a second time
 * gzip-compressed. Where the loader's state matters, after a refused record, at the end of input
 * or in the middle of a compressed stream, a test calls isEOF and readNext itself. Later tests
 * cover records without a "$$$$" line and the limit on white space.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "formats/sdf_loader.h"
#include "formats_test_support.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    using formats_test_support::gzipText;
    using formats_test_support::Record;

    // Fixes the shared template to SdfLoader. Input may be plain or gzip-compressed, and input of
    // nothing but white space gives an empty vector.
    std::vector<Record> readAll(const std::string& input)
    {
        return formats_test_support::readRecords<SdfLoader>(input);
    }

    // A file that cannot be opened gives an empty string, since these streams do not throw by
    // default; the caller has to check for that.
    std::string readFile(const char* path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The failure need not come from the first record: one of the white space cases gets its
    // message after a good record has been read.
    std::string errorOf(const std::string& input)
    {
        return formats_test_support::recordsErrorOf<SdfLoader>(input);
    }

    struct Case
    {
        const char* behaviour;
        std::string input;
        std::vector<Record> expected;
    };

    // The expected data is the record's text up to but not including its "$$$$" line, with line
    // ends turned into single line feeds. A last line without one gains it: input ending in ">
    // <A>\nv" gives data ending in "v\n". An item's name is what stands between the angle
    // brackets, so ">  25  <NAME X>  (1)" gives "NAME X", and its value runs to a blank line, the
    // closing line or the end of the file.
    const Case cases[] = {
        {"blank line before the first item is dropped, Molfile blank lines stay",
         "mol\n  prog\n\nM  END\n\n> <A>\n1\n\n$$$$\n",
         {{"mol\n  prog\n\nM  END\n> <A>\n1\n\n", {{"A", "1"}}}}},
        {"of two blank lines before the first item one is kept",
         "M  END\n\n\n> <A>\n1\n\n$$$$\n",
         {{"M  END\n\n> <A>\n1\n\n", {{"A", "1"}}}}},
        {"number before the name and blank inside the name",
         "M  END\n>  25  <NAME X>  (1)\nv\n\n$$$$\n",
         {{"M  END\n>  25  <NAME X>  (1)\nv\n\n", {{"NAME X", "v"}}}}},
        {"header with nothing between the brackets yields no item",
         "M  END\n> <>\n> <B>\nb\n\n$$$$\n",
         {{"M  END\n> <>\n> <B>\nb\n\n", {{"B", "b"}}}}},
        {"header without '<' yields no item",
         "M  END\n> nothing\n> <B>\nb\n\n$$$$\n",
         {{"M  END\n> nothing\n> <B>\nb\n\n", {{"B", "b"}}}}},
        {"value of three lines joined by line feeds",
         "M  END\n> <V>\na\nb\nc\n\n$$$$\n",
         {{"M  END\n> <V>\na\nb\nc\n\n", {{"V", "a\nb\nc"}}}}},
        {"empty value ends at its blank line",
         "M  END\n> <E>\n\n> <F>\nf\n\n$$$$\n",
         {{"M  END\n> <E>\n\n> <F>\nf\n\n", {{"E", ""}, {"F", "f"}}}}},
        {"file without a closing line gives one record",
         "mol\n\n\nM  END\n",
         {{"mol\n\n\nM  END\n", {}}}},
        {"trailing blank lines after the last record end the file",
         "A\nM  END\n$$$$\n\n\n  \n",
         {{"A\nM  END\n", {}}}},
        {"a blank name line stays the first line of its record",
         "A\nM  END\n$$$$\n\n  prog\n\nM  END\n$$$$\n",
         {{"A\nM  END\n", {}}, {"\n  prog\n\nM  END\n", {}}}},
        {"a name seen twice keeps its place and takes the later value",
         "M  END\n> <A>\n1\n\n> <B>\n2\n\n> <A>\n3\n\n$$$$\n",
         {{"M  END\n> <A>\n1\n\n> <B>\n2\n\n> <A>\n3\n\n", {{"A", "3"}, {"B", "2"}}}}},
        {"closing line right after a value line ends the record",
         "M  END\n> <A>\nv\n$$$$\nnext\nM  END\n> <B>\nw\n\n$$$$\n",
         {{"M  END\n> <A>\nv\n", {{"A", "v"}}}, {"next\nM  END\n> <B>\nw\n\n", {{"B", "w"}}}}},
        {"closing line right after a header ends the record with an empty value",
         "M  END\n> <A>\n$$$$\nnext\nM  END\n$$$$\n",
         {{"M  END\n> <A>\n", {{"A", ""}}}, {"next\nM  END\n", {}}}},
        {"items run to the end of a file without closing line",
         "M  END\n> <A>\nv",
         {{"M  END\n> <A>\nv\n", {{"A", "v"}}}}},
        {"CR LF lines become line feeds",
         "A\r\nM  END\r\n> <P>\r\nq\r\n\r\n$$$$\r\n",
         {{"A\nM  END\n> <P>\nq\n\n", {{"P", "q"}}}}},
    };
}

TEST(SdfLoaderTest, SplitsRecordsAndDataItems)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        const std::vector<Record> records = readAll(c.input);
        // Stops before records and c.expected are indexed together with unequal lengths.
        ASSERT_EQ(records.size(), c.expected.size());
        for (size_t i = 0; i < records.size(); i++)
        {
            EXPECT_EQ(records[i].data, c.expected[i].data) << "record " << i;
            EXPECT_EQ(records[i].items, c.expected[i].items) << "record " << i;
        }
    }
}

// A record refused for its size is passed over whole: what is left of it, a long line's
// tail included, never comes out as records of its own, and the next record reads as it is.
TEST(SdfLoaderTest, RecordRefusedForItsSizeIsPassedOverWhole)
{
    const std::string lineError = "scanner: Line length is too long. Probably the file format is not correct.";
    const std::string sizeError =
        "SDF loader: data size exceeded the acceptable size 10485760 bytes, Please check for correct file format";
    // Several limits long and not a whole multiple of one, so skipping a single limit's worth, or
    // whole blocks of that size, would leave a tail that could come out as a record.
    const std::string longLine(5 * Scanner::MAX_LINE_LENGTH + 7, 'x');
    std::string bigValue;
    // Lines of 1024 bytes, each far too short to be the cause of a line error. With the limit of
    // 10485760 bytes named in the message this makes 10242 lines, or 10487808 bytes, 2048 too
    // many.
    for (int i = 0; i < SdfLoader::MAX_DATA_SIZE / 1024 + 2; i++)
        bigValue += std::string(1023, 'v') + "\n";
    const std::string next = "next\nM  END\n> <B>\nb\n\n$$$$\n";
    struct SizeCase
    {
        const char* behaviour;
        std::string input;
        std::string error;
    } sizeCases[] = {
        {"data line of several line limits", "M  END\n> <A>\n" + longLine + "\n\n$$$$\n" + next, lineError},
        {"Molfile line of several line limits", "A\n" + longLine + "\nM  END\n$$$$\n" + next, lineError},
        {"long line right before the closing line", "M  END\n> <A>\n" + longLine + "\n$$$$\n" + next, lineError},
        {"value lines beyond the record's limit", "M  END\n> <A>\n" + bigValue + "\n$$$$\n" + next, sizeError},
    };
    for (const SizeCase& c : sizeCases)
    {
        SCOPED_TRACE(c.behaviour);
        BufferScanner scanner(c.input.data(), static_cast<int>(c.input.size()));
        SdfLoader loader(scanner);
        ASSERT_FALSE(loader.isEOF());
        try
        {
            loader.readNext();
            // ADD_FAILURE lets the test go on, so the checks on the following record still run;
            // FAIL would return here.
            ADD_FAILURE() << "the record was read";
        }
        catch (const Exception& e)
        {
            EXPECT_EQ(std::string(e.message()), c.error);
        }
        // By now the reader must have moved past the refused record and its closing line. One more
        // readNext gives the next record, and after that the input is at its end; a leftover piece
        // would show up in one of these checks.
        ASSERT_FALSE(loader.isEOF());
        loader.readNext();
        // The string is built from pointer and size, so the check does not depend on a terminating
        // zero in the loader's buffer.
        EXPECT_EQ(std::string(loader.data.ptr(), static_cast<size_t>(loader.data.size())), "next\nM  END\n> <B>\nb\n\n");
        EXPECT_TRUE(loader.isEOF());
    }
}

// Takes the plain reading as the reference, not the expected table, so a wrong table entry fails
// in the test above and a difference here points to decompression.
TEST(SdfLoaderTest, ReadsGzipInputAsTheUncompressedFile)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        EXPECT_TRUE(readAll(gzipText(c.input)) == readAll(c.input));
    }
}

TEST(SdfLoaderTest, ReportsBadInput)
{
    const std::string line(1023, 'x');
    std::string bigBlock;
    // The block has no "M  END", so all of it counts as the Molfile part. Put behind a data
    // header, as in bigValue, the same lines are one long value, and both places have to apply the
    // limit.
    for (int i = 0; i < SdfLoader::MAX_DATA_SIZE / 1024 + 2; i++)
        bigBlock += line + "\n";
    std::string bigValue = "M  END\n> <A>\n" + bigBlock;
    const std::string sizeError =
        "SDF loader: data size exceeded the acceptable size 10485760 bytes, Please check for correct file format";
    struct ErrorCase
    {
        const char* behaviour;
        std::string input;
        std::string error;
    } errors[] = {
        {"Molfile block beyond the size limit", bigBlock, sizeError},
        {"value lines beyond the size limit", bigValue, sizeError},
        {"header as the last line", "M  END\n> <A>", "scanner: appendLine(): end of stream"},
        {"header as the last line after a line feed", "M  END\n> <A>\n", "scanner: appendLine(): end of stream"},
        {"line too long", std::string(Scanner::MAX_LINE_LENGTH + 1, 'x'),
         "scanner: Line length is too long. Probably the file format is not correct."},
        {"source of one byte", "x", "scanner: BufferScanner::read() error"},
        {"truncated gzip", gzipText("A\nM  END\n$$$$\n").substr(0, 12), "GZip scanner: end of file in source stream"},
    };
    for (const auto& c : errors)
    {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(errorOf(c.input), c.error);
    }
}

// The blank line after "$$$$" starts no record, so isEOF is already true after one readNext, and a
// further call has to throw rather than hand out an empty record.
TEST(SdfLoaderTest, ReadNextAtTheEndFails)
{
    const std::string input = "A\nM  END\n$$$$\n\n";
    BufferScanner scanner(input.data(), static_cast<int>(input.size()));
    SdfLoader loader(scanner);
    loader.readNext();
    EXPECT_TRUE(loader.isEOF());
    try
    {
        loader.readNext();
        FAIL() << "no error";
    }
    catch (SdfLoader::Error& e)
    {
        EXPECT_STREQ(e.message(), "SDF loader: end of stream");
    }
}

TEST(SdfLoaderTest, ReadsSharedFilesRecordByRecord)
{
    struct FileCase
    {
        const char* path;
        // Counted from zero: 199 is the last record of a file of 200.
        int record;
        const char* name;
        const char* value;
    } files[] = {
        {testData("/nci-200.sdf"), 0, "AMW", "122.12344"},
        {testData("/nci-200.sdf"), 0, "ISM", "CC1=CC(=O)C=CC1=O"},
        {testData("/pubchem-200.sdf"), 0, "PUBCHEM_COMPOUND_CID", "6603170"},
        {testData("/pubchem-200.sdf"), 199, "PUBCHEM_COMPOUND_CID", "695392"},
    };
    for (const auto& c : files)
    {
        SCOPED_TRACE(std::string(c.path) + " " + c.name);
        const std::string text = readFile(c.path);
        // Catches a file that was not found, which readFile reports as an empty string.
        ASSERT_FALSE(text.empty());
        const std::vector<Record> records = readAll(text);
        ASSERT_EQ(records.size(), 200u);

        // Every record is the file text between its closing lines: nothing lost, nothing
        // taken from a neighbour.
        size_t offset = 0;
        // Cuts the text a second time with a plain search, independent of the loader. For
        // "A\n$$$$\nB\n" the first end is 2, the record is "A\n", and the next offset is 2 + 5 =
        // 7, where "B" begins; 5 is the length of "$$$$\n".
        for (size_t i = 0; i < records.size(); i++)
        {
            const size_t end = text.find("$$$$\n", offset);
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(records[i].data, text.substr(offset, end - offset)) << "record " << i;
            offset = end + 5;
        }

        // Without this flag a missing item would go unnoticed, as the comparison in the loop would
        // then not run.
        bool found = false;
        for (const auto& item : records[c.record].items)
            if (item.first == c.name)
            {
                EXPECT_EQ(item.second, c.value);
                found = true;
            }
        EXPECT_TRUE(found);
    }
}

namespace
{
    // A counts line and an atom line: what follows the three header lines of a Molfile.
    const std::string TABLE = "  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                              "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n";

    // A Molfile's three header lines come first: name, program and an empty comment. With an empty
    // name the text starts with a blank line that is part of the Molfile.
    std::string mol(const std::string& name)
    {
        return name + "\n  prog\n\n" + TABLE + "M  END\n";
    }

    // Holds two counts lines and two "M  END" lines within one record, so a reader that looks for
    // the next Molfile after the first "M  END" must not split it at the member's table. TABLE is
    // defined earlier in this file and is therefore initialised before it is used here.
    const std::string RGFILE = "$MDL  REV  1\n$MOL\n$HDR\nroot\n  prog\n\n$END HDR\n$CTAB\n" + TABLE +
                               "M  END\n$END CTAB\n$RGP\n  1\n$CTAB\n" + TABLE + "M  END\n$END CTAB\n$END RGP\n"
                               "$END MOL\n";
}

// A record whose "$$$$" line is missing ends where the next Molfile begins: no molecule
// of the file is lost.
TEST(SdfLoaderTest, RecordsWithoutClosingLineAreReadOneByOne)
{
    // A blank line before a Molfile can mean two things. In mol("") it is the name line, the first
    // of the three above the counts line, and stays in the data; between mol("a") and mol("b") it
    // is one line too many and belongs to neither record. Text that no counts line follows at the
    // right distance, like "junk", remains part of the current record.
    const Case unclosed[] = {
        {"Molfiles one after the other", mol("a") + mol("b"), {{mol("a"), {}}, {mol("b"), {}}}},
        {"three Molfiles, the last with a blank name", mol("a") + mol("b") + mol(""),
         {{mol("a"), {}}, {mol("b"), {}}, {mol(""), {}}}},
        {"a blank line between the Molfiles", mol("a") + "\n" + mol("b"), {{mol("a"), {}}, {mol("b"), {}}}},
        {"data items and then the next Molfile", mol("a") + "> <A>\n1\n\n" + mol("b") + "> <A>\n2\n\n$$$$\n",
         {{mol("a") + "> <A>\n1\n\n", {{"A", "1"}}}, {mol("b") + "> <A>\n2\n\n", {{"A", "2"}}}}},
        {"a header without name and then the next Molfile", mol("a") + "> nothing\n" + mol("b") + "$$$$\n",
         {{mol("a") + "> nothing\n", {}}, {mol("b"), {}}}},
        {"an RG-file keeps its member tables", RGFILE + "> <A>\n1\n\n$$$$\n" + mol("b"),
         {{RGFILE + "> <A>\n1\n\n", {{"A", "1"}}}, {mol("b"), {}}}},
        {"text after M  END that starts no Molfile stays in the record", mol("a") + "junk\n> <A>\n1\n\n$$$$\n",
         {{mol("a") + "junk\n> <A>\n1\n\n", {{"A", "1"}}}}},
    };
    for (const Case& c : unclosed)
    {
        SCOPED_TRACE(c.behaviour);
        const std::vector<Record> records = readAll(c.input);
        ASSERT_EQ(records.size(), c.expected.size());
        for (size_t i = 0; i < records.size(); i++)
        {
            EXPECT_EQ(records[i].data, c.expected[i].data) << "record " << i;
            EXPECT_EQ(records[i].items, c.expected[i].items) << "record " << i;
        }
        // Finding the next Molfile needs a look ahead at several lines, which has to work on a
        // compressed source too.
        EXPECT_TRUE(readAll(gzipText(c.input)) == records);
    }
}

// A Molfile that begins inside the previous record so that its header lines are gone
// cannot be read; the reader says so rather than drop it.
TEST(SdfLoaderTest, UnreadableRecordWithoutClosingLineIsAnError)
{
    const std::string error = "SDF loader: a Molfile counts line stands where a data item or \"$$$$\" was expected: "
                              "a record is not closed";
    // In the first case the value takes in "1", "b" and "  prog" and ends at the empty comment
    // line, so the counts line of b comes next with its header lines already used up. In the
    // second just two lines stand between "M  END" and the counts line, where a Molfile needs
    // three.
    const struct
    {
        const char* behaviour;
        std::string input;
    } cases[] = {
        {"a value without its blank line runs into the next Molfile", mol("a") + "> <A>\n1\n" + mol("b")},
        {"a Molfile without name line after M  END", mol("a") + "  prog\n\n" + TABLE + "M  END\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(errorOf(c.input), error);
    }
}

namespace
{
    // A gzip stream (RFC 1952) of count copies of c, made chunk by chunk.
    std::string gzipRun(char c, size_t count)
    {
        // The zeroed structure makes zlib use its default allocation functions.
        z_stream zs{};
        // 15 is the largest window; adding 16 asks zlib for a gzip header and trailer instead of
        // its own format.
        EXPECT_EQ(deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
        // One 1 MiB chunk is fed in again and again, so 256 MiB of input never has to exist in
        // memory.
        const std::string chunk(1 << 20, c);
        std::string out;
        char buffer[1 << 16];
        size_t left = count;
        int flush = Z_NO_FLUSH;
        while (flush != Z_FINISH)
        {
            const size_t n = std::min(left, chunk.size());
            left -= n;
            // Z_FINISH goes with the last chunk, and the outer loop ends after that pass. For a
            // count of 0 the first pass is the last one and gives a valid empty stream.
            flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
            zs.avail_in = static_cast<uInt>(n);
            // A full buffer may mean that more output is waiting, so deflate is called again until
            // it leaves room. By then the chunk is used up, and on the last pass the trailer has
            // been written.
            do
            {
                zs.next_out = reinterpret_cast<Bytef*>(buffer);
                zs.avail_out = sizeof(buffer);
                deflate(&zs, flush);
                out.append(buffer, sizeof(buffer) - zs.avail_out);
            } while (zs.avail_out == 0);
        }
        deflateEnd(&zs);
        return out;
    }
}

// White space ahead of the next record is part of that record's text and has its size
// limit: an endless run of line feeds fails early instead of being buffered whole.
TEST(SdfLoaderTest, WhiteSpaceBeforeARecordHasTheSizeLimit)
{
    const std::string sizeError =
        "SDF loader: data size exceeded the acceptable size 10485760 bytes, Please check for correct file format";
    // One byte over the limit fails, while exactly the limit passes two lines below and gives no
    // records, so the limit itself is still allowed. The middle check puts the white space after a
    // closed record, where it counts towards the record that would follow.
    EXPECT_EQ(errorOf(std::string(SdfLoader::MAX_DATA_SIZE + 1, '\n')), sizeError);
    EXPECT_EQ(errorOf(mol("a") + "$$$$\n" + std::string(SdfLoader::MAX_DATA_SIZE + 1, ' ')), sizeError);
    EXPECT_EQ(readAll(std::string(SdfLoader::MAX_DATA_SIZE, '\n')).size(), 0u);

    // 256 MiB of line feeds, gzip-compressed: the reader stops after the limit, having read
    // only the start of the compressed stream.
    const std::string compressed = gzipRun('\n', size_t(256) << 20);
    BufferScanner scanner(compressed.data(), static_cast<int>(compressed.size()));
    SdfLoader loader(scanner);
    try
    {
        // isEOF has to pass over white space to learn whether another record follows, so the limit
        // is hit here, before any readNext.
        loader.isEOF();
        FAIL() << "no error";
    }
    catch (const SdfLoader::Error& e)
    {
        EXPECT_EQ(std::string(e.message()), sizeError);
    }
    // The limit is about 4 percent of the run, and a run of one character compresses evenly, so
    // about that share of the stream should have been read. An eighth leaves room for input read
    // ahead in blocks.
    EXPECT_LT(scanner.tell(), static_cast<long long>(compressed.size() / 8));
}
