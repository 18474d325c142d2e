// Real-world SMILES files: every molecule loads; the few that may not must fail with a
// reasoned loader error, and their number stays small.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/array.h"
#include "base/buffer_scanner.h"
#include "base/file_scanner.h"
#include "base/gzip_scanner.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    struct Tally
    {
        int loaded = 0;
        int failed = 0;
    };

    // The line buffer and the molecule are reused for the whole file, while every line gets a
    // fresh BufferScanner and SmilesLoader, so a line that fails leaves no parsing state in the
    // loader of the next one.
    Tally loadLines(Scanner& scanner)
    {
        Tally tally;
        Array<char> line;
        Molecule mol;
        while (!scanner.isEOF())
        {
            scanner.readLine(line, false);
            // A blank line counts neither as loaded nor as failed, so it cannot disturb the exact
            // total that the NCI test expects.
            if (line.size() == 0)
                continue;
            BufferScanner text(line);
            SmilesLoader loader(text);
            try
            {
                loader.loadMolecule(mol);
                tally.loaded++;
            }
            catch (const Exception& e)
            {
                tally.failed++;
                // The precision argument bounds the print by the line size, so the array needs no
                // terminating zero.
                std::printf("failed: %.*s: %s\n", line.size(), line.ptr(), e.message());
            }
        }
        return tally;
    }
}

TEST(SmilesLoaderData, LoadsEveryZincMolecule)
{
    FileScanner file(testData("/znp.50k.smi.gz"));
    GZipScanner scanner(file);
    const Tally tally = loadLines(scanner);
    EXPECT_EQ(0, tally.failed);
    // Zero failures would also hold for an empty read, so this lower bound proves that the
    // molecules were really unpacked and loaded.
    EXPECT_GT(tally.loaded, 49000);
}

TEST(SmilesLoaderData, LoadsEveryNciMolecule)
{
    FileScanner scanner(testData("/nci-5k.smi"));
    const Tally tally = loadLines(scanner);
    EXPECT_EQ(0, tally.failed);
    EXPECT_EQ(4999, tally.loaded);
}
