// Fuzz target: Molfile text (V2000, V3000, RG-file) read as a molecule and as a query, with the
// built-in nucleotides installed so that nucleotide template atoms are split.
#include <cstdint>

#include "biopolymer/nucleotide_parts_provider.h"
#include "formats/molfile_loader.h"
#include "fuzz_input.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = (NucleotidePartsProvider::install(), true);
    (void)installed;
    if (zolta_fuzz::tooLarge(size))
        return 0;
    zolta_fuzz::readInto(data, size, &MolfileLoader::loadMolecule);
    zolta_fuzz::readInto(data, size, &MolfileLoader::loadQueryMolecule);
    return 0;
}
