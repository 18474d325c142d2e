// Robustness: every prefix of a few Molfiles and thousands of random byte changes (fixed
// seed) load or fail with the toolkit's own errors; nothing crashes or escapes.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/molfile_loader.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    // Three atoms and two bonds, followed by property lines that refer back to them by 1-based
    // number. Some lines depend on their neighbours: "A    3" takes the next line, "OMe", as its
    // text, and the SDT, SED and SBV lines need the groups that STY declares first. The charge of
    // atom 3 is given twice, as code 5 in its atom line and as -1 in the CHG line.
    const char* const SGROUP_FILE = "sgroups\n  program\n\n"
                                    "  3  2  0  0  1  0  0  0  0  0999 V2000\n"
                                    "    0.0000    0.0000    0.0000 C   0  0  1  0  0  0  0  0  0  0  0  0\n"
                                    "    1.0000    0.0000    0.0000 R#  0  0  0  0  0  0  0  0  0  0  0  0\n"
                                    "    2.0000    0.5000    0.0000 O   0  5  0  0  0  0  0  0  0  0  0  0\n"
                                    "  1  2  1  0  0  0  0\n"
                                    "  2  3  2  0  0  0  0\n"
                                    "A    3\n"
                                    "OMe\n"
                                    "M  CHG  1   3  -1\n"
                                    "M  ISO  1   1  13\n"
                                    "M  RGP  1   2   1\n"
                                    "M  APO  1   1  -1\n"
                                    "M  AAL   2  2   1   1   3   2\n"
                                    "M  STY  3   1 DAT   2 SUP   3 SRU\n"
                                    "M  SAL   1  2   1   2\n"
                                    "M  SBL   2  1   2\n"
                                    "M  SDT   1 MRV_IMPLICIT_H                F\n"
                                    "M  SED   1 IMPL_H1\n"
                                    "M  SMT   2 \"Me\"\n"
                                    "M  SAP   2  1   2   3 Al\n"
                                    "M  SBV   2   2    1.5   -0.5\n"
                                    "M  SCN  1   3 HT \n"
                                    "M  SDI   3  4    0.0    1.0    0.0   -1.0\n"
                                    "M  SPL  1   1   2\n"
                                    "M  SDS EXP  1   2\n"
                                    "M  END\n";

    // Query features only: atom list, Q atom, bond type 8 and $3D lines. SamplesLoadUnchanged
    // therefore gives it to the query loader alone.
    const char* const QUERY_FILE = "query\n  program\n\n"
                                   "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                                   "    0.0000    0.0000    0.0000 L   0  0  0  2  1  0  0  0  0  0  0  0\n"
                                   "    1.0000    0.0000    0.0000 Q   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                   "    2.0000    0.0000    0.0000 C   0  0  0  0  0  5  0  0  0  0  0  0\n"
                                   "  1  2  6  1  0  1  0\n"
                                   "  2  3  8  0  0  0  0\n"
                                   "M  ALS   1  2 T C   N   \n"
                                   "M  SUB  1   2  -2\n"
                                   "M  RBC  1   3   2\n"
                                   "M  UNS  1   3   1\n"
                                   "M  MRV SMA   3 [#6,#7]\n"
                                   "M  $3D  2\n"
                                   "M  $3D-17\n"
                                   "M  $3D  2\n"
                                   "M  $3D  1  3\n"
                                   "M  $3D -4\n"
                                   "M  $3D  2    1.0000\n"
                                   "M  $3D  1  2\n"
                                   "M  END\n";

    // The root's first atom is bound to R-group 1 by the RGP line, and the $RGP block numbered 1
    // supplies that group as a single oxygen. The nested $ sections must close in order, so a cut
    // or changed byte can leave one open.
    const char* const RGROUP_FILE = "$MDL  REV  1\n$MOL\n$HDR\nroot\n\n\n$END HDR\n$CTAB\n"
                                    "  2  1  0  0  0  0  0  0  0  0999 V2000\n"
                                    "    0.0000    0.0000    0.0000 R#  0  0  0  0  0  0  0  0  0  0  0  0\n"
                                    "    1.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                    "  1  2  1  0  0  0  0\n"
                                    "M  RGP  1   1   1\n"
                                    "M  LOG  1   1   0   0   1-3\n"
                                    "M  END\n$END CTAB\n$RGP\n  1\n$CTAB\n"
                                    "  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                                    "    0.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                    "M  END\n$END CTAB\n$END RGP\n$END MOL\n";

    // The counts in the header line are zero; the real ones are in the COUNTS line: 3 atoms, 2
    // bonds, 1 S-group. Atom 3 ends in "-", so its RAD=2 stands on a continuation line. The list
    // [N,O] makes atom 2 a query atom, which is why the plain load skips this sample too.
    const char* const V3000_FILE = "v3000\n  program\n\n  0  0  0     0  0            999 V3000\n"
                                   "M  V30 BEGIN CTAB\n"
                                   "M  V30 COUNTS 3 2 1 0 1\n"
                                   "M  V30 BEGIN ATOM\n"
                                   "M  V30 1 C 0 0 0 0 CHG=1\n"
                                   "M  V30 2 [N,O] 1.2 0 0 0\n"
                                   "M  V30 3 C 2.4 0.5 0 0 MASS=13 -\n"
                                   "M  V30 RAD=2\n"
                                   "M  V30 END ATOM\n"
                                   "M  V30 BEGIN BOND\n"
                                   "M  V30 1 1 1 2\n"
                                   "M  V30 2 2 2 3\n"
                                   "M  V30 END BOND\n"
                                   "M  V30 BEGIN SGROUP\n"
                                   "M  V30 1 DAT 0 ATOMS=(1 1) FIELDNAME=name FIELDDATA=\"some data\"\n"
                                   "M  V30 END SGROUP\n"
                                   "M  V30 END CTAB\n"
                                   "M  END\n";

    // Gives the lines before the first "$$$$" delimiter, without the delimiter. A file that cannot
    // be opened gives an empty string, which EveryPrefixLoadsOrFailsCleanly rejects.
    std::string firstRecord(const std::string& path)
    {
        // Binary mode keeps any carriage returns, so the loader sees the line ends as they are
        // stored.
        std::ifstream in(path, std::ios::binary);
        std::string text;
        std::string line;
        // rfind with position 0 tests only the start of the line, so a delimiter followed by "\r"
        // or other text still ends the record.
        while (std::getline(in, line) && line.rfind("$$$$", 0) != 0)
            text += line + "\n";
        return text;
    }

    // Loads text both ways; only the toolkit's own errors may come out.
    void loadBothWays(const std::string& text)
    {
        // Pass 0 loads a Molecule, pass 1 a QueryMolecule. Each pass needs its own scanner and
        // loader, because the first load has already moved through the text.
        for (int query = 0; query < 2; query++)
        {
            // The length is passed explicitly because the random changes can put a zero byte in
            // the text, which would end a C string early.
            BufferScanner scanner(text.data(), static_cast<int>(text.size()));
            MolfileLoader loader(scanner);
            // Only Exception is swallowed; any other type leaves the function and fails the
            // running test. The molecules are declared inside the try block, so a failed load also
            // runs their destructors on whatever was built so far.
            try
            {
                if (query)
                {
                    QueryMolecule mol;
                    loader.loadQueryMolecule(mol);
                }
                else
                {
                    Molecule mol;
                    loader.loadMolecule(mol);
                }
            }
            catch (const Exception&)
            {
            }
        }
    }

    std::vector<std::string> samples()
    {
        return {SGROUP_FILE, QUERY_FILE, RGROUP_FILE, V3000_FILE, firstRecord(std::string(testData("")) + "/nci-200.sdf")};
    }
}

