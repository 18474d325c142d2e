#include "graph/neighbor_cache.h"

namespace velmor
{
    NeighborCache::NeighborCache() : _graph(nullptr), _filled(false)
    {
    }

    NeighborCache::~NeighborCache() = default;

    void NeighborCache::init(const Graph& graph)
    {
        _graph = &graph;
        _filled = false;
    }

    void NeighborCache::_fill()
    {
        const Graph& graph = *_graph;
        const int end = graph.vertexEnd();
        _vertices.clear();
        _vertices.reserve(end);
        int total = 0;
        for (int v = graph.vertexBegin(); v != end; v = graph.vertexNext(v))
        {
            _vertices.push(v);
            total += graph.getVertex(v).degree();
        }
        _starts.resize(end + 1);
        _neighbors.resize(total);
        _incidentEdges.resize(total);
        int* starts = _starts.ptr();
        int* neighbors = _neighbors.ptr();
        int* edges = _incidentEdges.ptr();
        const int* vertices = _vertices.ptr();
        const int count = _vertices.size();
        int at = 0;
        int next = 0;
        for (int k = 0; k < count; k++)
        {
            const int v = vertices[k];
            // Unused indices below v get empty runs.
            while (next < v)
                starts[next++] = at;
            starts[v] = at;
            next = v + 1;
            const Vertex& vertex = graph.getVertex(v);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                neighbors[at] = vertex.neiVertex(i);
                edges[at] = vertex.neiEdge(i);
                at++;
            }
        }
        for (; next <= end; next++)
            starts[next] = at;
        _filled = true;
    }

    void NeighborCache::buildEdgeEnds()
    {
        _edgeEnds.resize(_graph->edgeEnd());
        for (int e = _graph->edgeBegin(); e != _graph->edgeEnd(); e = _graph->edgeNext(e))
            _edgeEnds[e] = _graph->getEdge(e);
    }
}
