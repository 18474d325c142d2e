// EmbeddingEnumerator: finds the (non-induced) embeddings of a subgraph into a supergraph
// by depth-first backtracking with VF2-style terminal sets. It knows no chemistry: callers
// decide through callbacks which vertices and edges may correspond, may fix or ignore
// vertices beforehand, and receive each complete embedding. The substructure, exact and
// tautomer matchers, the reaction matchers, MCS and the layout-template finders run on it.
//
// Calling order: construct on the supergraph, set callbacks and userContext, setSubgraph,
// optionally ignore/fix vertices and set an equivalence handler, then process(), or
// processStart() followed by processNext() while it returns true. One subgraph searched in
// supergraph after supergraph: setSupergraph, the ignores and fixes again, then process().
#pragma once

#include <memory>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "base/non_copyable.h"
#include "graph/graph.h"
#include "graph/neighbor_cache.h"

namespace velmor
{
    class CancellationHandler;
    class GraphVertexEquivalence;
    template <typename T> class Pool;
    template <typename Key> struct RedBlackSetNode;

    class EmbeddingEnumerator : public NonCopyable
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "embedding enumerator: ");
        VELMOR_DECLARE_ERROR(TimeoutException, "embedding enumerator timeout: ");

        // Codes of the two mapping arrays; values >= 0 are images.
        enum
        {
            FREE = -1,
            TERMINAL = -2,
            IGNORED = -3
        };

        explicit EmbeddingEnumerator(Graph& supergraph);
        ~EmbeddingEnumerator();

        // Several subgraph vertices may share one supergraph vertex; also switches off the
        // T1/T2 size pruning.
        bool allowManyToOne;

        // Called for every complete embedding; 0 stops the search there (processNext returns
        // true), any other value goes on. When null the search stops at the first embedding.
        int (*embeddingCallback)(Graph& subgraph, Graph& supergraph, int* subgraphMap, int* supergraphMap,
                                 void* context);
        bool (*vertexMatchCallback)(Graph& subgraph, Graph& supergraph, const int* subgraphMap, int subVertex,
                                    int superVertex, void* context);
        bool (*edgeMatchCallback)(Graph& subgraph, Graph& supergraph, int subEdge, int superEdge, void* context);
        // The pairing of subVertex was withdrawn: drop what edgeAdded/vertexAdded recorded.
        void (*vertexRemovedCallback)(Graph& subgraph, int subVertex, void* context);
        void (*edgeAddedCallback)(Graph& subgraph, Graph& supergraph, int subEdge, int superEdge, void* context);
        void (*vertexAddedCallback)(Graph& subgraph, Graph& supergraph, int subVertex, int superVertex,
                                    void* context);
        // Read only with allowManyToOne: may subVertex share a supergraph vertex.
        bool (*manyToOneCallback)(Graph& subgraph, int subVertex, void* context);
        void* userContext;

        void setSubgraph(Graph& subgraph);

        // Starts over on a supergraph (another one, or the last one built anew in place): all
        // its codes free, the subgraph codes free as after setSubgraph, no equivalence
        // handler, no search state, the thread's cancellation handler taken anew; as a new
        // enumerator given the same subgraph would be. What depends on the subgraph alone is
        // kept: its neighbour cache, and the matching order, which processStart reuses while
        // it finds the subgraph codes that the order was computed for.
        void setSupergraph(Graph& supergraph);

        // Extends the supergraph map to new supergraph vertices and rebinds its cache.
        void validate();

        void setEquivalenceHandler(GraphVertexEquivalence* handler);

        void ignoreSubgraphVertex(int v);
        void ignoreSupergraphVertex(int v);

        // Pre-map one pair before the search; false (nothing changed) when refused. fix runs
        // the pair test with its callbacks, unsafeFix does not.
        bool fix(int subVertex, int superVertex);
        bool unsafeFix(int subVertex, int superVertex);

        void processStart();
        // True when an embedding stopped the search (the maps hold it), false when exhausted.
        bool processNext();
        // 0 when the search stopped at an embedding, 1 when it was exhausted.
        int process();

        const int* getSubgraphMapping() const;
        const int* getSupergraphMapping() const;

        int countUnmappedSubgraphVertices() const;
        int countUnmappedSupergraphVertices() const;
        int countUnmappedSubgraphEdges() const;
        int countUnmappedSupergraphEdges() const;

    protected:
        void _fixNode1(int vertex, int image);
        // Next vertex of the matching order; valid while processStart computes the order.
        int _getNextNode1();
        void _terminatePreviousMatch();

    private:
        struct MatchOrderEntry
        {
            int vertex;
            int parent;
            int t1Before;
        };

        class SearchState;

        SearchState& _root();
        SearchState& _top();
        void _pushState();
        void _popState(bool restore);
        void _descend();
        void _pollCancellation();
        bool _fix(int subVertex, int superVertex, bool check);

        Graph* _subgraph;
        Graph* _supergraph;
        GraphVertexEquivalence* _equivalenceHandler;

        Array<int> _subgraphMap;
        Array<int> _supergraphMap;
        Array<int> _terminalAddedLog;
        Array<int> _terminalRemovedLog;

        // Declared before the states: their class sets give nodes back to it on destruction.
        // Made with the first class set.
        std::unique_ptr<Pool<RedBlackSetNode<long long>>> _classNodePool;

        NeighborCache _subgraphCache;
        NeighborCache _supergraphCache;

        Array<MatchOrderEntry> _order;
        int _t1Count;

        // Order computation helpers: a two-level bit set of the terminal subgraph vertices
        // (summary words, one bit per non-empty word, then the words) and a cursor over the
        // ascending vertex list, so that each order step finds the lowest terminal vertex
        // in a few word reads instead of a scan from vertex 0.
        void _markTerminal(int v);
        void _unmarkTerminal(int v);
        int _lowestTerminal() const;

        std::vector<unsigned long long> _terminalBits;
        int _summaryWords;
        bool _ordering;
        int _orderScan;

        // The subgraph codes and T1 size that the order was computed for; the order is
        // valid for them while _orderReady (until the next setSubgraph).
        Array<int> _savedSubgraphMap;
        int _savedT1Count;
        bool _orderReady;
        bool _orderMatchesCodes() const;
        void _computeOrder();

        // _states[0] is the root; _depth states are live, the rest are kept for reuse.
        std::vector<SearchState> _states;
        int _depth;

        int _stepCounter;
        std::shared_ptr<CancellationHandler> _cancellationHandler;
    };
}
