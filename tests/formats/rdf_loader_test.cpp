/*
 * Checks how RDF text is cut into records, each a body plus named items, and how bad input is
 * refused. One table of inputs and expected records feeds two tests: the first compares the
 * records part by part, the second requires a gzip copy of the same input to read the same.
 * Another table pairs bad input with its exact error message. The last test steps the loader by
 * hand to see its state once the final record has been taken.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "formats/rdf_loader.h"
#include "formats_test_support.h"

using namespace velmor;

namespace
{
    using formats_test_support::gzipText;
    using formats_test_support::Record;

    std::vector<Record> readAll(const std::string& input)
    {
        return formats_test_support::readRecords<RdfLoader>(input);
    }

    std::string errorOf(const std::string& input)
    {
        return formats_test_support::recordsErrorOf<RdfLoader>(input);
    }

    struct Case
    {
        const char* behaviour;
        std::string input;
        std::vector<Record> expected;
    };

    // The "$RXN" and "$MOL" lines begin with a dollar sign, yet they belong to the body: the first
    // case expects this text back unchanged, so a dollar sign alone must not end a record.
    const std::string rxnfile = "$RXN\n\n  prog\n\n  1  1\n$MOL\nA\nM  END\n$MOL\nB\nM  END\n";

    // Registry numbers and $DTYPE fields share one item list. In the second case "$MIREG 5 $MEREG
    // X-9" becomes internal-regno 5 and external-regno X-9, while the header line itself stays out
    // of the body.
    const Case cases[] = {
        {"reaction record with registry number and a data field",
         "$RDFILE 1\n$DATM 12/15/26 10:00\n$RFMT $RIREG 17\n" + rxnfile + "$DTYPE NAME\n$DATUM value here\n",
         {{rxnfile, {{"internal-regno", "17"}, {"NAME", "value here"}}}}},
        {"molecule header with internal and external registry numbers",
         "$MFMT $MIREG 5 $MEREG X-9\nmol\nM  END\n",
         {{"mol\nM  END\n", {{"internal-regno", "5"}, {"external-regno", "X-9"}}}}},
        {"a later keyword on the header overwrites the earlier value",
         "$MFMT $MIREG 5 $RIREG 6\nmol\n",
         {{"mol\n", {{"internal-regno", "6"}}}}},
        {"body line whose first word is a registry keyword is taken, not copied",
         "$RFMT\n$RIREG 42\nbody $RIREG 7\n",
         {{"body $RIREG 7\n", {{"internal-regno", "42"}}}}},
        {"embedded Molfile in a datum is kept with its lines",
         "$MFMT\nmol\n$DTYPE STRUCT\n$DATUM $MFMT\nsub\n\nM  END\n$DTYPE NEXT\n$DATUM n\n",
         {{"mol\n", {{"STRUCT", "$MFMT\nsub\n\nM  END"}, {"NEXT", "n"}}}}},
        {"lines after an empty datum are dropped",
         "$MFMT\nmol\n$DTYPE EMPTY\n$DATUM\nstray\n$DTYPE  TRAIL \n$DATUM v\n",
         {{"mol\n", {{"EMPTY", ""}, {"TRAIL ", "v"}}}}},
        {"field without datum stays empty",
         "$MFMT\nmol\n$DTYPE NONE\n",
         {{"mol\n", {{"NONE", ""}}}}},
        {"two headers in a row give one record",
         "$RDFILE 1\n$RFMT $RIREG 1\n$RFMT $RIREG 2\nrxn\n$RFMT $RIREG 3\nrxn3\n",
         {{"rxn\n", {{"internal-regno", "2"}}}, {"rxn3\n", {{"internal-regno", "3"}}}}},
        {"records end at the next header, after fields too",
         "$MFMT\nm1\n\n$DTYPE F\n$DATUM 1\n$MFMT\nm2\n$DTYPE F\n$DATUM 2\n",
         {{"m1\n\n", {{"F", "1"}}}, {"m2\n", {{"F", "2"}}}}},
        {"datum without a field is ignored",
         "$MFMT\nm\n$DTYPE\n$DATUM lost\n",
         {{"m\n", {}}}},
        {"bytes above 0x7F in a registry line are a word like any other",
         "$MFMT \xFF $MIREG \xFE\n\xFF $RIREG 1\nm\n",
         {{"\xFF $RIREG 1\nm\n", {{"internal-regno", "\xFE"}}}}},
        {"file header lines after the record header are body text",
         "$RDFILE 1\n$DATM 12/15/26\n$MFMT\n$RDFILE 1\n  prog\n$DATM x\nM  END\n$MFMT\n$DATM\nM  END\n",
         {{"$RDFILE 1\n  prog\n$DATM x\nM  END\n", {}}, {"$DATM\nM  END\n", {}}}},
        {"CR LF lines",
         "$MFMT $MIREG 3\r\nm\r\n$DTYPE F\r\n$DATUM 1\r\n",
         {{"m\n", {{"internal-regno", "3"}, {"F", "1"}}}}},
    };
}

TEST(RdfLoaderTest, SplitsRecordsRegistryNumbersAndFields)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        const std::vector<Record> records = readAll(c.input);
        // This has to stop the test on a mismatch, because the loop below uses the index of a read
        // record on the expected list and would run past its end if too many came back.
        ASSERT_EQ(records.size(), c.expected.size());
        for (size_t i = 0; i < records.size(); i++)
        {
            EXPECT_EQ(records[i].data, c.expected[i].data) << "record " << i;
            EXPECT_EQ(records[i].items, c.expected[i].items) << "record " << i;
        }
    }
}

TEST(RdfLoaderTest, ReadsGzipInputAsTheUncompressedFile)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        // The plain reading is the yardstick here, not the expected column, so a failure points at
        // the unpacking and not at the splitting.
        EXPECT_TRUE(readAll(gzipText(c.input)) == readAll(c.input));
    }
}

TEST(RdfLoaderTest, ReportsBadInput)
{
    // With its line feed each filler line is 4096 bytes. For the limit of 104857600 bytes named in
    // the message, the loop adds 25600 + 2 lines, which is 8192 bytes too many.
    const std::string line(4095, 'x');
    std::string bigBody = "$MFMT\n";
    for (int i = 0; i < RdfLoader::MAX_DATA_SIZE / 4096 + 2; i++)
        bigBody += line + "\n";
    // Dropping the first six characters removes "$MFMT" and its line feed. Left in, that header
    // would end the record and the filler would count as a body instead of a datum.
    std::string bigDatum = "$MFMT\nm\n$DTYPE F\n$DATUM v\n" + bigBody.substr(6);
    const std::string sizeError =
        "RDF loader: data size exceeded the acceptable size 104857600 bytes, Please check for correct file format";
    struct ErrorCase
    {
        const char* behaviour;
        std::string input;
        std::string error;
    } errors[] = {
        {"body beyond the size limit", bigBody, sizeError},
        {"datum beyond the size limit", bigDatum, sizeError},
        {"registry keyword without a number", "$RFMT $RIREG\nrxn\n", "scanner: readWord(): end of stream"},
        {"registry keyword without a number on a body line", "$RFMT\n$MEREG   \n", "scanner: readWord(): end of stream"},
        {"source of one byte", "x", "scanner: BufferScanner::read() error"},
    };
    for (const auto& c : errors)
    {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(errorOf(c.input), c.error);
    }
}

TEST(RdfLoaderTest, ReadNextAtTheEndFails)
{
    const std::string input = "$MFMT\nm\n";
    // The scanner is given a pointer into the string, so the string is declared first and outlives
    // both scanner and loader.
    BufferScanner scanner(input.data(), static_cast<int>(input.size()));
    RdfLoader loader(scanner);
    loader.readNext();
    // The end must be known right after the last record, without another read to discover it.
    EXPECT_TRUE(loader.isEOF());
    try
    {
        loader.readNext();
        // Reached when the second read returns normally; without it, a loader that reports nothing
        // would pass.
        FAIL() << "no error";
    }
    catch (RdfLoader::Error& e)
    {
        EXPECT_STREQ(e.message(), "RDF loader: end of stream");
    }
}
