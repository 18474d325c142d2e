// AromaticGroupData: the atoms and aromatic bonds of one aromatic group, as collected by
// DearomatizationsGroups::collectGroupData for the dearomatizer and the matcher.
#pragma once

#include "base/array.h"

namespace velmor
{
    struct AromaticGroupData
    {
        // The group's aromatic bonds in increasing bond index.
        Array<int> bonds;
        // Per bond slot: the bond's position in `bonds`, -1 for other bonds.
        Array<int> bondsPosition;
        // The group's atoms in increasing atom index.
        Array<int> vertices;
        // Per atom slot, 1 for the group's atoms (only with GET_VERTICES_FILTER).
        Array<int> verticesFilter;
        // Atoms that may either take a double bond or keep a lone pair or hydrogen (only
        // with GET_HETERATOMS_INDICES).
        Array<int> heteroatoms;

        // Set by collectGroupData when bondsPosition (and verticesFilter, when filled) mark
        // nothing but `bonds` and `vertices`: the next collection then clears just those
        // entries instead of every slot, so that collecting each of many small groups of a
        // large molecule costs the group's size, not the molecule's.
        bool marksOnlyLists = false;
        bool filterFilled = false;
    };
}
