// YcmSaver: writes one Molecule as a YCM container (tag "YM2", a flags byte, a plain CMF
// stream and optionally its coordinate block), the compact form that the conversion
// functions return outside an index.
#pragma once

#include "base/exception.h"

namespace velmor
{
    class Molecule;
    class Output;

    class YcmSaver
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "YCM saver: ");

        explicit YcmSaver(Output& output);

        YcmSaver(const YcmSaver&) = delete;
        YcmSaver& operator=(const YcmSaver&) = delete;

        void saveMolecule(Molecule& mol);

        // True when the first three bytes are "YCM" or "YM2".
        static bool checkTag(const char* prefix);

        bool write_coordinates = false;
        bool keep_bond_directions = false;
        bool keep_highlighting = false;
        bool keep_mapping = false;

    private:
        Output& _output;
    };
}
