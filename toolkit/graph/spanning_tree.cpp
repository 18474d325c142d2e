#include "graph/spanning_tree.h"

#include "graph/filter.h"

using namespace velmor;

SpanningTree::SpanningTree(const Graph& graph, const Filter* vertexFilter, const Filter* edgeFilter)
    : _graph(graph), _vertexFilter(vertexFilter), _edgeFilter(edgeFilter), _counter(0), _treeIsForest(true)
{
    _build();
}

SpanningTree::~SpanningTree() = default;

void SpanningTree::_build()
{
    tree.clear();
    extEdges.clear();

    inverseMapping.resize(_graph.vertexCount());
    edgeMapping.resize(_graph.edgeCount());
    mapping.resize(_graph.vertexEnd());

    for (int v = _graph.vertexBegin(); v != _graph.vertexEnd(); v = _graph.vertexNext(v))
    {
        if (_vertexFilter != nullptr && !_vertexFilter->valid(v))
            continue;
        int t = tree.addVertex();
        inverseMapping[t] = v;
        mapping[v] = t;
    }

    const int n = tree.vertexCount();
    _entryNumbers.resize(n);
    _parentVertex.resize(n);
    _parentEdge.resize(n);
    for (int t = 0; t < n; t++)
    {
        _entryNumbers[t] = 0;
        _parentVertex[t] = -1;
        _parentEdge[t] = -1;
    }
    _stack.clear();
    _counter = 0;

    for (int t = 0; t < n; t++)
    {
        if (_entryNumbers[t] != 0)
            continue;
        const Vertex& vertex = _graph.getVertex(inverseMapping[t]);
        _stack.push(Frame{&vertex, t, vertex.neiBegin(), -1});
        _entryNumbers[t] = ++_counter;
        _walk();
    }
}

// Iterative depth-first search: deep chains must not grow the call stack.
void SpanningTree::_walk()
{
    while (_stack.size() > 0)
    {
        Frame& top = _stack.top();
        if (top.position == top.vertex->neiEnd())
        {
            _stack.pop();
            continue;
        }

        const int position = top.position;
        top.position = top.vertex->neiNext(position);

        const int w = top.vertex->neiVertex(position);
        const int e = top.vertex->neiEdge(position);

        if (_vertexFilter != nullptr && !_vertexFilter->valid(w))
            continue;
        if (_edgeFilter != nullptr && !_edgeFilter->valid(e))
            continue;

        const int tw = mapping[w];
        if (_entryNumbers[tw] != 0)
        {
            if (tw != top.parent && _entryNumbers[tw] < _entryNumbers[top.treeVertex])
                extEdges.push(ExtEdge{top.treeVertex, tw, inverseMapping[top.treeVertex], w, e});
            continue;
        }

        const int parent = top.treeVertex;
        const int treeEdge = tree.addEdge(parent, tw);
        edgeMapping.expandFill(treeEdge + 1, -1);
        edgeMapping[treeEdge] = e;
        _parentVertex[tw] = parent;
        _parentEdge[tw] = treeEdge;

        // `top` may dangle once the stack grows.
        const Vertex& vertex = _graph.getVertex(w);
        _stack.push(Frame{&vertex, tw, vertex.neiBegin(), parent});
        _entryNumbers[tw] = ++_counter;
    }
}

void SpanningTree::addEdge(int beg, int end, int ext_edge)
{
    int treeEdge = tree.addEdge(beg, end);
    edgeMapping.expandFill(treeEdge + 1, -1);
    edgeMapping[treeEdge] = ext_edge;
    _treeIsForest = false;
}

void SpanningTree::markAllEdgesInCycles(int* marks, int value)
{
    if (!_treeIsForest)
    {
        Array<int> path;
        for (int i = 0; i < extEdges.size(); i++)
        {
            const ExtEdge& ext = extEdges[i];
            if (!tree.findPath(ext.beg, ext.end, path))
                throw Error("markAllEdgesInCycles(): no path");
            for (int j = 0; j < path.size(); j++)
                marks[edgeMapping[path[j]]] = value;
            marks[ext.ext_edge] = value;
        }
        return;
    }

    // Every non-tree edge of a depth-first forest joins a vertex to one of its ancestors,
    // so the tree path it closes is its chain of parents. Walking each chain in full is
    // quadratic on long fused systems (a ladder's rungs close ever longer paths), so
    // chains already marked are skipped: `top` links a vertex to the highest vertex
    // reachable from it over marked tree edges (a union-find with path halving). The set
    // of marked edges is the same.
    const int n = _parentVertex.size();
    Array<int> top;
    top.resize(n);
    for (int i = 0; i < n; i++)
        top[i] = i;
    auto find = [&top](int v) {
        while (top[v] != v)
        {
            top[v] = top[top[v]];
            v = top[v];
        }
        return v;
    };

    for (int i = 0; i < extEdges.size(); i++)
    {
        const ExtEdge& ext = extEdges[i];
        const int stop = _entryNumbers[ext.end];
        int cur = find(ext.beg);
        while (_entryNumbers[cur] > stop)
        {
            const int parent = _parentVertex[cur];
            if (parent == -1)
                throw Error("markAllEdgesInCycles(): no path");
            marks[edgeMapping[_parentEdge[cur]]] = value;
            top[cur] = parent;
            cur = find(parent);
        }
        marks[ext.ext_edge] = value;
    }
}
