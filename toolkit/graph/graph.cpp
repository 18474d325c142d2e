/*
 * Edits and copies a graph whose vertices sit in blocks with a free list, while edges and
 * neighbour entries sit in pools. An edge is stored three times, in its own record and in the
 * neighbour list of each end, and edits keep the three in step. cloneGraph, mergeWith and
 * makeSubgraph go through _mergeVertices, which maps old indices to new ones. Components, edge
 * topology and the ring basis are calculated on demand and kept behind flags that structural edits
 * lower.
 */
#include "graph/graph.h"

#include <algorithm>

#include "graph/cycle_basis.h"
#include "graph/filter.h"
#include "graph/graph_decomposer.h"

using namespace velmor;

// ---------------------------------------------------------------- Vertex

void Vertex::_throwUnused(int i)
{
    throw PoolError("access to unused element %d", i);
}

// ---------------------------------------------------------------- Graph: construction

Graph::Graph() = default;

Graph::~Graph()
{
    // The ring lists refer to the SSSR pool: they go first.
    _sssrVertexLists.clear();
    _sssrEdgeLists.clear();
}

void Graph::reuse()
{
    clear();
}

void Graph::changed()
{
}

// Only the flags fall; the arrays keep their contents and memory. An edit that adds, removes or
// reconnects something must come through here, or the ring and component queries go on answering
// for the old graph.
void Graph::_invalidateCaches()
{
    _topologyValid = false;
    _sssrValid = false;
    _componentsValid = false;
}

// Every list dies with its vertex, so the neighbour pool is emptied whole; the vertex
// blocks and all arrays keep their memory for the next build.
void Graph::clear()
{
    _neighborsPool.clear();
    _vertexNext.clear();
    _vertexFirstFree = -1;
    _vertexCount = 0;
    _edges.clear();
    _invalidateCaches();
    changed();
}

void Graph::_throwNoVertex(int v)
{
    throw PtrReusablePoolError("access to unused element %d", v);
}

// ---------------------------------------------------------------- editing

int Graph::addVertex()
{
    changed();
    // An entry of _vertexNext is -2 for a vertex in use; for a free slot it is the next free
    // index, or -1 at the end of the list. The slot freed last goes out first: after removing 3
    // and then 5, the next two calls return 5 and 3.
    int idx = _vertexFirstFree;
    if (idx != -1)
    {
        _vertexFirstFree = _vertexNext[idx];
        _vertexNext[idx] = -2;
    }
    else
    {
        // With no free slot the index is one past the end. Its block may be there already from an
        // earlier build or from _reserveFor. Blocks stay where they are when more are added, so
        // references to vertices remain valid as the graph grows.
        idx = _vertexNext.size();
        if (static_cast<size_t>(idx >> _VERTEX_BLOCK_BITS) == _vertexBlocks.size())
            _vertexBlocks.push_back(std::make_unique<Vertex[]>(_VERTEX_BLOCK_SIZE));
        _vertexNext.push(-2);
    }
    _vertexCount++;
    _vertexAt(idx)._bind(_neighborsPool);
    _invalidateCaches();
    return idx;
}

int Graph::addEdge(int beg, int end)
{
    if (beg == end)
        throw Error("can't have loop-edge on vertex %d", beg);

    Vertex& vbeg = _vertex(beg);
    Vertex& vend = _vertex(end);

    // Through the end with fewer neighbours: a chain grown atom by atom ends each new edge
    // on a vertex that has none yet.
    const bool fromEnd = vend.degree() < vbeg.degree();
    if (findEdgeIndex(fromEnd ? end : beg, fromEnd ? beg : end) != -1)
        throw Error("already have edge between vertices %d and %d", beg, end);

    int e = _edges.add(Edge{beg, end});
    vbeg._addNeighbor(end, e);
    vend._addNeighbor(beg, e);

    _invalidateCaches();
    changed();
    return e;
}

void Graph::removeEdge(int e)
{
    const Edge edge = _edges.at(e);

    _edges.remove(e);

    Vertex& vbeg = _vertex(edge.beg);
    Vertex& vend = _vertex(edge.end);
    vbeg._removeNeighborAt(vbeg.findNeiEdge(e));
    vend._removeNeighborAt(vend.findNeiEdge(e));

    _invalidateCaches();
    changed();
}

