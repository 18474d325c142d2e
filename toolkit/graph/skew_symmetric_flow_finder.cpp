/*
 * Raises a flow from the source to its mirror until no augmenting path is found, changing each arc
 * and its mirror by the same amount. process clears the marks and the path, _findPath leaves a
 * vertex path in _path and the direction of each step in _marks, and _augment reads both to find
 * the bottleneck, push it and have _checkFlow verify the result. The network needs its source and
 * all its arcs before construction, because the sink, the mirror table and the array sizes are
 * taken there.
 */
#include "graph/skew_symmetric_flow_finder.h"

#include <climits>

#include "graph/skew_symmetric_network.h"

using namespace velmor;

SkewSymmetricFlowFinder::SkewSymmetricFlowFinder(const SkewSymmetricNetwork& network) : _network(network)
{
    const Graph& graph = network.graph();

    _flow.resize(graph.edgeEnd());
    _mirrorArcs.resize(graph.edgeEnd());
    _marks.resize(graph.edgeEnd());
    for (int e = 0; e < graph.edgeEnd(); e++)
    {
        _flow[e] = 0;
        _mirrorArcs[e] = -1;
        _marks[e] = 0;
    }
    for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
        _mirrorArcs[e] = network.getMirrorArc(e);

    _visited.resize(graph.vertexEnd());
    for (int v = 0; v < _visited.size(); v++)
        _visited[v] = 0;

    _sink = network.getMirrorVertex(network.getSource());
}

int SkewSymmetricFlowFinder::getArcValue(int arc) const
{
    return _flow[arc];
}

void SkewSymmetricFlowFinder::process()
{
    while (true)
    {
        for (int v = 0; v < _visited.size(); v++)
            _visited[v] = 0;
        // A successful search leaves its marks set for _augment. If they survived into the next
        // search, they would pass for steps of the new path and wrongly block or halve mirror
        // arcs.
        for (int e = 0; e < _marks.size(); e++)
            _marks[e] = 0;

        _path.clear();
        _path.push(_network.getSource());
        if (!_findPath())
            break;
        _augment();
    }
}

// A step from the arc's from end uses spare capacity, a step against the arc can only take back
// flow already on it. With capacity 3 and flow 2, that is 1 forwards and 2 backwards.
int SkewSymmetricFlowFinder::_residual(int arc, int fromVertex) const
{
    if (_network.getArcType(arc, fromVertex) == 1)
        return _network.getCapacity(arc) - _flow[arc];
    return _flow[arc];
}

// _visited covers just the vertices of the current path. A vertex is released when the search
// backs out of it, because another route to it may carry different marks on the mirror arcs and so
// succeed where this one failed.
bool SkewSymmetricFlowFinder::_findPath()
{
    const Graph& graph = _network.graph();
    const int source = _path.top();

    if (source == _sink)
        return true;

    _search.clear();
    _visited[source] = 1;
    _search.push(SearchFrame{source, graph.getVertex(source).neiBegin(), -1});

    while (_search.size() > 0)
    {
        SearchFrame& frame = _search.top();
        const int v = frame.vertex;
        const Vertex& vertex = graph.getVertex(v);
        bool descended = false;

        while (frame.position != vertex.neiEnd())
        {
            const int position = frame.position;
            // Saved before the step is tried, so that the search goes on with the next neighbour
            // when it comes back to this frame.
            frame.position = vertex.neiNext(position);

            const int w = vertex.neiVertex(position);
            const int e = vertex.neiEdge(position);
            if (_visited[w] != 0)
                continue;

            const int m = _marks[_mirrorArcs[e]];
            const int r = _residual(e, v);
            const int d = _network.getArcType(e, v) == 1 ? 1 : -1;

            // The mirror arc on the path in the opposite orientation would cancel this
            // step; on the path in the same orientation both take their share of r.
            if (m * d == -1)
                continue;
            // When an arc and its mirror are both stepped the same way, each step raises both
            // arcs, so at least 2 units are needed. With 1, the halving in _augment would give 0
            // and throw.
            if (m != 0 && r < 2)
                continue;
            if (m == 0 && r < 1)
                continue;

            _path.push(w);
            _marks[e] = d;
            if (w == _sink)
                return true;

            _visited[w] = 1;
            // `frame` dangles once the stack grows.
            _search.push(SearchFrame{w, graph.getVertex(w).neiBegin(), e});
            descended = true;
            break;
        }
        if (descended)
            continue;

        // Back out of v: release it for other paths and undo the step into it.
        _visited[v] = 0;
        // The source's frame has arcIn -1 and no step behind it, so a mark and a path entry are
        // undone only while a frame remains below.
        const int arcIn = _search.pop().arcIn;
        if (_search.size() > 0)
        {
            _marks[arcIn] = 0;
            _path.pop();
        }
    }
    return false;
}

// Pushes delta along the path and its mirror image at once. The first loop only reads the flow, so
// the limits of all steps refer to the same state before the second loop changes it.
void SkewSymmetricFlowFinder::_augment()
{
    const Graph& graph = _network.graph();

    int delta = INT_MAX;
    for (int j = 1; j < _path.size(); j++)
    {
        const int e = graph.findEdgeIndex(_path[j - 1], _path[j]);
        const int d = _marks[e];
        const int m = _marks[_mirrorArcs[e]];
        if (m == -d)
            continue;
        // If the mirror arc is stepped the same way, both steps draw on this one residual. A
        // residual of 5 gives 2 for each, and the two pushes use 4 of the 5.
        int r = _residual(e, _path[j - 1]);
        if (m == d)
            r /= 2;
        if (r < delta)
            delta = r;
    }

    // INT_MAX is left when no step set a limit, as with a path of a single vertex.
    if (delta <= 0 || delta == INT_MAX)
        throw Error("algorithm error: delta should be positive");

    for (int j = 1; j < _path.size(); j++)
    {
        const int e = graph.findEdgeIndex(_path[j - 1], _path[j]);
        const int d = _marks[e];
        if (_marks[_mirrorArcs[e]] == -d)
            continue;
        // A backward step has d = -1 and lowers the flow of both arcs.
        _flow[e] += d * delta;
        _flow[_mirrorArcs[e]] += d * delta;
    }

    _checkFlow();
}

// Throws on the first broken rule. The new flow is already written by then, so a throw leaves it
// in place.
void SkewSymmetricFlowFinder::_checkFlow() const
{
    const Graph& graph = _network.graph();

    for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
    {
        if (_flow[e] < 0 || _flow[e] > _network.getCapacity(e))
            throw Error("arc values are not in bounds");
        if (_flow[e] != _flow[_mirrorArcs[e]])
            throw Error("symmetry arc values are not the same");
    }

    const int source = _network.getSource();
    int sourceDivergence = 0;
    int sinkDivergence = 0;
    for (int v = graph.vertexBegin(); v != graph.vertexEnd(); v = graph.vertexNext(v))
    {
        const Vertex& vertex = graph.getVertex(v);
        int divergence = 0;
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            // Outgoing flow counts as positive and incoming as negative. Inner vertices must come
            // to 0, and what leaves the source must arrive at the sink: 3 and -3, for example.
            const int e = vertex.neiEdge(i);
            if (_network.getArcType(e, v) == 1)
                divergence += _flow[e];
            else
                divergence -= _flow[e];
        }
        if (v == source)
            sourceDivergence = divergence;
        else if (v == _sink)
            sinkDivergence = divergence;
        else if (divergence != 0)
            throw Error("internal vertex divergence must be zero");
    }
    if (sourceDivergence + sinkDivergence != 0)
        throw Error("source and sink Divergence must be zero in sum");
}
