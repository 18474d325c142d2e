// SD and RD imports through the C API: records and their data fields from plain and gzip
// files, the field list's values, the ends of a file and files that cannot be read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "zolta_api.h"
#include "../base/test_data.h"

namespace
{
    using core_test_support::inNewSession;

    // The path comes back by value. Callers use c_str() on that temporary, which lives to the end
    // of the full expression and so covers the open call it is passed to.
    std::string dataFile(const char* name)
    {
        return std::string(testData("")) + "/core/" + name;
    }

    // The five exported calls of one kind of record reader, and its sample file.
    struct Reader
    {
        // Goes into the trace text of a failing case; no check depends on it.
        const char* kind;
        const char* sample;
        // The tests expect 1 for a file that opens and -1 for one that does not.
        int (*open)(const char*);
        int (*close)();
        // Three answers: 0 while a record is left, 1 at the end, -1 when no reader is open.
        int (*eof)();
        // Null means the read failed, and zoltaGetError() then holds the reason.
        const char* (*next)();
        const char* (*property)(const char*);
    };

    // Case tables refer to this constant and the next by reference, so one word in a row picks a
    // whole matching set of calls.
    const Reader SDF = {"SDF", "import.sdf", zoltaSDFImportOpen, zoltaSDFImportClose,
                        zoltaSDFImportEOF, zoltaSDFImportGetNext, zoltaSDFImportGetProperty};
    const Reader RDF = {"RDF", "import.rdf", zoltaRDFImportOpen, zoltaRDFImportClose,
                        zoltaRDFImportEOF, zoltaRDFImportGetNext, zoltaRDFImportGetProperty};

    struct Record
    {
        // The record's text up to its first line feed: the title line of a molecule, or "$RXN" for
        // a reaction.
        std::string firstLine;
        // Each name listed here is looked up in the record. A field that the file holds but this
        // map omits would go unnoticed.
        std::map<std::string, std::string> fields;
    };

    // The NOTE of the second record spans two lines: the reader joins them with one line feed and
    // leaves none at the end.
    const std::vector<Record> SD_RECORDS = {
        {"ethanol", {{"ID", "101"}, {"NAME", "ethanol"}}},
        {"methylamine", {{"ID", "102"}, {"NAME", "methylamine"}, {"NOTE", "two lines\nof text"}}},
        {"water", {{"ID", "103"}}},
    };
    // One molecule and one reaction, so the RD reader has to hand out both kinds. The registry
    // number is asked for through the same property call as the data fields.
    const std::vector<Record> RD_RECORDS = {
        {"ethanol", {{"internal-regno", "7"}, {"NAME", "ethanol"}}},
        {"$RXN", {{"internal-regno", "8"}, {"NAME", "oxidation"}, {"YIELD", "85"}}},
    };
}

// The end test must say 0 before each expected record and 1 after the last, so a reader that
// yields one record too many or too few fails. A failed ASSERT leaves the lambda and not the test,
// so the cases after it still run.
TEST(ImportRecords, ReadsEveryRecordWithItsDataFieldsPlainOrGzip)
{
    struct Case
    {
        const Reader& reader;
        const char* file;
        const std::vector<Record>& records;
    };
    const Case cases[] = {
        {SDF, "import.sdf", SD_RECORDS},
        {SDF, "import.sdf.gz", SD_RECORDS},
        {RDF, "import.rdf", RD_RECORDS},
        {RDF, "import.rdf.gz", RD_RECORDS},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            SCOPED_TRACE(c.file);
            ASSERT_EQ(c.reader.open(dataFile(c.file).c_str()), 1) << zoltaGetError();
            for (const Record& expected : c.records)
            {
                ASSERT_EQ(c.reader.eof(), 0) << expected.firstLine;
                const char* text = c.reader.next();
                ASSERT_NE(text, nullptr) << zoltaGetError();
                const std::string record = text;
                // For "ethanol\n..." find gives 7, and substr(0, 7) is the title without its line
                // end.
                EXPECT_EQ(record.substr(0, record.find('\n')), expected.firstLine);
                // Finding the end line of a connection table shows that the text goes on past its
                // header.
                EXPECT_NE(record.find("M  END\n"), std::string::npos) << record;
                for (const auto& [name, value] : expected.fields)
                {
                    const char* read = c.reader.property(name.c_str());
                    ASSERT_NE(read, nullptr) << name << ": " << zoltaGetError();
                    // One side is a std::string, so this compares characters and not pointers.
                    EXPECT_EQ(read, value) << name;
                }
            }
            EXPECT_EQ(c.reader.eof(), 1);
            EXPECT_EQ(c.reader.close(), 0);
        });
    }
}