void Graph::removeVertex(int v)
{
    // Edges go in neighbour order: always the first one left.
    Vertex& vertex = _vertex(v);
    while (vertex.degree() > 0)
        removeEdge(vertex.neiEdge(vertex.neiBegin()));

    // The slot may join the free list only now, with no edge left that names v; a neighbour entry
    // left behind would point to whatever vertex takes the index next.
    _vertexNext[v] = _vertexFirstFree;
    _vertexFirstFree = v;
    _vertexCount--;
    _invalidateCaches();
    changed();
}

void Graph::removeAllEdges()
{
    // The pool is emptied in one go, and the lists of the remaining vertices lose their entries
    // with it. Each vertex is therefore bound anew before anything reads its neighbours. Vertex
    // indices do not change.
    _neighborsPool.clear();
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
        _vertexAt(i)._bind(_neighborsPool);
    _edges.clear();
    _invalidateCaches();
    changed();
}

// Turns round the record only. Neighbour entries hold the far vertex and the edge index, not which
// end is beg, so they stay right, and so do the ring and component caches.
void Graph::swapEdgeEnds(int e)
{
    Edge& edge = _edges.at(e);
    std::swap(edge.beg, edge.end);
}

// Reconnects an edge and keeps its index. For edge 5 = (2, 7), moveEdgeEnd(5, 7, 9) turns the
// entry for 7 in the list of 2 into 9, drops the entry held by 7, gives 9 an entry for 2 and
// leaves edge 5 = (2, 9). The checks run before the first write, so a refused move changes
// nothing.
void Graph::moveEdgeEnd(int e, int oldEnd, int newEnd)
{
    Edge& edge = _edges.at(e);
    const int other = edge.beg == oldEnd ? edge.end : edge.beg;
    if (edge.beg != oldEnd && edge.end != oldEnd)
        throw Error("vertex %d is no end of edge %d", oldEnd, e);
    Vertex& target = _vertex(newEnd);
    if (newEnd == other)
        throw Error("can't have loop-edge on vertex %d", other);
    if (newEnd == oldEnd)
        return;
    if (findEdgeIndex(other, newEnd) != -1)
        throw Error("already have edge between vertices %d and %d", other, newEnd);

    Vertex& pivot = _vertex(other);
    Vertex& old = _vertex(oldEnd);
    const int atPivot = pivot.findNeiEdge(e);
    const int atOld = old.findNeiEdge(e);
    if (atPivot == -1 || atOld == -1)
        throw Error("neighbour lists do not hold edge %d", e);

    _neighborsPool[atPivot].item.v = newEnd;
    old._removeNeighborAt(atOld);
    target._addNeighbor(other, e);
    if (edge.beg == oldEnd)
        edge.beg = newEnd;
    else
        edge.end = newEnd;

    _invalidateCaches();
    changed();
}

// ---------------------------------------------------------------- access

int Graph::_findEdgeIndexOfBusyVertex(const Vertex& va, int a, int b) const
{
    // The edge stands in both lists, so the shorter one is searched: with 40 neighbours at a and 2
    // at b, at most two entries are read. If b does not exist, the list of a is searched and the
    // result is -1.
    if (hasVertex(b) && _vertexAt(b).degree() < va.degree())
    {
        const Vertex& vb = _vertexAt(b);
        for (int i = vb.neiBegin(); i != vb.neiEnd(); i = vb.neiNext(i))
            if (vb.neiVertex(i) == a)
                return vb.neiEdge(i);
        return -1;
    }
    for (int i = va.neiBegin(); i != va.neiEnd(); i = va.neiNext(i))
        if (va.neiVertex(i) == b)
            return va.neiEdge(i);
    return -1;
}

int Graph::getEdgeEnd(int v, int e) const
{
    const Edge& edge = getEdge(e);
    if (edge.beg == v)
        return edge.end;
    if (edge.end == v)
        return edge.beg;
    return -1;
}

bool Graph::isTerminalVertex(int v) const
{
    return getVertex(v).degree() == 1;
}

bool Graph::isTerminalEdge(int e) const
{
    const Edge& edge = getEdge(e);
    return getVertex(edge.beg).degree() == 1 || getVertex(edge.end).degree() == 1;
}

int Graph::findMappedEdge(const Graph& g, const Graph& other, int e, const int* mapping)
{
    const Edge& edge = g.getEdge(e);
    int beg = mapping[edge.beg];
    int end = mapping[edge.end];
    if (beg == -1 || end == -1)
        return -1;
    return other.findEdgeIndex(beg, end);
}

