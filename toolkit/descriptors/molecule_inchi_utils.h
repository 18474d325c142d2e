// MoleculeInChIUtils: what the layered canonical string shares: the element order used for
// sorting components, ranking atoms and writing formulas (carbon first, then symbols), the
// side parity of a double bond as the text writes it, a small stable sort, and the
// hydrogen-count comparison in which a count of zero weighs most.
#pragma once

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class BaseMolecule;

    class MoleculeInChIUtils
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "InChI utility: ");

        // Atom numbers 1..118 in element order.
        static const Array<int>& lexicographicElementOrder();
        // 119 entries by atom number: the position in that order; entry 0 is -1.
        static const Array<int>& elementOrderRanks();

        // -1 when the highest-numbered substituents of the two ends lie on one side, else +1.
        static int doubleBondSideParity(BaseMolecule& mol, int bond);
        // Ascending, in place; with keys, by keys[value]. Equal elements keep their order.
        static void stableSortByKey(Array<int>& values, const Array<int>* keys);
        // f(b) - f(a) with f(0) = 256, f(x) = x otherwise.
        static int compareCountsZeroHigh(int a, int b);

    private:
        struct _Tables;
        // Filled once, on first use, by a thread-safe local static; read-only afterwards.
        static const _Tables& _tables();
        static int _compareElementsCarbonFirst(int a, int b, void* context);
    };
}
