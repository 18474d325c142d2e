// Import readers over files that are no SD, RD or SMILES file at all, or break their
// limits: every call ends in a result or in its failure value with a message, never in a
// crash, a hang or an unbounded allocation.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core_test_support.h"
#include "zolta_api.h"
#include "../base/test_data.h"

namespace
{
    using core_test_support::inNewSession;

    // Feeds junk bytes, compressed files and odd paths to the three import readers through one
    // table of function pointers. For the junk and the paths, drain makes the calls in the order a
    // client would: open, then end check, next record and value lookups in a loop, then close. It
    // accepts either a normal end or the reader's failure value, and asks for an error text when
    // opening or reading a record is refused. Each pairing of input and reader gets a session of
    // its own, so one failure cannot colour the next.
    std::string dataFile(const char* name)
    {
        return std::string(testData("")) + "/core/" + name;
    }

    std::string writeTempFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = testing::TempDir() + "zolta_import_hostile_" + name;
        // Binary mode keeps line ends and control bytes as given. The unnamed stream is destroyed
        // at the end of this statement, so the file is flushed and closed before a reader opens
        // it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Deterministic bytes (a linear congruential generator), every value 0..255 possible.
    std::string noise(unsigned seed, size_t size)
    {
        std::string bytes(size, '\0');
        for (char& b : bytes)
        {
            // Unsigned arithmetic wraps without undefined behaviour, so a seed gives the same
            // bytes on each run. Bits 16 to 23 are used because the low bits of such a generator
            // repeat quickly. Seed 1 becomes 1103527590, whose byte there is 198.
            seed = seed * 1103515245u + 12345u;
            b = static_cast<char>(seed >> 16);
        }
        return bytes;
    }

    std::string repeated(const std::string& unit, int times)
    {
        std::string text;
        for (int i = 0; i < times; i++)
            text += unit;
        return text;
    }

    struct Reader
    {
        const char* kind;
        int (*open)(const char*);
        // Both open and eof are checked against this value, which is -2 for SMILES and -1 for the
        // other two.
        int openFailure;
        int (*eof)();
        const char* (*next)();
        int (*close)();
    };

    // The order matters: the test of compressed files picks its readers by index.
    const Reader READERS[] = {
        {"SDF", zoltaSDFImportOpen, -1, zoltaSDFImportEOF, zoltaSDFImportGetNext, zoltaSDFImportClose},
        {"RDF", zoltaRDFImportOpen, -1, zoltaRDFImportEOF, zoltaRDFImportGetNext, zoltaRDFImportClose},
        {"SMILES", zoltaSMILESImportOpen, -2, zoltaSMILESImportEOF, zoltaSMILESImportGetNext,
         zoltaSMILESImportClose},
    };

    // Reads the file to its end or to the first refused call; the values that the listed
    // field, the SMILES id and the named field answer on the way must not crash either.
    void drain(const Reader& reader, const std::string& path)
    {
        const int opened = reader.open(path.c_str());
        if (opened != 1)
        {
            EXPECT_EQ(opened, reader.openFailure);
            EXPECT_STRNE(zoltaGetError(), "");
            // After a refused open there is nothing to read, and close is not called.
            return;
        }
        while (true)
        {
            const int end = reader.eof();
            ASSERT_TRUE(end == 0 || end == 1 || end == reader.openFailure) << end;
            // Leaves the loop at the end of the file (1) as well as on the failure value.
            if (end != 0)
                break;
            // Stops at the first refused record. A reader that fails without moving forward would
            // otherwise keep this loop running forever.
            if (reader.next() == nullptr)
            {
                EXPECT_STRNE(zoltaGetError(), "");
                break;
            }
            // The lookups run whichever reader is open, so an RDF lookup also meets an SDF file.
            // Their results are ignored, since null is a valid answer; only returning at all
            // counts.
            zoltaImportGetPropertyValue(0);
            zoltaSDFImportGetProperty("A");
            zoltaRDFImportGetProperty("A");
            zoltaSMILESImportGetId();
        }
        // Closing must succeed even after a record was refused.
        EXPECT_EQ(reader.close(), 0);
    }
}

