#include "graph/graph_cycle_enumerator.h"

#include "graph/filter.h"
#include "graph/spanning_tree.h"

using namespace velmor;

GraphCycleEnumerator::GraphCycleEnumerator(Graph& graph)
    : min_length(0), max_length(graph.vertexCount()), context(nullptr), vertex_filter(nullptr),
      cb_check_vertex(nullptr), cb_handle_cycle(nullptr), _graph(graph)
{
}

bool GraphCycleEnumerator::process()
{
    SpanningTree tree(_graph, vertex_filter, nullptr);

    _onPath.resize(_graph.vertexEnd());
    for (int i = 0; i < _onPath.size(); i++)
        _onPath[i] = 0;

    // Each cycle is found with the last of its non-tree edges: the search for a non-tree
    // edge runs before that edge joins the tree graph, so it only sees the edges before it.
    for (int i = 0; i < tree.extEdges.size(); i++)
    {
        const SpanningTree::ExtEdge ext = tree.extEdges[i];

        bool accepted = true;
        if (cb_check_vertex != nullptr)
            accepted = cb_check_vertex(_graph, ext.ext_beg, context) && cb_check_vertex(_graph, ext.ext_end, context);

        if (accepted && _pathSearch(tree, ext.ext_beg, ext.ext_end, ext.ext_edge))
            return true;

        tree.addEdge(ext.beg, ext.end, ext.ext_edge);
    }
    return false;
}

// Depth-first extension of the path [extBeg, extEnd] through the tree graph, kept on an
// explicit stack: a ring system of thousands of vertices must not grow the call stack.
bool GraphCycleEnumerator::_pathSearch(SpanningTree& tree, int extBeg, int extEnd, int extEdge)
{
    const Graph& treeGraph = tree.tree;

    _pathVertices.clear();
    _pathEdges.clear();
    _positions.clear();

    _pathVertices.push(extBeg);
    _pathVertices.push(extEnd);
    _pathEdges.push(extEdge);
    _onPath[extBeg] = 1;
    _onPath[extEnd] = 1;

    // A vertex on a path longer than max_length is not expanded: its position starts at the end.
    auto firstPosition = [&](int sourceVertex) {
        const Vertex& vertex = treeGraph.getVertex(tree.mapping[sourceVertex]);
        if (_pathVertices.size() > max_length)
            return vertex.neiEnd();
        return vertex.neiBegin();
    };

    _positions.push(firstPosition(extEnd));

    bool stopped = false;

    while (_positions.size() > 0)
    {
        const int u = _pathVertices.top();
        const Vertex& vertex = treeGraph.getVertex(tree.mapping[u]);
        const int position = _positions.top();

        if (position == vertex.neiEnd())
        {
            _positions.pop();
            if (_pathVertices.size() > 2)
            {
                _onPath[u] = 0;
                _pathVertices.pop();
                _pathEdges.pop();
            }
            continue;
        }

        _positions.top() = vertex.neiNext(position);

        const int t = tree.inverseMapping[vertex.neiVertex(position)];
        const int f = tree.edgeMapping[vertex.neiEdge(position)];

        if (_pathVertices.size() > 2 && t == _pathVertices[0])
        {
            if (min_length == 0 || _pathVertices.size() >= min_length)
            {
                _pathEdges.push(f);
                const bool proceed = cb_handle_cycle == nullptr || cb_handle_cycle(_graph, _pathVertices, _pathEdges, context);
                _pathEdges.pop();
                if (!proceed)
                {
                    stopped = true;
                    break;
                }
            }
        }
        else if (_onPath[t] == 0 && (cb_check_vertex == nullptr || cb_check_vertex(_graph, t, context)))
        {
            _pathEdges.push(f);
            _pathVertices.push(t);
            _onPath[t] = 1;
            _positions.push(firstPosition(t));
        }
    }

    for (int i = 0; i < _pathVertices.size(); i++)
        _onPath[_pathVertices[i]] = 0;
    return stopped;
}
