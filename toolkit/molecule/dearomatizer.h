// Dearomatizer: enumerates the Kekule structures of every aromatic group of one molecule
// into a DearomatizationsStorage. Per group, the atoms that must take a double bond are
// matched perfectly over the aromatic bonds, for every on/off choice of the atoms that may
// either take a double bond or keep a lone pair (walked in Gray-code order).
#pragma once

#include <memory>

#include "base/array.h"
#include "base/dbitset.h"
#include "graph/graph_perfect_matching.h"
#include "molecule/aromatic_group_data.h"
#include "molecule/aromaticity_options.h"
#include "molecule/dearomatizations_groups.h"

namespace velmor
{
    class BaseMolecule;
    class CancellationHandler;
    class DearomatizationsStorage;

    class Dearomatizer
    {
    public:
        // externalConnectivity: per atom, may be null (see DearomatizationsGroups).
        // submoleculeStore (may be null) lends the check's working molecule for this
        // enumerator's life and gets it back after, so that repeated enumerations over
        // concrete molecules build it once.
        Dearomatizer(BaseMolecule& molecule, const int* externalConnectivity, const AromaticityOptions& options,
                     std::unique_ptr<BaseMolecule>* submoleculeStore = nullptr);
        virtual ~Dearomatizer();

        Dearomatizer(const Dearomatizer&) = delete;
        Dearomatizer& operator=(const Dearomatizer&) = delete;

        void enumerateDearomatizations(DearomatizationsStorage& storage);
        // Like enumerateDearomatizations, but each group keeps only the first structure
        // found: enough for callers that need some Kekule structure, not all of them.
        void findFirstDearomatizations(DearomatizationsStorage& storage);

    protected:
        // The most states of one group's heteroatom walk.
        static constexpr long long MAX_GROUP_STATES = 1 << 16;
        // The most work of one walk, in states times group atoms: each state repairs the
        // matching and stores a structure, both as long as the group. A group of up to 256
        // atoms walks all its MAX_GROUP_STATES; a larger one (a hostile ring of thousands
        // of aromatic phosphorus atoms) walks fewer, so that the work stays linear in atoms.
        static constexpr long long MAX_GROUP_WORK = MAX_GROUP_STATES << 8;
        // A group of more atoms starts its walk from a greedy matching: the alternating
        // paths found from an empty one grow with every bond matched, a cost of the square
        // of the group's size (a ring of 100,000 aromatic carbons). Smaller groups find
        // their structures exactly as they always did.
        static constexpr int GREEDY_START_ATOMS = 256;

        // A perfect matching that leaves out the fixed vertices and fixed edges: fixed holds a
        // flag per atom slot, then one per bond slot.
        class GraphMatchingFixed : public GraphPerfectMatching
        {
        public:
            GraphMatchingFixed(BaseMolecule& molecule, const Array<unsigned char>& fixed);

            bool isVertexAllowed(int vertex) const override;
            bool isEdgeAllowed(int edge) const override;

        private:
            const Array<unsigned char>& _fixed;
            int _edgeOffset;
        };

        void _fillStorage(DearomatizationsStorage& storage);
        void _setUpGroup(int group);
        // The group's atoms without their single bonds, for the re-aromatization check.
        void _buildSubmolecule();
        void _enumerateGroup(int group);
        void _acceptMatching(int group);
        // Writes the structure into the submolecule's ring bonds (bondPosition: molecule
        // bond -> bit) and re-aromatizes it; true when every ring bond of the group stays
        // aromatic.
        bool _passesCheck(const unsigned char* bits, const Array<int>& bondPosition);
        // The deferred checks of every group, in group order, into the storage.
        void _checkCandidates();
        // Checks the groups with one matching together in one submolecule; false when
        // that submolecule would join two groups (each is then checked alone).
        bool _checkSingleCandidateGroups();
        // Takes out of the shared check the groups whose every aromatic bond lies on a ring of
        // 4n + 2 pi electrons in the matching (alternating bonds over carbon and nitrogen, at
        // most one lone pair of N, O or S): the perception calls every such ring aromatic, so
        // their verdict is known.
        void _settleBenzenoidGroups();
        // Per bond, the order the shared check's submolecule gives it: -1 for a bond that
        // does not join two atoms of one group, 0 for one it does not copy, 4 for any order
        // above 3.
        void _fillSharedOrders();
        bool _isLonePairDonor(int atom, int number, int copiedBonds);
        // Whether the atom's bond at the neighbour position is the double bond of a carbonyl
        // group whose oxygen has no other bond.
        bool _isTerminalCarbonyl(int atom, int position);
        // Finds such a ring through the bond into _ringPath.
        bool _onSettledRing(int group, int bond, int first, int second);
        bool _ringIsHueckel(int length);
        void _checkCancellation();

