// ReactionJsonLoader: reads a reaction from a structure editor JSON document. The document
// keeps no reaction structure of its own that is relied on: the whole drawing is read as
// one molecule with its arrows, pluses and texts, and the multi-step detector says which
// molecules are reactants, products, catalysts and so on, and whether the drawing is one
// reaction, a multi-step reaction or a pathway. The reaction auto loader uses it.
#pragma once

#include <memory>

#include "base/rapidjson_config.h"
#include <rapidjson/fwd.h>

#include "base/exception.h"
#include "formats/loader_options.h"

namespace velmor
{
    class BaseMolecule;
    class BaseReaction;
    class Molecule;
    class MoleculeJsonLoader;
    class QueryMolecule;
    struct DrawingUnitsOptions;

    class ReactionJsonLoader
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction DOV loader: ");

        // The document and the units must outlive the loader; the nodes are moved out of
        // the document into the inner molecule reader.
        ReactionJsonLoader(rapidjson::Document& document, DrawingUnitsOptions& units);
        ~ReactionJsonLoader();

        ReactionJsonLoader(const ReactionJsonLoader&) = delete;
        ReactionJsonLoader& operator=(const ReactionJsonLoader&) = delete;

        // skip_3d_stereocenters is not kept.
        void setOptions(const LoaderOptions& options);
        // Fills rxn (a Reaction, QueryReaction or PathwayReaction) from the document; a
        // query reaction reads the drawing as a query molecule. A drawing that shows a
        // pathway needs a PathwayReaction.
        void loadReaction(BaseReaction& rxn);

        // Lets the reaction auto loader, which sits below this area, read editor JSON.
        static void installAutoLoaderReader();

    private:
        LoaderOptions _options;
        std::unique_ptr<MoleculeJsonLoader> _loader;
        DrawingUnitsOptions& _units;
        std::unique_ptr<Molecule> _molecule;
        std::unique_ptr<QueryMolecule> _queryMolecule;
        BaseMolecule* _drawing = nullptr;
    };
}
