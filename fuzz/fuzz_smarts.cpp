// Fuzz target: SMARTS text read as a query molecule, as a substructure search reads it.
#include <cstdint>

#include "formats/smiles_loader.h"
#include "fuzz_input.h"
#include "search/query_molecule.h"

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    zolta_fuzz::readInto(data, size, &SmilesLoader::loadSMARTS);
    return 0;
}