        BaseMolecule& _molecule;
        AromaticityOptions _options;
        DearomatizationsGroups _groups;
        int _groupCount;
        bool _isQuery;
        int _activeGroup;
        bool _firstOnly;
        bool _accepted;
        // Whether the group has a ring bond in its submolecule, the only bonds the check judges.
        bool _checkNeeded;
        // Matchings are collected per group and checked after the walk.
        bool _deferChecks;
        Array<unsigned char> _candidateBits;
        Array<int> _candidateStart;
        Array<int> _candidateCount;
        // The shared check: per group whether its matching passed; per atom its group in
        // the shared submolecule (-1 outside); per bond its bit in its group's structure.
        char* _sharedVerdict = nullptr;
        int* _sharedFilter = nullptr;
        Array<int> _sharedAtoms;
        int* _sharedPosition = nullptr;
        // Per bond of the shared submolecule: whether the perception made it aromatic.
        Array<char> _sharedAromatic;
        // Per atom of the shared check: 1 when it can give one pi electron to a settled ring
        // (one double bond), 2 when it can give its lone pair, 3 for a carbonyl carbon that
        // gives none (its double bond leaves the ring), 0 otherwise.
        char* _plainAtoms = nullptr;
        char* _sharedOrders = nullptr;
        char* _settledBonds = nullptr;
        // The shared check's per-group, per-atom and per-bond arrays above live in these two
        // blocks, laid out once per check: a fresh dearomatizer allocates two blocks, not seven.
        Array<char> _sharedBytes;
        Array<int> _sharedInts;
        // Rings up to the size of the naphthalene and indole perimeters.
        static constexpr int MAX_SETTLED_RING = 10;
        int _ringPath[MAX_SETTLED_RING];
        // _ringEdges[i] joins _ringPath[i] and the next atom of the ring.
        int _ringEdges[MAX_SETTLED_RING];
        int _ringLength = 0;
        AromaticGroupData _groupData;
        // Molecule atom -> submolecule atom, kept to reuse its memory (submolecule atom i
        // is the group's i-th vertex).
        Array<int> _submoleculeMapping;
        // The molecule bonds copied into the submolecule, in submolecule bond order.
        Array<int> _submoleculeEdges;
        std::unique_ptr<BaseMolecule> _submolecule;
        std::unique_ptr<BaseMolecule>* _submoleculeStore;
        // Submolecule ring bonds: their molecule bond (-1 for a bond outside the group)
        // and their order before any structure was written into them.
        Array<int> _ringBonds;
        Array<int> _ringBondSource;
        Array<int> _ringBondOrder;
        DearomatizationsStorage* _storage;
        // Per atom slot whether it is fixed, then per bond slot (from _edgeOffset): one block
        // for both, as the matching reads them.
        Array<unsigned char> _fixed;
        int _edgeOffset;
        GraphMatchingFixed _matching;
        Array<unsigned char> _structure;
        // Per heteroatom of the walked group whether it is switched on; kept across groups.
        Array<unsigned char> _switchedOn;
        std::shared_ptr<CancellationHandler> _cancellation;
    };
}
