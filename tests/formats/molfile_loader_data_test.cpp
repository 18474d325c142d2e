// Real-world records: every record of the shared SD samples loads as a molecule and as
// a query, with the atom and bond counts that its counts line announces.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "formats/molfile_loader.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    // The records of an SD file: the text before each "$$$$" line.
    std::vector<std::string> readRecords(const std::string& path)
    {
        // Binary mode keeps carriage returns in the text, so a file with "\r\n" line ends reaches
        // the loader as it is stored.
        std::ifstream in(path, std::ios::binary);
        EXPECT_TRUE(in.good()) << path;
        std::vector<std::string> records;
        std::string line;
        std::string record;
        while (std::getline(in, line))
        {
            // The separator is compared on a copy without its carriage return, while the record
            // keeps the line unchanged. The "$$$$" line itself goes into no record.
            std::string bare = line;
            if (!bare.empty() && bare.back() == '\r')
                bare.pop_back();
            if (bare == "$$$$")
            {
                records.push_back(record);
                record.clear();
            }
            else
                record += line + "\n";
        }
        // Text after the last separator counts as a record unless it is nothing but blanks and
        // line ends, so a trailing empty line does not raise the count.
        if (record.find_first_not_of(" \r\n") != std::string::npos)
            records.push_back(record);
        return records;
    }

    // Reads three columns of the fourth line, the counts line. With " 23 25" column 0 gives 23
    // atoms and column 3 gives 25 bonds; std::stoi skips the leading blanks and throws if no digit
    // follows.
    int countField(const std::string& record, int column)
    {
        std::istringstream in(record);
        std::string line;
        for (int i = 0; i < 4; i++)
            std::getline(in, line);
        return std::stoi(line.substr(column, 3));
    }
}

class MolfileLoaderDataTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(MolfileLoaderDataTest, EveryRecordLoads)
{
    const std::vector<std::string> records = readRecords(std::string(testData("")) + GetParam());
    // A file that cannot be opened yields no records after a non-fatal failure in readRecords, and
    // this assertion then ends the test.
    ASSERT_EQ(200u, records.size());
    for (size_t i = 0; i < records.size(); i++)
    {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        const std::string& text = records[i];
        Molecule mol;
        {
            BufferScanner scanner(text.c_str());
            MolfileLoader loader(scanner);
            ASSERT_NO_THROW(loader.loadMolecule(mol));
        }
        EXPECT_EQ(countField(text, 0), mol.vertexCount());
        EXPECT_EQ(countField(text, 3), mol.edgeCount());

        QueryMolecule query;
        {
            // The first scanner has already been read through, so the query load starts over with
            // its own scanner and loader.
            BufferScanner scanner(text.c_str());
            MolfileLoader loader(scanner);
            ASSERT_NO_THROW(loader.loadQueryMolecule(query));
        }
        EXPECT_EQ(mol.vertexCount(), query.vertexCount());
    }
}

INSTANTIATE_TEST_SUITE_P(SharedSamples, MolfileLoaderDataTest,
                         ::testing::Values("/nci-200.sdf", "/pubchem-200.sdf"));
