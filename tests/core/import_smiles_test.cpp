// SMILES imports through the C API: lines and their ids from plain and gzip files, the id
// rule, line ends, and what a SMILES import refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "smiles_import_id.h"
#include "zolta_api.h"
#include "zolta_core.h"
#include "session_registry.h"
#include "../base/test_data.h"

namespace
{
    using core_test_support::inNewSession;

    // Same rule as in any use of a returned string: the path must stay alive while the C call
    // reads it, which a temporary argument does.
    std::string dataFile(const char* name)
    {
        return std::string(testData("")) + "/core/" + name;
    }

    // Writes the bytes to the test temp directory and returns the path. A file of the same name
    // from an earlier run is overwritten.
    std::string writeTempFile(const char* name, const std::string& bytes)
    {
        const std::string path = testing::TempDir() + "zolta_import_smiles_" + name;
        // Binary mode keeps "\r\n" and "\r" as given on each platform. The unnamed stream is
        // destroyed at the end of this statement, so the data is flushed and the file closed
        // before the path is used.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    struct Line
    {
        std::string text;
        const char* id; // null when the line has none
    };

    // Holds copies, so a line and its id stay valid whatever the following reads do. A std::string
    // cannot be null, hence the separate flag that tells a missing id from an empty one.
    struct ReadLine
    {
        std::string text;
        bool hasId;
        std::string id;
    };

    // Every line of an open SMILES import with its id, until the end test says the end.
    std::vector<ReadLine> readAllLines()
    {
        std::vector<ReadLine> lines;
        while (zoltaSMILESImportEOF() == 0)
        {
            const char* line = zoltaSMILESImportGetNext();
            // A failed read ends the loop here, as the end test might go on saying 0. The caller
            // then sees too few lines.
            if (line == nullptr)
                break;
            // Asked right after the read, because the id belongs to the line read last.
            const char* id = zoltaSMILESImportGetId();
            lines.push_back({line, id != nullptr, id != nullptr ? id : ""});
        }
        return lines;
    }

    // The sizes are asserted first, since the loop indexes both lists by the expected size. A
    // failing ASSERT leaves this helper but not the test that called it.
    void expectLines(const std::vector<ReadLine>& actual, const std::vector<Line>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); i++)
        {
            EXPECT_EQ(actual[i].text, expected[i].text) << i;
            // Checks presence before content, so that a null id is not compared as text.
            EXPECT_EQ(actual[i].hasId, expected[i].id != nullptr) << i << ": " << actual[i].id;
            if (expected[i].id != nullptr)
            {
                EXPECT_EQ(actual[i].id, expected[i].id) << i;
            }
        }
    }
}

// Calls the id rule directly, with no session and no file.
TEST(ImportSmiles, IdIsWhatFollowsTheSmilesAndItsExtensionBlock)
{
    struct Case
    {
        const char* line;
        const char* id;
    };
    // For "CCO   |$;;$|   42" the rule passes the SMILES, the spaces, the block between the bars
    // and the spaces after it, leaving "42". Inner and trailing spaces of an id are kept. In "CCO
    // ||x" the block is empty and closes at once, so "x" needs no space before it.
    const Case cases[] = {
        {"CCO 42", "42"},
        {"CCO |c:0| 42", "42"},
        {"CCO   |$;;$|   42", "42"},
        {"CCO", nullptr},
        {"CCO   ", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"CCO   acetic acid", "acetic acid"},
        {"CCO acid  name  ", "acid  name  "},
        {"  CCO\tname", "name"},
        {"CCO |c:0|", nullptr},
        // An unclosed block runs to the end of the line.
        {"CCO |c:0 42", nullptr},
        // Only a block right after the SMILES is skipped.
        {"CCO name |c:0|", "name |c:0|"},
        {"CCO ||x", "x"},
    };
    for (const Case& c : cases)
    {
        const char* id = zolta::smilesImportLineId(c.line);
        if (c.id == nullptr)
        {
            // The message is built only if the check fails, and then id is not null and can be
            // streamed.
            EXPECT_EQ(id, nullptr) << '"' << c.line << "\" gave \"" << id << '"';
        }
        else
        {
            EXPECT_STREQ(id, c.id) << '"' << c.line << '"';
        }
    }
}

