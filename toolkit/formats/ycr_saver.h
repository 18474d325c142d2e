// YcrSaver: writes one Reaction as a YCR container (tag "YR2", a flags byte and a plain
// CRF record whose molecules may carry their coordinate blocks).
#pragma once

#include "base/exception.h"

namespace velmor
{
    class Output;
    class Reaction;

    class YcrSaver
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "YCR saver: ");

        explicit YcrSaver(Output& output);

        YcrSaver(const YcrSaver&) = delete;
        YcrSaver& operator=(const YcrSaver&) = delete;

        void saveReaction(Reaction& rxn);

        // True when the first three bytes are "YCR" or "YR2".
        static bool checkTag(const char* prefix);

        bool write_coordinates = false;
        bool keep_bond_directions = false;
        bool keep_highlighting = false;
        bool keep_mapping = false;

    private:
        Output& _output;
    };
}
