// SkewSymmetricNetwork: a flow network in which every vertex and arc has a mirror image
// (v'' = v, and every arc from -> to comes with to' -> from' of the same capacity). The
// constrained b-matching finder builds one and SkewSymmetricFlowFinder solves it.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "graph/graph.h"

namespace velmor
{
    class SkewSymmetricNetwork
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "skew symmetric network: ");

        SkewSymmetricNetwork();

        SkewSymmetricNetwork(const SkewSymmetricNetwork&) = delete;
        SkewSymmetricNetwork& operator=(const SkewSymmetricNetwork&) = delete;

        void clear();

        // Adds a vertex and its mirror; the mirror goes to `mirror` when it is not null.
        int addVertexPair(int* mirror);

        // Adds the arc and its mirror arc; returns the first one's index.
        int addArc(int from, int to, int capacity);

        // 1 when vertex is the arc's from end, 0 when it is its to end.
        int getArcType(int arc, int vertex) const;

        int getCapacity(int arc) const;
        // Sets the arc's and its mirror arc's capacity.
        void setCapacity(int arc, int capacity);

        int getMirrorArc(int arc) const;
        int getMirrorVertex(int vertex) const;

        int getSource() const;
        void setSource(int vertex);

        // Every arc is one edge of this graph; its direction is kept in the arc table.
        const Graph& graph() const;

    private:
        struct Arc
        {
            int from;
            int to;
            int capacity;
        };

        Graph _graph;
        Array<int> _symmetry;
        int _source;
        Array<Arc> _arcs; // by edge index
    };
}
