#include "graph/graph.h"

#include "graph/cycle_basis.h"
#include "graph/filter.h"
#include "graph/graph_decomposer.h"

using namespace velmor;

// ---------------------------------------------------------------- range objects

IndexIterator<NeighborsAuto> NeighborsAuto::begin() const
{
    return IndexIterator<NeighborsAuto>(*this, _owner->neiBegin());
}

IndexIterator<NeighborsAuto> NeighborsAuto::end() const
{
    return IndexIterator<NeighborsAuto>(*this, _owner->neiEnd());
}

int NeighborsAuto::next(int i) const
{
    return _owner->neiNext(i);
}

IndexIterator<VerticesAuto> VerticesAuto::begin() const
{
    return IndexIterator<VerticesAuto>(*this, _owner->vertexBegin());
}

IndexIterator<VerticesAuto> VerticesAuto::end() const
{
    return IndexIterator<VerticesAuto>(*this, _owner->vertexEnd());
}

int VerticesAuto::next(int i) const
{
    return _owner->vertexNext(i);
}

IndexIterator<EdgesAuto> EdgesAuto::begin() const
{
    return IndexIterator<EdgesAuto>(*this, _owner->edgeBegin());
}

IndexIterator<EdgesAuto> EdgesAuto::end() const
{
    return IndexIterator<EdgesAuto>(*this, _owner->edgeEnd());
}

int EdgesAuto::next(int i) const
{
    return _owner->edgeNext(i);
}

// ---------------------------------------------------------------- Vertex

// A vertex outside a graph has no list at all; the accessors treat that as an empty list
// over an empty pool, so a fresh vertex costs no allocation.
Vertex::Vertex() = default;

Vertex::~Vertex() = default;

void Vertex::reuse()
{
    if (_neighbors)
        _neighbors->clear();
}

void Vertex::reuse(NeighborPool& pool)
{
    if (_neighbors && _pool == &pool)
    {
        _neighbors->clear();
        return;
    }
    // Destroying the old list gives its elements back and deletes a pool it owned.
    _neighbors.reset();
    _neighbors = std::make_unique<NeighborList>(pool);
    _pool = &pool;
}

const VertexEdge& Vertex::_element(int i) const
{
    if (!_neighbors)
        throw PoolError("access to unused element %d", i);
    return _neighbors->at(i);
}

int Vertex::findNeiVertex(int v) const
{
    for (int i = neiBegin(); i != neiEnd(); i = neiNext(i))
        if (_neighbors->at(i).v == v)
            return i;
    return -1;
}

int Vertex::findNeiEdge(int e) const
{
    for (int i = neiBegin(); i != neiEnd(); i = neiNext(i))
        if (_neighbors->at(i).e == e)
            return i;
    return -1;
}

int Vertex::_addNeighbor(int v, int e)
{
    return _neighbors->add(VertexEdge{v, e});
}

void Vertex::_removeNeighborAt(int i)
{
    _neighbors->remove(i);
}

// ---------------------------------------------------------------- Graph: construction

Graph::Graph() : _neighborsPool(std::make_unique<Vertex::NeighborPool>()), _vertices(std::make_unique<PtrReusablePool<Vertex>>())
{
}

