/*
 * Stores a flow network as plain graph edges plus a table with each edge's direction and capacity,
 * adding vertices and arcs in mirrored pairs. addVertexPair has to come first, since addArc finds
 * the mirrors of its two ends in _symmetry in order to add the second arc. No link between paired
 * arcs is stored: getMirrorArc finds the partner again through its ends.
 */
#include "graph/skew_symmetric_network.h"

using namespace velmor;

SkewSymmetricNetwork::SkewSymmetricNetwork() : _source(-1)
{
}

void SkewSymmetricNetwork::clear()
{
    _graph.clear();
    _source = -1;
    _symmetry.clear();
    _arcs.clear();
}

int SkewSymmetricNetwork::addVertexPair(int* mirror)
{
    const int v = _graph.addVertex();
    const int w = _graph.addVertex();
    _symmetry.expandFill(_graph.vertexEnd(), -1);
    _symmetry[v] = w;
    _symmetry[w] = v;
    if (mirror != nullptr)
        *mirror = w;
    return v;
}

int SkewSymmetricNetwork::addArc(int from, int to, int capacity)
{
    // One arc at most may join two vertices, because getMirrorArc and the flow finder look arcs up
    // by their ends alone. Both checks run before the first edge is added, so a throw leaves the
    // network unchanged.
    if (_graph.findEdgeIndex(from, to) != -1)
        throw Error("both directions arcs are not supported");

    const int mirrorFrom = _symmetry[from];
    const int mirrorTo = _symmetry[to];
    if (_graph.findEdgeIndex(mirrorFrom, mirrorTo) != -1)
        throw Error("inconsistent skew-symmetric network state");

    const int arc = _graph.addEdge(from, to);
    const int mirrorArc = _graph.addEdge(mirrorTo, mirrorFrom);

    // Either index may be the larger, and the table must cover both: arcs 4 and 5 need 6 entries.
    const int needed = arc > mirrorArc ? arc + 1 : mirrorArc + 1;
    _arcs.expandFill(needed, Arc{-1, -1, 0});
    _arcs[arc] = Arc{from, to, capacity};
    _arcs[mirrorArc] = Arc{mirrorTo, mirrorFrom, capacity};
    return arc;
}

int SkewSymmetricNetwork::getArcType(int arc, int vertex) const
{
    const Arc& a = _arcs[arc];
    if (a.from == vertex)
        return 1;
    if (a.to == vertex)
        return 0;
    throw Error("invalid edge passed in getArcType method");
}

int SkewSymmetricNetwork::getCapacity(int arc) const
{
    return _arcs[arc].capacity;
}

void SkewSymmetricNetwork::setCapacity(int arc, int capacity)
{
    if (capacity < 0)
        throw Error("capacity can't be negative");
    const int mirror = getMirrorArc(arc);
    _arcs[arc].capacity = capacity;
    _arcs[mirror].capacity = capacity;
}

// With vertex pairs (0, 1) and (2, 3), the arc 0 -> 2 has the mirror 3 -> 1, found as the edge
// between 1 and 3.
int SkewSymmetricNetwork::getMirrorArc(int arc) const
{
    const Arc& a = _arcs[arc];
    return _graph.findEdgeIndex(_symmetry[a.from], _symmetry[a.to]);
}

int SkewSymmetricNetwork::getMirrorVertex(int vertex) const
{
    return _symmetry[vertex];
}

int SkewSymmetricNetwork::getSource() const
{
    return _source;
}

void SkewSymmetricNetwork::setSource(int vertex)
{
    _source = vertex;
}

const Graph& SkewSymmetricNetwork::graph() const
{
    return _graph;
}
