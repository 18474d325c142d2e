// The kinds of molecule search ZoltaCore::molecule_search_type holds, shared by the files
// that set up a search and those that answer for the one set up.
#pragma once

namespace zolta
{
    enum MoleculeSearchType
    {
        NONE = 0,
        SUBSTRUCTURE = 1,
        TAUTOMER = 2,
        EXACT = 3,
        SIMILARITY = 4,
        GROSS = 5
    };
}
