// Query fingerprints screen without losing matches: a fragment of a molecule, read back as
// a query (SMILES and SMARTS), gets only "sub" bits that the molecule has too. Also the
// query switch's own rules: indefinite atoms and bonds are hashed only anonymously.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/string_output.h"
#include "fingerprint_test_support.h"
#include "formats/smiles_saver.h"
#include "molecule/aromaticity_options.h"
#include "../base/test_data.h"

using namespace velmor;
using namespace fingerprint_test_support;

namespace
{
    const MoleculeFingerprintParameters INDEX = parameters(true, 25, 15, 10, 8);

    std::vector<unsigned char> subBits(BaseMolecule& mol, bool isQuery)
    {
        MoleculeFingerprintBuilder builder(mol, INDEX);
        builder.parseFingerprintType("sub", isQuery);
        builder.process();
        return std::vector<unsigned char>(builder.get(), builder.get() + INDEX.fingerprintSize());
    }


}

TEST(FingerprintQuerySubset, FragmentQueriesSetOnlyBitsOfTheirMolecule)
{
    // Pieces of the molecules as drawn (Kekule) are read back as SMILES and as SMARTS
    // queries; pieces of the aromatized molecules as SMARTS only, since a piece that cuts
    // through fused aromatic rings does not keep its aromatic bonds through SMILES.
    struct Reading
    {
        const char* name;
        bool aromatize;
        std::unique_ptr<QueryMolecule> (*read)(const std::string&);
    };
    const Reading readings[] = {
        {"SMILES", false, querySmiles},
        {"SMARTS", false, smarts},
        {"aromatic SMARTS", true, smarts},
    };

    std::ifstream in(std::string(testData("")) + "/nci-5k.smi");
    ASSERT_TRUE(in.good());
    std::string line;
    int pairs = 0;
    for (int index = 0; std::getline(in, line) && index < 800; index++)
    {
        if (index % 7 != 0)
            continue;
        const std::string smiles = line.substr(0, line.find('\t'));
        for (const Reading& reading : readings)
        {
            std::unique_ptr<Molecule> mol;
            std::unique_ptr<QueryMolecule> query;
            std::string piece;
            try
            {
                mol = molecule(smiles);
                if (reading.aromatize)
                {
                    AromaticityOptions options;
                    mol->aromatize(options);
                }
                if (mol->vertexCount() == 0)
                    continue;
                piece = fragmentSmiles(*mol, index % mol->vertexCount(), 3 + index % 9);
                query = reading.read(piece);
            }
            catch (const Exception&)
            {
                continue;
            }
            EXPECT_EQ(missingBits(subBits(*query, true), subBits(*mol, false)), std::vector<int>())
                << reading.name << " query " << piece << " of " << smiles;
            pairs++;
        }
    }
    EXPECT_GE(pairs, 200);
}

TEST(FingerprintQuerySubset, QueryFragmentsSetOnlyTheirMostSpecificBits)
{
    struct Case
    {
        const char* smarts;
        bool ordBits;
        bool anyBits;
    };
    const Case cases[] = {
        // Definite atoms and bonds: ord bits only, no any bits from the other variants.
        {"CC", true, false},
        {"C=O", true, false},
        // A query atom without an element and a bond without an order: hashed anonymously.
        {"[C,N]", false, true},
        {"C~C", true, true},
        {"*", false, true},
    };
    for (const Case& c : cases)
    {
        auto query = smarts(c.smarts);
        const MoleculeFingerprintParameters p = parameters(false, 4, 4, 0, 0);
        MoleculeFingerprintBuilder builder(*query, p);
        builder.parseFingerprintType("sub", true);
        builder.process();
        EXPECT_EQ(!bitsOf(builder.getOrd(), 32).empty(), c.ordBits) << c.smarts;
        EXPECT_EQ(!bitsOf(builder.getAny(), 32).empty(), c.anyBits) << c.smarts;
    }
}

TEST(FingerprintQuerySubset, IndefiniteQueryAtomsAreHashedWithAtomCodesOff)
{
    struct Case
    {
        const char* smarts;
        // The atom-code switch of every variant whose kinds of bits apply (the observer is
        // called before the mask of more specific variants is consulted).
        std::vector<bool> seenAtoms;
    };
    const Case cases[] = {
        {"[C,N]", {false, false}},
        {"C", {true, true, false, false}},
    };
    for (const Case& c : cases)
    {
        auto query = smarts(c.smarts);
        const MoleculeFingerprintParameters p = parameters(false, 4, 4, 0, 0);
        MoleculeFingerprintBuilder builder(*query, p);
        builder.parseFingerprintType("sub", true);
        std::vector<bool> seen;
        builder.cb_fragment = [&seen](BaseMolecule&, const Array<int>&, const Array<int>&, bool atoms, bool,
                                      unsigned) { seen.push_back(atoms); };
        builder.process();
        EXPECT_EQ(seen, c.seenAtoms) << c.smarts;
    }
}

TEST(FingerprintQuerySubset, QueryGetsTauBitsWithoutSuperStructure)
{
    // A query cannot be cast to a molecule; with the query switch no super-structure is
    // built and the tau bits come from its own bond-less fragments.
    auto query = smarts("OCCCC=O");
    const MoleculeFingerprintParameters p = parameters(false, 0, 0, 4, 0);
    MoleculeFingerprintBuilder builder(*query, p);
    builder.parseFingerprintType("sub-tau", true);
    EXPECT_NO_THROW(builder.process());
    EXPECT_FALSE(bitsOf(builder.getTau(), 32).empty());

    MoleculeFingerprintBuilder plain(*query, p);
    plain.parseFingerprintType("sub-tau", false);
    EXPECT_THROW(plain.process(), Exception);
}
