// ReactionCmlLoader: reads a plain reaction from CML text: the "reaction" element at the
// top of the document or under a top-level "cml", and one CmlLoader per component of its
// reactant, product and spectator (catalyst) lists. Used by the reaction format detection.
#pragma once

#include "base/exception.h"
#include "formats/loader_options.h"
#include "molecule/stereocenters_options.h"
#include "molecule/valence_mode.h"

namespace velmor
{
    class BaseReaction;
    class Scanner;

    // Of the LoaderOptions members it takes those that copyStereocentersOptions copies,
    // and hands them to the reader of each component.
    class ReactionCmlLoader : private LoaderOptions
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction CML loader: ");

        explicit ReactionCmlLoader(Scanner& scanner);

        ReactionCmlLoader(const ReactionCmlLoader&) = delete;
        ReactionCmlLoader& operator=(const ReactionCmlLoader&) = delete;

        // Components read before a failing one stay in the reaction.
        void loadReaction(BaseReaction& rxn);

        using LoaderOptions::ignore_bad_valence;
        using LoaderOptions::stereocenters_options;
        using LoaderOptions::valence_mode;

    private:
        Scanner& _scanner;
    };
}
