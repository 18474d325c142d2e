// CML write -> read gives the same molecule: every record of the shared SD sets, read from
// its Molfile, written as CML and read back, has the same canonical SMILES (stereo
// included), the same coordinates to the writer's six significant digits, and the same
// name; aromatized records too. Stereo groups are not part of CML.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "cml_test_support.h"
#include "formats_test_support.h"
#include "molecule/aromaticity_options.h"
#include "../base/test_data.h"

using namespace velmor;
using namespace cml_test_support;
using formats_test_support::canonicalSmiles;
using formats_test_support::loadMolfile;

namespace
{
    std::vector<std::string> readRecords(const char* path)
    {
        return formats_test_support::sdRecordTexts(path);
    }

    // "%.6g" keeps six significant digits.
    bool sameCoordinate(float a, float b)
    {
        return std::fabs(a - b) <= 1e-5f * std::fmax(1.0f, std::fmax(std::fabs(a), std::fabs(b)));
    }
}

TEST(CmlRoundtripTest, WriteThenReadGivesTheSameMolecule)
{
    const struct Case
    {
        const char* path;
        bool aromatize;
    } cases[] = {
        {testData("/nci-200.sdf"), false},
        {testData("/nci-200.sdf"), true},
        {testData("/pubchem-200.sdf"), false},
        {testData("/pubchem-200.sdf"), true},
    };
    const AromaticityOptions options;
    for (const Case& c : cases)
    {
        const std::vector<std::string> records = readRecords(c.path);
        ASSERT_GE(records.size(), 150u) << c.path;
        for (size_t k = 0; k < records.size(); k++)
        {
            SCOPED_TRACE(std::string(c.path) + " record " + std::to_string(k));
            Molecule source;
            loadMolfile(records[k], source);
            if (c.aromatize)
                source.aromatize(options);
            std::string text;
            Molecule copy;
            const std::string error = errorOf([&] {
                text = cmlOf(source);
                loadCml(text, copy);
            });
            ASSERT_EQ(error, "no error") << text;

            // CML holds no stereo groups: every centre reads back absolute.
            for (int p = source.stereocenters.begin(); p != source.stereocenters.end(); p = source.stereocenters.next(p))
                source.stereocenters.setType(source.stereocenters.getAtomIndex(p), MoleculeStereocenters::ATOM_ABS, 0);
            EXPECT_EQ(canonicalSmiles(copy), canonicalSmiles(source)) << text;
            EXPECT_STREQ(copy.name.ptr(), source.name.ptr());
            ASSERT_EQ(copy.vertexEnd(), source.vertexEnd());
            for (int i = source.vertexBegin(); i != source.vertexEnd(); i = source.vertexNext(i))
            {
                const Vec3f& a = source.getAtomXyz(i);
                const Vec3f& b = copy.getAtomXyz(i);
                EXPECT_TRUE(sameCoordinate(a.x, b.x) && sameCoordinate(a.y, b.y) && sameCoordinate(a.z, b.z))
                    << "atom " << i;
            }
        }
    }
}
