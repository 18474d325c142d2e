// Stored fingerprints: every row of the committed file (molecules and queries under every
// fingerprint-type word and similarity kind) is rebuilt and compared byte for byte, since
// indexes built earlier are searched with fingerprints built now.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fingerprint_test_support.h"
#include "../base/test_data.h"

using namespace fingerprint_test_support;

TEST(FingerprintRegression, StoredFingerprintsAreRebuiltByteForByte)
{
    std::ifstream in(std::string(testData("")) + "/fingerprints/stored_fingerprints.tsv");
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

namespace
{
    std::vector<unsigned char> bytesOf(const std::string& hexText)
    {
        std::vector<unsigned char> bytes;
        for (size_t i = 0; i + 1 < hexText.size(); i += 2)
            bytes.push_back(static_cast<unsigned char>(std::stoi(hexText.substr(i, 2), nullptr, 16)));
        return bytes;
    }
}

TEST(FingerprintRegression, FullFingerprintIsTheUnionOfTheSimSubAndSubTauWords)
{
    // "sim" keeps the sim part, "sub" ord, ext and any, "sub-tau" tau and ext: together they
    // give every byte of the full fingerprint, and "sub-res" sets nothing outside it.
    std::ifstream in(std::string(testData("")) + "/fingerprints/stored_fingerprints.tsv");
    ASSERT_TRUE(in.good());
    std::set<std::string> molecules;
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("mol\t", 0) == 0)
            molecules.insert(line.substr(4, line.find('\t', 4) - 4));
    ASSERT_FALSE(molecules.empty());

    for (const std::string& smiles : molecules)
    {
        const std::vector<unsigned char> full = bytesOf(regressionHex("mol", smiles, "full", "SIM"));
        std::vector<unsigned char> joined(full.size(), 0);
        for (const char* type : {"sim", "sub", "sub-tau"})
        {
            const std::vector<unsigned char> part = bytesOf(regressionHex("mol", smiles, type, "SIM"));
            ASSERT_EQ(part.size(), full.size()) << smiles << " " << type;
            for (size_t i = 0; i < part.size(); i++)
                joined[i] |= part[i];
        }
        EXPECT_EQ(joined, full) << smiles;

        const std::vector<unsigned char> restricted = bytesOf(regressionHex("mol", smiles, "sub-res", "SIM"));
        for (size_t i = 0; i < full.size(); i++)
            EXPECT_EQ(restricted[i] & ~full[i], 0) << smiles << " byte " << i;
    }
}