// ---------------------------------------------------------------- copying and subgraphs

void Graph::cloneGraph(const Graph& other, Array<int>* mapping)
{
    if (&other == this)
    {
        // The source is emptied before the copy starts: keep its old vertex list.
        Array<int> vertices;
        for (int i = other.vertexBegin(); i != other.vertexEnd(); i = other.vertexNext(i))
            vertices.push(i);
        clear();
        _mergeVertices(other, &vertices, nullptr, mapping, nullptr);
        return;
    }
    clear();
    _reserveFor(other.vertexCount(), other.edgeCount());
    _mergeVertices(other, nullptr, nullptr, mapping, nullptr);
}

void Graph::mergeWith(const Graph& other, Array<int>* mapping)
{
    if (&other == this)
    {
        Array<int> vertices;
        for (int i = other.vertexBegin(); i != other.vertexEnd(); i = other.vertexNext(i))
            vertices.push(i);
        _mergeVertices(other, &vertices, nullptr, mapping, nullptr);
        return;
    }
    _mergeVertices(other, nullptr, nullptr, mapping, nullptr);
}

namespace
{
    // Edges among the listed vertices of other: at most half their degree sum. A subgraph
    // of a few vertices of a large graph then does not reserve room for all its edges.
    int edgeBound(const Graph& other, const Array<int>& vertices)
    {
        // An edge inside the selection is counted at both ends, hence the halving; edges that
        // leave the selection only loosen the bound. Three neighbouring vertices inside a long
        // chain have degrees 2 + 2 + 2, so the bound is 3 for the 2 edges between them. The wide
        // sum is capped before it goes back to int.
        long long degrees = 0;
        for (int i = 0; i < vertices.size(); i++)
            if (other.hasVertex(vertices[i]))
                degrees += other.getVertex(vertices[i]).degree();
        return static_cast<int>(std::min<long long>(degrees / 2, other.edgeCount()));
    }
}

// New vertices are numbered from 0 in list order, so new vertex k stands for vertices[k] of other.
// Edges of other with both ends in the list come along.
void Graph::makeSubgraph(const Graph& other, const Array<int>& vertices, Array<int>* vertexMapping)
{
    clear();
    _reserveFor(vertices.size(), edgeBound(other, vertices));
    _mergeVertices(other, &vertices, nullptr, vertexMapping, nullptr);
}

void Graph::makeSubgraph(const Graph& other, const Array<int>& vertices, Array<int>* vertexMapping, const Array<int>* edges,
                         Array<int>* edgeMapping)
{
    clear();
    _reserveFor(vertices.size(), edges != nullptr ? edges->size() : edgeBound(other, vertices));
    _mergeVertices(other, &vertices, edges, vertexMapping, edgeMapping);
}

void Graph::makeSubgraph(const Graph& other, const Filter& filter, Array<int>* vertexList, Array<int>* vertexMapping)
{
    Array<int> local;
    Array<int>& list = vertexList != nullptr ? *vertexList : local;
    filter.collectGraphVertices(other, list);
    clear();
    _reserveFor(list.size(), edgeBound(other, list));
    _mergeVertices(other, &list, nullptr, vertexMapping, nullptr);
}

void Graph::_mergeWithSubgraph(const Graph& other, const Array<int>& vertices, const Array<int>* edges, Array<int>* vertexMapping,
                               Array<int>* edgeMapping)
{
    _mergeVertices(other, &vertices, edges, vertexMapping, edgeMapping);
}

// Room for a graph built from nothing: an upper bound is fine, the memory stays for reuse.
void Graph::_reserveFor(int vertices, int edges)
{
    if (_vertexNext.size() != 0)
        return;
    _vertexNext.reserve(vertices);
    const size_t blocks = (static_cast<size_t>(vertices) + _VERTEX_BLOCK_SIZE - 1) >> _VERTEX_BLOCK_BITS;
    _vertexBlocks.reserve(blocks);
    while (_vertexBlocks.size() < blocks)
        _vertexBlocks.push_back(std::make_unique<Vertex[]>(_VERTEX_BLOCK_SIZE));
    if (_edges.end() == 0)
        _edges.reserve(edges);
    if (_neighborsPool.end() == 0)
        _neighborsPool.reserve(2 * edges);
}

