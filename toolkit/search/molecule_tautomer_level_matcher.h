// TautomerMatcher: one level of a tautomer search. It embeds the query in the target with
// the atoms already fixed by tautomeric chains; in exact mode, when that fails, it starts
// new chains (TautomerChainFinder), each closed chain opening a nested level; in
// substructure mode every tolerant embedding goes to TautomerChainChecker.
#pragma once

#include "base/array.h"

namespace velmor
{
    class BaseMolecule;
    class Graph;
    class TautomerChainChecker;
    class TautomerChainFinder;
    class TautomerSearchContext;

    class TautomerMatcher
    {
    public:
        // The root level: prepares the correspondence, chain numbers and hydrogen
        // equivalents of the context.
        explicit TautomerMatcher(TautomerSearchContext& context);
        // A nested level opened by a closed chain.
        TautomerMatcher(TautomerSearchContext& context, int numberingBase, int parentDepth);
        virtual ~TautomerMatcher();

        TautomerMatcher(const TautomerMatcher&) = delete;
        TautomerMatcher& operator=(const TautomerMatcher&) = delete;

        bool search();

        static void highlightMatch(BaseMolecule& query, BaseMolecule& searchTarget, const Array<int>& chainNumbers,
                                   const Array<int>* core2);

    protected:
        friend class TautomerChainChecker;
        friend class TautomerChainFinder;

        void _addPair(int queryAtom, int targetAtom, int targetBond, int order);
        void _removePair();

        bool _checkChainBonds();
        bool _isStartPair(int queryAtom, int targetAtom, int& difference);

        static bool _atomsCompatible(TautomerSearchContext& context, int queryAtom, int targetAtom);
        static bool _matchBondsExactly(TautomerSearchContext& context, int queryBond, int targetBond);
        bool _fixAromaticBonds(const int* coreSub, const int* coreSuper);

        static bool _matchAtomsExact(Graph& subgraph, Graph& supergraph, const int* coreSub, int queryAtom,
                                     int targetAtom, void* userData);
        static bool _matchBondsExact(Graph& subgraph, Graph& supergraph, int queryBond, int targetBond,
                                     void* userData);
        static int _acceptEmbeddingExact(Graph& subgraph, Graph& supergraph, int* coreSub, int* coreSuper,
                                         void* userData);
        static bool _matchAtomsSub(Graph& subgraph, Graph& supergraph, const int* coreSub, int queryAtom,
                                   int targetAtom, void* userData);
        static bool _matchBondsSub(Graph& subgraph, Graph& supergraph, int queryBond, int targetBond, void* userData);
        static int _checkEmbeddingSub(Graph& subgraph, Graph& supergraph, int* coreSub, int* coreSuper,
                                      void* userData);

        TautomerSearchContext& _context;
        int _numberingBase;
        int _queryAtom;
        int _targetAtom;
        int _fixedBond;
        int _depth;
    };
}
