// Stored fingerprints: every row of the committed file (molecules and queries under every
// fingerprint-type word and similarity kind) is rebuilt and compared byte for byte, since
// indexes built earlier are searched with fingerprints built now.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fingerprint_test_support.h"

using namespace fingerprint_test_support;

TEST(FingerprintRegression, StoredFingerprintsAreRebuiltByteForByte)
{
    std::ifstream in(std::string(ZOLTA_TEST_DATA) + "/fingerprints/stored_fingerprints.tsv");
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string kind, text, type, similarity, stored;
        std::getline(fields, kind, '\t');
        std::getline(fields, text, '\t');
        std::getline(fields, type, '\t');
        std::getline(fields, similarity, '\t');
        std::getline(fields, stored);
        EXPECT_EQ(regressionHex(kind, text, type, similarity), stored) << kind << " " << text << " " << type << " "
                                                                       << similarity;
        rows++;
    }
    EXPECT_GT(rows, 0);
}
