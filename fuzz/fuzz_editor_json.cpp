// Fuzz target: the editor JSON molecule reader, into a molecule and into a query molecule,
// and the editor JSON writer's output of every molecule that reads, which must read back.
#include <cstdint>
#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "document/molecule_json_loader.h"
#include "document/molecule_json_saver.h"
#include "fuzz_input.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    // A drawing with arrows is a reaction, not a molecule; read it as one so that the
    // drawing objects are read too.
    bool load(const uint8_t* data, size_t size, BaseMolecule& target)
    {
        try
        {
            BufferScanner scanner(data, static_cast<int>(size));
            MoleculeJsonLoader loader(scanner);
            loader.loadMolecule(target, true);
            return true;
        }
        catch (Exception&)
        {
            return false;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    QueryMolecule query;
    load(data, size, query);

    Molecule mol;
    if (!load(data, size, mol))
        return 0;
    std::string text;
    if (!zolta_fuzz::written(text, [&mol](Output& out) { MoleculeJsonSaver(out).saveMolecule(mol); }))
        return 0;
    try
    {
        BufferScanner scanner(text.data(), static_cast<int>(text.size()));
        MoleculeJsonLoader loader(scanner);
        Molecule again;
        loader.loadMolecule(again, true);
    }
    catch (Exception& e)
    {
        zolta_fuzz::unreadable("editor JSON", text, e);
    }
    return 0;
}
