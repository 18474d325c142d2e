// Aromatic input: every valid aromatic SMILES is read, its hydrogens come from a Kekule
// structure of its aromatic bonds, and aromaticity perception gives the same canonical
// SMILES whether the structure arrived in aromatic or in Kekule form, whichever Kekule
// structure that was.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/file_scanner.h"
#include "base/gzip_scanner.h"
#include "formats/smiles_loader.h"
#include "formats_test_support.h"
#include "molecule/aromaticity_options.h"
#include "molecule/dearomatizations_storage.h"
#include "molecule/dearomatizer.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "molecule/molecule_dearomatizer.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    using formats_test_support::canonicalSmiles;
    using formats_test_support::loadSmiles;

    AromaticityOptions method(int number)
    {
        AromaticityOptions options;
        options.method = number;
        return options;
    }

    // Hill order: C, H, then the other elements alphabetically; hydrogens implicit or drawn.
    std::string grossFormula(Molecule& mol)
    {
        std::map<std::string, int> counts;
        int carbons = 0;
        int hydrogens = 0;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        {
            const int number = mol.getAtomNumber(v);
            hydrogens += mol.getImplicitH(v);
            if (number == 6)
                carbons++;
            else if (number == 1)
                hydrogens++;
            else
                counts[Element::toString(number)]++;
        }
        std::string text;
        auto add = [&text](const std::string& symbol, int count) {
            if (count == 0)
                return;
            text += symbol;
            if (count > 1)
                text += std::to_string(count);
        };
        add("C", carbons);
        add("H", hydrogens);
        for (const auto& entry : counts)
            add(entry.first, entry.second);
        return text;
    }

    // Route A: as read, then perceived.
    std::string aromaticRoute(const std::string& smiles, const AromaticityOptions& options)
    {
        Molecule mol;
        loadSmiles(smiles, mol);
        mol.aromatize(options);
        return canonicalSmiles(mol);
    }

    // Route B: as read, turned into a Kekule form, then perceived.
    std::string kekuleRoute(const std::string& smiles, const AromaticityOptions& options)
    {
        Molecule mol;
        loadSmiles(smiles, mol);
        mol.dearomatize(options);
        mol.aromatize(options);
        return canonicalSmiles(mol);
    }

    std::vector<std::string> readSmilesColumn(Scanner& scanner, int limit)
    {
        std::vector<std::string> lines;
        Array<char> line;
        while (!scanner.isEOF() && static_cast<int>(lines.size()) < limit)
        {
            scanner.readLine(line, true);
            std::string smiles(line.ptr());
            const size_t blank = smiles.find_first_of(" \t");
            if (blank != std::string::npos)
                smiles.resize(blank);
            if (!smiles.empty())
                lines.push_back(smiles);
        }
        return lines;
    }

    // Both shared sets; an optimised build reads all of them, debug and sanitizer builds
    // a fixed prefix of each, to stay within their time.
    std::vector<std::string> sharedSets()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        constexpr int SAMPLE = 1500;
#elif !defined(NDEBUG)
        constexpr int SAMPLE = 5000;
#else
        constexpr int SAMPLE = 1000000;
