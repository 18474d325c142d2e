#include "graph/graph_cycle_enumerator.h"

#include <climits>

#include "graph/filter.h"

using namespace velmor;

namespace
{
    // The entry number of a filtered-out vertex: the walk reads it as entered, and no entered
    // vertex comes after it, so it is neither a root nor the end of a non-tree edge.
    constexpr int FILTERED_OUT = INT_MAX;
}

GraphCycleEnumerator::GraphCycleEnumerator(Graph& graph)
    : min_length(0), max_length(graph.vertexCount()), context(nullptr), vertex_filter(nullptr),
      cb_check_vertex(nullptr), cb_handle_cycle(nullptr), _graph(graph)
{
}

bool GraphCycleEnumerator::process()
{
    _buildAdjacency();
    _walkForest();

    // The vertices of a path are distinct, and a path longer than max_length is not
    // extended: the path storage is sized once, and the search works on its blocks.
    int pathCapacity = _graph.vertexCount();
    if (max_length >= 1 && max_length < pathCapacity)
        pathCapacity = max_length + 1;
    if (pathCapacity < 2)
        pathCapacity = 2;
    _pathVertices.resize(pathCapacity);
    _pathEdges.resize(pathCapacity);
    _positions = _positionBlock.take(pathCapacity);

    // Each cycle is found with the last of its non-tree edges: the search for a non-tree
    // edge runs before that edge joins the tree graph, so it only sees the edges before it.
    for (int i = 0; i < _extEdgeCount; i++)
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
    _vertices = _vertexBlock.take(end);
    VertexState* states = _vertices;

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
        else
            states[v].entry = FILTERED_OUT;
    }
    for (; next < end; next++)
        states[next] = VertexState{size, size, 0, 0};

    _tree = _treeBlock.take(size);
}

void GraphCycleEnumerator::_addTreeEdge(int beg, int end, int edge)
{
    VertexState* states = _vertices;
    Neighbor* tree = _tree;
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
    VertexState* states = _vertices;
    Neighbor* tree = _tree;
    _extEdges = _extEdgeBlock.take(_graph.edgeCount());
    _extEdgeCount = 0;
    // Every vertex is pushed at most once, and the stack holds one path of the forest.
    Frame* stack = _stackBlock.take(_graph.vertexCount());
    int counter = 0;

    for (int root = _graph.vertexBegin(); root != end; root = _graph.vertexNext(root))
    {
        if (states[root].entry != 0)
            continue;
        states[root].entry = ++counter;
        const Vertex& rootVertex = _graph.getVertex(root);
        int depth = 0;
        stack[depth++] = Frame{&rootVertex, root, rootVertex.neiBegin(), -1};

        while (depth > 0)
        {
            Frame& top = stack[depth - 1];
            if (top.position == top.vertex->neiEnd())
            {
                depth--;
                continue;
            }
            const int position = top.position;
            top.position = top.vertex->neiNext(position);

            const int w = top.vertex->neiVertex(position);
            const int u = top.index;
            const int e = top.vertex->neiEdge(position);
            if (states[w].entry != 0)
            {
                if (w != top.parent && states[w].entry < states[u].entry)
                    _extEdges[_extEdgeCount++] = ExtEdge{u, w, e};
                continue;
            }

            tree[states[u].treeEnd++] = Neighbor{w, e};
            tree[states[w].treeEnd++] = Neighbor{u, e};
            states[w].entry = ++counter;
            const Vertex& vertex = _graph.getVertex(w);
            stack[depth++] = Frame{&vertex, w, vertex.neiBegin(), u};
        }
    }
}

// Depth-first extension of the path [extBeg, extEnd] through the tree graph, kept on an
// explicit stack: a ring system of thousands of vertices must not grow the call stack.
// The path arrays are handed to the callback at their current length; their blocks hold
// the longest path (process() sizes them).
bool GraphCycleEnumerator::_pathSearch(int extBeg, int extEnd, int extEdge)
{
    VertexState* states = _vertices;
    const Neighbor* tree = _tree;
    int* path = _pathVertices.ptr();
    int* edges = _pathEdges.ptr();
    // Per path vertex from the second on (positions[i - 1] for path[i]): its next tree
    // neighbour slot.
    int* positions = _positions;

    int length = 2;
    path[0] = extBeg;
    path[1] = extEnd;
    edges[0] = extEdge;
    states[extBeg].onPath = 1;
    states[extEnd].onPath = 1;

    // A vertex on a path longer than max_length is not expanded: its position starts at the end.
    auto firstPosition = [&](int v) { return length > max_length ? states[v].treeEnd : states[v].begin; };

    positions[0] = firstPosition(extEnd);

    bool stopped = false;

    for (;;)
    {
        const int u = path[length - 1];
        const int position = positions[length - 2];

        if (position == states[u].treeEnd)
        {
            if (length == 2)
                break;
            states[u].onPath = 0;
            length--;
            continue;
        }

        positions[length - 2] = position + 1;

        const Neighbor next = tree[position];
        const int t = next.vertex;

        if (length > 2 && t == extBeg)
        {
            if (min_length == 0 || length >= min_length)
            {
                edges[length - 1] = next.edge;
                _pathVertices.resize(length);
                _pathEdges.resize(length);
                const bool proceed = cb_handle_cycle == nullptr || cb_handle_cycle(_graph, _pathVertices, _pathEdges, context);
                if (!proceed)
                {
                    stopped = true;
                    break;
                }
            }
        }
        else if (states[t].onPath == 0 && (cb_check_vertex == nullptr || cb_check_vertex(_graph, t, context)))
        {
            edges[length - 1] = next.edge;
            path[length++] = t;
            states[t].onPath = 1;
            positions[length - 2] = firstPosition(t);
        }
    }

    for (int i = 0; i < length; i++)
        states[path[i]].onPath = 0;
    return stopped;
}
