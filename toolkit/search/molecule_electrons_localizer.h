// MoleculeElectronsLocalizer: decides whether the pi electrons of a small conjugated
// molecule can be placed as a given number of pi bonds, primary and secondary lone pairs
// while the charges, valences and bond orders fixed by a query hold. Solved as a
// constrained b-matching over the molecule plus one lone-pair vertex per atom; the
// pi-systems matcher keeps one per pi-system of its target.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "graph/graph.h"

namespace velmor
{
    class BaseMolecule;
    class GraphConstrainedBMatchingFinder;

    class MoleculeElectronsLocalizer
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Electron localizer: ");

        explicit MoleculeElectronsLocalizer(BaseMolecule& skeleton);
        ~MoleculeElectronsLocalizer();

        MoleculeElectronsLocalizer(const MoleculeElectronsLocalizer&) = delete;
        MoleculeElectronsLocalizer& operator=(const MoleculeElectronsLocalizer&) = delete;

        void setCounts(int doubleBonds, int primaryLonePairs, int secondaryLonePairs);
        // Relaxed: primary and secondary lone pairs are not told apart and no branching is
        // done, so a true answer may still put a lone pair beside an empty orbital.
        bool localize(bool relaxed);

        bool fixCharge(int atom, int charge);
        // valence: sigma plus pi bonds of the atom.
        bool fixValence(int atom, int valence);
        // order 1, 2 or 3.
        bool fixBondOrder(int bond, int order);
        // The bond carries at most one pi bond.
        bool limitBondToDouble(int bond);
        void releaseAll();

        // Valid after a successful localize.
        bool allOrbitalsUsed() const;
        int totalAbsoluteCharge() const;

        // The lone pairs of all atoms in their neutral state: the largest useful number of
        // primary lone pairs.
        int getLonePairsCount() const;

    private:
        // Node sets of the b-matching; see _buildFinder.
        enum
        {
            _SET_OWN = 0,
            _SET_EMPTY = 1,
            _SET_FREE_ATOMS = 2,
            _SET_FIXED_ATOMS = 3,
            _SET_PRIMARY_LP = 4,
            _SET_SECONDARY_LP = 5,
            _SET_FIXED_LP = 6,
            _SET_FREE_LP = 7,
            _SET_COUNT = 8
        };

        enum
        {
            _BOND_FREE = -1,
            _BOND_SINGLE_OR_DOUBLE = -100
        };

        struct _AtomInfo
        {
            int atomVertex;
            int lonePairsVertex;
            int lonePairsEdge;
            bool fixed;
            bool connectivityFixed;
            bool octetFixed;
            int freeOrbitals;
            int initialFreeOrbitals;
            int singleElectrons;
            int lonePairs;
            int fixedConnectivity;
            int fixedLonePairs;
            int sigmaBonds;
        };

        struct _ElectronState
        {
            bool valid;
            int lonePairs;
            int singleElectrons;
        };

        void _buildFinder();
        _ElectronState _electronState(int atom, int charge);
        int _ownOrbitals(int atom) const;

        void _updateAtomSetArcs(int atom);
        void _updateLonePairSetArcs(int atom);
        void _fixOctet(int atom);
        bool _setupAtomSetsCapacities();
        bool _setupLonePairSetsCapacities(bool relaxed);

        bool _branchOnLonepairs(int cardinality);
        bool _branchOnConnectivity(int cardinality, int atom);
        bool _fixAtom(int atom, int connectivity, int lonePairs);
        void _unfixAtom(int atom);
        void _moveBondOrder(int atom, int order, bool fix);
        // The pi connectivity and lone pairs of the atom: fixed ones, else the last matching's.
        void _atomUse(int atom, int& connectivity, int& lonePairs) const;

        BaseMolecule& _skeleton;
        Graph _extendedSkeleton;
        std::unique_ptr<GraphConstrainedBMatchingFinder> _finder;
        Array<int> _edgeMapping;
        Array<_AtomInfo> _atomInfo;
        Array<int> _bondFixedOrder;

        int _nDoubleBonds;
        int _nPrimaryLonePairs;
        int _nSecondaryLonePairs;

        int _nSingleElectrons;
        int _nLonePairs;

        int _fixedOwnUnits;
        int _fixedEmptyUnits;
        int _fixedPrimaryLonePairs;
        int _fixedSecondaryLonePairs;
        int _fixedBondsOwnUnits;
        int _fixedBondsEmptyUnits;
        int _octetUnits;
    };
}
