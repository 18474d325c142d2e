#include "graph/graph_cycle_enumerator.h"

#include "graph/filter.h"

using namespace velmor;

GraphCycleEnumerator::GraphCycleEnumerator(Graph& graph)
    : min_length(0), max_length(graph.vertexCount()), context(nullptr), vertex_filter(nullptr),
      cb_check_vertex(nullptr), cb_handle_cycle(nullptr), _graph(graph)
{
}

bool GraphCycleEnumerator::process()
{
    _buildAdjacency();
    _walkForest();

    // Each cycle is found with the last of its non-tree edges: the search for a non-tree
    // edge runs before that edge joins the tree graph, so it only sees the edges before it.
    for (int i = 0; i < _extEdges.size(); i++)
    {
        const ExtEdge ext = _extEdges[i];

        bool accepted = true;
        if (cb_check_vertex != nullptr)
            accepted = cb_check_vertex(_graph, ext.beg, context) && cb_check_vertex(_graph, ext.end, context);

        if (accepted && _pathSearch(ext.beg, ext.end, ext.edge))
            return true;

        _addTreeEdge(ext.beg, ext.end, ext.edge);
    }
    return false;
}

void GraphCycleEnumerator::_buildAdjacency()
{
    const int end = _graph.vertexEnd();
    // Exact sizes: no slack to allocate and copy.
    _vertices.reserve(end);
    _vertices.resize(end);
    VertexState* states = _vertices.ptr();

    int size = 0;
    int next = 0;
    for (int v = _graph.vertexBegin(); v != end; v = _graph.vertexNext(v))
    {
        for (; next < v; next++)
            states[next] = VertexState{size, size, 0, 0};
        next = v + 1;
        states[v] = VertexState{size, size, 0, 0};
        if (vertex_filter == nullptr || vertex_filter->valid(v))
            size += _graph.getVertex(v).degree();
    }
    for (; next < end; next++)
        states[next] = VertexState{size, size, 0, 0};

    _tree.reserve(size);
    _tree.resize(size);
}

void GraphCycleEnumerator::_addTreeEdge(int beg, int end, int edge)
{
    VertexState* states = _vertices.ptr();
    Neighbor* tree = _tree.ptr();
    tree[states[beg].treeEnd++] = Neighbor{end, edge};
    tree[states[end].treeEnd++] = Neighbor{beg, edge};
}

// Iterative depth-first forest over the filtered graph, roots in ascending vertex order
// and neighbours in graph order: the tree graph's neighbour order, and so the order in
// which cycles are reported, follows from it. An edge back to an earlier-entered vertex
// other than the walk parent is a non-tree edge; a second edge to the parent is ignored.
void GraphCycleEnumerator::_walkForest()
{
    const int end = _graph.vertexEnd();
    VertexState* states = _vertices.ptr();
    _extEdges.clear();
    _stack.clear();
    _stack.reserve(_graph.vertexCount());
    int counter = 0;

    for (int root = _graph.vertexBegin(); root != end; root = _graph.vertexNext(root))
    {
        if (states[root].entry != 0 || (vertex_filter != nullptr && !vertex_filter->valid(root)))
            continue;
        states[root].entry = ++counter;
        const Vertex& rootVertex = _graph.getVertex(root);
        _stack.push(Frame{&rootVertex, root, rootVertex.neiBegin(), -1});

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
            if (vertex_filter != nullptr && !vertex_filter->valid(w))
                continue;
            const int u = top.index;
            const int e = top.vertex->neiEdge(position);
            if (states[w].entry != 0)
            {
                if (w != top.parent && states[w].entry < states[u].entry)
                    _extEdges.push(ExtEdge{u, w, e});
                continue;
            }

            _addTreeEdge(u, w, e);
            states[w].entry = ++counter;
            // `top` may dangle once the stack grows.
            const Vertex& vertex = _graph.getVertex(w);
            _stack.push(Frame{&vertex, w, vertex.neiBegin(), u});
        }
    }
}

// Depth-first extension of the path [extBeg, extEnd] through the tree graph, kept on an
// explicit stack: a ring system of thousands of vertices must not grow the call stack.
bool GraphCycleEnumerator::_pathSearch(int extBeg, int extEnd, int extEdge)
{
    VertexState* states = _vertices.ptr();
    const Neighbor* tree = _tree.ptr();

    _pathVertices.clear();
    _pathEdges.clear();
    _positions.clear();

    _pathVertices.push(extBeg);
    _pathVertices.push(extEnd);
    _pathEdges.push(extEdge);
    states[extBeg].onPath = 1;
    states[extEnd].onPath = 1;

    // A vertex on a path longer than max_length is not expanded: its position starts at the end.
    auto firstPosition = [&](int v) { return _pathVertices.size() > max_length ? states[v].treeEnd : states[v].begin; };

    _positions.push(firstPosition(extEnd));

    bool stopped = false;

    while (_positions.size() > 0)
    {
        const int u = _pathVertices.top();
        const int position = _positions.top();

        if (position == states[u].treeEnd)
        {
            _positions.pop();
            if (_pathVertices.size() > 2)
            {
                states[u].onPath = 0;
                _pathVertices.pop();
                _pathEdges.pop();
            }
            continue;
        }

        _positions.top() = position + 1;

        const Neighbor next = tree[position];
        const int t = next.vertex;

        if (_pathVertices.size() > 2 && t == _pathVertices[0])
        {
            if (min_length == 0 || _pathVertices.size() >= min_length)
            {
                _pathEdges.push(next.edge);
                const bool proceed = cb_handle_cycle == nullptr || cb_handle_cycle(_graph, _pathVertices, _pathEdges, context);
                _pathEdges.pop();
                if (!proceed)
                {
                    stopped = true;
                    break;
                }
            }
        }
        else if (states[t].onPath == 0 && (cb_check_vertex == nullptr || cb_check_vertex(_graph, t, context)))
        {
            _pathEdges.push(next.edge);
            _pathVertices.push(t);
            states[t].onPath = 1;
            _positions.push(firstPosition(t));
        }
    }

    for (int i = 0; i < _pathVertices.size(); i++)
        states[_pathVertices[i]].onPath = 0;
    return stopped;
}
