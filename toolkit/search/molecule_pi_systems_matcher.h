// MoleculePiSystemsMatcher: lets a substructure search see through resonance. It finds the
// acyclic conjugated systems of a target that hold a charge, a radical or an
// electron-deficient atom; inside them the search skips the charge, valence and bond-order
// tests, and each found embedding is accepted only when some distribution of the system's
// electrons gives the query's demanded charges, valences and orders. Created by the
// substructure matcher when resonance search is asked for.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "base/ptr_array.h"
#include "molecule/molecule.h"
#include "search/molecule_electrons_localizer.h"

namespace velmor
{
    class GraphDecomposer;
    class QueryMolecule;

    class MoleculePiSystemsMatcher
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Pi-system matcher: ");

        explicit MoleculePiSystemsMatcher(Molecule& target);
        ~MoleculePiSystemsMatcher();

        MoleculePiSystemsMatcher(const MoleculePiSystemsMatcher&) = delete;
        MoleculePiSystemsMatcher& operator=(const MoleculePiSystemsMatcher&) = delete;

        bool atomInPiSystem(int atom) const;
        bool bondInPiSystem(int bond) const;

        // The final test of a found embedding; mapping: query atom -> target atom, codes
        // below 0 meaning unmapped.
        bool acceptEmbedding(QueryMolecule& query, const int* mapping);

    private:
        enum
        {
            _NOT_IN_PI_SYSTEM = -3,
            _CANDIDATE = -2,
            _AROMATIC = -1
        };

        struct _LocalizationCounts
        {
            int doubleBonds;
            int primaryLonePairs;
            int secondaryLonePairs;
        };

        struct _PiSystemData
        {
            Molecule molecule;
            Array<int> invMapping; // target atom -> atom of molecule
            Array<int> mapping;    // atom of molecule -> target atom
            std::unique_ptr<MoleculeElectronsLocalizer> localizer;
            Array<_LocalizationCounts> localizations;
            bool inQuery = false;
            bool initialized = false;
        };

        int _systemOf(int atom) const;
        static void _computeConnectivity(Molecule& molecule, Array<int>& connectivity);
        int _assignPiSystems();
        bool _isCandidate(int atom);
        // Numbers the connected components of the atoms still in the running and writes
        // each atom's component into its entry; returns the component count.
        int _decomposeCandidates();
        void _dropSingleAtomComponents();
        void _buildPiSystem(int system);
        void _enumerateLocalizations(int system);
        bool _applyQueryBonds(QueryMolecule& query, const int* mapping);
        bool _applyQueryAtoms(QueryMolecule& query, const int* mapping);

        Molecule& _target;
        std::unique_ptr<GraphDecomposer> _decomposer;
        Array<int> _atomPiSystemIdx;
        Array<int> _connectivity;
        PtrArray<_PiSystemData> _piSystems;
    };
}
