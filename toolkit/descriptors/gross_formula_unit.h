// GrossFormulaUnit: the atom counts of one part of a molecule (the atoms outside repeating
// units, or one structural repeating unit), as the Hill and IUPAC formula printers read them.
#pragma once

#include <map>

#include "base/array.h"

namespace velmor
{
    struct GrossFormulaUnit
    {
        // A repeating unit's subscript ("n"), without a terminating zero; the first unit
        // holds a single blank followed by a zero byte.
        Array<char> subscript_text;
        // Key: the element number, or isotope * 256 + element number for an atom counted
        // with its isotope; key 121 counts R-sites.
        std::map<int, int> element_counts;
    };
}
