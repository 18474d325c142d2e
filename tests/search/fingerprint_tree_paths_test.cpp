// The builder's two ways to the tree fragments give the same bytes: the bond-by-bond tree
// enumerator with its tally of alike trees (the usual way), and the general edge-subgraph
// enumerator with the per-fragment hash (taken whenever a fragment observer is set).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fingerprint_test_support.h"
#include "molecule/aromaticity_options.h"
#include "../base/test_data.h"

using namespace velmor;
using namespace fingerprint_test_support;

namespace
{
    std::string fingerprintHex(BaseMolecule& mol, const char* type, bool isQuery, SimilarityType similarity,
                               bool observed)
    {
        const MoleculeFingerprintParameters p = parameters(true, 25, 15, 10, 8, similarity);
        MoleculeFingerprintBuilder builder(mol, p);
        builder.parseFingerprintType(type, isQuery);
        if (observed)
            builder.cb_fragment = [](BaseMolecule&, const Array<int>&, const Array<int>&, bool, bool, unsigned) {};
        builder.process();
        return hex(builder.get(), p.fingerprintSize());
    }

    // A long branched chain of C, N, O and S in a fixed pseudo-random order: more distinct
    // trees than the tally holds at once.
    std::string longBranchedChain()
    {
        static const char* const atoms[] = {"C", "N", "O", "S", "C(C)", "C(=O)", "N(C)", "C(N)"};
        std::string smiles = "C";
        unsigned state = 12345u;
        for (int i = 0; i < 160; i++)
        {
            state = state * 1103515245u + 12345u;
            smiles += atoms[(state >> 16) & 7u];
        }
        return smiles;
    }
}

TEST(FingerprintTreePaths, BothTreeEnumerationsGiveTheSameBytes)
{
    struct Case
    {
        const char* kind; // "mol", "query" (query SMILES) or "smarts"
        std::string text;
        const char* type;
    };
    const std::string chain = longBranchedChain();
    const Case cases[] = {
        {"mol", "C", "full"},
        {"mol", "CC", "full"},
        {"mol", "c1ccccc1O", "full"},
        {"mol", "CC(=O)CC(=O)C", "full"},                    // keto/enol: candidate bonds
        {"mol", "CC(=O)NC1=CC=C(O)C=C1", "sub-tau"},          // amide and phenol
        {"mol", "OC1=NC(=O)C=CN1", "full"},                   // several candidate bonds on one ring
        {"mol", "C[N+](C)(C)CC([O-])=O", "full"},             // charged fragments
        {"mol", "[13CH3][13CH2]O", "full"},                   // isotopes
        {"mol", "[Na+].[O-]C(=O)c1ccccc1", "full"},           // components
        {"mol", "[H]C([H])([H])C([H])=O", "full"},            // explicit hydrogens are hidden
        {"mol", "*CC(*)C", "sub"},                            // R-sites and pseudo atoms
        {"mol", "C1CC2CCC1CC2", "sub"},                       // bridged rings
        {"mol", "C12C3C4C1C5C2C3C45", "full"},                // cubane: many spanning trees
        {"mol", chain, "full"},
        {"mol", chain, "sim"},
        {"mol", "CCOC(=O)C1=C(C)NC(C)=C(C1c1ccccc1[N+]([O-])=O)C(=O)OC", "sub-res"},
        {"query", "CC(=O)N", "sub"},
        {"query", "c1ccccc1C(=O)O", "sub-tau"},
        {"smarts", "[#6]~[#7]~[#6]=O", "sub"},
        {"smarts", "C~*~[N,O]", "sub"},
        {"smarts", "c1ccccc1-[#6;R]", "sim"},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<BaseMolecule> mol;
        const std::string kind = c.kind;
        if (kind == "mol")
            mol = molecule(c.text);
        else if (kind == "query")
            mol = querySmiles(c.text);
        else
            mol = smarts(c.text);
        AromaticityOptions options;
        mol->aromatize(options);
        const bool isQuery = kind != "mol";
        EXPECT_EQ(fingerprintHex(*mol, c.type, isQuery, SimilarityType::SIM, false),
                  fingerprintHex(*mol, c.type, isQuery, SimilarityType::SIM, true))
            << c.kind << " " << c.text << " " << c.type;
    }
}

TEST(FingerprintTreePaths, NciMoleculesGiveTheSameBytesBothWays)
{
    std::ifstream in(std::string(testData("")) + "/nci-5k.smi");
    ASSERT_TRUE(in.good());
    std::string line;
    int index = 0;
    int compared = 0;
    while (std::getline(in, line))
    {
        // Every tenth record keeps the test short under the sanitizers.
        if (index++ % 10 != 0)
            continue;
        const std::string smiles = line.substr(0, line.find_first_of(" \t"));
        std::unique_ptr<Molecule> mol;
        try
        {
            mol = molecule(smiles);
            AromaticityOptions options;
            mol->aromatize(options);
        }
        catch (const Exception&)
        {
            continue;
        }
        for (const char* type : {"full", "sub-tau"})
            EXPECT_EQ(fingerprintHex(*mol, type, false, SimilarityType::SIM, false),
                      fingerprintHex(*mol, type, false, SimilarityType::SIM, true))
                << smiles << " " << type;
        compared++;
    }
    EXPECT_GT(compared, 400);
}