// Checks the starting point of the other two tests: a sample rejected from the outset would let
// them exercise little beyond that first error.
TEST(MolfileFuzzTest, SamplesLoadUnchanged)
{
    for (const std::string& sample : samples())
    {
        // Compares contents, since sample is a std::string.
        if (sample != QUERY_FILE && sample != V3000_FILE)
        {
            BufferScanner plainScanner(sample.c_str());
            Molecule mol;
            EXPECT_NO_THROW(MolfileLoader(plainScanner).loadMolecule(mol)) << sample;
        }
        BufferScanner queryScanner(sample.c_str());
        QueryMolecule query;
        EXPECT_NO_THROW(MolfileLoader(queryScanner).loadQueryMolecule(query)) << sample;
    }
}

TEST(MolfileFuzzTest, EveryPrefixLoadsOrFailsCleanly)
{
    for (const std::string& sample : samples())
    {
        // Without this an empty sample would pass after a single round with n = 0.
        ASSERT_FALSE(sample.empty());
        // Both ends are included: n = 0 is the empty text and n = size the whole sample.
        for (size_t n = 0; n <= sample.size(); n++)
            ASSERT_NO_FATAL_FAILURE(loadBothWays(sample.substr(0, n)));
    }
}

TEST(MolfileFuzzTest, RandomByteChangesLoadOrFailCleanly)
{
    // The output of mt19937 is fixed by the standard, and the code reduces it with % instead of
    // library distributions, whose results may differ between implementations. The generator is
    // shared by all samples, so adding or reordering them alters the changes made to later ones.
    std::mt19937 random(20261215u);
    // Mostly characters that occur in Molfile syntax, so that changed text often gets past the
    // first checks. The hex escape stands last because it would absorb any hex digit after it.
    const char alphabet[] = " 0123456789-+.\n\r$MAGLRXQ#*'\"ENDCHGSTYV\xEF";
    for (const std::string& sample : samples())
    {
        for (int round = 0; round < 1500; round++)
        {
            std::string text = sample;
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < changes; k++)
            {
                // Drawn from the current size, since an earlier change may have shortened the
                // text.
                const size_t at = random() % text.size();
                // 0 puts in a character of the alphabet (sizeof - 1 leaves out its terminator), 1
                // puts in any byte value, and 2 removes one to three characters, shifting the
                // fixed columns after them. Near the end, erase removes only what is left.
                const unsigned choice = random() % 3;
                if (choice == 0)
                    text[at] = alphabet[random() % (sizeof(alphabet) - 1)];
                else if (choice == 1)
                    text[at] = static_cast<char>(random() % 256);
                else
                    text.erase(at, 1 + random() % 3);
                // The next change takes a remainder by text.size(), which must not be zero.
                if (text.empty())
                    text = " ";
            }
            ASSERT_NO_FATAL_FAILURE(loadBothWays(text));
        }
    }
}