// Null vertices: every vertex of other, ascending (other is not this graph).
void Graph::_mergeVertices(const Graph& other, const Array<int>* vertices, const Array<int>* edges, Array<int>* vertexMapping,
                           Array<int>* edgeMapping)
{
    Array<int> localMapping;
    Array<int>& mapping = vertexMapping != nullptr ? *vertexMapping : localMapping;

    // The mapping covers indices up to vertexEnd, holes included, and starts at -1, the mark for a
    // vertex not copied that the edge loops below test.
    mapping.resize(other.vertexEnd());
    for (int i = 0; i < mapping.size(); i++)
        mapping[i] = -1;

    if (edgeMapping != nullptr)
    {
        edgeMapping->resize(other.edgeEnd());
        for (int i = 0; i < edgeMapping->size(); i++)
            (*edgeMapping)[i] = -1;
    }

    if (vertices != nullptr)
    {
        for (int i = 0; i < vertices->size(); i++)
        {
            int v = (*vertices)[i];
            // An entry that is no longer -1 gives away a repeated vertex. Selecting {7, 2} into a
            // cleared graph gives mapping[7] = 0 and mapping[2] = 1, so the list order decides the
            // new numbers.
            if (mapping.at(v) != -1)
                throw Error("makeSubgraph(): repeated vertex #%d", v);
            mapping[v] = addVertex();
        }
    }
    else
    {
        for (int v = other.vertexBegin(); v != other.vertexEnd(); v = other.vertexNext(v))
            mapping[v] = addVertex();
    }

    if (edges != nullptr)
    {
        // Listed edges go through addEdge, because a list may name an edge twice and the second
        // must be refused. An edge with an unselected end is an error here, whereas without a list
        // such edges are passed over.
        for (int i = 0; i < edges->size(); i++)
        {
            int e = (*edges)[i];
            const Edge& edge = other.getEdge(e);
            int beg = mapping.at(edge.beg);
            int end = mapping.at(edge.end);
            if (beg == -1 || end == -1)
                throw Error("_mergeWithSubgraph: edge %d maps to (%d, %d)", e, beg, end);
            int idx = addEdge(beg, end);
            if (edgeMapping != nullptr)
                edgeMapping->at(e) = idx;
        }
    }
    else if (&other != this)
    {
        // Both ends are vertices just added, one per vertex of the other graph, which has
        // no loop and no second edge between two vertices: no edge can be refused, and the
        // checks of addEdge are left out.
        for (int e = other.edgeBegin(); e != other.edgeEnd(); e = other.edgeNext(e))
        {
            const Edge& edge = other.getEdge(e);
            const int beg = mapping[edge.beg];
            const int end = mapping[edge.end];
            if (beg == -1 || end == -1)
                continue;
            // The record and its two neighbour entries are written here just as addEdge writes
            // them, so a change to what addEdge stores must be repeated in this place.
            const int idx = _edges.add(Edge{beg, end});
            _vertexAt(beg)._addNeighbor(end, idx);
            _vertexAt(end)._addNeighbor(beg, idx);
            if (edgeMapping != nullptr)
                edgeMapping->at(e) = idx;
        }
        _invalidateCaches();
        changed();
    }
    else
    {
        for (int e = other.edgeBegin(); e != other.edgeEnd(); e = other.edgeNext(e))
        {
            const Edge& edge = other.getEdge(e);
            int beg = mapping[edge.beg];
            int end = mapping[edge.end];
            if (beg != -1 && end != -1)
            {
                int idx = addEdge(beg, end);
                if (edgeMapping != nullptr)
                    edgeMapping->at(e) = idx;
            }
        }
    }
}

void Graph::makeEdgeSubgraph(const Graph& other, const Array<int>& vertices, const Array<int>& edges, Array<int>* vertexMapping,
                             Array<int>* edgeMapping)
{
    Array<int> localMapping;
    Array<int>& mapping = vertexMapping != nullptr ? *vertexMapping : localMapping;

    mapping.resize(other.vertexEnd());
    for (int i = other.vertexBegin(); i != other.vertexEnd(); i = other.vertexNext(i))
        mapping[i] = -1;
    if (edgeMapping != nullptr)
        edgeMapping->resize(other.edgeEnd());

    clear();

    for (int i = 0; i < vertices.size(); i++)
    {
        int v = vertices[i];
        if (mapping.at(v) != -1)
            throw Error("makeEdgeSubgraph(): repeated vertex #%d", v);
        mapping[v] = addVertex();
    }

    for (int i = 0; i < edges.size(); i++)
    {
        int e = edges[i];
        const Edge& edge = other.getEdge(e);
        int idx = addEdge(mapping.at(edge.beg), mapping.at(edge.end));
        if (edgeMapping != nullptr)
            edgeMapping->at(e) = idx;
    }
}