TEST(ImportSmiles, ReadsLinesAndIdsAlikeFromPlainAndGzipFiles)
{
    // Covers an id after a plain SMILES, one after an extension block, one with a space inside,
    // and a line without any.
    const std::vector<Line> expected = {
        {"CCO 1", "1"},
        {"c1ccccc1 |c:0,2,4| 2", "2"},
        {"CC(=O)O   acetic acid", "acetic acid"},
        {"C", nullptr},
    };
    struct Case
    {
        const char* file;
    };
    const Case cases[] = {{"import.smi"}, {"import.smi.gz"}};
    for (const Case& c : cases)
    {
        inNewSession([&] {
            SCOPED_TRACE(c.file);
            ASSERT_EQ(zoltaSMILESImportOpen(dataFile(c.file).c_str()), 1) << zoltaGetError();
            expectLines(readAllLines(), expected);
            EXPECT_EQ(zoltaSMILESImportEOF(), 1);
            // Asking past the end is the scanner's end of stream.
            EXPECT_EQ(zoltaSMILESImportGetNext(), nullptr);
            EXPECT_STREQ(zoltaGetError(), "scanner: appendLine(): end of stream");
            EXPECT_EQ(zoltaSMILESImportClose(), 0);
            // A SMILES import reports a missing source with -2, where the SD and RD readers say
            // -1.
            EXPECT_EQ(zoltaSMILESImportEOF(), -2);
        });
    }
}

TEST(ImportSmiles, LinesEndAtLineFeedCarriageReturnOrBoth)
{
    struct Case
    {
        // Also becomes part of the temp file's name, so it must differ from case to case.
        const char* name;
        std::string bytes;
        std::vector<Line> lines;
    };
    // A "\r\n" pair counts as one line end, and a final line end adds no empty line. In "CCO
    // a\n\nCCN b\n" the two line feeds in a row give an empty second line: three lines in total.
    // Two bytes are the shortest content here that opens; a single byte is refused in the next
    // test.
    const Case cases[] = {
        {"lf", "CCO a\nCCN b\n", {{"CCO a", "a"}, {"CCN b", "b"}}},
        {"crlf", "CCO a\r\nCCN b\r\n", {{"CCO a", "a"}, {"CCN b", "b"}}},
        {"cr", "CCO a\rCCN b\r", {{"CCO a", "a"}, {"CCN b", "b"}}},
        {"no-final-end", "CCO a\nCCN b", {{"CCO a", "a"}, {"CCN b", "b"}}},
        {"blank-line", "CCO a\n\nCCN b\n", {{"CCO a", "a"}, {"", nullptr}, {"CCN b", "b"}}},
        {"two-bytes", "C\n", {{"C", nullptr}}},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(zoltaSMILESImportOpen(writeTempFile(c.name, c.bytes).c_str()), 1) << zoltaGetError();
            expectLines(readAllLines(), c.lines);
        });
    }
}

TEST(ImportSmiles, RefusesWhatItCannotRead)
{
    struct Case
    {
        const char* name;
        // An empty path stands for a null pointer, which the table cannot hold in a std::string.
        std::string path;
        int open;
        std::string error;
    };
    const std::string missing = dataFile("no-such-file.smi");
    const Case cases[] = {
        {"missing file", missing, -2,
         "scanner: can't open file " + missing + ". Error: No such file or directory"},
        {"empty file", dataFile("empty.smi"), -2, "scanner: FileScanner::read() error"},
        {"one byte", writeTempFile("one-byte", "C"), -2, "scanner: FileScanner::read() error"},
        {"null name", "", -2, "scanner: null filename"},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(zoltaSMILESImportOpen(c.path.empty() ? nullptr : c.path.c_str()), c.open);
            EXPECT_EQ(std::string(zoltaGetError()), c.error);
            // A refused open must not leave a half-started import behind.
            EXPECT_EQ(zoltaSMILESImportEOF(), -2);
        });
    }
}

