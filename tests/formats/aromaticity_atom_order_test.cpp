// Aromaticity perception and the canonical SMILES do not depend on the order in which a
// molecule's atoms are stored: the atoms are renumbered before perception (so the Kekule
// structure that perception starts from is found in another order), and the text must not
// change.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/file_scanner.h"
#include "formats_test_support.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    using formats_test_support::canonicalSmiles;
    using formats_test_support::loadSmiles;
    using formats_test_support::shuffled;

    std::string canonicalOf(Molecule& mol)
    {
        mol.aromatize(AromaticityOptions());
        return canonicalSmiles(mol);
    }

    TEST(AromaticityAtomOrder, FusedAndBridgedSystemsGiveOneCanonicalSmiles)
    {
        struct Case
        {
            const char* smiles;
            // The expected canonical text where it is pinned down; null: only stability.
            const char* canonical;
        };
        const Case cases[] = {
            // Benzene rings joined by two vinylene bridges: the bridges could also be drawn
            // quinoid, with no benzene ring left.
            {"c1cc2ccc1ccc1ccc(cc1)cc2", "c1cc2ccc1C=Cc1ccc(cc1)C=C2"},
            {"C1=CC2=CC=C1C=CC1=CC=C(C=C1)C=C2", "c1cc2ccc1C=Cc1ccc(cc1)C=C2"},
            {"Fc1c(F)c2ccc3ccc(cc3)ccc1c(F)c2F", "Fc1c2C=Cc3ccc(cc3)C=Cc(c1F)c(F)c2F"},
            {"c1cc2oc1cc1ccc([o+]1)c1ccc(cc3ccc2[o+]3)o1", nullptr},
            {"c1ccc2ccccc2c1", nullptr},
            {"c1ccc2cc3ccccc3cc2c1", nullptr},
            {"c1cc2ccc3cccc4ccc(c1)c2c34", nullptr},
            {"c1ccc2c(c1)c1ccccc1c1ccccc21", nullptr},
            {"c1cc2cccc3c4cccc5cccc(c(c1)c23)c54", nullptr},
            {"c1ccc2cccc2cc1", nullptr},
            {"c1ccc2c(c1)-c1cccc3cccc-2c13", nullptr},
            {"c1ccc2c(c1)[nH]c1ccccc12", nullptr},
            {"c1ccc2c(c1)oc1ccccc12", nullptr},
            {"c1cc2ccc1CCc1ccc(cc1)CC2", nullptr},
            {"c1ccc2[nH]ccc2c1", nullptr},
            {"Cc1nc2cccc3cccc([nH]1)c23", nullptr},
            {"c1cc2cc3ccc(cc4ccc(cc5ccc(cc1n2)[nH]5)n4)[nH]3", nullptr},
            {"c1ccccccccc1", nullptr},
            {"c1cc2ccc3ccc4ccc5ccc6ccc1c1c2c3c4c5c61", nullptr},
            {"O=c1ccc2ccccc2o1", nullptr},
            {"c1ccc(cc1)-c1ccccc1", nullptr},
        };
        std::mt19937 random(39);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.smiles);
            Molecule read;
            loadSmiles(c.smiles, read);
            Molecule first;
            first.clone(read, nullptr, nullptr);
            const std::string expected = canonicalOf(first);
            if (c.canonical != nullptr)
            {
                EXPECT_EQ(expected, c.canonical);
            }
            for (int k = 0; k < 40; k++)
            {
                Molecule other;
                shuffled(read, other, random);
                EXPECT_EQ(canonicalOf(other), expected);
            }
        }
    }

    // Every molecule of the NCI set, renumbered a few times before perception, gives its
    // canonical SMILES unchanged. The set is drawn in Kekule form; its canonical SMILES,
    // drawn aromatic, is renumbered too, so that perception also starts from a Kekule
    // structure the dearomatization found in another order.
    TEST(AromaticityAtomOrder, NciSetCanonicalSmilesIgnoreAtomOrder)
    {
        FileScanner file("%s", testData("/nci-5k.smi"));
        std::mt19937 random(5);
        Array<char> line;
        int checked = 0;
        int failures = 0;
        while (!file.isEOF())
        {
            file.readLine(line, true);
            std::string smiles(line.ptr());
            const size_t blank = smiles.find_first_of(" \t");
            if (blank != std::string::npos)
                smiles.resize(blank);
            if (smiles.empty())
                continue;
            Molecule read;
            std::string expected;
            try
            {
                loadSmiles(smiles, read);
                Molecule first;
                first.clone(read, nullptr, nullptr);
                expected = canonicalOf(first);
            }
            catch (const Exception&)
            {
                continue;
            }
            checked++;
            Molecule aromatic;
            try
            {
                loadSmiles(expected, aromatic);
            }
            catch (const Exception& e)
            {
                ADD_FAILURE() << smiles << ": its canonical SMILES " << expected << " is refused: " << e.message();
                failures++;
                continue;
            }
            for (int k = 0; k < 6; k++)
            {
                std::string permuted;
                try
                {
                    Molecule other;
                    shuffled(k % 2 == 0 ? read : aromatic, other, random);
                    permuted = canonicalOf(other);
                }
                catch (const Exception& e)
                {
                    permuted = e.message();
                }
                if (permuted != expected)
                {
                    if (failures < 10)
                        ADD_FAILURE() << smiles << "\n  canonical " << expected << "\n  renumbered " << permuted;
                    failures++;
                    break;
                }
            }
        }
        std::printf("checked %d molecules, %d depend on the atom order\n", checked, failures);
        EXPECT_GT(checked, 4900);
        EXPECT_EQ(failures, 0);
    }
}
