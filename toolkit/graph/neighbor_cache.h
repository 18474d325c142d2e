// NeighborCache: flat, lazily filled neighbour and incident-edge lists of one graph. The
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

        // v's run of neighbours (incident edges, in the same order); the pointer stays valid
        // until another vertex is filled, so loops that may fill vertices use offsets.
        const int* getNeighbors(int v, int& count);
        const int* getIncidentEdges(int v, int& count);

        // Start of v's run in the flat neighbour array, stable across later fills.
        int getNeighborsOffset(int v, int& count);
        int flatValue(int start, int i) const
        {
            return _neighbors.ptr()[start + i];
        }

        // The edge joining v to its neighbour w, or -1.
        int findEdge(int v, int w);

        // Used vertex indices of the graph, ascending.
        const int* getVertices(int& count);

        void buildEdgeEnds();
        const Array<Edge>& getEdgeEnds() const
        {
            return _edgeEnds;
        }

    private:
        struct Entry
        {
            int neighborStart;
            int neighborCount;
            int edgeStart;
            int edgeCount;
        };

        Entry& _entry(int v)
        {
            Entry& entry = _entries[v];
            if (entry.neighborStart < 0 || entry.edgeStart < 0)
                fillVertex(v);
            return entry;
        }

        void fillVertex(int v);

        const Graph* _graph;
        Array<int> _vertices;
        Array<Entry> _entries;
        Array<int> _neighbors;
        Array<int> _incidentEdges;
        Array<Edge> _edgeEnds;
    };
}
