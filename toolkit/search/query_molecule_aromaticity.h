// QueryMoleculeAromaticity: the per-bond can-be-aromatic flags of a query molecule, set by
// the query aromatizer and read by the matchers; bonds beyond the array cannot be aromatic.
#pragma once

#include "base/array.h"

namespace velmor
{
    class QueryMoleculeAromaticity
    {
    public:
        bool canBeAromatic(int bond) const;
        // Grows the array (with false) only for a true flag; a false flag beyond the array
        // already reads as false.
        void setCanBeAromatic(int bond, bool flag);
        void clear();
        void copy(const QueryMoleculeAromaticity& other);

        Array<bool> can_bond_be_aromatic;
    };
}
