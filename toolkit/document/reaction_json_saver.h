// ReactionJsonSaver: writes a reaction (plain, query or pathway) as a structure editor JSON
// document: its molecules merged into one drawing with its arrows, pluses and texts as
// drawing objects. With schemeOutput on, the drawing is also run through the multi-step
// detector and the detected reactions are written beside it ("reaction" + n). The editor
// document and the cartridge's editor JSON output use it.
#pragma once

#include "base/exception.h"
#include "document/dov_version.h"
#include "layout/drawing_units_options.h"

namespace velmor
{
    class BaseReaction;
    class Output;

    class ReactionJsonSaver
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction DOV saver: ");

        // The output is not owned.
        explicit ReactionJsonSaver(Output& output);
        ~ReactionJsonSaver();

        ReactionJsonSaver(const ReactionJsonSaver&) = delete;
        ReactionJsonSaver& operator=(const ReactionJsonSaver&) = delete;

        // One complete document, or nothing when saving fails; rxn is not changed.
        void saveReaction(BaseReaction& rxn);

        bool computeCip = false;
        bool schemeOutput = false;
        bool prettyOutput = false;
        DOVVersion version;
        bool fixedPrecision = false;
        // Read only with fixedPrecision; negative means the "%f" form.
        int precision = -1;
        DrawingUnitsOptions unitsOptions;

    private:
        Output& _output;
    };
}
