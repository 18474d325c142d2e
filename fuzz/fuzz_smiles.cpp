// Fuzz target: SMILES text read as a molecule and as a SMILES query. Clean toolkit errors
// are expected; anything else (a sanitizer report, another exception, a hang) is a finding.
#include <cstdint>

#include "formats/smiles_loader.h"
#include "fuzz_input.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    zolta_fuzz::readInto(data, size, &SmilesLoader::loadMolecule);
    zolta_fuzz::readInto(data, size, &SmilesLoader::loadQueryMolecule);
    return 0;
}