#endif
        FileScanner zincFile("%s", testData("/znp.50k.smi.gz"));
        GZipScanner zinc(zincFile);
        std::vector<std::string> all = readSmilesColumn(zinc, SAMPLE);
        FileScanner nci("%s", testData("/nci-5k.smi"));
        const std::vector<std::string> more = readSmilesColumn(nci, SAMPLE);
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }

    struct InputCase
    {
        const char* name;
        const char* smiles;
        const char* formula;
        const char* method0;
        const char* method1;
    };

    const InputCase inputCases[] = {
        // Formerly refused: Kekule structures exist, but none re-aromatizes under the model.
        {"perimidine", "Cc1nc2cccc3cccc([nH]1)c23", "C12H10N2", "CC1Nc2cccc3cccc(N=1)c32", "CC1Nc2cccc3cccc(N=1)c32"},
        {"dimethylene dithiete", "C=c1sc(=C)s1", "C4H4S2", "C=C1SC(=C)S1", "C=C1SC(=C)S1"},
        // Formerly refused as "not unique", though every structure gives the same hydrogens.
        {"phenyl tetrazolophthalazine", "c1ccc(-c2nn3nnnc3c3ccccc23)cc1", "C14H9N5",
         "c1ccccc1-c1[n][n]2[n][n][n]c2c2ccccc21", "c1ccccc1-c1[n][n]2[n][n][n]c2c2ccccc21"},
        // Two NH drawn, two nitrogens open: the structure with the most double bonds wins
        // over the one that would put hydrogens on all four.
        {"porphine", "c1cc2ccc([nH]2)c2ccc(ccc3ccc([nH]3)c3ccc1n3)n2", "C20H14N4",
         "c1cc2ccc([nH]2)c2C=Cc(ccc3ccc([nH]3)c3C=Cc1[n]3)[n]2", "c1cc2ccc([nH]2)c2C=Cc(ccc3ccc([nH]3)c3C=Cc1[n]3)[n]2"},
        // No hydrogen drawn on an imidazole: one nitrogen takes it instead of a refusal.
        {"imidazole, hydrogen not drawn", "c1cncn1", "C3H4N2", "c1[nH]cc[n]1", "c1[nH]cc[n]1"},
        // The choice between unlike nitrogens is the first structure found with the most
        // double bonds: the lower-numbered nitrogen takes the double bond.
        {"methylimidazole, hydrogen not drawn", "Cc1cncn1", "C4H6N2", "Cc1c[n]c[nH]1", "Cc1c[n]c[nH]1"},
        // Coumarin's lactone ring is aromatic only under method 1, however it was drawn.
        {"coumarin drawn aromatic", "O=c1ccc2ccccc2o1", "C9H6O2", "O=C1C=Cc2ccccc2O1", "O=c1ccc2ccccc2o1"},
        {"coumarin drawn Kekule", "O=C1C=CC2=CC=CC=C2O1", "C9H6O2", "O=C1C=Cc2ccccc2O1", "O=c1ccc2ccccc2o1"},
        {"2-pyridone drawn aromatic", "O=c1cccc[nH]1", "C5H5NO", "O=C1C=CC=CN1", "O=c1cccc[nH]1"},
        {"2-pyridone drawn Kekule", "O=C1C=CC=CN1", "C5H5NO", "O=C1C=CC=CN1", "O=c1cccc[nH]1"},
        {"pyridine", "c1ccncc1", "C5H5N", "c1cccc[n]1", "c1cccc[n]1"},
        {"pyrrole", "c1cc[nH]c1", "C4H5N", "c1ccc[nH]1", "c1ccc[nH]1"},
    };
}

TEST(AromaticInput, ReadsAndPerceivesIndependentlyOfTheDrawing)
{
    for (const InputCase& c : inputCases)
    {
        SCOPED_TRACE(c.name);
        Molecule mol;
        ASSERT_NO_THROW(loadSmiles(c.smiles, mol));
        EXPECT_EQ(c.formula, grossFormula(mol));
        EXPECT_EQ(c.method0, aromaticRoute(c.smiles, method(0)));
        EXPECT_EQ(c.method1, aromaticRoute(c.smiles, method(1)));
        EXPECT_EQ(c.method0, kekuleRoute(c.smiles, method(0)));
        EXPECT_EQ(c.method1, kekuleRoute(c.smiles, method(1)));
    }
}

TEST(AromaticInput, InputWithoutKekuleStructureKeepsItsAromaticBonds)
{
    // Five CH in a ring need five double-bond ends: no structure exists.
    Molecule mol;
    loadSmiles("[cH]1[cH][cH][cH][cH]1", mol);
    // Its atoms cannot be labelled unambiguously, so no bond is set aromatic.
    EXPECT_FALSE(mol.aromatize(method(0)));
    for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        EXPECT_EQ(Molecule::BOND_AROMATIC, mol.getBondOrder(e));
}

namespace
{
    const char* const kekuleCases[] = {
        "c1ccc2ccccc2c1",
        "c1ccc2cc3ccccc3cc2c1",
        "c1ccc2c(c1)ccc1ccccc12",
        "c1cc2ccc3cccc4ccc(c1)c2c34",
        "c1ccc2c(c1)-c1cccc3cccc-2c13",
        "c1ccc2c(c1)-c1ccccc1-2",
        "c1ccc2cccc2cc1",
        "O=c1ccc2ccccc2o1",
        "O=c1ccc2ccccc2[nH]1",
        "O=c1cc[nH]c(=O)[nH]1",
        "Cn1cnc2c1c(=O)n(C)c(=O)n2C",
        "C=c1sc(=C)s1",
        "C[n+]1ccccc1",
        "[cH+]1cccccc1",
        "[cH-]1cccc1",
        "[O-][n+]1ccccc1",
        "[O-][n+]1onc2ccccc21",
        "O=s1cccc1",
        "c1ccccccccccccccccc1",
        "c1ccn2cccc2c1",
        "c1ncc2[nH]cnc2n1",
        "Cc1nc2cccc3cccc([nH]1)c23",
        "c1ccc(-c2nn3nnnc3c3ccccc23)cc1",
        "c1cc2ccc([nH]2)c2ccc(ccc3ccc([nH]3)c3ccc1n3)n2",
        "O=c1nc2c3ccc4c5nc(=O)c6ccccc6n5c(=O)c5ccc(c(=O)n2c2ccccc12)c3c54",
        "CCc1cc2c(cc1O)OC(O)=C1C2=c2sc3[nH+]c(C)cc(C)c3c2=NC1c1ccc(Cl)cc1",
        "c1cc2oc1cc1ccc([o+]1)c1ccc(cc3ccc2[o+]3)o1",
        "Cn1c2c3ccccc3nc-2cc2ccccc21",
        "O=C([O-])c1cc(Br)c2cccccc1-2",
        "Cc1cncn1",
    };
}

