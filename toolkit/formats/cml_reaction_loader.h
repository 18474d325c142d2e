// ReactionCmlLoader: reads a plain reaction from CML text: the "reaction" element at the
// top of the document or under a top-level "cml", and one CmlLoader per component of its
// reactant, product and spectator (catalyst) lists. Used by the reaction format detection.
#pragma once

#include "base/exception.h"
#include "molecule/stereocenters_options.h"
#include "molecule/valence_mode.h"

namespace velmor
{
    class BaseReaction;
    class Scanner;

    class ReactionCmlLoader
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction CML loader: ");

        explicit ReactionCmlLoader(Scanner& scanner);

        ReactionCmlLoader(const ReactionCmlLoader&) = delete;
        ReactionCmlLoader& operator=(const ReactionCmlLoader&) = delete;

        // Components read before a failing one stay in the reaction.
        void loadReaction(BaseReaction& rxn);

        StereocentersOptions stereocenters_options;
        bool ignore_bad_valence = false;
        ValenceMode valence_mode = ValenceMode::DEFAULT;

    private:
        Scanner& _scanner;
    };
}
