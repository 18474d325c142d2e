#include "graph/dfs_walk.h"

#include <algorithm>

#include "graph/graph.h"

using namespace velmor;

DfsWalk::DfsWalk(const Graph& graph) : _graph(graph)
{
}

DfsWalk::~DfsWalk() = default;

void DfsWalk::setNoEntry(int v)
{
    // Most walks have no such vertex, so the marks exist only once one is set.
    if (_noEntry.size() == 0)
    {
        _noEntry.resize(_graph.vertexEnd());
        std::fill(_noEntry.ptr(), _noEntry.ptr() + _noEntry.size(), 0);
    }
    _noEntry.at(v) = 1;
}

void DfsWalk::walk()
{
    if (vertex_ranks != nullptr && vertex_classes != nullptr)
        throw Error("you can not specify both vertex_ranks and vertex_classes");

    const int vertexEnd = _graph.vertexEnd();
    const int edgeEnd = _graph.edgeEnd();
    _vertices = _recordStore.take(vertexEnd);
    _vertexSlots = vertexEnd;
    VertexRecord* const records = _vertices;
    std::fill(records, records + vertexEnd, VertexRecord{0, 0, 0, 0, 0, -1, -1, -1});
    // Closures, then the stack (vertexEnd + 2 * edgeEnd), then the roots (vertexEnd).
    int* const closures = _intStore.take(2 * vertexEnd + 3 * edgeEnd);
    _closures = closures;
    _edgeSlots = edgeEnd;
    std::fill(closures, closures + edgeEnd, 0);
    _closureList = _closureStore.take(edgeEnd);
    _closureCount = 0;
    _sequence.clear();
    // Every vertex enters the sequence once and every closure once more.
    _sequence.reserve(vertexEnd + edgeEnd);

    const int* const ignored = ignored_vertices;
    const int* const noEntry = _noEntry.size() > 0 ? _noEntry.ptr() : nullptr;
    const int* const ranks = vertex_ranks;
    const int* const classes = vertex_classes;

    // The stack is explicit so that long chains cannot exhaust the call stack. Moving a
    // vertex to the top is done lazily: the old entry stays and is skipped when popped,
    // because only the entry recorded in VertexRecord::live counts. The order of the
    // remaining entries is exactly that of removing the old entry from the middle.
    int* const stack = closures + edgeEnd;
    int stackSize = 0;
    int liveCount = 0;

    Array<Candidate>& candidates = _candidates;
    candidates.clear();

    // Root candidates in the order the root rule prefers them: ascending index, or with
    // ranks ascending rank and then index. States only grow, so a cursor over this list
    // finds each next root without rescanning every vertex for every fragment.
    int* const roots = stack + vertexEnd + 2 * edgeEnd;
    int rootCount = 0;
    for (int i = _graph.vertexBegin(); i != vertexEnd; i = _graph.vertexNext(i))
    {
        if (ignored != nullptr && ignored[i] != 0)
            continue;
        if (classes != nullptr && classes[i] >= 0)
            continue;
        roots[rootCount++] = i;
    }
    // With ranks, the first few fragments find their root by a scan for the lowest
    // (rank, index) among the roots not yet reached, which spares sorting all of them for
    // the usual molecule of one or two fragments; after that the rest is sorted once.
    constexpr int ROOT_SCANS = 4;
    int scans = 0;
    bool ordered = ranks == nullptr;
    int rootCursor = 0;

    while (true)
    {
        if (liveCount == 0)
        {
            stackSize = 0;
            while (rootCursor < rootCount && records[roots[rootCursor]].state != 0)
                rootCursor++;
            if (rootCursor == rootCount)
                break;
            if (!ordered && scans == ROOT_SCANS)
            {
                std::sort(roots + rootCursor, roots + rootCount,
                          [ranks](int a, int b) { return ranks[a] != ranks[b] ? ranks[a] < ranks[b] : a < b; });
                ordered = true;
                while (records[roots[rootCursor]].state != 0)
                    rootCursor++;
            }
            int root = roots[rootCursor];
            if (!ordered)
            {
                // roots holds ascending indices here, so a strictly lower rank alone decides.
                scans++;
                const int* const list = roots;
                for (int k = rootCursor + 1; k < rootCount; k++)
                {
                    const int candidate = list[k];
                    if (ranks[candidate] < ranks[root] && records[candidate].state == 0)
                        root = candidate;
                }
            }
            records[root].parent_vertex = -1;
            records[root].parent_edge = -1;
            records[root].state = 1;
            records[root].live = stackSize;
            stack[stackSize++] = root;
            liveCount++;
        }

        const int v = stack[--stackSize];
        VertexRecord& record = records[v];
        if (record.live != stackSize)
            continue; // a stale entry of a vertex moved to the top
        record.live = -1;
        liveCount--;

        _sequence.push(SeqElem{v, record.parent_vertex, record.parent_edge});
        record.state = 2;

        const Vertex& vertex = _graph.getVertex(v);
        candidates.clear();
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int w = vertex.neiVertex(i);
            if (ignored != nullptr && ignored[w] != 0)
                continue;
            if (noEntry != nullptr && noEntry[w] != 0 && records[w].state == 0)
                continue;
            candidates.push(Candidate{w, vertex.neiEdge(i)});
        }

        // Array::qsort is not stable, and among equal keys the text follows the order it
        // leaves, so these sorts must give exactly its result. Below ten elements it runs
        // an insertion pass and then its quicksort; on the sorted range the insertion pass
        // leaves, that quicksort swaps nothing as long as the comparison is a consistent
        // order, which a difference of ranks is. So for ranks the insertion pass alone
        // gives the same order. The class comparison is not such an order (two members of
        // the current class each compare greater than the other), so it keeps the full sort.
        if (ranks != nullptr)
        {
            if (candidates.size() < 10)
            {
                Candidate* const items = candidates.ptr();
                for (int i = 1; i < candidates.size(); i++)
                    for (int j = i; j > 0 && ranks[items[j].v] - ranks[items[j - 1].v] > 0; j--)
                        std::swap(items[j - 1], items[j]);
            }
            else
                candidates.qsort(
                    [ranks](const Candidate& a, const Candidate& b, void*) { return ranks[b.v] - ranks[a.v]; },
                    nullptr);
        }
        else if (classes != nullptr && classes[v] >= 0)
        {
            const int current = classes[v];
            candidates.qsort(
                [classes, current](const Candidate& a, const Candidate& b, void*) {
                    if (classes[a.v] == current)
                        return 1;
                    if (classes[b.v] == current)
                        return -1;
                    return 0;
                },
                nullptr);
        }

        const Candidate* const list = candidates.ptr();
        const int count = candidates.size();
        for (int i = 0; i < count; i++)
        {
            const int w = list[i].v;
            const int e = list[i].e;
            if (w == record.parent_vertex)
                continue;

            VertexRecord& target = records[w];
            if (target.state == 2)
            {
                closures[e] = 1;
                const int index = _closureCount++;
                _closureList[index] = Closure{v, -1};
                if (target.last_closure < 0)
                    target.first_closure = index;
                else
                    _closureList[target.last_closure].next = index;
                target.last_closure = index;
                target.openings++;
                record.branches++;
                _sequence.push(SeqElem{w, v, e});
                continue;
            }

            if (target.state == 1)
            {
                if (target.live < 0 || target.live >= stackSize || stack[target.live] != w)
                    throw Error("internal: removing vertex from stack");
                target.live = -1;
                liveCount--;
                if (target.parent_vertex >= 0)
                    records[target.parent_vertex].branches--;
            }
            record.branches++;
            target.parent_vertex = v;
            target.parent_edge = e;
            target.state = 1;
            target.live = stackSize;
            stack[stackSize++] = w;
            liveCount++;
        }
    }
}

void DfsWalk::getClosingNeighbors(int v, Array<int>& out) const
{
    out.clear();
    if (v < 0 || v >= _vertexSlots)
        return;
    for (int i = _vertices[v].first_closure; i >= 0; i = _closureList[i].next)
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
