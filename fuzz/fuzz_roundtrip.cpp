// Fuzz target: whatever the auto loader accepts must survive our own writers. The molecule
// is written as SMILES, canonical SMILES and Molfile, and each text is read back; failing to
// read our own output aborts with the text and the error. Errors of the first load and
// writers refusing a molecule are fine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/string_output.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/molecule_auto_loader.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "formats/smiles_loader.h"
#include "formats/smiles_saver.h"
#include "fuzz_input.h"
#include "molecule/molecule.h"

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    Molecule mol;
    try
    {
        BufferScanner scanner(data, static_cast<int>(size));
        MoleculeAutoLoader loader(scanner);
        loader.loadMolecule(mol);
    }
    catch (Exception&)
    {
        return 0;
    }

    std::string smiles;
    if (zolta_fuzz::written(smiles, [&](Output& out) { SmilesSaver(out).saveMolecule(mol); }))
        zolta_fuzz::readBack("SMILES", smiles, &SmilesLoader::loadMolecule);
    std::string canonical;
    if (zolta_fuzz::written(canonical, [&](Output& out) { CanonicalSmilesSaver(out).saveMolecule(mol); }))
        zolta_fuzz::readBack("canonical SMILES", canonical, &SmilesLoader::loadMolecule);
    std::string molfile;
    if (zolta_fuzz::written(molfile, [&](Output& out) {
            MolfileSaver saver(out);
            saver.omit_date = true;
            saver.saveMolecule(mol);
        }))
        zolta_fuzz::readBack("Molfile", molfile, &MolfileLoader::loadMolecule);
    return 0;
}
