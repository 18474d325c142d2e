// ReactionCmlSaver: writes one reaction as CML: the reaction frame as text and every
// reactant, product and catalyst through a CmlSaver without document header. Used by the
// cartridge's reaction-to-CML conversion.
#pragma once

#include "base/exception.h"

namespace velmor
{
    class BaseReaction;
    class Output;

    class ReactionCmlSaver
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction CML saver: ");

        explicit ReactionCmlSaver(Output& output);

        ReactionCmlSaver(const ReactionCmlSaver&) = delete;
        ReactionCmlSaver& operator=(const ReactionCmlSaver&) = delete;

        // Every component must be a plain molecule. The frame lines are written as they
        // come, so a failing component leaves the lines before it in the output.
        void saveReaction(BaseReaction& rxn);

        // Without the XML declaration and the "cml" lines.
        bool no_header = false;

    private:
        Output& _output;
    };
}
