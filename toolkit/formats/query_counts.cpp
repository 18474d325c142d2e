/*
 * Works out which hydrogen, ring-bond and substituent counts a writer can state for an atom. For
 * query atoms the functions ask the constraint tree for one sure value first, then for a weaker
 * bound that can still be written. The two bond-count functions set value only when they return
 * true, so a caller must test the result first.
 */
#include "formats/query_counts.h"

#include "molecule/molecule.h"
#include "search/query_molecule.h"

namespace velmor
{
    int saverHydrogenCount(BaseMolecule& mol, int atom, int atom_number, int charge)
    {
        if (mol.isRSite(atom) || mol.isPseudoAtom(atom) || mol.isTemplateAtom(atom))
            return -1;
        if (mol.isQueryMolecule())
        {
            QueryMolecule::Atom& tree = mol.asQueryMolecule().getAtom(atom);
            int value = 0;
            if (tree.sureValue(QueryMolecule::OP_ATOM_TOTAL_H, value))
                return value;
            // Without a single sure value the lower bound stands in: a range of 1 to 3 gives 1.
            QueryMolecule::Atom* constraint = tree.sureConstraint(QueryMolecule::OP_ATOM_TOTAL_H);
            if (constraint != nullptr)
                return constraint->min_value;
            return -1;
        }
        // Neutral aromatic carbon and oxygen get no count; an aromatic nitrogen (7) or a charged
        // aromatic carbon does.
        if (mol.getAtomAromaticity(atom) == 1 && ((atom_number != 6 && atom_number != 8) || charge != 0))
            return mol.asMolecule().getImplicitH_NoThrow(atom, -1);
        return -1;
    }

    bool saverRingBondCount(QueryMolecule& mol, int atom, int& value)
    {
        QueryMolecule::Atom& tree = mol.getAtom(atom);
        int sure = 0;
        if (tree.hasConstraint(QueryMolecule::OP_ATOM_RING_BONDS))
        {
            if (tree.sureValue(QueryMolecule::OP_ATOM_RING_BONDS, sure))
            {
                value = sure == 0 ? -1 : sure;
                return true;
            }
            // "Four or more" is the only open range the ring-bond counts can state.
            const int fourOrMore[] = {4};
            if (tree.sureValueBelongs(QueryMolecule::OP_ATOM_RING_BONDS, fourOrMore, 1))
            {
                value = 4;
                return true;
            }
            // A constraint such as "2 or 3" ends here, without trying the as-drawn test below.
            return false;
        }
        // Only the presence of a sure value matters; the number in sure is dropped.
        if (tree.sureValue(QueryMolecule::OP_ATOM_RING_BONDS_AS_DRAWN, sure))
        {
            value = -2;
            return true;
        }
        return false;
    }

    bool saverSubstitutionCount(QueryMolecule& mol, int atom, int& value)
    {
        QueryMolecule::Atom& tree = mol.getAtom(atom);
        int sure = 0;
        if (tree.hasConstraint(QueryMolecule::OP_ATOM_SUBSTITUENTS))
        {
            if (tree.sureValue(QueryMolecule::OP_ATOM_SUBSTITUENTS, sure))
            {
                value = sure == 0 ? -1 : sure;
                return true;
            }
            QueryMolecule::Atom* constraint = tree.sureConstraint(QueryMolecule::OP_ATOM_SUBSTITUENTS);
            // A lower bound of zero restricts nothing and is not written; a range from 2 upward
            // gives 2.
            if (constraint != nullptr && constraint->min_value != 0)
            {
                value = constraint->min_value;
                return true;
            }
            return false;
        }
        if (tree.sureValue(QueryMolecule::OP_ATOM_SUBSTITUENTS_AS_DRAWN, sure))
        {
            value = -2;
            return true;
        }
        return false;
    }
}
