/*
 * Walks each connected part of the graph depth-first, using an explicit path stack instead of
 * recursion, and cuts it into blocks. Scanning a vertex pushes edges on a shared edge stack and
 * lowers its lowpoint; once its neighbours are exhausted, its parent decides whether the edges
 * above their tree edge form a finished block. Blocks are numbered in the order they are closed.
 * The query methods read those results, so they are meaningful only after a decompose call.
 */
#include "graph/biconnected_decomposer.h"

#include <algorithm>

#include "graph/filter.h"

using namespace velmor;

BiconnectedDecomposer::BiconnectedDecomposer(const Graph& graph, bool checkPermitted)
    : _graph(graph), _counter(0), _checkPermitted(checkPermitted)
{
    // Arrays are indexed by raw vertex and edge indices, so they span the whole index range, gaps
    // included. The graph is held by reference and must outlive this object.
    const int n = graph.vertexEnd();
    _dfsNumber.resize(n);
    _lowest.resize(n);
    _incoming.resize(n);
    _scanPosition.resize(n);
    _firstComponent.resize(n);
    _stamp.resize(n);
    for (int i = 0; i < n; i++)
    {
        // Zero means unvisited, which is why the counter is incremented before each use and the
        // first number is 1.
        _dfsNumber[i] = 0;
        _lowest[i] = 0;
        _incoming[i] = nullptr;
        _scanPosition[i] = -1;
        _firstComponent[i] = -1;
        _stamp[i] = -1;
    }
    _ownComponentDone.resize(graph.edgeEnd());
    for (int i = 0; i < _ownComponentDone.size(); i++)
        _ownComponentDone[i] = 0;
}

BiconnectedDecomposer::~BiconnectedDecomposer() = default;

bool BiconnectedDecomposer::isPermitted(int, int, const Array<int>&) const
{
    return true;
}

int BiconnectedDecomposer::decompose()
{
    Array<int> fixed;
    return decomposeWithFixed(fixed);
}

int BiconnectedDecomposer::decomposeWithFixed(const Array<int>& fixed)
{
    Array<int> path;

    for (int r = _graph.vertexBegin(); r != _graph.vertexEnd(); r = _graph.vertexNext(r))
    {
        // A vertex numbered from an earlier root is skipped, so a repeated call adds no blocks and
        // returns the same count.
        if (_dfsNumber[r] != 0)
            continue;

        path.clear();
        path.push(r);
        _counter++;
        _dfsNumber[r] = _counter;
        _lowest[r] = _counter;

        while (path.size() > 0)
        {
            int v = path.top();
            if (!_pushToStack(path, v, fixed))
            {
                // The child leaves the path first, so that the top is its parent. A root has none,
                // and an isolated vertex therefore ends up in no block.
                path.pop();
                if (path.size() > 0)
                    _processIfNotPushed(path, v, fixed);
            }
        }
    }
    return _components.size();
}

Array<int>& BiconnectedDecomposer::_newComponent()
{
    return _components.add();
}

// Adds v once to the component being built (the last one); the stamp remembers which
// component v was last added to.
void BiconnectedDecomposer::_addToComponent(Array<int>& component, int v)
{
    const int index = _components.size() - 1;
    if (_stamp.at(v) == index)
        return;
    _stamp[v] = index;
    component.push(v);
    if (_firstComponent[v] == -1)
        _firstComponent[v] = index;
}

void BiconnectedDecomposer::_finishComponent(Array<int>& component)
{
    // std::sort, not Array::sortRange: the lists come off the edge stack nearly ordered,
    // which is the quadratic case of the first-element-pivot quicksort.
    std::sort(component.ptr(), component.ptr() + component.size());
}

void BiconnectedDecomposer::_addIncoming(int v, int component)
{
    if (_incoming[v] == nullptr)
        _incoming[v] = &_incomingLists.add();
    _incoming[v]->push(component);
}

