// GraphConstrainedBMatchingFinder: finds a multiset of graph edges of a requested size
// (each edge used up to its capacity) whose edge ends respect capacities given per node
// set, node sets being nestable under parent sets. Solved as a maximum flow in a
// skew-symmetric network; the molecule electron localizer is its user.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "base/ptr_array.h"
#include "base/reusable_obj_array.h"
#include "graph/graph.h"
#include "graph/skew_symmetric_network.h"

namespace velmor
{
    class GraphConstrainedBMatchingFinder
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "b-matching finder: ");

        // nodeSets[i] lists the graph vertices of set i; setParents, when given, holds each
        // set's parent set or -1. The parent relation must be a forest: a cycle is refused.
        GraphConstrainedBMatchingFinder(const Graph& graph, const PtrArray<Array<int>>& nodeSets,
                                        const Array<int>* setParents);

        GraphConstrainedBMatchingFinder(const GraphConstrainedBMatchingFinder&) = delete;
        GraphConstrainedBMatchingFinder& operator=(const GraphConstrainedBMatchingFinder&) = delete;

        // True when a matching of that many edges exists; the results below are filled in
        // either case. Every run starts from zero flow.
        bool findMatching(int cardinality);

        int getEdgeMultiplicity(int edge) const;
        int getNodeMatchedDegree(int vertex) const;

        int getEdgeCapacity(int edge) const;
        void setEdgeCapacity(int edge, int capacity);

        int getNodeSetArcCapacity(int vertex, int set) const;
        void setNodeSetArcCapacity(int vertex, int capacity, int set);

        // The capacity of the arc that feeds the set from its parent (or from the root).
        void setNodeSetCapacity(int set, int capacity);

    private:
        struct SetNode
        {
            int node;
            int arc;
        };

        void _createSet(int set, const Array<int>* setParents, int root, Array<int>& walkStamps);
        int _setVertexArc(int vertex, int set) const;

        const Graph& _graph;
        SkewSymmetricNetwork _network;
        Array<int> _edgeArcs;
        Array<int> _vertexNodes;
        ReusableObjArray<Array<int>> _setVertexArcs;
        Array<SetNode> _setNodes;
        Array<int> _edgeMultiplicity;
        Array<int> _nodeDegree;
        int _sourceArc;
    };
}