// Matches edges of other to edges of this graph through a finished vertex mapping. An edge whose
// mapped ends are not joined here gets -1; one with an unmapped end leaves its entry as it was, so
// the caller sets the size and starting values beforehand.
void Graph::buildEdgeMapping(const Graph& other, const Array<int>* mapping, Array<int>* edgeMapping) const
{
    for (int e = other.edgeBegin(); e != other.edgeEnd(); e = other.edgeNext(e))
    {
        const Edge& edge = other.getEdge(e);
        int beg = mapping->at(edge.beg);
        int end = mapping->at(edge.end);
        if (beg != -1 && end != -1 && edgeMapping != nullptr)
            edgeMapping->at(e) = findEdgeIndex(beg, end);
    }
}

// Copies other with the same vertex and edge numbers, holes included. For vertices 0, 2 and 3 it
// adds 0 to 3 and then removes 1. Slots must be handed out in rising order, so a graph without
// vertices is not always enough: free slots left by removeVertex can come back in another order,
// and the index check then throws.
void Graph::_cloneGraph_KeepIndices(const Graph& other)
{
    if (vertexCount() > 0 || edgeCount() > 0)
        throw Error("can not _clone_KeepIndices into a non-empty graph");

    int maxVertex = -1;
    for (int i = other.vertexBegin(); i != other.vertexEnd(); i = other.vertexNext(i))
        maxVertex = i;
    int maxEdge = -1;
    for (int i = other.edgeBegin(); i != other.edgeEnd(); i = other.edgeNext(i))
        maxEdge = i;

    for (int j = 0; j <= maxVertex; j++)
        if (addVertex() != j)
            throw Error("_clone_KeepIndices: unexpected vertex index");

    for (int j = 0; j <= maxVertex; j++)
        if (!other.hasVertex(j))
            removeVertex(j);

    if (vertexCount() != other.vertexCount())
        throw Error("_clone_KeepIndices: internal");

    for (int l = 0; l <= maxEdge; l++)
        if (_edges.add() != l)
            throw Error("_clone_KeepIndices: unexpected edge index");

    int previous = -1;
    for (int e = other.edgeBegin(); e != other.edgeEnd(); e = other.edgeNext(e))
    {
        for (int gap = previous + 1; gap < e; gap++)
            _edges.remove(gap);
        previous = e;

        const Edge& source = other.getEdge(e);
        Edge& edge = _edges.at(e);
        edge.beg = source.beg;
        edge.end = source.end;
        _vertex(source.beg)._addNeighbor(source.end, e);
        _vertex(source.end)._addNeighbor(source.beg, e);
    }

    if (edgeCount() != other.edgeCount())
        throw Error("_clone_KeepIndices: internal");

    _invalidateCaches();
}

// Type 0 keeps entries equal to filterValue and type 1 keeps those that differ; with another type,
// or a null filter, everything passes. These codes are not those of Filter, where EQ is 1 and NEQ
// is 2.
void Graph::filterVertices(const Graph& graph, const int* filter, int filterType, int filterValue, Array<int>& result)
{
    result.clear();
    for (int i = graph.vertexBegin(); i != graph.vertexEnd(); i = graph.vertexNext(i))
    {
        if (filter != nullptr)
        {
            if (filterType == 0 && filter[i] != filterValue)
                continue;
            if (filterType == 1 && filter[i] == filterValue)
                continue;
        }
        result.push(i);
    }
}

void Graph::filterEdges(const Graph& graph, const int* filter, int filterType, int filterValue, Array<int>& result)
{
    result.clear();
    for (int i = graph.edgeBegin(); i != graph.edgeEnd(); i = graph.edgeNext(i))
    {
        if (filter != nullptr)
        {
            if (filterType == 0 && filter[i] != filterValue)
                continue;
            if (filterType == 1 && filter[i] == filterValue)
                continue;
        }
        result.push(i);
    }
}

