// tgroupInChI: the layered canonical string of a template group's fragment, by which the
// monomer library tells whether two templates describe the same structure.
#pragma once

#include <string>

namespace velmor
{
    class TGroup;

    // A group without a fragment gives the empty text; a query fragment throws
    // "casting to molecule is invalid".
    std::string tgroupInChI(const TGroup& tgroup);
}
