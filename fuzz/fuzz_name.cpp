// Fuzz target: chemical names through the name reader. Whatever builds must survive our own
// writers: its SMILES and canonical SMILES are read back as SMILES; failing to read our own
// output aborts with the text and the error. Names the reader refuses are fine.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/exception.h"
#include "descriptors/name_parser.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/smiles_loader.h"
#include "formats/smiles_saver.h"
#include "fuzz_input.h"
#include "molecule/molecule.h"

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    // The reader takes a zero-terminated name: it ends at the first zero byte.
    const std::string name(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    // One parser for the run: building its dictionary costs more than most names, and a
    // parser stays usable after any failure.
    static MoleculeNameParser parser;
    Molecule mol;
    try
    {
        parser.parseMolecule(name.c_str(), mol);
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
    return 0;
}
