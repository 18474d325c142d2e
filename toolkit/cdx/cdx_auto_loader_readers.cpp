// The CDX and CDXML readers that the molecule and reaction auto loaders call through their
// slots. The loaders name every value they refuse themselves; whatever else might still
// leave them (a value error, a container's index error or a standard library failure no
// loader caught) becomes the loader's own error here, with the same text, so that callers
// that catch toolkit errors see every failure of a bad drawing.
#include <stdexcept>

#include "base/reader_failures.h"
#include "base/scanner.h"
#include "cdx/cdx_value_text.h"
#include "cdx/molecule_cdxml_loader.h"
#include "cdx/reaction_cdxml_loader.h"
#include "formats/cml_loader.h"
#include "formats/molecule_auto_loader.h"
#include "formats/reaction_auto_loader.h"
#include "molecule/base_molecule.h"
#include "reaction/reaction.h"

using namespace velmor;

namespace
{
    template <typename Error, typename Operation> void runLoader(Operation operation)
    {
        try
        {
            withContainerFailuresAs<Error>(operation);
        }
        catch (const cdxtext::BadValue& e)
        {
            throw Error("%s", e.message());
        }
        catch (const std::logic_error& e)
        {
            throw Error("%s", e.what());
        }
        catch (const std::runtime_error& e)
        {
            throw Error("%s", e.what());
        }
    }

    void readMolecule(Scanner& input, BaseMolecule& mol, const LoaderOptions& options, bool binary)
    {
        runLoader<MoleculeCdxmlLoader::Error>([&] {
            MoleculeCdxmlLoader loader(input, binary, false);
            copyStereocentersOptions(loader, options);
            loader.loadMolecule(mol, false);
        });
    }

    std::unique_ptr<BaseReaction> readReaction(Scanner& input, const LoaderOptions& options, bool binary)
    {
        auto reaction = std::make_unique<Reaction>();
        runLoader<ReactionCdxmlLoader::Error>([&] {
            ReactionCdxmlLoader loader(input, binary);
            copyStereocentersOptions(loader, options);
            loader.loadReaction(*reaction);
        });
        return reaction;
    }
}

void MoleculeCdxmlLoader::installAutoLoaderReaders()
{
    MoleculeAutoLoader::setCdxReader(&readMolecule);
    ReactionAutoLoader::setCdxReactionReader(&readReaction);
}
