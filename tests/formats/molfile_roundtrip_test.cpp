// Molfile write -> read -> write is stable: every record of the shared SD sets, read with
// MolfileLoader and written by MolfileSaver in V2000 and in V3000, gives back the same text
// when the written file is read and written again; aromatized, each record is written with
// Kekule bonds and reads back with the same canonical SMILES (stereo included).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "formats_test_support.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    using formats_test_support::loadMolfile;
    using formats_test_support::molfileOf;

    std::vector<std::string> readRecords(const char* path)
    {
        return formats_test_support::sdRecordTexts(path);
    }

}

// Compares the first and second written texts, never the source record, whose own layout may
// differ from the writer's. Each data set runs once with the automatic format choice and once
// forced to V3000.
TEST(MolfileRoundtripTest, WriteReadWriteIsStable)
{
    struct Case
    {
        const char* path;
        int mode;
    } cases[] = {
        {testData("/nci-200.sdf"), MolfileSaver::MODE_AUTO},
        {testData("/nci-200.sdf"), MolfileSaver::MODE_3000},
        {testData("/pubchem-200.sdf"), MolfileSaver::MODE_AUTO},
        {testData("/pubchem-200.sdf"), MolfileSaver::MODE_3000},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::string> records = readRecords(c.path);
        // Keeps the test from passing on a missing or shortened data set, where the loop would
        // have little or nothing to compare.
        ASSERT_GE(records.size(), 150u) << c.path;
        int written = 0;
        for (size_t k = 0; k < records.size(); k++)
        {
            Molecule source;
            // A record that cannot be read is reported and skipped, so one bad record does not
            // hide the results of the rest.
            try
            {
                loadMolfile(records[k], source);
            }
            catch (const Exception& e)
            {
                ADD_FAILURE() << c.path << " record " << k << ": " << e.message();
                continue;
            }
            // Declared outside the try block so that the handler can print the written file when
            // reading it back fails. If the first write itself throws, this text is still empty.
            std::string first;
            std::string second;
            try
            {
                first = molfileOf(source, c.mode);
                Molecule copy;
                loadMolfile(first, copy);
                second = molfileOf(copy, c.mode);
            }
            catch (const Exception& e)
            {
                ADD_FAILURE() << c.path << " record " << k << ": " << e.message() << "\n" << first;
                continue;
            }
            EXPECT_EQ(first, second) << c.path << " record " << k;
            // Counts records that reached the comparison, even if the texts differed, since
            // EXPECT_EQ does not stop the loop.
            written++;
        }
        EXPECT_EQ(written, static_cast<int>(records.size())) << c.path;
    }
}

TEST(MolfileRoundtripTest, AromatizedRecordsReadBackWithTheSameCanonicalSmiles)
{
    struct Case
    {
        const char* path;
        int mode;
    } cases[] = {
        {testData("/nci-200.sdf"), MolfileSaver::MODE_AUTO},
        {testData("/nci-200.sdf"), MolfileSaver::MODE_3000},
        {testData("/pubchem-200.sdf"), MolfileSaver::MODE_AUTO},
        {testData("/pubchem-200.sdf"), MolfileSaver::MODE_3000},
    };
    // The source and the copy are aromatized with the same options; different ones could give
    // different SMILES for the same structure.
    const AromaticityOptions options;
    for (const Case& c : cases)
    {
        const std::vector<std::string> records = readRecords(c.path);
        ASSERT_GE(records.size(), 150u) << c.path;
        int aromatic = 0;
        for (size_t k = 0; k < records.size(); k++)
        {
            std::string file;
            try
            {
                Molecule source;
                loadMolfile(records[k], source);
                source.aromatize(options);
                // Taken before the write, so that the check after it can tell whether saving
                // altered the source molecule.
                const std::string expected = formats_test_support::canonicalSmiles(source);
                file = molfileOf(source, c.mode);
                // Looks at the source after the write, so a saver that left its Kekule bonds
                // behind in the molecule would lower the count checked at the end.
                bool hasAromaticBond = false;
                for (int i = source.edgeBegin(); i != source.edgeEnd(); i = source.edgeNext(i))
                    hasAromaticBond = hasAromaticBond || source.getBondOrder(i) == Molecule::BOND_AROMATIC;
                aromatic += hasAromaticBond ? 1 : 0;
                EXPECT_EQ(formats_test_support::canonicalSmiles(source), expected) << c.path << " record " << k;
                Molecule copy;
                loadMolfile(file, copy);
                // The file holds Kekule bonds, so the copy has to be aromatized again before its
                // canonical SMILES can be compared with that of the aromatized source.
                copy.aromatize(options);
                EXPECT_EQ(formats_test_support::canonicalSmiles(copy), expected) << c.path << " record " << k << "\n"
                                                                                 << file;
            }
            catch (const Exception& e)
            {
                ADD_FAILURE() << c.path << " record " << k << ": " << e.message() << "\n" << file;
            }
        }
        // Requires enough records with aromatic bonds in each set; otherwise the conversion to
        // Kekule form would hardly be exercised.
        EXPECT_GE(aromatic, 50) << c.path;
    }
}
