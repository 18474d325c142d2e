// parseTautomerRuleSide: reads one end of a configured tautomer rule (an optional
// aromaticity digit, then comma-separated element symbols) for ZoltaCore::addTautomerRule.
#pragma once

#include "base/array.h"

namespace zolta
{
    // The condition is 1 (aromatic) or 0 (not aromatic) after a leading digit, -1 without.
    void parseTautomerRuleSide(const char* text, velmor::Array<int>& elements, int& aromaticity);
}
