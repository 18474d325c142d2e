// EdgeRotationMatcher: whether a mapped, flexible 3D query can take the shape of its image
// in the target by turning about its rotatable chain bonds (and scaling), judged by the RMS
// distance of the mapped vertices. The substructure matcher's conformation mode runs it on
// every connected piece of an embedding.
#pragma once

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class Graph;
    struct Vec3f;

    class EdgeRotationMatcher
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "edge rotation matcher: ");

        // mapping: first-graph vertex -> second-graph vertex, -1 when unmapped. The graphs
        // and the mapping are referenced, not copied.
        EdgeRotationMatcher(Graph& subgraph, Graph& supergraph, const int* mapping);

        // True when the turned query points lie within rms_threshold + tolerance (root
        // mean square) of their images.
        bool match(float rms_threshold, float tolerance);

        // Writes the coordinates of a vertex; required.
        void (*cb_get_xyz)(Graph& graph, int vertex, Vec3f& pos);
        // Whether a first-graph edge may be turned; null allows every edge.
        bool (*cb_is_rotatable)(Graph& graph, int edge);
        // Scale the query to the target's mean bond length first.
        bool scale_bond_lengths;

    private:
        struct DirectedEdge
        {
            int edge;
            int from;
            int to;
        };

        int _findStartEdge(const Array<int>& inCycle) const;
        float _scaleFactor() const;
        void _collectDirectedEdges(int start, Array<DirectedEdge>& out) const;
        void _movingSide(int from, int to, Array<int>& out) const;
        // Turns the query points about entry's bond towards the target points.
        void _turn(const DirectedEdge& entry, const Array<int>& position, Array<Vec3f>& query,
                   const Array<Vec3f>& target) const;

        Graph& _subgraph;
        Graph& _supergraph;
        const int* _mapping;
    };
}