TEST(ImportRecords, FieldListNamesTheValuesOfTheCurrentRecord)
{
    struct Case
    {
        const Reader& reader;
        const char* file;
        const char* list;
        // Rows may stop before the file's last record. An empty inner list still reads its record
        // but checks nothing, as for the first RD record, which has no YIELD.
        std::vector<std::vector<std::string>> values; // per record, per entry
    };
    // Values are numbered by their place in the list, not in the file: with "YIELD y,
    // internal-regno regno" the second RD record gives "85" at 0 and "8" at 1.
    const Case cases[] = {
        {SDF, "import.sdf", "NAME name, ID id", {{"ethanol", "101"}, {"methylamine", "102"}}},
        {SDF, "import.sdf.gz", "ID id", {{"101"}, {"102"}, {"103"}}},
        {RDF, "import.rdf", "YIELD y, internal-regno regno", {{}, {"85", "8"}}},
        {RDF, "import.rdf.gz", "NAME n", {{"ethanol"}, {"oxidation"}}},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            SCOPED_TRACE(std::string(c.file) + " / " + c.list);
            // The list is parsed before the file is opened and must still hold afterwards. The
            // result is the number of entries.
            const int entries = zoltaImportParseFieldList(c.list);
            ASSERT_GT(entries, 0) << zoltaGetError();
            ASSERT_EQ(c.reader.open(dataFile(c.file).c_str()), 1) << zoltaGetError();
            for (const std::vector<std::string>& record : c.values)
            {
                ASSERT_NE(c.reader.next(), nullptr) << zoltaGetError();
                for (size_t i = 0; i < record.size(); i++)
                {
                    // The value belongs to the record that next() read last, so the lookups come
                    // before the following read.
                    const char* value = zoltaImportGetPropertyValue(static_cast<int>(i));
                    ASSERT_NE(value, nullptr) << i << ": " << zoltaGetError();
                    EXPECT_EQ(value, record[i]) << i;
                }
            }
            c.reader.close();
        });
    }
}

// Parsing the list succeeds in each case; the failure shows only when a value is asked for.
TEST(ImportRecords, MissingFieldsAndClosedReadersFailWithTheirMessages)
{
    struct Case
    {
        const char* name;
        const Reader& reader;
        bool open;
        const char* list;
        const char* error;
    };
    // The first SD record lacks NOTE although the second has it, and the first RD record lacks
    // YIELD in the same way. The lookup thus answers for the current record and not for the file
    // as a whole.
    const Case cases[] = {
        {"field the record lacks", SDF, true, "NOTE note", "red-black tree: at(): key NOTE not found"},
        {"field the RD record lacks", RDF, true, "YIELD y", "red-black tree: at(): key YIELD not found"},
        {"no reader open", SDF, false, "ID id", "zolta: zolta import has not been initialized yet"},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(zoltaImportParseFieldList(c.list), 1);
            // Without this step the list is known but there is no record to take a value from,
            // which is the last case.
            if (c.open)
            {
                ASSERT_EQ(c.reader.open(dataFile(c.reader.sample).c_str()), 1);
                ASSERT_NE(c.reader.next(), nullptr);
            }
            EXPECT_EQ(zoltaImportGetPropertyValue(0), nullptr);
            EXPECT_STREQ(zoltaGetError(), c.error);
        });
    }
}

// A reader that was closed must behave like one that was never opened, so both states go through
// the same checks.
TEST(ImportRecords, ClosedReaderAnswersNothing)
{
    struct Case
    {
        const Reader& reader;
        bool openedBefore;
    };
    const Case cases[] = {{SDF, false}, {SDF, true}, {RDF, false}, {RDF, true}};
    for (const Case& c : cases)
    {
        inNewSession([&] {
            SCOPED_TRACE(std::string(c.reader.kind) + (c.openedBefore ? " after close" : " never opened"));
            if (c.openedBefore)
            {
                ASSERT_EQ(c.reader.open(dataFile(c.reader.sample).c_str()), 1);
                ASSERT_EQ(c.reader.close(), 0);
            }
            EXPECT_EQ(c.reader.eof(), -1);
            // Read straight after the end test, before another failing call can replace the
            // message.
            EXPECT_STREQ(zoltaGetError(), "zolta: zolta import has not been initialized yet");
            EXPECT_EQ(c.reader.next(), nullptr);
            EXPECT_EQ(c.reader.property("ID"), nullptr);
            // Closing with nothing open is no error, even as the second close in a row.
            EXPECT_EQ(c.reader.close(), 0);
        });
    }
}

