/*
 * Copies a graph's adjacency into one flat block of ints the first time a lookup needs it. init
 * only stores the graph's address and drops the filled flag, so the graph must outlive its use
 * here; _fill then lays the run starts, neighbours, incident edges and used vertices back to back
 * and points the members at them. The edge-end copy is separate: buildEdgeEnds makes it on
 * request, and init leaves the old one in place.
 */
#include "graph/neighbor_cache.h"

namespace velmor
{
    NeighborCache::NeighborCache()
        : _graph(nullptr),
          _filled(false),
          _starts(nullptr),
          _neighbors(nullptr),
          _incidentEdges(nullptr),
          _vertices(nullptr),
          _vertexCount(0)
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
        // Every edge has two ends in the neighbour lists.
        const int vertexCount = graph.vertexCount();
        const int total = 2 * graph.edgeCount();
        // The starts take end + 1 slots so that starts[v + 1] exists for the last vertex too. With
        // end 4, 3 vertices and 2 edges, total is 4 and the block holds 5 + 8 + 3 = 16 ints.
        const int size = end + 1 + 2 * total + vertexCount;
        _data.clear();
        _data.reserve(size);
        _data.resize(size);
        _starts = _data.ptr();
        _neighbors = _starts + end + 1;
        _incidentEdges = _neighbors + total;
        _vertices = _incidentEdges + total;
        _vertexCount = vertexCount;

        int* starts = _starts;
        int* neighbors = _neighbors;
        int* edges = _incidentEdges;
        int at = 0;
        int next = 0;
        int k = 0;
        for (int v = graph.vertexBegin(); v != end; v = graph.vertexNext(v))
        {
            _vertices[k++] = v;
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
        // Closes the last used vertex's run; in an empty graph this loop writes all the starts, as
        // 0.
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