// A connected graph with one vertex more than edges is a tree, and a tree with no degree above 2
// is a chain. A lone vertex passes, an empty graph does not. The caller must ensure connectedness:
// a triangle beside a lone vertex also has 4 - 3 = 1 and no degree above 2.
bool Graph::isChain_AssumingConnected(const Graph& graph)
{
    if (graph.vertexCount() - graph.edgeCount() != 1)
        return false;
    for (int i = graph.vertexBegin(); i != graph.vertexEnd(); i = graph.vertexNext(i))
        if (graph.getVertex(i).degree() > 2)
            return false;
    return true;
}

// Breadth-first search, so the path has the fewest edges. It runs from where towards from, because
// the parent links then give the edges in travel order without a reversal: in a chain 0-1-2 with
// edges 0 and 1, findPath(0, 2) yields 0, 1. Equal ends give true and an empty path.
bool Graph::findPath(int from, int where, Array<int>& pathEdges) const
{
    pathEdges.clear();

    struct Visit
    {
        int state;
        int parentVertex;
        int parentEdge;
    };

    Array<Visit> visits;
    visits.resize(vertexEnd());
    for (int i = 0; i < visits.size(); i++)
        visits[i] = Visit{0, -1, -1};

    // Every vertex enters the queue at most once, so a plain array with a read cursor will do.
    Array<int> queue;
    queue.reserve(vertexCount());
    int head = 0;

    queue.push(where);
    visits.at(where).state = 1;

    while (true)
    {
        if (head == queue.size())
            return false;
        int u = queue[head++];
        if (u == from)
            break;
        visits[u].state = 2;

        const Vertex& vertex = getVertex(u);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            int w = vertex.neiVertex(i);
            // The vertex is marked when queued, not when taken out, so a second neighbour can
            // neither queue it again nor replace its parent.
            if (visits[w].state == 0)
            {
                visits[w] = Visit{1, u, vertex.neiEdge(i)};
                queue.push(w);
            }
        }
    }

    for (int cur = from; cur != where; cur = visits[cur].parentVertex)
        pathEdges.push(visits[cur].parentEdge);
    return true;
}

// ---------------------------------------------------------------- component cache

void Graph::_calculateComponents(const VertexGroups& groups)
{
    GraphDecomposer decomposer(*this);
    decomposer.decompose(nullptr, nullptr, &groups);

    _componentNumbers.resize(vertexEnd());
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        _componentNumbers[v] = decomposer.getComponent(v);

    _componentsCount = decomposer.getComponentsCount();
    _componentVerticesCount.resize(_componentsCount);
    _componentEdgesCount.resize(_componentsCount);
    for (int c = 0; c < _componentsCount; c++)
    {
        _componentVerticesCount[c] = decomposer.getComponentVerticesCount(c);
        _componentEdgesCount[c] = decomposer.getComponentEdgesCount(c);
    }

    _componentsValid = true;
    _componentsWithGroups = !groups.empty();
}

int Graph::countComponents()
{
    if (!_componentsValid)
        _calculateComponents(VertexGroups());
    return _componentsCount;
}

// A plain cached result does not serve here. A grouped one does, and its groups are not compared
// with these: to ask about other groups, call invalidateComponents first.
int Graph::countComponents(const VertexGroups& groups)
{
    if (!_componentsValid || !_componentsWithGroups)
        _calculateComponents(groups);
    return _componentsCount;
}

int Graph::vertexComponent(int v)
{
    countComponents();
    return _componentNumbers.at(v);
}

int Graph::countComponentVertices(int comp)
{
    countComponents();
    return _componentVerticesCount.at(comp);
}

int Graph::countComponentVertices(int comp, const VertexGroups& groups)
{
    countComponents(groups);
    return _componentVerticesCount.at(comp);
}

int Graph::countComponentEdges(int comp)
{
    countComponents();
    return _componentEdgesCount.at(comp);
}

int Graph::countComponentEdges(int comp, const VertexGroups& groups)
{
    countComponents(groups);
    return _componentEdgesCount.at(comp);
}

const Array<int>& Graph::getDecomposition()
{
    countComponents();
    return _componentNumbers;
}

void Graph::invalidateComponents()
{
    _componentsValid = false;
}

bool Graph::isConnected(Graph& graph)
{
    return graph.countComponents() == 1;
}