TEST(ImportRecords, EndsOfFilesAndUnreadableFiles)
{
    struct Case
    {
        const char* name;
        const Reader& reader;
        const char* file;
        // The text "can't open" is a marker: the full message contains the path, so it is put
        // together for each case below.
        const char* openError; // "" when the file opens
        int records;           // records read before the end test
        int endTest;           // what the end test says then
        const char* nextError; // message of the next read after them
    };
    // Blank lines alone make no SD record, so the end test says 1 at once. The truncated gzip file
    // opens and its end test says 0; the damage comes to light in the first read.
    const Case cases[] = {
        {"SD record after the last", SDF, "import.sdf", "", 3, 1, "SDF loader: end of stream"},
        {"RD record after the last", RDF, "import.rdf", "", 2, 1, "RDF loader: end of stream"},
        {"SD file of blank lines", SDF, "blank.sdf", "", 0, 1, "SDF loader: end of stream"},
        // The RD reader's end test is the file's end: the header alone reads as one empty record.
        {"RD file of its header alone", RDF, "blank.rdf", "", 1, 1, "RDF loader: end of stream"},
        // The readers look for the gzip magic first: a file shorter than it cannot open.
        {"empty SD file", SDF, "empty.sdf", "scanner: FileScanner::read() error", 0, 0, ""},
        {"empty RD file", RDF, "empty.rdf", "scanner: FileScanner::read() error", 0, 0, ""},
        {"missing SD file", SDF, "no-such-file.sdf", "can't open", 0, 0, ""},
        {"missing RD file", RDF, "no-such-file.rdf", "can't open", 0, 0, ""},
        {"truncated gzip SD file", SDF, "truncated.sdf.gz", "", 0, 0,
         "GZip scanner: end of file in source stream"},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            SCOPED_TRACE(c.name);
            const std::string path = dataFile(c.file);
            const std::string missing = "scanner: can't open file " + path + ". Error: No such file or directory";
            const std::string openError = std::string(c.openError) == "can't open" ? missing : c.openError;
            // A failed open must leave no reader behind, hence -1 from the end test. The return
            // then skips the reading steps, which need an open file.
            if (!openError.empty())
            {
                EXPECT_EQ(c.reader.open(path.c_str()), -1);
                EXPECT_EQ(std::string(zoltaGetError()), openError);
                EXPECT_EQ(c.reader.eof(), -1);
                return;
            }
            ASSERT_EQ(c.reader.open(path.c_str()), 1) << zoltaGetError();
            for (int i = 0; i < c.records; i++)
            {
                ASSERT_EQ(c.reader.eof(), 0) << i;
                ASSERT_NE(c.reader.next(), nullptr) << i << ": " << zoltaGetError();
            }
            // Asked before the extra read, so that the failing read cannot influence the answer.
            EXPECT_EQ(c.reader.eof(), c.endTest) << zoltaGetError();
            EXPECT_EQ(c.reader.next(), nullptr);
            EXPECT_STREQ(zoltaGetError(), c.nextError);
        });
    }
}

TEST(ImportRecords, SdRecordsAreTimedUnderTheirProfilingLabel)
{
    inNewSession([] {
        // The count may already include earlier reads, so the test compares the difference: three
        // SD records must add exactly 3.
        const long long before = zoltaProfilingGetCount("sdf_loader.readNext", 1);
        ASSERT_EQ(zoltaSDFImportOpen(dataFile("import.sdf").c_str()), 1);
        while (zoltaSDFImportEOF() == 0)
            ASSERT_NE(zoltaSDFImportGetNext(), nullptr);
        EXPECT_EQ(zoltaProfilingGetCount("sdf_loader.readNext", 1) - before, 3);
    });
}

TEST(ImportRecords, OpeningAgainRestartsFromTheBeginningOfTheNewFile)
{
    inNewSession([] {
        ASSERT_EQ(zoltaSDFImportOpen(dataFile("import.sdf").c_str()), 1);
        // Two reads move the first reader to record 102. After the second open, made without a
        // close, ID "101" can only come from a fresh start.
        ASSERT_NE(zoltaSDFImportGetNext(), nullptr);
        ASSERT_NE(zoltaSDFImportGetNext(), nullptr);
        ASSERT_EQ(zoltaSDFImportOpen(dataFile("import.sdf.gz").c_str()), 1);
        ASSERT_NE(zoltaSDFImportGetNext(), nullptr);
        EXPECT_STREQ(zoltaSDFImportGetProperty("ID"), "101");
        // Another kind of import ends this one: no reader outlives the shared file.
        ASSERT_EQ(zoltaRDFImportOpen(dataFile("import.rdf").c_str()), 1);
        EXPECT_EQ(zoltaSDFImportGetNext(), nullptr);
        EXPECT_STREQ(zoltaGetError(), "zolta: zolta import has not been initialized yet");
        ASSERT_NE(zoltaRDFImportGetNext(), nullptr);
        EXPECT_STREQ(zoltaRDFImportGetProperty("NAME"), "ethanol");
    });
}
