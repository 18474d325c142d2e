// MoleculeAutomorphismSearch: the chemistry front end of AutomorphismSearch. It gives every
// atom a symmetry class, decides which stereocentres and cis-trans bonds a symmetry of the
// molecule inverts (their configuration is then meaningless), and finds the canonical atom
// order respecting labels, hydrogens, bond orders and stereo. Used by the canonical SMILES
// writer, stereo perception from 3D, the CIP calculator, the standardizer and the
// identifier layers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "graph/automorphism_search.h"

namespace velmor
{
    class CancellationHandler;
    class Molecule;

    class MoleculeAutomorphismSearch : public AutomorphismSearch
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Molecule automorphism search: ");
        VELMOR_DECLARE_ERROR(TimeoutException, "Molecule automorphism search timeout: ");

        MoleculeAutomorphismSearch();
        ~MoleculeAutomorphismSearch() override;

        // Decide the validity of stereocentres and cis-trans bonds (either flag runs the one
        // detection that covers both).
        bool mark_invalid_stereocenters;
        bool mark_invalid_cis_trans;
        // Run the final search; atoms of different components may then be exchanged.
        bool want_canonical_order;
        // An aromatic atom (other than neutral C or O) with an undeterminable hydrogen count
        // gets a value of its own instead of an error.
        bool unique_undetermined_hydrogens;
        // Bonds without a configuration to test for whether they could carry one; after
        // process() the list keeps those that could.
        Array<int> cis_trans_candidates;

        // The molecule's stereocentre types and groups and its cis-trans parities are changed
        // during the run and restored before it returns, also when it throws.
        void process(Molecule& molecule);

        bool stereocenterIsInvalid(int atom);
        bool cisTransBondIsInvalid(int bond);

    private:
        enum
        {
            STATE_NONE = -1,
            STATE_INVALID = 0,
            STATE_VALID = 1,
            STATE_UNDECIDED = 2
        };

        static int _compareAtoms(Graph& graph, int x, int y, void* context);
        static int _edgeRank(Graph& graph, int e, void* context);
        static bool _checkAutomorphism(Graph& graph, const Array<int>& mapping, void* context);
        static int _compareMapped(Graph& graph, const Array<int>& current, const Array<int>& best, void* context);
        static void _automorphismFound(const int* mapping, void* context);

        int _eff(int state) const;
        // Throws TimeoutException when the handler reports cancellation.
        void _pollCancellation();
        // Also reads the bonds and the neighbour lists that the callbacks use.
        void _calculateHydrogensAndDegree(Molecule& mol);
        // The first (true) or the final search, each timed under its own profiling label.
        void _runSearch(Molecule& mol, bool first);
        void _findPairSigns(Molecule& mol);
        void _premarkByOrbits(Molecule& mol);
        void _applyRingSystemRule(Molecule& mol);
        void _detectByComponents(Molecule& mol);
        bool _detectionPass(Molecule& mol);
        bool _bondDetection(Molecule& mol);
        void _candidatePass(Molecule& mol);
        int _bondRule(Molecule& mol, int bond);
        int _centreRule(Molecule& mol, int atom, int* sign);
        bool _parityKept(Molecule& mol, int bond, const int* mapping);
        int _compareStereocenters(Molecule& mol, const Array<int>& current, const Array<int>& best,
                                  const Array<int>& p1, const Array<int>& p2);
        bool _isTerminal(int atom) const;
        void _cacheAtomLabels(Molecule& mol);
        int _compareLabels(Graph& graph, int x, int y);
        // Packs the label fields of _compareAtoms once per process(); clears _keysUsable
        // when the comparison has to go to the molecule.
        void _packLabels(Molecule& mol);
        // The full-width label keys, for the vertex keys that have to come from a sort.
        void _packWideLabels(Molecule& mol);
        // One run of the graph search, with vertex keys matching _compareAtoms when usable.
        void _searchGraph(Molecule& mol);
        // Vertex keys of the current run packed from the fields of _compareAtoms; false when
        // they do not fit an int and the keys have to come from a sort.
        bool _packVertexKeys(Molecule& mol);

        // The atom fields the label comparison reads, taken once per process() so that the
        // many comparisons of the vertex sorts do not go back to the molecule. The radical
        // is fetched on first use only (-2 until then), as the comparison would fetch it.
        struct _AtomLabel
        {
            int number;
            int isotope;
            int charge;
            int radical;
            bool nonElement;
            bool highlighted;
        };

        // The fields of _compareAtoms in its order, for the keys of one run.
        struct _KeyFields
        {
            int orbit;
            int64_t label;
            int singled;
            int state;
            int type;
            int component;
            int atom;
        };

        Molecule* _mol;
        int _mode;
        Array<int> _orbitRanks;
        Array<int> _savedOrbitRanks;
        // Slices of the atom store too, per atom and per bond slot; queried after process().
        int* _atomStates = nullptr;
        int* _bondStates = nullptr;
        int _atomStateCount = 0;
        int _bondStateCount = 0;
        int* _pairSigns = nullptr;
        // Slices of the atom store (_atomStoreInline, or _atomStore for a large molecule),
        // set by every process().
        int* _hcount = nullptr;
        int* _degree = nullptr;
        int* _componentIds = nullptr;
        int* _vertexKeys = nullptr;
        // Per searched atom its label fields in _narrowLabelBits bits (-1: they do not fit).
        int* _narrowLabels = nullptr;
        int _narrowLabelBits = -1;
        // The exclusions the searched atoms were chosen by.
        const int* _searchedExcluded = nullptr;
        int* _bondEnds = nullptr;
        int* _bondOrders = nullptr;
        int* _neighbourStart = nullptr;
        int* _neighbourEnd = nullptr;
        Array<int> _atomStore;
        // The store of a molecule of common size, which then needs no allocation.
        static constexpr int INLINE_ATOM_STORE = 1024;
        int _atomStoreInline[INLINE_ATOM_STORE];
        int _stereocenterUnderTest;
        int _bondUnderTest;
        bool _centreFoundInvalid;
        bool _bondFoundInvalid;
        int _singledOutAtom;
        // Per atom slot, from _labelStore; set by every process().
        _AtomLabel* _labels = nullptr;
        ScratchArray<_AtomLabel, 128> _labelStore;
        // False when attachment points take part in the comparison: it then goes to the molecule.
        bool _plainLabels;
        std::shared_ptr<CancellationHandler> _handler;

        // Per process(): the atoms the caller searches, their packed label fields and
        // the vertex keys of the current run.
        bool _keysUsable;
        int* _keyAtoms = nullptr;
        int _keyAtomCount = 0;
        Array<int64_t> _labelKeys;
        bool _wideLabelsReady = false;
        std::vector<_KeyFields> _keyFields;
        // Per process(): the bonds, their ends and orders by bond index, and the neighbours
        // (atom, bond) of every atom the caller searches, read once from the molecule.
        int* _bonds = nullptr;
        int _bondCount = 0;
        int* _neighbours = nullptr;
        Array<int> _inverse;
        // Some bond of the current process() has or may get a cis-trans parity.
        bool _paritiesPossible = false;
        // Graph searches run by the current process(), and whether one saw a highlighted bond.
        int _searchRuns;
        bool _highlightedBond = false;
        // Leaves compared by the current run.
        int _leafComparisons = 0;
    };
}