bool BiconnectedDecomposer::_pushToStack(Array<int>& path, int v, const Array<int>& fixed)
{
    const Vertex& vertex = _graph.getVertex(v);
    const int parent = path.size() > 1 ? path[path.size() - 2] : -1;

    int i = _scanPosition[v] == -1 ? vertex.neiBegin() : _scanPosition[v];
    for (; i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int w = vertex.neiVertex(i);

        if (_dfsNumber[w] == 0)
        {
            if (!_checkPermitted || isPermitted(v, w, fixed))
            {
                _edgeStack.push(EdgePair{v, w});
                path.push(w);
                _counter++;
                _dfsNumber[w] = _counter;
                _lowest[w] = _counter;
                // Resume after the child: once visited it is passed over anyway.
                _scanPosition[v] = vertex.neiNext(i);
                return true;
            }
        }
        else if (_dfsNumber[w] < _dfsNumber[v] && w != parent)
        {
            if (!_checkPermitted || isPermitted(v, w, fixed))
            {
                _edgeStack.push(EdgePair{v, w});
                // Takes the number of w, not its lowpoint: a lowpoint could reach above w and hide
                // that w separates two blocks.
                if (_dfsNumber[w] < _lowest[v])
                    _lowest[v] = _dfsNumber[w];
                continue;
            }
        }
        else
            continue;

        // Forbidden edge: a block of its own, never crossed.
        const int e = vertex.neiEdge(i);
        // Both ends may meet the same forbidden edge; the flag keeps it from becoming two blocks.
        if (!_ownComponentDone.at(e))
        {
            Array<int>& component = _newComponent();
            _addToComponent(component, v);
            _addToComponent(component, w);
            _finishComponent(component);
            _addIncoming(v, _components.size() - 1);
            _ownComponentDone[e] = 1;
        }
    }
    _scanPosition[v] = vertex.neiEnd();
    return false;
}

void BiconnectedDecomposer::_processIfNotPushed(Array<int>& path, int v, const Array<int>&)
{
    const int u = path.top();

    if (_lowest[v] < _lowest[u])
        _lowest[u] = _lowest[v];

    // Something below v reaches above u, so the block is still open and its edges stay stacked for
    // an ancestor to collect.
    if (_lowest[v] < _dfsNumber[u])
        return;

    Array<int>& component = _newComponent();
    _addIncoming(u, _components.size() - 1);

    while (true)
    {
        // Edges from v's subtree start at a number no lower than v's; the first lower one is the
        // tree edge (u, v), which ends the block. In a triangle numbered 1, 2, 3, closing v = 2 at
        // u = 1 pops (3,1) and (2,3), then stops at (1,2).
        const EdgePair pair = _edgeStack.top();
        if (_dfsNumber[pair.first] >= _dfsNumber[v])
        {
            _edgeStack.pop();
            _addToComponent(component, pair.first);
            _addToComponent(component, pair.second);
            continue;
        }
        _addToComponent(component, u);
        _addToComponent(component, v);
        _edgeStack.pop();
        _finishComponent(component);
        return;
    }
}

int BiconnectedDecomposer::componentsCount() const
{
    return _components.size();
}

void BiconnectedDecomposer::getComponent(int i, Filter& filter) const
{
    const Array<int>& vertices = _components.at(i);
    if (_masks.size() < _components.size())
        _masks.resize(_components.size());
    // Later requests reuse the mask, since the filter is given a raw pointer into it.
    if (_masks.getPtr(i) == nullptr || _masks.at(i).size() != _graph.vertexEnd())
    {
        Array<int>& mask = _masks.at(i);
        mask.resize(_graph.vertexEnd());
        for (int j = 0; j < mask.size(); j++)
            mask[j] = 0;
        for (int j = 0; j < vertices.size(); j++)
            mask[vertices[j]] = 1;
    }
    filter.init(_masks.at(i).ptr(), Filter::EQ, 1);
}

const Array<int>& BiconnectedDecomposer::getComponentVertices(int i) const
{
    return _components.at(i);
}

bool BiconnectedDecomposer::isArticulationPoint(int v) const
{
    return _incoming.at(v) != nullptr;
}

const Array<int>& BiconnectedDecomposer::getIncomingComponents(int v) const
{
    if (!isArticulationPoint(v))
        throw Error("vertex %d is not articulation point", v);
    return *_incoming[v];
}

int BiconnectedDecomposer::getIncomingCount(int v) const
{
    if (!isArticulationPoint(v))
        return 0;
    return _incoming[v]->size();
}

void BiconnectedDecomposer::getVertexComponents(int v, Array<int>& out) const
{
    if (isArticulationPoint(v))
    {
        out.copy(*_incoming[v]);
        return;
    }
    out.clear();
    // Still -1 for a vertex without edges, which leaves the output empty.
    if (_firstComponent.at(v) != -1)
        out.push(_firstComponent[v]);
}
