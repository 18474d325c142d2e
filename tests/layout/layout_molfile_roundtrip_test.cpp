// The drawing written for a structure read without coordinates keeps its stereo: every
// molecule of the NCI set and a tenth of the ZINC set, laid out as the core's writers lay it out (simple layout, wedges
// marked for the drawing) and written as a Molfile, reads back with the canonical SMILES it
// had, cis-trans bonds and stereocentres included.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "formats/smiles_loader.h"
#include "layout/molecule_layout.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "../base/test_data.h"

using namespace velmor;

namespace
{
    std::string canonical(Molecule& mol)
    {
        Molecule copy;
        copy.clone(mol, nullptr, nullptr);
        copy.aromatize(AromaticityOptions());
        Array<char> text;
        ArrayOutput output(text);
        CanonicalSmilesSaver saver(output);
        saver.saveMolecule(copy);
        return std::string(text.ptr(), text.size());
    }

    // Draws the molecule when it has no drawing yet, then writes it in the given dialect.
    std::string drawnMolfile(Molecule& mol, int mode)
    {
        if (!BaseMolecule::hasCoord(mol))
        {
            MoleculeLayout layout(mol, false);
            layout.make();
            mol.clearBondDirections();
            mol.stereocenters.markBonds(mol);
            mol.alleneStereo.markBonds(mol);
        }
        Array<char> text;
        ArrayOutput output(text);
        MolfileSaver saver(output);
        saver.format_mode = mode;
        saver.saveMolecule(mol);
        return std::string(text.ptr(), text.size());
    }

    std::string readBack(const std::string& molfile)
    {
        Molecule mol;
        BufferScanner scanner(molfile.c_str());
        MolfileLoader loader(scanner);
        loader.loadMolecule(mol);
        return canonical(mol);
    }
    // Every line's SMILES (its first word); gzip files are read through zlib. Lines are
    // taken one in step.
    std::vector<std::string> smilesOf(const std::string& name, int step)
    {
        std::vector<std::string> all;
        const std::string path = std::string(testData("")) + "/" + name;
        gzFile file = gzopen(path.c_str(), "rb");
        if (file == nullptr)
            return all;
        char buffer[4096];
        int number = 0;
        while (gzgets(file, buffer, sizeof(buffer)) != nullptr)
        {
            if (number++ % step != 0)
                continue;
            const std::string line = buffer;
            all.push_back(line.substr(0, line.find_first_of(" \t\r\n")));
        }
        gzclose(file);
        return all;
    }
}

TEST(LayoutMolfileRoundtrip, EveryMoleculeKeepsItsCanonicalSmiles)
{
    struct Case
    {
        const char* file;
        int step;
        int least;
    };
    // Every NCI molecule (Kekule SMILES without stereo) and every tenth ZINC line (E/Z bonds,
    // stereocentres).
    const Case cases[] = {{"nci-5k.smi", 1, 4900}, {"znp.50k.smi.gz", 10, 4900}};
    for (const Case& c : cases)
    {
        int read = 0;
        std::vector<std::string> failures;
        for (const std::string& smiles : smilesOf(c.file, c.step))
        {
            Molecule mol;
            try
            {
                BufferScanner scanner(smiles.c_str());
                SmilesLoader loader(scanner);
                loader.loadMolecule(mol);
            }
            catch (const Exception&)
            {
                continue;
            }
            read++;
            const std::string expected = canonical(mol);
            const std::string v2000 = drawnMolfile(mol, 1);
            const std::string v3000 = drawnMolfile(mol, 2);
            for (const std::string* text : {&v2000, &v3000})
            {
                std::string got;
                try
                {
                    got = readBack(*text);
                }
                catch (const Exception& e)
                {
                    got = std::string("error: ") + e.what();
                }
                if (got != expected)
                    failures.push_back(smiles + " -> " + got + " (expected " + expected + ")");
            }
        }
        EXPECT_GT(read, c.least) << c.file;
        EXPECT_TRUE(failures.empty()) << failures.size() << " writings differ in " << c.file;
        for (size_t i = 0; i < failures.size() && i < 30; i++)
            ADD_FAILURE() << failures[i];
    }
}
