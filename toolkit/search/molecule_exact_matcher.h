// MoleculeExactMatcher: decides whether two molecules are the same structure under a set of
// condition flags and gives the atom mapping. Exact search, template recognition and the
// exact-substructure and tautomer matchers use it (the latter through matchAtoms/matchBonds).
#pragma once

#include <memory>
#include <vector>

#include "base/exception.h"
#include "graph/embedding_enumerator.h"
#include "graph/graph_decomposer.h"

namespace velmor
{
    class BaseMolecule;
    class Graph;

    class MoleculeExactMatcher
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule exact matcher: ");

        enum
        {
            CONDITION_NONE = 0,
            CONDITION_ELECTRONS = 1,
            CONDITION_ISOTOPE = 2,
            CONDITION_STEREO = 4,
            CONDITION_FRAGMENTS = 8,
            CONDITION_ALL = 15,
            CONDITION_3D = 16
        };

        MoleculeExactMatcher(BaseMolecule& query, BaseMolecule& target);
        ~MoleculeExactMatcher();

        MoleculeExactMatcher(const MoleculeExactMatcher&) = delete;
        MoleculeExactMatcher& operator=(const MoleculeExactMatcher&) = delete;

        // Blank text means ALL; a number sets CONDITION_3D with that RMS limit and ends reading.
        static void parseConditions(const char* text, int& flags, float& rmsThreshold);

        bool find();

        const int* getQueryMapping() const;
        const int* getTargetMapping() const;

        void ignoreQueryAtom(int atom);
        void ignoreTargetAtom(int atom);

        bool needCoords() const;

        static bool matchAtoms(BaseMolecule& query, BaseMolecule& target, int queryAtom, int targetAtom, int flags);
        static bool matchBonds(BaseMolecule& query, BaseMolecule& target, int queryBond, int targetBond, int flags);

        // Shared with the exact substructure matcher. Terminal hydrogens on heavier atoms
        // are implied and left out of the search (labelled ones stay when isotopes count).
        static void ignoreImpliedHydrogens(EmbeddingEnumerator& enumerator, BaseMolecule& molecule, bool isQuery,
                                           int flags);
        // The connected components of what the search still maps, on both sides.
        static void decomposeMapped(EmbeddingEnumerator& enumerator, BaseMolecule& query, BaseMolecule& target,
                                    std::unique_ptr<GraphDecomposer>& queryParts,
                                    std::unique_ptr<GraphDecomposer>& targetParts);
        // Whether the two atoms lie in components of the same atom and bond counts.
        static bool sameComponentSize(const GraphDecomposer& queryParts, const GraphDecomposer& targetParts,
                                      int queryAtom, int targetAtom);

        int conditionFlags;
        float rmsLimit;

    protected:
        static bool _matchAtoms(Graph& subgraph, Graph& supergraph, const int* subgraphMap, int queryAtom,
                                int targetAtom, void* context);
        static bool _matchBonds(Graph& subgraph, Graph& supergraph, int queryBond, int targetBond, void* context);
        static int _embedding(Graph& subgraph, Graph& supergraph, int* subgraphMap, int* supergraphMap,
                              void* context);

    private:
        // What matchAtoms compares, read once per atom: the search asks about every
        // candidate pair, and valence and radical are costly to derive each time.
        struct AtomKey
        {
            // Pseudo, template and R-site atoms take the full comparison.
            bool special;
            int number;
            int isotope;
            int charge;
            // -1 when it cannot be derived (then valence and radical are not compared).
            int valence;
            int radical;
            int stereoType;
            // Neighbours the search maps (ignored hydrogens left out). An exact match is a
            // bijection on what is mapped, so images have the same count.
            int degree;
        };

        void _buildKeys(BaseMolecule& molecule, const int* mapping, std::vector<AtomKey>& keys) const;
        bool _matchKeys(const AtomKey& query, const AtomKey& target) const;

        BaseMolecule& _query;
        BaseMolecule& _target;
        EmbeddingEnumerator _enumerator;
        std::unique_ptr<GraphDecomposer> _queryDecomposer;
        std::unique_ptr<GraphDecomposer> _targetDecomposer;
        std::vector<AtomKey> _queryKeys;
        std::vector<AtomKey> _targetKeys;
        // Keys stand in for matchAtoms only between two plain molecules.
        bool _useKeys;
    };
}
