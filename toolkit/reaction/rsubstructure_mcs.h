// RSubstructureMcs: the matching tool of the atom-to-atom mapper. It binds one reactant
// and one product of a reaction, compares atoms under the mapper's conditions and bonds by
// their reacting-centre flags, and finds a reactant-to-product atom map either by embedding
// the smaller molecule into the larger or by a common-subgraph search.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/ptr_array.h"
#include "molecule/aromaticity_options.h"
#include "reaction/substructure_mcs.h"

namespace velmor
{
    class BaseMolecule;
    class BaseReaction;
    class EmbeddingEnumerator;
    class ReactionAutomapper;

    class RSubstructureMcs : public SubstructureMcs
    {
    public:
        enum
        {
            CONDITION_CHARGE = 1,
            CONDITION_VALENCE = 2,
            CONDITION_RADICAL = 4,
            CONDITION_ISOTOPE = 8,
            CONDITION_ALL = 15
        };

        // Bound to reactant r and product p of the reaction; the smaller of the two is
        // reordered for matching.
        RSubstructureMcs(BaseReaction& reaction, int reactant, int product, ReactionAutomapper& mapper);
        // Set up by hand: the caller picks the molecules with setUpMolecules and installs the
        // tests; reacting-centre flags are not read.
        RSubstructureMcs(BaseReaction& reaction, ReactionAutomapper& mapper);
        ~RSubstructureMcs() override;

        // setMolecules, then the reordering of the substructure.
        void setUpMolecules(BaseMolecule& first, BaseMolecule& second);

        bool searchSubstructure(Array<int>* map) override;
        bool matchBySubstructure(BaseMolecule& fullReactant, const Array<int>* startPairs, Array<int>& map);
        bool matchByMcs(const Array<int>* startPairs, Array<int>& map);

        static bool atomConditionsMatch(BaseMolecule& first, BaseMolecule& second, int atom1, int atom2, int conditions);

        static bool _bondMatch(Graph& first, Graph& second, int bond1, int bond2, void* data);
        static bool _bondMatchStrict(Graph& first, Graph& second, int bond1, int bond2, void* data);
        static bool _bondOrderMatch(Graph& first, Graph& second, int bond1, int bond2, void* data);
        static bool _vertexMatch(Graph& first, Graph& second, const int* coreMap, int atom1, int atom2, void* data);
        static int _solutionOrder(Array<int>& a, Array<int>& b, void* data);

        int conditions = CONDITION_ALL;
        AromaticityOptions aromaticity_options;

    private:
        void _reorderSubstructure();
        void _reactingCenters(Graph& first, Graph& second, int bond1, int bond2, int& reactantFlag,
                              int& productFlag) const;
        int _embeddingScore(EmbeddingEnumerator& enumerator, const Array<int>* startPairs, Array<int>& map);
        void _optimizeBySymmetry(Array<int>& map);
        int _symmetryScore(Graph& first, Graph& second, const Array<int>& map);
        void _mapToReordered(const Array<int>& map, Array<int>& out) const;
        void _mapFromReordered(Array<int>& map) const;
        bool _reactantIsSub() const
        {
            return !inverted;
        }
        Graph& _reactantGraph() const
        {
            return _reactantIsSub() ? *_sub : *_super;
        }
        Graph& _productGraph() const
        {
            return _reactantIsSub() ? *_super : *_sub;
        }
        void _checkInitialized() const;

        ReactionAutomapper& _mapper;
        BaseReaction& _reaction;
        int _reactant = -1;
        int _product = -1;
        PtrArray<Array<int>> _automorphisms;
        std::unique_ptr<BaseMolecule> _reordered;
        Graph* _original = nullptr; // the substructure before reordering
        Array<int> _atom_to_reordered;
        Array<int> _atom_from_reordered;
        Array<int> _bond_from_reordered;
    };
}