TEST(ImportHostileInput, ReadersEndEveryFileWithAResultOrAMessage)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // Contents with zero bytes carry an explicit length: built from the bare literal, the gzip
    // header would end after three bytes. The overlong line has 1048586 characters, ten more than
    // 0x100000.
    const Case cases[] = {
        {"noise-small", noise(1, 3)},
        {"noise-1k", noise(2, 1024)},
        {"noise-64k", noise(3, 65536)},
        {"gzip-magic-then-noise", std::string("\x1f\x8b", 2) + noise(4, 4096)},
        {"gzip-header-only", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10)},
        {"nul-bytes", std::string(5000, '\0')},
        {"record-ends-only", repeated("$$$$\n", 2000)},
        {"item-headers-without-values", repeated("> <A>\n", 2000)},
        {"molfile-counts-lies", "x\n\n\n999999999999  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n$$$$\n"},
        {"rd-headers-only", repeated("$RFMT $RIREG 1\n", 1000)},
        {"rd-fields-without-datum", "$RDFILE 1\n$MFMT\n" + repeated("$DTYPE A\n", 1000)},
        {"rd-datum-continuations", "$RDFILE 1\n$MFMT\nx\n$DTYPE A\n$DATUM " + repeated("+\n", 5000)},
        {"rd-reaction-lies", "$RDFILE 1\n$RFMT\n$RXN\n\n\n\n999999999\n$MOL\n"},
        {"cr-only", std::string(10000, '\r')},
        {"line-past-the-limit", std::string(0x100000 + 10, 'C')},
        {"bars-without-end", "C |" + std::string(3000, '|') + "\nC |x\n"},
    };
    for (const Case& c : cases)
    {
        const std::string path = writeTempFile(c.name, c.bytes);
        for (const Reader& reader : READERS)
        {
            inNewSession([&] {
                SCOPED_TRACE(std::string(c.name) + " as " + reader.kind);
                // Gives the lookup of listed field 0 in drain a parsed list to work on.
                ASSERT_EQ(zoltaImportParseFieldList("A a"), 1);
                drain(reader, path);
            });
        }
    }
}

TEST(ImportHostileInput, CompressedFilesPastTheReadersLimitsAreRefused)
{
    struct Case
    {
        const char* file;
        const Reader& reader;
        const char* error;
    };
    const Case cases[] = {
        {"long-line.smi.gz", READERS[2],
         "scanner: Line length is too long. Probably the file format is not correct."},
        {"oversized.sdf.gz", READERS[0],
         "SDF loader: data size exceeded the acceptable size 10485760 bytes, Please check for correct file format"},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            SCOPED_TRACE(c.file);
            // Opening succeeds, because the limits are met only when the first record is read.
            ASSERT_EQ(c.reader.open(dataFile(c.file).c_str()), 1);
            EXPECT_EQ(c.reader.next(), nullptr);
            EXPECT_STREQ(zoltaGetError(), c.error);
        });
    }
}

TEST(ImportHostileInput, PathsThatAreNoRegularFileAreRefusedOrEnd)
{
    struct Case
    {
        const char* name;
        std::string path;
    };
    // Whether opening such a path fails or succeeds and then ends is left open, as drain takes
    // both. No field list is parsed here, so the lookup of field 0 would meet a session without
    // one.
    const Case cases[] = {
        {"directory", std::string(testData("")) + "/core"},
        {"device of no bytes", "/dev/null"},
        {"empty name", ""},
    };
    for (const Case& c : cases)
    {
        for (const Reader& reader : READERS)
        {
            inNewSession([&] {
                SCOPED_TRACE(std::string(c.name) + " as " + reader.kind);
                drain(reader, c.path);
            });
        }
    }
}
