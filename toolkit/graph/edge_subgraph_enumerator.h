// EdgeSubgraphEnumerator: reports every connected tree-shaped subgraph of a graph (each
// vertex after the first joined by one edge to the vertices before it) up to a vertex
// count, once each. The fingerprint builder hashes each one as a tree fragment.
#pragma once

#include "base/array.h"
#include "graph/graph.h"

namespace velmor
{
    class Filter;

    class EdgeSubgraphEnumerator
    {
    public:
        explicit EdgeSubgraphEnumerator(Graph& graph);

        EdgeSubgraphEnumerator(const EdgeSubgraphEnumerator&) = delete;
        EdgeSubgraphEnumerator& operator=(const EdgeSubgraphEnumerator&) = delete;

        void process();

        // Rejected vertices never take part (null: all).
        const Filter* vertex_filter;

        void (*cb_subgraph)(Graph& graph, const Array<int>& vertices, const Array<int>& edges, void* context);
        int (*cb_maximal_criteria_value)(Graph& graph, const Array<int>& vertices, const Array<int>& edges,
                                         void* context);

        // When set, a subgraph is reported only if no one-vertex extension grown from it
        // has the same criteria value.
        bool handle_maximal;

        int min_vertices;
        int max_vertices; // defaults to the graph's vertex count

        void* context;

    private:
        // A vertex that may join the subgraph through `edge` from `from`; -1 everywhere
        // once consumed.
        struct Candidate
        {
            int vertex;
            int edge;
            int from;
        };

        // The order state: the last added vertex and edge and the previous ones.
        struct OrderState
        {
            int lastVertex;
            int lastEdge;
            int prevVertex;
            int prevEdge;
        };

        // One pending expansion of the subgraph held in _vertices/_edges.
        struct Frame
        {
            int slot;
            int code;
            bool grows;        // fewer than max_vertices vertices: children are tried
            int savedLength;   // candidate list length on entry
            Candidate saved;   // the record of `slot` on entry
            int start;         // the start vertex of this subgraph
            int next;          // next candidate slot to try
            OrderState order;  // order state on entry
            bool keep;
            bool expandedChild;
        };

        int _code();
        void _enter(int slot, int code);
        void _report(const Frame& frame);
        void _expandFromStart();

        Graph& _graph;

        Array<Candidate> _candidates;
        Array<int> _vertices;
        Array<int> _edges;
        Array<int> _marks;
        OrderState _order;

        // Expansions are kept on an explicit stack: subgraphs may hold thousands of
        // vertices and must not grow the call stack.
        Array<Frame> _stack;
    };
}
