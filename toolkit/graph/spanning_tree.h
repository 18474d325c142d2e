// SpanningTree: a depth-first spanning forest of a (filtered) graph together with every
// edge the forest leaves out. Graph's ring/chain topology, the molecule automorphism
// search and the cycle enumerator build on it.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "graph/graph.h"

namespace velmor
{
    class Filter;

    class SpanningTree
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "spanning tree: ");

        // One non-tree edge; `beg` is the end entered later by the walk.
        struct ExtEdge
        {
            int beg;
            int end;
            int ext_beg;
            int ext_end;
            int ext_edge;
        };

        SpanningTree(const Graph& graph, const Filter* vertexFilter, const Filter* edgeFilter);
        ~SpanningTree();

        SpanningTree(const SpanningTree&) = delete;
        SpanningTree& operator=(const SpanningTree&) = delete;

        // Writes `value` at the source index of every edge lying on a cycle.
        void markAllEdgesInCycles(int* marks, int value);

        // Adds an edge between two tree vertices and records its source edge.
        void addEdge(int beg, int end, int ext_edge);

        // Read by the cycle enumerator.
        Array<ExtEdge> extEdges;
        Graph tree;
        Array<int> inverseMapping; // tree vertex -> source vertex
        Array<int> mapping;        // source vertex -> tree vertex
        Array<int> edgeMapping;    // tree edge -> source edge

    private:
        struct Frame
        {
            const Vertex* vertex;
            int treeVertex;
            int position;
            int parent;
        };

        void _build();
        void _walk();

        const Graph& _graph;
        const Filter* _vertexFilter;
        const Filter* _edgeFilter;
        Array<int> _entryNumbers;
        Array<Frame> _stack;
        int _counter;

        // Tree parent of each tree vertex (-1 for roots) and the tree edge leading to it,
        // valid while the tree holds only the edges of the walk.
        Array<int> _parentVertex;
        Array<int> _parentEdge;
        bool _treeIsForest;
    };
}
