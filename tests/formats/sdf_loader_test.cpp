#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "formats/sdf_loader.h"
#include "formats_test_support.h"

using namespace velmor;

namespace
{
    using formats_test_support::gzipText;
    using formats_test_support::Record;

    std::vector<Record> readAll(const std::string& input)
    {
        return formats_test_support::readRecords<SdfLoader>(input);
    }

    std::string readFile(const char* path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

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
        ASSERT_EQ(records.size(), c.expected.size());
        for (size_t i = 0; i < records.size(); i++)
        {
            EXPECT_EQ(records[i].data, c.expected[i].data) << "record " << i;
            EXPECT_EQ(records[i].items, c.expected[i].items) << "record " << i;
        }
    }
}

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
        int record;
        const char* name;
        const char* value;
    } files[] = {
        {ZOLTA_TEST_DATA "/nci-200.sdf", 0, "AMW", "122.12344"},
        {ZOLTA_TEST_DATA "/nci-200.sdf", 0, "ISM", "CC1=CC(=O)C=CC1=O"},
        {ZOLTA_TEST_DATA "/pubchem-200.sdf", 0, "PUBCHEM_COMPOUND_CID", "6603170"},
        {ZOLTA_TEST_DATA "/pubchem-200.sdf", 199, "PUBCHEM_COMPOUND_CID", "695392"},
    };
    for (const auto& c : files)
    {
        SCOPED_TRACE(std::string(c.path) + " " + c.name);
        const std::string text = readFile(c.path);
        ASSERT_FALSE(text.empty());
        const std::vector<Record> records = readAll(text);
        ASSERT_EQ(records.size(), 200u);

        // Every record is the file text between its closing lines: nothing lost, nothing
        // taken from a neighbour.
        size_t offset = 0;
        for (size_t i = 0; i < records.size(); i++)
        {
            const size_t end = text.find("$$$$\n", offset);
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(records[i].data, text.substr(offset, end - offset)) << "record " << i;
            offset = end + 5;
        }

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
