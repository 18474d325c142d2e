// Structures that compound collections hold and that once got refused, two keys or a lost
// mark: each is read, its formula and stereo checked, and its canonical SMILES compared
// across the routes that must agree.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/string_output.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "formats/smiles_loader.h"
#include "formats_test_support.h"
#include "molecule/aromaticity_options.h"
#include "molecule/element.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    using formats_test_support::canonicalSmiles;

    void loadSmiles(const std::string& smiles, Molecule& mol)
    {
        BufferScanner scanner(smiles.c_str());
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    std::string molfileOf(Molecule& mol)
    {
        std::string text;
        StringOutput out(text);
        MolfileSaver saver(out);
        saver.saveMolecule(mol);
        return text;
    }

    void loadMolfile(const std::string& text, Molecule& mol)
    {
        BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        MolfileLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    // Hill-order formula with the total charge, e.g. "C18H10O4+2".
    std::string formulaOf(Molecule& mol)
    {
        std::map<std::string, int> counts;
        int hydrogens = 0;
        int charge = 0;
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
        {
            const int number = mol.getAtomNumber(i);
            charge += mol.getAtomCharge(i);
            if (number == 1)
                hydrogens++;
            else
                counts[Element::toString(number)]++;
            hydrogens += mol.getImplicitH(i);
        }
        std::string text;
        auto put = [&text](const std::string& symbol, int n) {
            if (n == 0)
                return;
            text += symbol;
            if (n > 1)
                text += std::to_string(n);
        };
        put("C", counts["C"]);
        put("H", hydrogens);
        for (const auto& entry : counts)
            if (entry.first != "C")
                put(entry.first, entry.second);
        if (charge != 0)
            text += (charge > 0 ? "+" : "") + std::to_string(charge);
        return text;
    }

    std::string aromaticCanonical(Molecule& source, int method)
    {
        Molecule mol;
        mol.clone(source, nullptr, nullptr);
        AromaticityOptions options;
        options.method = method;
        mol.aromatize(options);
        return canonicalSmiles(mol);
    }

    struct Case
    {
        const char* smiles;
        const char* formula;
        int stereocenters;
        // The same structure drawn otherwise (Kekule, other atom order), or null.
        const char* sameAs;
    };

    const Case CASES[] = {
        // Aromatic input whose Kekule structure exists, though the model would not call every ring aromatic.
        {"Cc1nc2cccc3cccc([nH]1)c23", "C12H10N2", 0, "CC1=NC2=CC=CC3=CC=CC(N1)=C23"},
        {"C=c1sc(=C)s1", "C4H4S2", 0, "C=C1SC(=C)S1"},
        {"c1ccc(-c2nn3nnnc3c3ccccc23)cc1", "C14H9N5", 0, nullptr},
        // Aromatic phosphorus carries a tetrahedral mark.
        {"N[p@@]1(Cl)n[p@@](N)(Cl)np(n1)(N2CC2)N3CC3", "C4H12Cl2N7P3", 2, nullptr},
        // Coumarin: aromatic or Kekule, one key under either method.
        {"O=c1ccc2ccccc2o1", "C9H6O2", 0, "O=C1C=CC2=CC=CC=C2O1"},
        {"c1cc2oc1cc1ccc([o+]1)c1ccc(cc3ccc2[o+]3)o1", "C18H10O4+2", 0, nullptr},
        {"ClP1(Cl)=NP(Cl)(Cl)=NP(Cl)(Cl)=N1", "Cl6N3P3", 0, "Clp1(Cl)np(Cl)(Cl)np(Cl)(Cl)n1"},
    };

    void checkCase(const Case& c)
    {
        Molecule mol;
        loadSmiles(c.smiles, mol);
        EXPECT_EQ(formulaOf(mol), c.formula);
        EXPECT_EQ(mol.stereocenters.size(), c.stereocenters);
        for (int method = 0; method <= 1; method++)
        {
            const std::string key = aromaticCanonical(mol, method);
            if (c.sameAs != nullptr)
            {
                Molecule other;
                loadSmiles(c.sameAs, other);
                EXPECT_EQ(aromaticCanonical(other, method), key) << "method " << method;
            }
            // Written as a Molfile after aromatization and read back: the same structure.
            Molecule aromatic;
            aromatic.clone(mol, nullptr, nullptr);
            AromaticityOptions options;
            options.method = method;
            aromatic.aromatize(options);
            Molecule back;
            loadMolfile(molfileOf(aromatic), back);
            EXPECT_EQ(formulaOf(back), c.formula) << "method " << method;
            // The canonical key reads back to itself.
            Molecule reread;
            loadSmiles(key, reread);
            EXPECT_EQ(formulaOf(reread), c.formula) << key;
            EXPECT_EQ(reread.stereocenters.size(), c.stereocenters) << key;
        }
    }

    TEST(StructureIdentityCases, ReadWithFormulaStereoAndOneKey)
    {
        for (const Case& c : CASES)
        {
            SCOPED_TRACE(c.smiles);
            try
            {
                checkCase(c);
            }
            catch (const Exception& e)
            {
                ADD_FAILURE() << "refused: " << e.message();
            }
        }
    }

    // A double bond leaving an aromatic ring atom keeps its E/Z: the two isomers get two keys,
    // each reading back to itself.
    TEST(StructureIdentityCases, DoubleBondAtAromaticAtomKeepsItsParity)
    {
        const std::pair<const char*, const char*> pairs[] = {
            {"O/N=c1/ccoc2ccccc12", "O\\N=c1/ccoc2ccccc12"},
            {"Cn1cccc/c1=N\\O", "Cn1cccc/c1=N/O"},
        };
        for (const auto& pair : pairs)
        {
            SCOPED_TRACE(pair.first);
            Molecule e, z;
            loadSmiles(pair.first, e);
            loadSmiles(pair.second, z);
            ASSERT_EQ(e.cisTrans.count(), 1);
            ASSERT_EQ(z.cisTrans.count(), 1);
            const std::string keyE = canonicalSmiles(e);
            const std::string keyZ = canonicalSmiles(z);
            EXPECT_NE(keyE, keyZ);
            for (const std::string& key : {keyE, keyZ})
            {
                Molecule back;
                loadSmiles(key, back);
                EXPECT_EQ(canonicalSmiles(back), key);
            }
        }
    }
}
