// YcrLoader: reads a YCR container ("YR2", or the first version "YCR") back into a
// Reaction; the reaction format detector calls it for such input.
#pragma once

#include "base/exception.h"

namespace velmor
{
    class Reaction;
    class Scanner;

    class YcrLoader
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "YCR loader: ");

        explicit YcrLoader(Scanner& scanner);

        YcrLoader(const YcrLoader&) = delete;
        YcrLoader& operator=(const YcrLoader&) = delete;

        void loadReaction(Reaction& rxn);

    private:
        Scanner& _scanner;
    };
}
