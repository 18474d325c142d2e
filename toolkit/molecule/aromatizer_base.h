// AromatizerBase: the ring search shared by the molecule and query-molecule aromatizers. It
// offers every simple cycle of at most 22 atoms whose atoms pass the subclass's vertex test
// to its Hueckel test, and keeps per bond the number of accepted cycles containing it.
// Cycles blocked by an outgoing double bond wait as pending until that bond turns aromatic.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "base/red_black_tree.h"

namespace velmor
{
    class BaseMolecule;
    class Graph;

    class AromatizerBase
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "aromatizer: ");

        enum
        {
            MAX_CYCLE_LENGTH = 22
        };

        explicit AromatizerBase(BaseMolecule& molecule);
        virtual ~AromatizerBase();

        AromatizerBase(const AromatizerBase&) = delete;
        AromatizerBase& operator=(const AromatizerBase&) = delete;

        // Cycle search and retry of the pending cycles; the subclass prepares its labels first.
        void aromatize();

        void addAromaticCycle(int id, const int* cycle, int length);
        void removeAromaticCycle(int id, const int* cycle, int length);
        // Retries pending cycles while a pass aromatizes one; false when some stayed blocked.
        bool handleUnsureCycles();

        bool isBondAromatic(int bond);
        void setBondAromaticCount(int bond, int count);
        // Back to the constructed state, except that the superatom set stays empty.
        void reset();

    protected:
        struct PendingCycle
        {
            int id;
            bool taken;
            int length;
            int atoms[MAX_CYCLE_LENGTH];
        };

        virtual bool _checkVertex(int v);
        virtual bool _isCycleAromatic(const int* cycle, int length) = 0;
        virtual void _handleAromaticCycle(const int* cycle, int length);
        virtual bool _acceptOutgoingDoubleBond(int atom, int bond);

        void _handleCycle(const Array<int>& vertices);
        bool _checkDoubleBonds(const int* cycle, int length);
        void _aromatizeCycle(const int* cycle, int length);
        // bonds[i] joins cycle[i] and cycle[i + 1 mod length]; null looks each bond up.
        void _aromatizeCycle(const int* cycle, const int* bonds, int length);
        void _addAromaticCycle(int id, const int* cycle, const int* bonds, int length);

        static bool _cb_check_vertex(Graph& graph, int v, void* context);
        static bool _cb_handle_cycle(Graph& graph, const Array<int>& vertices, const Array<int>& edges,
                                     void* context);

        BaseMolecule& _molecule;
        Array<char> _bondsAromatic; // bit array, one bit per edge slot
        Array<int> _bondsAromaticCount;
        Array<PendingCycle> _unsureCycles;
        Array<int> _cyclesMarks;
        RedBlackSet<int> _inside_superatoms;
        int _cyclesMarksCounter;
        int _unsureCyclesCount;
    };
}
