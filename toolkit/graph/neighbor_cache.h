// NeighborCache: flat, lazily built neighbour and incident-edge lists of one graph. The
// embedding enumerator scans candidates and looks up edges through it, and SubgraphHash
// reads its edge-end copy. It never sees later changes of its graph: the owner binds it
// again with init() after the graph changed.
#pragma once

#include "base/array.h"
#include "graph/graph.h"

namespace velmor
{
    class NeighborCache
    {
    public:
        NeighborCache();
        ~NeighborCache();

        NeighborCache(const NeighborCache&) = delete;
        NeighborCache& operator=(const NeighborCache&) = delete;

        // Binds the graph and forgets everything cached for the previous binding.
        void init(const Graph& graph);

        // v's run of neighbours (incident edges, in the same order); valid until the next init.
        // Inline: the embedding enumerator asks for a run at every search step.
        const int* getNeighbors(int v, int& count)
        {
            // The run first: it may fill the block that _neighbors points into.
            const int start = _run(v, count);
            return _neighbors + start;
        }
        const int* getIncidentEdges(int v, int& count)
        {
            const int start = _run(v, count);
            return _incidentEdges + start;
        }

        // Start of v's run in the flat neighbour array.
        int getNeighborsOffset(int v, int& count)
        {
            return _run(v, count);
        }
        int flatValue(int start, int i) const
        {
            return _neighbors[start + i];
        }
        // Incident edge at the same flat position as flatValue.
        int flatEdge(int start, int i) const
        {
            return _incidentEdges[start + i];
        }

        // The edge joining v to its neighbour w, or -1.
        int findEdge(int v, int w)
        {
            int count;
            const int start = _run(v, count);
            const int* neighbors = _neighbors + start;
            for (int i = 0; i < count; i++)
                if (neighbors[i] == w)
                    return _incidentEdges[start + i];
            return -1;
        }

        // Used vertex indices of the graph, ascending.
        const int* getVertices(int& count)
        {
            _ensureFilled();
            count = _vertexCount;
            return _vertices;
        }

        void buildEdgeEnds();
        const Array<Edge>& getEdgeEnds() const
        {
            return _edgeEnds;
        }

    private:
        // The whole graph is copied at the first lookup, in one pass into contiguous runs:
        // searches touch nearly every vertex, and one pass costs less than a check and a
        // possible growth per vertex.
        void _ensureFilled()
        {
            if (!_filled)
                _fill();
        }

        void _fill();

        int _run(int v, int& count)
        {
            _ensureFilled();
            count = _starts[v + 1] - _starts[v];
            return _starts[v];
        }

        const Graph* _graph;
        bool _filled;
        // One block holds the runs' starts, the neighbours, the incident edges and the used
        // vertices; the pointers below lead into it. v's neighbours (and incident edges)
        // are at [_starts[v], _starts[v + 1]).
        Array<int> _data;
        int* _starts;
        int* _neighbors;
        int* _incidentEdges;
        int* _vertices;
        int _vertexCount;
        Array<Edge> _edgeEnds;
    };
}
