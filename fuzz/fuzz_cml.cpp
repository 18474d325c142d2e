// Fuzz target: the CML readers (molecule, query, reaction), and the CML writer's output
// of every molecule that reads, which must read back.
#include <cstdint>
#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/cml_loader.h"
#include "formats/cml_reaction_loader.h"
#include "formats/cml_saver.h"
#include "fuzz_input.h"
#include "molecule/molecule.h"
#include "reaction/reaction.h"
#include "search/query_molecule.h"

using namespace velmor;

// Runs the same input through the query, reaction and molecule readers in turn, each on its own
// scanner, so that a rejection by one does not keep the next from running. Only a molecule that
// loads goes on to the writer and back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    zolta_fuzz::readInto(data, size, &CmlLoader::loadQueryMolecule);
    try
    {
        BufferScanner scanner(data, static_cast<int>(size));
        ReactionCmlLoader loader(scanner);
        Reaction rxn;
        loader.loadReaction(rxn);
    }
    catch (Exception&)
    {
    }

    // Declared outside the try block because the writer below still needs it.
    Molecule mol;
    try
    {
        BufferScanner scanner(data, static_cast<int>(size));
        CmlLoader loader(scanner);
        loader.loadMolecule(mol);
    }
    catch (Exception&)
    {
        // Leaving here keeps a partly loaded molecule away from the writer.
        return 0;
    }
    std::string text;
    // Text is read back only if the writer succeeded.
    if (zolta_fuzz::written(text, [&mol](Output& out) { CmlSaver(out).saveMolecule(mol); }))
        zolta_fuzz::readBack("CML", text, &CmlLoader::loadMolecule);
    return 0;
}
