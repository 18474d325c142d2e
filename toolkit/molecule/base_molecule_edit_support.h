// Small helpers for the BaseMolecule editing passes (expansion, collapse, template groups):
// the text a record keeps in a char array, whether an atom list holds an atom, and the
// cancellation check between steps.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "base/array.h"
#include "base/cancellation_handler.h"
#include "molecule/base_molecule.h"
#include "molecule/dov_text_helpers.h"

namespace velmor
{
    namespace edit_support
    {
        // The text up to the first nul, or the whole array when it has none.
        inline std::string textOf(const Array<char>& text)
        {
            return charArrayText(text);
        }

        // Stores the text with its terminating nul.
        inline void setText(Array<char>& target, const std::string& text)
        {
            target.copy(text.c_str(), static_cast<int>(text.size()) + 1);
        }

        inline bool containsAtom(const Array<int>& atoms, int atom)
        {
            for (int i = 0; i < atoms.size(); i++)
                if (atoms[i] == atom)
                    return true;
            return false;
        }

        // Throws the thread's cancellation message when its handler has given up.
        inline void pollCancellation()
        {
            const std::shared_ptr<CancellationHandler> cancellation = getCancellationHandler();
            if (cancellation && cancellation->isCancelled())
                throw BaseMolecule::Error("%s", cancellation->cancelledRequestMessage());
        }
    }
}
