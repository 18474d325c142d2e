/*
 * Grows connected, ring-free subgraphs one edge at a time from each start vertex and hands those
 * within the size limits to a callback. process() seeds a start, _enter() pushes a frame and opens
 * the new vertex's neighbours as candidates, and _expandFromStart() runs the frames as an explicit
 * depth-first stack. The candidate list, marks and order state are shared by the frames, so a
 * finished frame must be undone before its parent continues.
 */
#include "graph/edge_subgraph_enumerator.h"

#include "graph/filter.h"

using namespace velmor;

// The default upper limit is the vertex count at construction; vertices added later do not raise
// it.
EdgeSubgraphEnumerator::EdgeSubgraphEnumerator(Graph& graph)
    : vertex_filter(nullptr), cb_subgraph(nullptr), cb_maximal_criteria_value(nullptr), handle_maximal(false),
      min_vertices(1), max_vertices(graph.vertexCount()), context(nullptr), _graph(graph), _order{-1, -1, -1, -1}
{
}

// With no criteria callback each subgraph gets code 0, so under handle_maximal just those without
// an expanded child are reported.
int EdgeSubgraphEnumerator::_code()
{
    if (handle_maximal && cb_maximal_criteria_value != nullptr)
        return cb_maximal_criteria_value(_graph, _vertices, _edges, context);
    return 0;
}

void EdgeSubgraphEnumerator::process()
{
    _vertices.clear();
    _edges.clear();
    _marks.resize(_graph.vertexEnd());
    for (int i = 0; i < _marks.size(); i++)
        _marks[i] = 0;
    _candidates.clear();
    _candidates.push(Candidate{-1, -1, -1});
    _order = OrderState{-1, -1, -1, -1};
    _stack.clear();

    if (vertex_filter != nullptr)
    {
        // Rejected vertices stay marked for the whole run, which bars them as starts and as
        // candidates; backtracking clears the marks of added vertices alone.
        for (int v = _graph.vertexBegin(); v != _graph.vertexEnd(); v = _graph.vertexNext(v))
            if (!vertex_filter->valid(v))
                _marks[v] = 1;
    }

    for (int s = _graph.vertexBegin(); s != _graph.vertexEnd(); s = _graph.vertexNext(s))
    {
        if (_marks[s] != 0)
            continue;
        _vertices.push(s);
        _marks[s] = 1;
        const int code = _code();
        _candidates[0] = Candidate{s, -1, -1};
        _enter(0, code);
        _expandFromStart();
        _marks[s] = 0;
        _vertices.pop();
    }
}

// Starts the expansion of the current subgraph from candidate `slot`: the neighbours of
// the vertex just added become candidates, the last of them taking over the slot.
void EdgeSubgraphEnumerator::_enter(int slot, int code)
{
    Frame& frame = _stack.push();
    frame.slot = slot;
    frame.code = code;
    frame.grows = _vertices.size() < max_vertices;
    frame.savedLength = _candidates.size();
    frame.saved = _candidates[slot];
    frame.start = _vertices[0];
    frame.next = 0;
    frame.order = _order;
    frame.keep = true;
    frame.expandedChild = false;

    if (!frame.grows)
        return;

    const Candidate saved = frame.saved;
    _candidates[slot] = Candidate{-1, -1, -1};

    const int d = saved.vertex;
    const Vertex& vertex = _graph.getVertex(d);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int w = vertex.neiVertex(i);
        if (_marks[w] == 0)
            _candidates.push(Candidate{w, vertex.neiEdge(i), d});
    }

    // With three candidates, slot 1 and two new neighbours at 3 and 4, entry 4 moves into slot 1
    // and the length becomes 4. With no new neighbour the slot stays blank and the scan skips it.
    if (_candidates.size() > frame.savedLength)
        _candidates[slot] = _candidates.pop();
}

void EdgeSubgraphEnumerator::_report(const Frame& frame)
{
    const int n = _vertices.size();
    if (n < min_vertices || n > max_vertices || cb_subgraph == nullptr)
        return;
    // A subgraph with code 2 is dropped if its expanded children have codes 3 and 2, but reported
    // if they have 3 and 3.
    if (!handle_maximal || !frame.expandedChild || frame.keep)
        cb_subgraph(_graph, _vertices, _edges, context);
}

void EdgeSubgraphEnumerator::_expandFromStart()
{
    while (_stack.size() > 0)
    {
        const int depth = _stack.size() - 1;
        const int n = _vertices.size();

        bool descended = false;
        if (_stack[depth].grows)
        {
            while (_stack[depth].next < _candidates.size())
            {
                const int i = _stack[depth].next++;
                const Candidate c = _candidates[i];
                if (c.vertex == -1 || _marks[c.vertex] != 0)
                    continue;
                if (n == 1 && c.vertex < _stack[depth].start)
                    continue;

                // The order rule on edge indices keeps one tree from being grown in
                // several addition orders.
                if (c.from == _order.lastVertex)
                {
                    if (c.edge < _order.prevEdge)
                        continue;
                }
                else
                {
                    if (c.edge < _order.lastEdge)
                        continue;
                    _order.prevVertex = _order.lastVertex;
                    _order.prevEdge = _order.lastEdge;
                }
                _order.lastVertex = c.vertex;
                _order.lastEdge = c.edge;
                if (n == 1)
                {
                    // From here both branches of the rule refuse edges below the first one. On a
                    // path 0-1-2 with edges 0 and 1, start 0 reaches all three vertices; start 1
                    // adds vertex 2 by edge 1, then refuses edge 0, so the path is not repeated.
                    _order.prevVertex = _stack[depth].saved.vertex;
                    _order.prevEdge = c.edge;
                }

                _vertices.push(c.vertex);
                _edges.push(c.edge);
                _marks[c.vertex] = 1;

                const int childCode = _code();
                Frame& frame = _stack[depth];
                if (childCode == frame.code)
                    frame.keep = false;
                frame.expandedChild = true;

                _enter(i, childCode);
                descended = true;
                break;
            }
        }
        if (descended)
            continue;

        // Every child is done: restore the candidate list, report, and step back to the
        // parent expansion.
        Frame frame = _stack.pop();
        if (frame.grows)
        {
            _candidates.resize(frame.savedLength);
            _candidates[frame.slot] = frame.saved;
        }
        // Runs before the pops below, while the vertex and edge lists still describe this frame;
        // larger subgraphs therefore come before the one they grew from.
        _report(frame);

        // The start's frame has no parent and added no edge, so process() removes its vertex
        // instead.
        if (_stack.size() > 0)
        {
            _order = _stack.top().order;
            _marks[_vertices.top()] = 0;
            _vertices.pop();
            _edges.pop();
        }
    }
}
