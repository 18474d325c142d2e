// MoleculeExactSubstructureMatcher: finds a plain molecule inside a larger one, atom by atom
// under the exact matcher's rules, occurrence after occurrence. The template handling uses it
// to locate expanded monomer templates in a full structure.
#pragma once

#include <memory>

#include "base/exception.h"
#include "graph/embedding_enumerator.h"
#include "graph/graph_decomposer.h"

namespace velmor
{
    class BaseMolecule;
    class Graph;

    class MoleculeExactSubstructureMatcher
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule exact substructure matcher: ");

        MoleculeExactSubstructureMatcher(BaseMolecule& query, BaseMolecule& target);
        ~MoleculeExactSubstructureMatcher();

        MoleculeExactSubstructureMatcher(const MoleculeExactSubstructureMatcher&) = delete;
        MoleculeExactSubstructureMatcher& operator=(const MoleculeExactSubstructureMatcher&) = delete;

        bool find();
        // Only after a find that ran its search; false once the occurrences are exhausted.
        bool findNext();

        const int* getQueryMapping() const;
        const int* getTargetMapping() const;

        void ignoreQueryAtom(int atom);
        void ignoreTargetAtom(int atom);

        // The exact matcher's flags; the coordinate bit has no effect here.
        int conditionFlags;

    protected:

        static bool _matchAtoms(Graph& subgraph, Graph& supergraph, const int* subgraphMap, int queryAtom,
                                int targetAtom, void* context);
        static bool _matchBonds(Graph& subgraph, Graph& supergraph, int queryBond, int targetBond, void* context);
        static int _embedding(Graph& subgraph, Graph& supergraph, int* subgraphMap, int* supergraphMap,
                              void* context);

    private:

        BaseMolecule& _query;
        BaseMolecule& _target;
        EmbeddingEnumerator _enumerator;
        std::unique_ptr<GraphDecomposer> _queryDecomposer;
        std::unique_ptr<GraphDecomposer> _targetDecomposer;
        bool _searchStarted;
    };
}
