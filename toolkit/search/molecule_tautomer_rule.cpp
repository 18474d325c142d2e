/*
 * Decides whether the end atoms of a tautomeric chain fit one rule of the table, in either
 * direction. check() chooses its path by which ends are present, then tests the element of an end
 * through _inList and its aromaticity through _conditionHolds.
 */
#include "search/molecule_tautomer_rule.h"

#include "molecule/base_molecule.h"

namespace velmor
{
    bool TautomerRule::_inList(const Array<int>& list, int number)
    {
        for (int i = 0; i < list.size(); i++)
            if (list[i] == number)
                return true;
        return false;
    }

    // An absent atom (-1) satisfies an aromatic condition: the chain end lies outside that
    // molecule, and the counterpart's aromaticity decides.
    bool TautomerRule::_conditionHolds(BaseMolecule& molecule, int condition, int atom, bool flag)
    {
        if (condition == -1)
            return true;
        if (condition == 1)
            return atom == -1 || molecule.getAtomAromaticity(atom) == 1 || flag;
        // Only a value of 1 is refused, so an atom whose aromaticity is unknown (-1) passes as not
        // aromatic. The counterpart's flag has no say here.
        if (condition == 0)
            return atom != -1 && molecule.getAtomAromaticity(atom) != 1;
        return false;
    }

    bool TautomerRule::check(BaseMolecule& molecule, int first, int last, bool firstFlag, bool lastFlag) const
    {
        if (first == -1 && last == -1)
            return true;

        if (first != -1 && last != -1)
        {
            const int a = molecule.getAtomNumber(first);
            const int b = molecule.getAtomNumber(last);
            if (_inList(list1, a) && _conditionHolds(molecule, aromaticity1, first, firstFlag) && _inList(list2, b) &&
                _conditionHolds(molecule, aromaticity2, last, lastFlag))
                return true;
            // The same rule read backwards: with list1 {7} and list2 {8}, a chain from oxygen to
            // nitrogen fails the test above and is accepted here.
            return _inList(list2, a) && _conditionHolds(molecule, aromaticity2, first, firstFlag) &&
                   _inList(list1, b) && _conditionHolds(molecule, aromaticity1, last, lastFlag);
        }

        // A lone end may take either side of the rule, and it brings its own flag along.
        const int x = first != -1 ? first : last;
        const bool flag = first != -1 ? firstFlag : lastFlag;
        const int number = molecule.getAtomNumber(x);
        return (_inList(list1, number) && _conditionHolds(molecule, aromaticity1, x, flag)) ||
               (_inList(list2, number) && _conditionHolds(molecule, aromaticity2, x, flag));
    }
}
