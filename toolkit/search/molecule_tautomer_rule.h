// TautomerRule: one entry of the cartridge's tautomer rule table, the element pairs a
// tautomeric chain may start and end on; and TautomerMethod, the search method word.
#pragma once

#include "base/array.h"

namespace velmor
{
    class BaseMolecule;

    enum class TautomerMethod
    {
        BASIC = 0,
        INCHI = 1,
        RSMARTS = 2
    };

    struct TautomerRule
    {
        Array<int> list1;
        Array<int> list2;
        // -1 any, 1 aromatic, 0 not aromatic.
        int aromaticity1 = -1;
        int aromaticity2 = -1;

        // Whether a chain from first to last (either may be -1: no atom on that side) fits
        // the rule in either direction. The flags tell whether the counterpart atom of the
        // other molecule is aromatic (or absent).
        bool check(BaseMolecule& molecule, int first, int last, bool firstFlag, bool lastFlag) const;

    private:
        static bool _conditionHolds(BaseMolecule& molecule, int condition, int atom, bool flag);
        static bool _inList(const Array<int>& list, int number);
    };
}
