// Fuzz target: the format-detecting loader the cartridge reads every structure through,
// as a molecule and as a query.
#include <cstdint>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/molecule_auto_loader.h"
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
        MoleculeAutoLoader loader(scanner);
        Molecule mol;
        loader.loadMolecule(mol);
    }
    catch (Exception&)
    {
    }
    try
    {
        BufferScanner scanner(data, static_cast<int>(size));
        MoleculeAutoLoader loader(scanner);
        QueryMolecule query;
        loader.loadQueryMolecule(query);
    }
    catch (Exception&)
    {
    }
    return 0;
}