TEST(ImportSmiles, TruncatedGzipFileFailsOnTheLineItCannotInflate)
{
    inNewSession([] {
        ASSERT_EQ(zoltaSMILESImportOpen(dataFile("truncated.smi.gz").c_str()), 1) << zoltaGetError();
        // Starts as non-null so that the check after the loop means something: if the end test
        // stopped the loop instead of a failed read, line would still be non-null and the test
        // would fail.
        const char* line = "";
        while (zoltaSMILESImportEOF() == 0 && (line = zoltaSMILESImportGetNext()) != nullptr)
        {
        }
        EXPECT_EQ(line, nullptr);
        EXPECT_STREQ(zoltaGetError(), "GZip scanner: end of file in source stream");
    });
}

TEST(ImportSmiles, CallsWithoutAnOpenImportFail)
{
    struct Case
    {
        const char* name;
        // Filled by making the call while the table is built. Initializers in braces run from left
        // to right, so the id call is the last one and the message checked below is the one it
        // left.
        bool failed;
    };
    inNewSession([] {
        // Opens and closes first, so the calls meet an import that has ended, not one that never
        // was.
        ASSERT_EQ(zoltaSMILESImportOpen(dataFile("import.smi").c_str()), 1);
        ASSERT_EQ(zoltaSMILESImportClose(), 0);
        const Case cases[] = {
            {"end test", zoltaSMILESImportEOF() == -2},
            {"next line", zoltaSMILESImportGetNext() == nullptr},
            {"id", zoltaSMILESImportGetId() == nullptr},
        };
        for (const Case& c : cases)
        {
            EXPECT_TRUE(c.failed) << c.name;
        }
        EXPECT_STREQ(zoltaGetError(), "zolta: SMILES import wasn't initialized");
        EXPECT_EQ(zoltaSMILESImportClose(), 0);
    });
}

TEST(ImportSmiles, SessionResetForgetsTheLineSource)
{
    inNewSession([] {
        ASSERT_EQ(zoltaSMILESImportOpen(dataFile("import.smi.gz").c_str()), 1);
        ASSERT_NE(zoltaSMILESImportGetNext(), nullptr);
        // Goes past the C API to the session core. The reset has to drop the open source just as a
        // close would, even with a line already read from it.
        zolta::currentSessionCore().resetSession();
        EXPECT_EQ(zoltaSMILESImportEOF(), -2);
        EXPECT_STREQ(zoltaGetError(), "zolta: SMILES import wasn't initialized");
        // The next open starts again from the beginning.
        ASSERT_EQ(zoltaSMILESImportOpen(dataFile("import.smi").c_str()), 1);
        EXPECT_STREQ(zoltaSMILESImportGetNext(), "CCO 1");
    });
}

TEST(ImportSmiles, OpeningAnotherKindOfImportEndsTheSmilesImport)
{
    // Checked in both directions: the SD open ends the SMILES import, and the SMILES open then
    // ends the SD one. The last read must give the first line again, as the import was opened
    // anew.
    inNewSession([] {
        ASSERT_EQ(zoltaSMILESImportOpen(dataFile("import.smi").c_str()), 1);
        ASSERT_EQ(zoltaSDFImportOpen(dataFile("import.sdf").c_str()), 1);
        EXPECT_EQ(zoltaSMILESImportGetNext(), nullptr);
        EXPECT_STREQ(zoltaGetError(), "zolta: SMILES import wasn't initialized");
        ASSERT_EQ(zoltaSMILESImportOpen(dataFile("import.smi").c_str()), 1);
        EXPECT_EQ(zoltaSDFImportGetNext(), nullptr);
        EXPECT_STREQ(zoltaSMILESImportGetNext(), "CCO 1");
    });
}
