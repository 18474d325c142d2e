// YcmLoader: reads a YCM container ("YM2", or the first version "YCM") back into a
// Molecule; the molecule auto loader hands such input to it.
#pragma once

#include "base/exception.h"

namespace velmor
{
    class Molecule;
    class Scanner;

    class YcmLoader
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "YCM loader: ");

        explicit YcmLoader(Scanner& scanner);

        YcmLoader(const YcmLoader&) = delete;
        YcmLoader& operator=(const YcmLoader&) = delete;

        void loadMolecule(Molecule& mol);

    private:
        Scanner& _scanner;
    };
}
