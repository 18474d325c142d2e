// The super-structure's cheap test for candidate bonds, which lets the fingerprint builder
// skip the copy: "no bond" must never be said of a molecule whose super-structure gets one.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/exception.h"
#include "fingerprint_test_support.h"
#include "molecule/aromaticity_options.h"
#include "search/tautomer_super_structure.h"
#include "../base/test_data.h"

using namespace velmor;
using namespace fingerprint_test_support;

TEST(TautomerSuperStructurePrecheck, SaysNoBondOnlyWhereNoneIsAdded)
{
    struct Case
    {
        const char* smiles;
        bool mayAdd;
    };
    const Case cases[] = {
        // Candidate bonds at distance 5 and 4, and through a ring bond.
        {"OCCCCC=O", true},
        {"NCCCC=O", true},
        {"OCC1CC1C=O", true},
        // Too close, too far, no carbon of the rule, no heteroatom with a hydrogen.
        {"OCCC=O", false},
        {"OCCCCCC=O", false},
        {"CCCCCC", false},
        {"COCCCC=O", false},
        // Paths the rule refuses: two ring bonds, a triple bond.
        {"OC1CCC(=O)CC1", false},
        {"OCC#CC=O", false},
    };
    for (const Case& c : cases)
    {
        auto mol = molecule(c.smiles);
        EXPECT_EQ(TautomerSuperStructure::mayAddBonds(*mol), c.mayAdd) << c.smiles;
        TautomerSuperStructure tss(*mol);
        EXPECT_EQ(tss.edgeCount() > mol->edgeCount(), c.mayAdd) << c.smiles;
    }
}

TEST(TautomerSuperStructurePrecheck, NeverMissesABondOfTheSet)
{
    // As drawn and aromatized: the aromatic bonds change which carbons and heteroatoms the
    // rule takes.
    std::ifstream in(std::string(testData("")) + "/nci-5k.smi");
    ASSERT_TRUE(in.good());
    std::string line;
    int withBonds = 0;
    int skipped = 0;
    while (std::getline(in, line))
    {
        const std::string smiles = line.substr(0, line.find('\t'));
        for (int aromatize = 0; aromatize < 2; aromatize++)
        {
            std::unique_ptr<Molecule> mol;
            try
            {
                mol = molecule(smiles);
                if (aromatize)
                {
                    AromaticityOptions options;
                    mol->aromatize(options);
                }
            }
            catch (const Exception&)
            {
                continue;
            }
            const bool mayAdd = TautomerSuperStructure::mayAddBonds(*mol);
            TautomerSuperStructure tss(*mol);
            const bool added = tss.edgeCount() > mol->edgeCount();
            EXPECT_TRUE(mayAdd || !added) << smiles;
            withBonds += added ? 1 : 0;
            skipped += mayAdd ? 0 : 1;
        }
    }
    // Both answers occur, so the test sees the skip and the build.
    EXPECT_GT(withBonds, 0);
    EXPECT_GT(skipped, 0);
}
