// The two lists of structure-reading errors (a molecule's, a reaction's): failures that
// mean the structure itself could not be read or checked, as opposed to internal ones.
// Single-structure operations catch them to turn a bad structure into a warning or a
// check message.
#pragma once

#include <functional>

#include "base/array.h"

namespace zolta
{
    enum class StructureKind
    {
        MOLECULE,
        REACTION
    };

    // Runs op. An error of the kind's list is caught, its message copied into message
    // (NUL-terminated) and false returned; every other exception passes through.
    bool catchReadErrors(StructureKind kind, const std::function<void()>& op, velmor::Array<char>& message);

    // The check operations' rule: true with the message for an error of the kind's list,
    // with " INTERNAL ERROR" behind it for any other toolkit error, "INTERNAL UNKNOWN ERROR"
    // for anything else; false when op ran through.
    bool checkStructure(StructureKind kind, const std::function<void()>& op, velmor::Array<char>& message);
}
