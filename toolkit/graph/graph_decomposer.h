// GraphDecomposer: labels the connected components of a graph, optionally under vertex
// and edge filters and with vertex groups whose members count as connected. Graph's
// component cache is computed through it; matchers use it to compare component sizes.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "graph/graph.h"

namespace velmor
{
    class Filter;

    class GraphDecomposer
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Graph decomposer: ");

        explicit GraphDecomposer(const Graph& graph);
        ~GraphDecomposer();

        GraphDecomposer(const GraphDecomposer&) = delete;
        GraphDecomposer& operator=(const GraphDecomposer&) = delete;

        // Components are numbered 0, 1, 2 ... in ascending order of their lowest vertex.
        // Any of the three arguments may be null. Returns the component count.
        int decompose(const Filter* vertexFilter = nullptr, const Filter* edgeFilter = nullptr,
                      const Graph::VertexGroups* groups = nullptr);

        // -1 for a vertex in no component (filtered out or a free slot).
        int getComponent(int vertex) const;
        int getComponentsCount() const;
        int getComponentVerticesCount(int component) const;
        int getComponentEdgesCount(int component) const;
        const Array<int>& getDecomposition() const;

    private:
        void _visit(int component, int w, Array<int>& queue);

        const Graph& _graph;
        int _componentsCount;
        Array<int> _component;
        Array<int> _componentVertices;
        Array<int> _componentEdges;
    };
}
