// Fuzz target: the editor JSON molecule reader, into a molecule and into a query molecule,
// directly and through the format-detecting loader (where a container's or a number
// parser's message is a finding), and the editor JSON writer's output of every molecule that
// reads, which must read back.
// The same input is also read as a reaction through the reaction auto loader (plain, query,
// and a pathway for a drawing with multi-tailed arrows); what reads is written with and
// without scheme output, and what is written must read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "document/molecule_json_loader.h"
#include "document/molecule_json_saver.h"
#include "document/reaction_json_loader.h"
#include "document/reaction_json_saver.h"
#include "formats/molecule_auto_loader.h"
#include "formats/reaction_auto_loader.h"
#include "fuzz_input.h"
#include "molecule/molecule.h"
#include "reaction/base_reaction.h"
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

    std::unique_ptr<BaseReaction> loadReaction(const char* text, int size, bool query)
    {
        BufferScanner scanner(text, size);
        ReactionAutoLoader loader(scanner);
        loader.input_format = "dov";
        return loader.loadReaction(query);
    }

    void reactionRoundTrip(const uint8_t* data, size_t size, bool query)
    {
        std::unique_ptr<BaseReaction> rxn;
        try
        {
            rxn = loadReaction(reinterpret_cast<const char*>(data), static_cast<int>(size), query);
        }
        catch (Exception&)
        {
            return;
        }
        for (bool scheme : {false, true})
        {
            std::string text;
            const bool saved = zolta_fuzz::written(text, [&rxn, scheme](Output& out) {
                ReactionJsonSaver saver(out);
                saver.schemeOutput = scheme;
                saver.saveReaction(*rxn);
            });
            if (!saved)
                continue;
            try
            {
                loadReaction(text.data(), static_cast<int>(text.size()), query);
            }
            catch (Exception& e)
            {
                zolta_fuzz::unreadable("editor JSON reaction", text, e);
            }
        }
    }

    // The cartridge reads a row through the format-detecting loader: the reader's errors are
    // answers there, a container's or a number parser's message (an input that no reader
    // checked) is a finding.
    void autoLoaded(const uint8_t* data, size_t size, bool query)
    {
        try
        {
            BufferScanner scanner(data, static_cast<int>(size));
            MoleculeAutoLoader loader(scanner);
            loader.input_format = "dov";
            if (query)
            {
                QueryMolecule mol;
                loader.loadQueryMolecule(mol);
            }
            else
            {
                Molecule mol;
                loader.loadMolecule(mol);
            }
        }
        catch (Exception& e)
        {
            if (zolta_fuzz::internalMessage(e.message(), std::string(reinterpret_cast<const char*>(data), size)))
            {
                std::fprintf(stderr, "editor JSON: an internal error reached the caller: %s\n", e.message());
                std::abort();
            }
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    MoleculeJsonLoader::installAutoLoaderReader();
    autoLoaded(data, size, false);
    autoLoaded(data, size, true);
    ReactionJsonLoader::installAutoLoaderReader();
    reactionRoundTrip(data, size, false);
    reactionRoundTrip(data, size, true);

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
