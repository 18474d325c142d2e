#include "graph/neighbor_cache.h"

namespace velmor
{
    NeighborCache::NeighborCache() : _graph(nullptr)
    {
    }

    NeighborCache::~NeighborCache() = default;

    void NeighborCache::init(const Graph& graph)
    {
        _graph = &graph;
        _vertices.clear();
        _neighbors.clear();
        _incidentEdges.clear();
        const int end = graph.vertexEnd();
        _entries.resize(end);
        Entry* entries = _entries.ptr();
        for (int v = 0; v < end; v++)
            entries[v] = Entry{-1, -1, -1, -1};
    }

    void NeighborCache::fillVertex(int v)
    {
        Entry& entry = _entries[v];
        if (entry.neighborStart >= 0 && entry.edgeStart >= 0)
            return;
        const Vertex& vertex = _graph->getVertex(v);
        const int start = _neighbors.size();
        const int edgeStart = _incidentEdges.size();
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            _neighbors.push(vertex.neiVertex(i));
            _incidentEdges.push(vertex.neiEdge(i));
        }
        // Re-read the entry: the pushes above do not move _entries, but keep the write
        // independent of that.
        Entry& filled = _entries[v];
        filled.neighborStart = start;
        filled.neighborCount = _neighbors.size() - start;
        filled.edgeStart = edgeStart;
        filled.edgeCount = _incidentEdges.size() - edgeStart;
    }

    const int* NeighborCache::getNeighbors(int v, int& count)
    {
        const Entry& entry = _entry(v);
        count = entry.neighborCount;
        return _neighbors.ptr() + entry.neighborStart;
    }

    const int* NeighborCache::getIncidentEdges(int v, int& count)
    {
        const Entry& entry = _entry(v);
        count = entry.edgeCount;
        return _incidentEdges.ptr() + entry.edgeStart;
    }

    int NeighborCache::getNeighborsOffset(int v, int& count)
    {
        const Entry& entry = _entry(v);
        count = entry.neighborCount;
        return entry.neighborStart;
    }

    int NeighborCache::findEdge(int v, int w)
    {
        const Entry& entry = _entry(v);
        const int* neighbors = _neighbors.ptr() + entry.neighborStart;
        for (int i = 0; i < entry.neighborCount; i++)
            if (neighbors[i] == w)
                return _incidentEdges.ptr()[entry.edgeStart + i];
        return -1;
    }

    const int* NeighborCache::getVertices(int& count)
    {
        if (_vertices.size() == 0)
            for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
                _vertices.push(v);
        count = _vertices.size();
        return _vertices.ptr();
    }

    void NeighborCache::buildEdgeEnds()
    {
        _edgeEnds.resize(_graph->edgeEnd());
        for (int e = _graph->edgeBegin(); e != _graph->edgeEnd(); e = _graph->edgeNext(e))
            _edgeEnds[e] = _graph->getEdge(e);
    }
}
