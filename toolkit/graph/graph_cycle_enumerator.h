// GraphCycleEnumerator: reports every simple cycle of a graph within a length window,
// once each, through a callback. The aromatizer feeds it candidate rings, the fingerprint
// builder ring fragments and the layout code ring systems.
#pragma once

#include "base/array.h"
#include "graph/graph.h"

namespace velmor
{
    class Filter;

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
        // One neighbour of a flat adjacency list.
        struct Neighbor
        {
            int vertex;
            int edge;
        };

        // A non-tree edge of the depth-first forest; `beg` is the end entered later.
        struct ExtEdge
        {
            int beg;
            int end;
            int edge;
        };

        void _buildAdjacency();
        void _walkForest();
        void _addTreeEdge(int beg, int end, int edge);
        bool _pathSearch(int extBeg, int extEnd, int extEdge);

        Graph& _graph;

        // The tree graph in flat storage: vertex v owns the slots from `begin` on, as many
        // as its degree in the graph, filled up to treeEnd with the forest edges in walk
        // order and then with each non-tree edge once its search is done. A vertex's tree
        // neighbours are a subset of its graph neighbours, so its slots never overflow.
        // Unused and filtered-out vertices own empty ranges.
        struct VertexState
        {
            int begin;
            int treeEnd;
            int entry;  // depth-first entry number, 0 before the walk enters the vertex
            int onPath; // on the current search path
        };

        // A frame of the depth-first walk: the vertex, its next neighbour position in the
        // graph and its walk parent.
        struct Frame
        {
            const Vertex* vertex;
            int index;
            int position;
            int parent;
        };

        // The work space lives inside the enumerator for graphs of ordinary size: the
        // aromatizer makes one for every molecule it perceives (every row of a table scan),
        // and heap blocks would cost allocations each time. process() takes each block once.
        ScratchArray<VertexState, 64> _vertexBlock;
        ScratchArray<Neighbor, 160> _treeBlock;
        ScratchArray<Frame, 64> _stackBlock;
        ScratchArray<ExtEdge, 32> _extEdgeBlock;
        ScratchArray<int, 32> _positionBlock;
        VertexState* _vertices = nullptr;
        Neighbor* _tree = nullptr;
        // Non-tree edges in the order the walk meets them; a graph has no more of them than
        // edges.
        ExtEdge* _extEdges = nullptr;
        int _extEdgeCount = 0;

        // Path of the current search, sized once per process(); the callbacks receive the
        // first two at the length of the path.
        Array<int> _pathVertices;
        Array<int> _pathEdges;
        int* _positions = nullptr; // per path vertex from the second on: its next tree neighbour slot
    };
}
