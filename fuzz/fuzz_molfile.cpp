// Fuzz target: Molfile text (V2000, V3000, RG-file) read as a molecule and as a query.
#include <cstdint>

#include "formats/molfile_loader.h"
#include "fuzz_input.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    zolta_fuzz::readInto(data, size, &MolfileLoader::loadMolecule);
    zolta_fuzz::readInto(data, size, &MolfileLoader::loadQueryMolecule);
    return 0;
}
