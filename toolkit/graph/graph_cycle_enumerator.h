// GraphCycleEnumerator: reports every simple cycle of a graph within a length window,
// once each, through a callback. The aromatizer feeds it candidate rings, the fingerprint
// builder ring fragments and the layout code ring systems.
#pragma once

#include "base/array.h"
#include "graph/graph.h"

namespace velmor
{
    class Filter;
    class SpanningTree;

    class GraphCycleEnumerator
    {
    public:
        explicit GraphCycleEnumerator(Graph& graph);

        GraphCycleEnumerator(const GraphCycleEnumerator&) = delete;
        GraphCycleEnumerator& operator=(const GraphCycleEnumerator&) = delete;

        // True when cb_handle_cycle asked to stop, false when every cycle was reported.
        bool process();

        // Lengths count the vertices (= edges) of a cycle; min_length 0 means no minimum.
        int min_length;
        int max_length; // defaults to the graph's vertex count

        void* context;

        // Only vertices that pass take part (null: all).
        const Filter* vertex_filter;

        // Null accepts every vertex.
        bool (*cb_check_vertex)(Graph& graph, int v_idx, void* context);

        // A cycle's vertices in path order; edge i joins vertex i and vertex i + 1, the last
        // edge closes the cycle. Returning false stops the enumeration.
        bool (*cb_handle_cycle)(Graph& graph, const Array<int>& vertices, const Array<int>& edges, void* context);

    private:
        bool _pathSearch(SpanningTree& tree, int extBeg, int extEnd, int extEdge);

        Graph& _graph;

        // Work arrays of the path search, kept across non-tree edges.
        Array<int> _pathVertices;
        Array<int> _pathEdges;
        Array<int> _onPath;    // by source vertex
        Array<int> _positions; // per path vertex from the second on: next tree neighbour position
    };
}
