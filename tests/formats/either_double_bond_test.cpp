// Double bonds without a configuration in the drawn formats: a double bond that could be cis
// or trans but holds no parity is written "either" (V2000 stereo 3, V3000 CFG=2, CML's MDL
// convention value 3), so that a reader takes no geometry from the drawing; a bond with a
// parity, one that cannot be stereo, and one in a small ring are written plain.
#include <gtest/gtest.h>

#include <string>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/cml_saver.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "formats/smiles_loader.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    void loadSmiles(const char* smiles, Molecule& mol)
    {
        BufferScanner scanner(smiles);
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    std::string molfile(Molecule& mol, int mode)
    {
        Array<char> text;
        ArrayOutput output(text);
        MolfileSaver saver(output);
        saver.format_mode = mode;
        saver.saveMolecule(mol);
        return std::string(text.ptr(), text.size());
    }

    std::string cml(Molecule& mol)
    {
        Array<char> text;
        ArrayOutput output(text);
        CmlSaver saver(output);
        saver.saveMolecule(mol);
        return std::string(text.ptr(), text.size());
    }

    int occurrences(const std::string& text, const std::string& what)
    {
        int count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            count++;
        return count;
    }

    // The V2000 bond lines whose stereo field is 3.
    int v2000EitherBonds(const std::string& text, int atoms)
    {
        int count = 0;
        size_t at = 0;
        for (int line = 0; line < 4 + atoms; line++)
            at = text.find('\n', at) + 1;
        while (at < text.size() && text.compare(at, 3, "M  ") != 0)
        {
            if (text.compare(at + 9, 3, "  3") == 0)
                count++;
            at = text.find('\n', at) + 1;
        }
        return count;
    }

    std::string canonical(Molecule& mol)
    {
        mol.aromatize(AromaticityOptions());
        Array<char> text;
        ArrayOutput output(text);
        CanonicalSmilesSaver saver(output);
        saver.saveMolecule(mol);
        return std::string(text.ptr(), text.size());
    }
}

TEST(EitherDoubleBond, MarksDoubleBondsWithoutConfigurationInEveryDrawnFormat)
{
    struct Case
    {
        const char* smiles;
        int either;
    };
    const Case cases[] = {
        {"CC=CC", 1},
        {"NC(=O)C=CC(=O)[O-]", 1},
        {"CC=NO", 1},
        {"CC=CC=CC", 2},
        // Nine ring atoms hold a trans double bond as well.
        {"C1CCCCCC=CC1", 1},
        {"C/C=C/C", 0},
        {"C/C=C\\C", 0},
        {"C=CC", 0},
        {"CC(=O)C", 0},
        {"C1CCC=CC1", 0},
        {"c1ccccc1", 0},
        {"CC#CC", 0},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadSmiles(c.smiles, mol);
        EXPECT_EQ(v2000EitherBonds(molfile(mol, 1), mol.vertexCount()), c.either) << c.smiles;
        EXPECT_EQ(occurrences(molfile(mol, 2), " CFG=2"), c.either) << c.smiles;
        EXPECT_EQ(occurrences(cml(mol), "conventionValue=\"3\""), c.either) << c.smiles;
    }
}

TEST(EitherDoubleBond, DrawnMoleculeReadsBackWithoutAnInventedConfiguration)
{
    // Coordinates that draw every double bond trans: the file must still say "either".
    const char* const inputs[] = {"CC=CC", "NC(=O)C=CC(=O)[O-]", "CC=CC=CC"};
    for (const char* smiles : inputs)
    {
        Molecule mol;
        loadSmiles(smiles, mol);
        const std::string expected = canonical(mol);
        for (int a = mol.vertexBegin(); a != mol.vertexEnd(); a = mol.vertexNext(a))
            mol.setAtomXyz(a, static_cast<float>(a), static_cast<float>(a % 2), 0.f);
        for (int mode : {1, 2})
        {
            const std::string text = molfile(mol, mode);
            Molecule back;
            BufferScanner scanner(text.c_str());
            MolfileLoader loader(scanner);
            loader.loadMolecule(back);
            EXPECT_EQ(canonical(back), expected) << smiles << " mode " << mode;
        }
    }
}
