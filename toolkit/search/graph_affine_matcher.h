// GraphAffineMatcher: whether the coordinates of the mapped vertices of one graph can be
// superposed (rotation, uniform scale, translation) onto those of their images in another
// graph within a distance threshold. Used by the substructure matcher's affine 3D mode, the
// exact matcher's coordinate check and the edge rotation matcher.
#pragma once

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class Graph;
    struct Vec3f;

    class GraphAffineMatcher
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "graph affine matcher: ");

        // mapping: first-graph vertex -> second-graph vertex, negative when unmapped. The
        // graphs and the mapping are referenced, not copied.
        GraphAffineMatcher(Graph& subgraph, Graph& supergraph, const int* mapping);

        // True when the square root of the summed squared distances left after the best
        // superposition is at most threshold (not a mean: an RMS limit r over n points is
        // passed as r * sqrt(n)).
        bool match(float threshold);

        // Writes the coordinates of a vertex; required.
        void (*cb_get_xyz)(Graph& graph, int vertex, Vec3f& pos);

        // First-graph vertices to fit; null fits every mapped vertex.
        const Array<int>* fit_vertices;

    private:
        Graph& _subgraph;
        Graph& _supergraph;
        const int* _mapping;
    };
}