Graph::~Graph()
{
    // Vertex lists refer to the neighbour pool: the vertices go first.
    _vertices.reset();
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

void Graph::_invalidateCaches()
{
    _topologyValid = false;
    _sssrValid = false;
    _componentsValid = false;
}

void Graph::clear()
{
    _vertices->clear();
    _edges.clear();
    _invalidateCaches();
    changed();
}

// ---------------------------------------------------------------- editing

Vertex& Graph::_vertex(int v)
{
    return _vertices->at(v);
}

int Graph::addVertex()
{
    changed();
    int idx = _vertices->add();
    _vertices->at(idx).reuse(*_neighborsPool);
    _invalidateCaches();
    return idx;
}

int Graph::addEdge(int beg, int end)
{
    if (beg == end)
        throw Error("can't have loop-edge on vertex %d", beg);

    Vertex& vbeg = _vertex(beg);
    Vertex& vend = _vertex(end);

    if (findEdgeIndex(beg, end) != -1)
        throw Error("already have edge between vertices %d and %d", beg, end);

    int e = _edges.add();
    vbeg._addNeighbor(end, e);
    vend._addNeighbor(beg, e);

    Edge& edge = _edges.at(e);
    edge.beg = beg;
    edge.end = end;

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
    const Vertex& vertex = _vertex(v);

    Array<int> edges;
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        edges.push(vertex.neiEdge(i));

    for (int i = 0; i < edges.size(); i++)
        removeEdge(edges[i]);

    _vertices->remove(v);
    _invalidateCaches();
    changed();
}

void Graph::removeAllEdges()
{
    for (int i = _vertices->begin(); i != _vertices->end(); i = _vertices->next(i))
        _vertices->at(i).reuse();
    _edges.clear();
    _invalidateCaches();
    changed();
}

void Graph::swapEdgeEnds(int e)
{
    Edge& edge = _edges.at(e);
    std::swap(edge.beg, edge.end);
}

// ---------------------------------------------------------------- access

const Vertex& Graph::getVertex(int v) const
{
    return _vertices->at(v);
}

const Edge& Graph::getEdge(int e) const
{
    return _edges.at(e);
}

int Graph::vertexCount() const
{
    return _vertices->size();
}

int Graph::edgeCount() const
{
    return _edges.size();
}

bool Graph::hasVertex(int v) const
{
    return _vertices->hasElement(v);
}

bool Graph::hasEdge(int e) const
{
    return _edges.hasElement(e);
}

int Graph::findEdgeIndex(int a, int b) const
{
    // At most one edge joins two vertices, so either list finds it; the shorter one keeps
    // adding many bonds to one atom (a star, a long run of SMILES branches) linear.
    // A b that is no vertex simply matches nothing, as before.
    const Vertex& va = getVertex(a);
    if (va.degree() > 4 && hasVertex(b) && getVertex(b).degree() < va.degree())
    {
        const Vertex& vb = getVertex(b);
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

bool Graph::haveEdge(int a, int b) const
{
    return findEdgeIndex(a, b) != -1;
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

int Graph::vertexBegin() const
{
    return _vertices->begin();
}

int Graph::vertexNext(int i) const
{
    return _vertices->next(i);
}

int Graph::vertexEnd() const
{
    return _vertices->end();
}

int Graph::edgeBegin() const
{
    return _edges.begin();
}

int Graph::edgeNext(int i) const
{
    return _edges.next(i);
}

int Graph::edgeEnd() const
{
    return _edges.end();
}

// ---------------------------------------------------------------- copying and subgraphs

void Graph::cloneGraph(const Graph& other, Array<int>* mapping)
{
    Array<int> vertices;
    for (int i = other.vertexBegin(); i != other.vertexEnd(); i = other.vertexNext(i))
        vertices.push(i);
    clear();
    _mergeWithSubgraph(other, vertices, nullptr, mapping, nullptr);
}

void Graph::mergeWith(const Graph& other, Array<int>* mapping)
{
    Array<int> vertices;
    for (int i = other.vertexBegin(); i != other.vertexEnd(); i = other.vertexNext(i))
        vertices.push(i);
    _mergeWithSubgraph(other, vertices, nullptr, mapping, nullptr);
}

void Graph::makeSubgraph(const Graph& other, const Array<int>& vertices, Array<int>* vertexMapping)
{
    clear();
    _mergeWithSubgraph(other, vertices, nullptr, vertexMapping, nullptr);
}

void Graph::makeSubgraph(const Graph& other, const Array<int>& vertices, Array<int>* vertexMapping, const Array<int>* edges,
                         Array<int>* edgeMapping)
{
    clear();
    _mergeWithSubgraph(other, vertices, edges, vertexMapping, edgeMapping);
}

void Graph::makeSubgraph(const Graph& other, const Filter& filter, Array<int>* vertexList, Array<int>* vertexMapping)
{
    Array<int> local;
    Array<int>& list = vertexList != nullptr ? *vertexList : local;
    filter.collectGraphVertices(other, list);
    clear();
    _mergeWithSubgraph(other, list, nullptr, vertexMapping, nullptr);
}

void Graph::_mergeWithSubgraph(const Graph& other, const Array<int>& vertices, const Array<int>* edges, Array<int>* vertexMapping,
                               Array<int>* edgeMapping)
{
    Array<int> localMapping;
    Array<int>& mapping = vertexMapping != nullptr ? *vertexMapping : localMapping;

    mapping.resize(other.vertexEnd());
    for (int i = 0; i < mapping.size(); i++)
        mapping[i] = -1;

    if (edgeMapping != nullptr)
    {
        edgeMapping->resize(other.edgeEnd());
        for (int i = 0; i < edgeMapping->size(); i++)
            (*edgeMapping)[i] = -1;
    }

    for (int i = 0; i < vertices.size(); i++)
    {
        int v = vertices[i];
        if (mapping.at(v) != -1)
            throw Error("makeSubgraph(): repeated vertex #%d", v);
        mapping[v] = addVertex();
    }

    if (edges != nullptr)
    {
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

bool Graph::isChain_AssumingConnected(const Graph& graph)
{
    if (graph.vertexCount() - graph.edgeCount() != 1)
        return false;
    for (int i = graph.vertexBegin(); i != graph.vertexEnd(); i = graph.vertexNext(i))
        if (graph.getVertex(i).degree() > 2)
            return false;
    return true;
}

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
    Array<int> disc;
    Array<int> low;
    Array<int> iter;
    Array<int> parentEdge;
    Array<int> stack;
    disc.expandFill(n, -1);
    low.resize(n);
    iter.resize(n);
    parentEdge.resize(n);
    int time = 0;

    for (int root = vertexBegin(); root != vertexEnd(); root = vertexNext(root))
    {
        if (disc[root] >= 0)
            continue;
        disc[root] = low[root] = time++;
        iter[root] = getVertex(root).neiBegin();
        parentEdge[root] = -1;
        stack.push(root);
        while (stack.size() > 0)
        {
            const int u = stack.top();
            const Vertex& vertex = getVertex(u);
            const int k = iter[u];
            if (k != vertex.neiEnd())
            {
                iter[u] = vertex.neiNext(k);
                const int e = vertex.neiEdge(k);
                if (e == parentEdge[u])
                    continue;
                const int w = vertex.neiVertex(k);
                if (disc[w] < 0)
                {
                    disc[w] = low[w] = time++;
                    iter[w] = getVertex(w).neiBegin();
                    parentEdge[w] = e;
                    stack.push(w);
                }
                else if (disc[w] < low[u])
                    low[u] = disc[w];
                continue;
            }
            stack.pop();
            if (stack.size() == 0)
                break;
            const int parent = stack.top();
            if (low[u] < low[parent])
                low[parent] = low[u];
            if (low[u] > disc[parent])
                _topology[parentEdge[u]] = TOPOLOGY_CHAIN;
        }
    }
    _topologyValid = true;
}

int Graph::getEdgeTopology(int e)
{
    if (!_topologyValid)
        _calculateTopology();
    return _topology.at(e);
}

bool Graph::vertexInRing(int v)
{
    const Vertex& vertex = getVertex(v);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        if (getEdgeTopology(vertex.neiEdge(i)) == TOPOLOGY_RING)
            return true;
    return false;
}

void Graph::setEdgeTopology(int e, int topology)
{
    _topology.expandFill(e + 1, -1);
    _topology[e] = topology;
}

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
