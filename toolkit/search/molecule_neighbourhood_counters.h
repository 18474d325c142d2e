// MoleculeAtomNeighbourhoodCounters: per-atom counts of a molecule's heavy atoms and of their
// neighbourhoods. The substructure matcher prunes candidate atom pairs with them, and the
// callers order query atoms with them before a search.
#pragma once

#include <cstdint>

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class BaseMolecule;
    class CancellationPoll;
    class Molecule;
    class QueryMolecule;

    class MoleculeAtomNeighbourhoodCounters
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "neighbourhood counters: ");

        // Seven counts of the atom itself, then the same seven summed over its neighbours.
        enum
        {
            CARBON = 0,
            OTHER_ELEMENT = 1,
            NITROGEN = 2,
            OXYGEN = 3,
            RING_BONDS = 4,
            BRANCHING = 5,
            BOND_ORDER_SUM = 6,
            OWN_COUNTS = 7,
            COUNTS = 14
        };

        struct Record
        {
            int counts[COUNTS];
        };

        void calculate(Molecule& molecule);
        void calculate(QueryMolecule& molecule);

        // Called on the query's counters: may query atom q map onto target atom t as far as
        // the counts can tell. Atoms outside the counts are never pruned.
        bool testSubstructure(const MoleculeAtomNeighbourhoodCounters& target, int q, int t,
                              bool useBondOrders) const;

        // Called on the counters of the same molecule: its atom indices, most selective first,
        // each later atom adjacent to an earlier one where the molecule allows. Polls the
        // thread's cancellation handler.
        void makeTranspositionForSubstructure(BaseMolecule& molecule, Array<int>& order) const;

        bool counted(int atom) const
        {
            return atom >= 0 && atom < _useAtom.size() && _useAtom[atom] != 0;
        }
        const Record& record(int atom) const
        {
            return _records[atom];
        }

    private:
        struct CompareContext
        {
            const MoleculeAtomNeighbourhoodCounters* counters;
            BaseMolecule* molecule;
            CancellationPoll* poll;
        };

        void _calculate(BaseMolecule& molecule, bool targetMode);
        void _pack(bool targetMode);
        static int _transpositionCompare(int a, int b, void* context);

        Array<Record> _records;
        Array<int> _useAtom;
        // Per atom slot: its bonds to counted atoms, while the counts are made.
        Array<int> _neighbours;
        // Both ends of every bond between counted atoms, while the counts are made.
        Array<int> _bondEnds;
        // The compared counts of each atom slot as bytes (saturated at 127), two words per
        // slot, so that testSubstructure compares them all at once; see _pack.
        Array<uint64_t> _packed;
    };
}