TEST(AromaticInput, EveryKekuleStructureGivesTheSamePerception)
{
    for (const char* smiles : kekuleCases)
    {
        for (int number = 0; number < 2; number++)
        {
            SCOPED_TRACE(std::string(smiles) + ", method " + std::to_string(number));
            const std::string expected = aromaticRoute(smiles, method(number));

            Molecule read;
            loadSmiles(smiles, read);
            const std::string formula = grossFormula(read);
            AromaticityOptions any;
            any.dearomatize_check = false;
            DearomatizationsStorage storage;
            Dearomatizer(read, nullptr, any).enumerateDearomatizations(storage);
            ASSERT_GT(storage.getGroupCount(), 0);
            int tried = 0;
            for (int g = 0; g < storage.getGroupCount(); g++)
            {
                for (int j = 0; j < storage.getGroupDearomatizationCount(g); j++)
                {
                    Molecule kekule;
                    kekule.clone(read, nullptr, nullptr);
                    MoleculeDearomatizer(kekule, storage).applyDearomatization(g, j);
                    for (int other = 0; other < storage.getGroupCount(); other++)
                    {
                        if (other != g && storage.getGroupDearomatizationCount(other) > 0)
                            MoleculeDearomatizer(kekule, storage).applyDearomatization(other, 0);
                    }
                    kekule.aromatize(method(number));
                    EXPECT_EQ(formula, grossFormula(kekule)) << "structure " << j;
                    EXPECT_EQ(expected, canonicalSmiles(kekule)) << "structure " << j;
                    tried++;
                }
            }
            EXPECT_GT(tried, 0);
        }
    }
}

// The shared sets: every molecule is read; aromatizing keeps every hydrogen count; and the
// aromatic and the Kekule route give the same canonical SMILES under both methods.
TEST(AromaticInput, SharedSetsGiveTheSameTextFromBothRoutes)
{
    const std::vector<std::string> molecules = sharedSets();
    int unreadable = 0;
    int hydrogenChanges = 0;
    int mismatches[2] = {0, 0};
    int failures = 0;
    for (const std::string& smiles : molecules)
    {
        Molecule read;
        try
        {
            loadSmiles(smiles, read);
        }
        catch (const Exception& e)
        {
            if (unreadable++ < 10)
                ADD_FAILURE() << smiles << ": " << e.message();
            continue;
        }
        for (int number = 0; number < 2; number++)
        {
            try
            {
                Molecule mol;
                mol.clone(read, nullptr, nullptr);
                std::vector<int> before;
                for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
                    before.push_back(mol.getImplicitH_NoThrow(v, -1));
                mol.aromatize(method(number));
                size_t k = 0;
                bool same = true;
                for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
                    same = same && before[k++] == mol.getImplicitH_NoThrow(v, -1);
                if (!same && hydrogenChanges++ < 10)
                    ADD_FAILURE() << smiles << ": hydrogens changed by aromatize, method " << number;

                const std::string a = canonicalSmiles(mol);
                const std::string b = kekuleRoute(smiles, method(number));
                if (a != b && mismatches[number]++ < 10)
                    ADD_FAILURE() << smiles << ", method " << number << "\n  aromatic route " << a
                                  << "\n  Kekule route   " << b;
            }
            catch (const Exception& e)
            {
                if (failures++ < 10)
                    ADD_FAILURE() << smiles << ", method " << number << ": " << e.message();
            }
        }
    }
    std::printf("%d molecules, %d unreadable, %d hydrogen changes, %d failures, mismatches %d (method 0) and %d "
                "(method 1)\n",
                static_cast<int>(molecules.size()), unreadable, hydrogenChanges, failures, mismatches[0],
                mismatches[1]);
    EXPECT_EQ(0, unreadable);
    EXPECT_EQ(0, hydrogenChanges);
    EXPECT_EQ(0, failures);
    EXPECT_EQ(0, mismatches[0]);
    EXPECT_EQ(0, mismatches[1]);
}