bool Graph::isTree(Graph& graph)
{
    return graph.countComponents() == 1 && graph.vertexCount() == graph.edgeCount() + 1;
}

// ---------------------------------------------------------------- topology cache

void Graph::_calculateTopology()
{
    // An edge lies on a cycle exactly when it is not a bridge. Bridges come from one
    // iterative depth-first search with low points (Tarjan): the tree edge into u is a
    // bridge when nothing below u reaches above it. Cheaper than a spanning-tree graph,
    // which this runs under for every molecule that asks for ring membership.
    _topology.resize(edgeEnd());
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
        _topology[e] = TOPOLOGY_RING;

    const int n = vertexEnd();
    // disc is the order in which a vertex is first reached, -1 meaning not yet. low is the
    // smallest disc known to be reachable from the vertex or from what lies below it, and iter is
    // the neighbour to look at next.
    _topologyVisits.resize(n);
    _TopologyVisit* visits = _topologyVisits.ptr();
    for (int v = 0; v < n; v++)
        visits[v].disc = -1;
    Array<int>& stack = _topologyStack;
    stack.clear();
    int* topology = _topology.ptr();
    int time = 0;

    // One search per component. Take a triangle 0, 1, 2 with vertex 3 hung on 2, reached in that
    // order: the edge from 2 back to 0 pulls low of 2 down to 0, and this passes up to 1, so the
    // triangle stays ring. Vertex 3 keeps low 3, above disc 2 of its parent, so its edge becomes
    // chain.
    for (int root = vertexBegin(); root != vertexEnd(); root = vertexNext(root))
    {
        if (visits[root].disc >= 0)
            continue;
        visits[root].disc = visits[root].low = time++;
        visits[root].iter = _vertexAt(root).neiBegin();
        visits[root].parentEdge = -1;
        stack.push(root);
        while (stack.size() > 0)
        {
            const int u = stack.top();
            const Vertex& vertex = _vertexAt(u);
            _TopologyVisit& visit = visits[u];
            const int k = visit.iter;
            if (k != vertex.neiEnd())
            {
                visit.iter = vertex.neiNext(k);
                const VertexEdge& item = vertex._element(k);
                const int e = item.e;
                // Without this skip the edge back to the parent would look like a second way up
                // and hide every bridge.
                if (e == visit.parentEdge)
                    continue;
                const int w = item.v;
                if (visits[w].disc < 0)
                {
                    visits[w].disc = visits[w].low = time++;
                    visits[w].iter = _vertexAt(w).neiBegin();
                    visits[w].parentEdge = e;
                    stack.push(w);
                }
                else if (visits[w].disc < visit.low)
                    visit.low = visits[w].disc;
                continue;
            }
            // The neighbours of u are done, so its low is final and can pass to the parent. A root
            // has no parent edge to judge, hence the break.
            stack.pop();
            if (stack.size() == 0)
                break;
            const int parent = stack.top();
            if (visit.low < visits[parent].low)
                visits[parent].low = visit.low;
            // Strictly greater: a low equal to the parent's disc means another way back to the
            // parent itself, which closes a ring through this edge.
            if (visit.low > visits[parent].disc)
                topology[visit.parentEdge] = TOPOLOGY_CHAIN;
        }
    }
    _topologyValid = true;
}

// Stores a topology supplied by the caller and does not raise the valid flag. Skipped entries
// become -1: with 2 entries present, e = 4 leaves -1 in entries 2 and 3.
void Graph::setEdgeTopology(int e, int topology)
{
    // A reader stores each new edge's topology in turn: the entry is there already (the
    // array outlives clear) or comes next.
    if (e == _topology.size())
        _topology.push(topology);
    else
    {
        if (e > _topology.size())
            _topology.expandFill(e + 1, -1);
        _topology[e] = topology;
    }
}

// Vouches for the values given through setEdgeTopology without checking them. Call it after the
// last edit, since addEdge and the other structural edits lower the flag again.
void Graph::validateEdgeTopologies()
{
    _topologyValid = true;
}

// ---------------------------------------------------------------- SSSR cache

void Graph::_calculateSSSR()
{
    CycleBasis basis;
    basis.create(*this);
    _calculateSSSRByCycleBasis(basis);
}

