#include "graph/dfs_walk.h"

#include <algorithm>

#include "graph/graph.h"

using namespace velmor;

DfsWalk::DfsWalk(const Graph& graph) : _graph(graph)
{
    _noEntry.resize(graph.vertexEnd());
    for (int i = 0; i < _noEntry.size(); i++)
        _noEntry[i] = 0;
}

DfsWalk::~DfsWalk() = default;

void DfsWalk::setNoEntry(int v)
{
    _noEntry.at(v) = 1;
}

int DfsWalk::_compareRanks(const Candidate& a, const Candidate& b, void* context)
{
    const DfsWalk* self = static_cast<const DfsWalk*>(context);
    return self->vertex_ranks[b.v] - self->vertex_ranks[a.v];
}

int DfsWalk::_compareClasses(const Candidate& a, const Candidate& b, void* context)
{
    const DfsWalk* self = static_cast<const DfsWalk*>(context);
    if (self->vertex_classes[a.v] == self->_current_class)
        return 1;
    if (self->vertex_classes[b.v] == self->_current_class)
        return -1;
    return 0;
}

void DfsWalk::walk()
{
    if (vertex_ranks != nullptr && vertex_classes != nullptr)
        throw Error("you can not specify both vertex_ranks and vertex_classes");

    _vertices.resize(_graph.vertexEnd());
    for (int i = 0; i < _vertices.size(); i++)
        _vertices[i] = VertexRecord{0, 0, 0, 0, 0};
    _closures.resize(_graph.edgeEnd());
    for (int i = 0; i < _closures.size(); i++)
        _closures[i] = 0;
    _closureList.clear();
    _sequence.clear();

    // The stack is explicit so that long chains cannot exhaust the call stack. Moving a
    // vertex to the top is done lazily: the old entry stays and is skipped when popped,
    // because only the entry recorded in `live` counts. The order of the remaining
    // entries is exactly that of removing the old entry from the middle.
    Array<int> stack;
    Array<int> live;
    live.resize(_graph.vertexEnd());
    for (int i = 0; i < live.size(); i++)
        live[i] = -1;
    int liveCount = 0;

    Array<Candidate> candidates;

    // Root candidates in the order the root rule prefers them: ascending index, or with
    // ranks ascending rank and then index. States only grow, so a cursor over this list
    // finds each next root without rescanning every vertex for every fragment.
    Array<int> roots;
    for (int i = _graph.vertexBegin(); i != _graph.vertexEnd(); i = _graph.vertexNext(i))
    {
        if (ignored_vertices != nullptr && ignored_vertices[i] != 0)
            continue;
        if (vertex_classes != nullptr && vertex_classes[i] >= 0)
            continue;
        roots.push(i);
    }
    if (vertex_ranks != nullptr)
    {
        const int* ranks = vertex_ranks;
        std::sort(roots.ptr(), roots.ptr() + roots.size(),
                  [ranks](int a, int b) { return ranks[a] != ranks[b] ? ranks[a] < ranks[b] : a < b; });
    }
    int rootCursor = 0;

    while (true)
    {
        if (liveCount == 0)
        {
            stack.clear();
            while (rootCursor < roots.size() && _vertices[roots[rootCursor]].state != 0)
                rootCursor++;
            if (rootCursor == roots.size())
                break;
            const int root = roots[rootCursor];
            _vertices[root].parent_vertex = -1;
            _vertices[root].parent_edge = -1;
            _vertices[root].state = 1;
            live[root] = stack.size();
            stack.push(root);
            liveCount++;
        }

        const int v = stack.pop();
        if (live[v] != stack.size())
            continue; // a stale entry of a vertex moved to the top
        live[v] = -1;
        liveCount--;

        VertexRecord& record = _vertices[v];
        _sequence.push(SeqElem{v, record.parent_vertex, record.parent_edge});
        record.state = 2;

        const Vertex& vertex = _graph.getVertex(v);
        candidates.clear();
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int w = vertex.neiVertex(i);
            if (ignored_vertices != nullptr && ignored_vertices[w] != 0)
                continue;
            if (_noEntry[w] != 0 && _vertices[w].state == 0)
                continue;
            candidates.push(Candidate{w, vertex.neiEdge(i)});
        }

        if (vertex_ranks != nullptr)
            candidates.qsort(_compareRanks, this);
        else if (vertex_classes != nullptr && vertex_classes[v] >= 0)
        {
            _current_class = vertex_classes[v];
            candidates.qsort(_compareClasses, this);
        }

        for (int i = 0; i < candidates.size(); i++)
        {
            const int w = candidates[i].v;
            const int e = candidates[i].e;
            if (w == _vertices[v].parent_vertex)
                continue;

            VertexRecord& target = _vertices[w];
            if (target.state == 2)
            {
                _closures[e] = 1;
                _closureList.push(Closure{v, w});
                target.openings++;
                _vertices[v].branches++;
                _sequence.push(SeqElem{w, v, e});
                continue;
            }

            if (target.state == 1)
            {
                if (live[w] < 0 || live[w] >= stack.size() || stack[live[w]] != w)
                    throw Error("internal: removing vertex from stack");
                live[w] = -1;
                liveCount--;
                if (target.parent_vertex >= 0)
                    _vertices[target.parent_vertex].branches--;
            }
            _vertices[v].branches++;
            target.parent_vertex = v;
            target.parent_edge = e;
            target.state = 1;
            live[w] = stack.size();
            stack.push(w);
            liveCount++;
        }
    }
}

const Array<DfsWalk::SeqElem>& DfsWalk::getSequence() const
{
    return _sequence;
}

bool DfsWalk::isClosure(int e) const
{
    return _closures.at(e) != 0;
}

int DfsWalk::numBranches(int v) const
{
    return _vertices.at(v).branches;
}

int DfsWalk::numOpenings(int v) const
{
    return _vertices.at(v).openings;
}

void DfsWalk::getClosingNeighbors(int v, Array<int>& out) const
{
    out.clear();
    for (int i = 0; i < _closureList.size(); i++)
        if (_closureList[i].earlier == v)
            out.push(_closureList[i].later);
}

void DfsWalk::calcMapping(Array<int>& mapping) const
{
    mapping.resize(_graph.vertexEnd());
    for (int i = 0; i < mapping.size(); i++)
        mapping[i] = -1;
    int counter = 0;
    for (int i = 0; i < _sequence.size(); i++)
    {
        const int v = _sequence[i].idx;
        if (mapping[v] == -1)
            mapping[v] = counter++;
    }
}
