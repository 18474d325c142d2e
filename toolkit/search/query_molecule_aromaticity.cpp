// Per-bond can-be-aromatic flags of a query molecule.
#include "search/query_molecule_aromaticity.h"

using namespace velmor;

bool QueryMoleculeAromaticity::canBeAromatic(int bond) const
{
    // An index past the end is an ordinary case here, since the array may be shorter than the bond
    // count.
    if (bond < 0 || bond >= can_bond_be_aromatic.size())
        return false;
    return can_bond_be_aromatic[bond];
}

void QueryMoleculeAromaticity::setCanBeAromatic(int bond, bool flag)
{
    if (bond >= can_bond_be_aromatic.size())
    {
        if (!flag)
            return;
        // With size 3 and bond 5 the array grows to 6; slots 3 and 4 stay false, slot 5 is set
        // below.
        can_bond_be_aromatic.expandFill(bond + 1, false);
    }
    can_bond_be_aromatic[bond] = flag;
}

void QueryMoleculeAromaticity::clear()
{
    can_bond_be_aromatic.clear();
}

void QueryMoleculeAromaticity::copy(const QueryMoleculeAromaticity& other)
{
    can_bond_be_aromatic.copy(other.can_bond_be_aromatic);
}
