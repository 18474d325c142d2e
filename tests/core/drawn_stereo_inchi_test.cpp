// The Molfile that the core writes for a structure without a drawing shows its stereocentres
// unambiguously: the IUPAC InChI program, perceiving the stereo from the drawing and its
// wedges alone, gives the InChI of the structure and reports no ambiguous centre. Bridged
// polycycles are drawn with neighbours in one line through a centre; the wedge goes where
// that does not matter.
#include <gtest/gtest.h>
#include <inchi_api.h>

#include <mutex>
#include <string>

#include "base/array.h"
#include "base/buffer_scanner.h"
#include "descriptors/inchi_library_lock.h"
#include "descriptors/inchi_wrapper.h"
#include "formats/molfile_loader.h"
#include "formats/smiles_loader.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "reaction_search_session.h"
#include "zolta_api.h"

using namespace reaction_search_session;
using namespace velmor;

namespace
{
    struct DrawingInchi
    {
        std::string inchi;
        std::string message;
    };

    // The library's InChI of the Molfile's drawing: coordinates and wedges, no parities.
    DrawingInchi inchiOfDrawing(const std::string& molfile)
    {
        Molecule mol;
        BufferScanner scanner(molfile.c_str());
        MolfileLoader loader(scanner);
        loader.loadMolecule(mol);
        mol.dearomatize(AromaticityOptions());

        InchiWrapper wrapper;
        inchi_Input input{};
        Array<tagInchiAtom> atoms;
        Array<tagINCHIStereo0D> stereo;
        wrapper.generateInchiInput(mol, input, atoms, stereo, nullptr);
        input.stereo0D = nullptr;
        input.num_stereo0D = 0;

        std::lock_guard<std::mutex> guard(InchiLibraryLock::mutex());
        inchi_Output output{};
        GetINCHI(&input, &output);
        DrawingInchi result{output.szInChI != nullptr ? output.szInChI : "",
                            output.szMessage != nullptr ? output.szMessage : ""};
        FreeINCHI(&output);
        return result;
    }

    std::string inchiOfSmiles(const std::string& smiles)
    {
        Molecule mol;
        BufferScanner scanner(smiles.c_str());
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
        InchiWrapper wrapper;
        Array<char> inchi;
        wrapper.saveMoleculeIntoInchi(mol, inchi);
        return inchi.ptr();
    }
}

TEST(DrawnStereoInchi, BridgedCentresAreDrawnUnambiguously)
{
    const char* const inputs[] = {
        // Two neighbours of a centre drawn in one line through it.
        "CN1CCC2(CCCC1[C@H]2O)c3cccc(O)c3",
        "C1CCN2C[C@H]3C[C@H](CN4CCCC[C@@H]34)[C@H]2C1",
        "C1[C@@H]2N[C@H](Cc3ccccc13)c4ccccc24",
        // Bornanes: three neighbours of a quaternary centre drawn on one side of it.
        "CC1(C)[C@@H]2CC[C@]1(C)C(=O)C2=O",
        "CC(C)(N)CO[C@H]1C[C@@H]2CC[C@]1(C)C2(C)C",
    };
    inConfiguredSession([&] {
        for (const char* smiles : inputs)
        {
            const std::string molfile = resultText(pexalMolfile(smiles, length(smiles)));
            ASSERT_NE(molfile.find("M  END"), std::string::npos) << smiles << ": " << molfile;
            const DrawingInchi drawn = inchiOfDrawing(molfile);
            EXPECT_EQ(drawn.inchi, inchiOfSmiles(smiles)) << smiles << "\n" << molfile;
            EXPECT_EQ(drawn.message.find("Ambiguous"), std::string::npos) << smiles << ": " << drawn.message;
        }
    });
}
