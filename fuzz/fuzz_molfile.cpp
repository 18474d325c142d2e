// Fuzz target: Molfile text (V2000, V3000, RG-file) read as a molecule and as a query.
#include <cstdint>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/molfile_loader.h"
#include "fuzz_input.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    try
    {
        BufferScanner scanner(data, static_cast<int>(size));
        MolfileLoader loader(scanner);
        Molecule mol;
        loader.loadMolecule(mol);
    }
    catch (Exception&)
    {
    }
    try
    {
        BufferScanner scanner(data, static_cast<int>(size));
        MolfileLoader loader(scanner);
        QueryMolecule query;
        loader.loadQueryMolecule(query);
    }
    catch (Exception&)
    {
    }
    return 0;
}