// Turns cycles, each an array of edge indices, into vertex and edge lists and into figures per
// vertex and edge. Consecutive edges of a cycle must share a vertex, because each edge is compared
// with the one before it.
void Graph::_calculateSSSRByCycleBasis(const CycleBasis& basis)
{
    _sssrVertexMinSize.resize(vertexEnd());
    _sssrVertexRingCount.resize(vertexEnd());
    _sssrEdgeMinSize.resize(edgeEnd());
    for (int i = 0; i < _sssrVertexMinSize.size(); i++)
    {
        _sssrVertexMinSize[i] = -1;
        _sssrVertexRingCount[i] = 0;
    }
    for (int i = 0; i < _sssrEdgeMinSize.size(); i++)
        _sssrEdgeMinSize[i] = -1;

    // The old lists live in the pool: delete them before reusing it.
    _sssrVertexLists.clear();
    _sssrEdgeLists.clear();
    if (!_sssrPool)
        _sssrPool = std::make_unique<Pool<List<int>::Elem>>();

    for (int c = 0; c < basis.getCyclesCount(); c++)
    {
        const Array<int>& cycle = basis.getCycle(c);
        List<int>& vertices = *_sssrVertexLists.add(std::make_unique<List<int>>(*_sssrPool));
        List<int>& edges = *_sssrEdgeLists.add(std::make_unique<List<int>>(*_sssrPool));
        const int size = cycle.size();

        for (int j = 0; j < size; j++)
            edges.add(cycle[j]);

        // The first edge gives both ends, each later one the end it does not share with the edge
        // before. The last edge is left out because its ends are listed by then: (0,1), (1,2),
        // (2,3), (3,0) gives 0 and 1, then 2, then 3.
        for (int j = 0; j < size - 1; j++)
        {
            const Edge& edge = getEdge(cycle[j]);
            if (j == 0)
            {
                vertices.add(edge.beg);
                vertices.add(edge.end);
                continue;
            }
            const Edge& previous = getEdge(cycle[j - 1]);
            if (edge.beg != previous.beg && edge.beg != previous.end)
                vertices.add(edge.beg);
            if (edge.end != previous.beg && edge.end != previous.end)
                vertices.add(edge.end);
        }

        for (int j = vertices.begin(); j != vertices.end(); j = vertices.next(j))
        {
            int v = vertices[j];
            // Here -1 stands for no ring seen so far. A vertex shared by a ring of 5 and one of 6
            // ends with minimum size 5 and ring count 2.
            if (_sssrVertexMinSize[v] == -1 || _sssrVertexMinSize[v] > size)
                _sssrVertexMinSize[v] = size;
            _sssrVertexRingCount[v]++;
        }
        for (int j = 0; j < size; j++)
        {
            int e = cycle[j];
            if (_sssrEdgeMinSize[e] == -1 || _sssrEdgeMinSize[e] > size)
                _sssrEdgeMinSize[e] = size;
        }
    }

    // What is still -1 lies in no ring of the basis and is reported as 0.
    for (int i = 0; i < _sssrVertexMinSize.size(); i++)
        if (_sssrVertexMinSize[i] == -1)
            _sssrVertexMinSize[i] = 0;
    for (int i = 0; i < _sssrEdgeMinSize.size(); i++)
        if (_sssrEdgeMinSize[i] == -1)
            _sssrEdgeMinSize[i] = 0;

    _sssrValid = true;
}

int Graph::sssrCount()
{
    if (!_sssrValid)
        _calculateSSSR();
    return _sssrVertexLists.size();
}

// Index i names the same ring here and in sssrEdges. Do not keep the reference across an edit: the
// next calculation deletes the lists.
const List<int>& Graph::sssrVertices(int i)
{
    if (!_sssrValid)
        _calculateSSSR();
    return _sssrVertexLists.at(i);
}

const List<int>& Graph::sssrEdges(int i)
{
    if (!_sssrValid)
        _calculateSSSR();
    return _sssrEdgeLists.at(i);
}

int Graph::vertexSmallestRingSize(int v)
{
    if (!_sssrValid)
        _calculateSSSR();
    return _sssrVertexMinSize.at(v);
}

int Graph::edgeSmallestRingSize(int e)
{
    if (!_sssrValid)
        _calculateSSSR();
    return _sssrEdgeMinSize.at(e);
}

int Graph::vertexCountSSSR(int v)
{
    if (!_sssrValid)
        _calculateSSSR();
    return _sssrVertexRingCount.at(v);
}
