#include "graph/cycle_basis.h"

#include <algorithm>
#include <cstdint>

#include "base/exception.h"
#include "graph/biconnected_decomposer.h"
#include "graph/graph.h"

using namespace velmor;

namespace
{
    // Breadth-first search whose `prev` array doubles as the seen mark. Only the entries
    // touched by a search are reset afterwards, so many short searches over one large
    // graph cost their own size rather than the graph's.
    class PathSearch
    {
    public:
        void prepare(int size)
        {
            _prev.resize(size);
            for (int i = 0; i < size; i++)
                _prev[i] = -1;
            _queue.reserve(size);
        }

        // Shortest path found from `start`, reported from `target` back to `start`: the
        // vertices (target first, start last) and the edges between them. `expand` runs
        // on each vertex as it leaves the queue, before its neighbours are read.
        //
        // With a limit, the search gives up (returns false) once a path would have to be
        // `limit` edges or longer. Breadth-first order makes this exact: a path it would
        // still have found is found just the same.
        template <typename G, typename Expand>
        bool find(G& graph, Array<int>& vertices, Array<int>& edges, int target, int start, Expand expand, int limit = -1)
        {
            vertices.clear();
            edges.clear();
            _queue.clear();
            _depth.clear();

            _queue.push(start);
            _depth.push(0);
            _prev[start] = target;
            bool found = false;

            for (int head = 0; head < _queue.size() && !found; head++)
            {
                const int u = _queue[head];
                if (limit >= 0 && _depth[head] + 1 >= limit)
                    break;
                expand(u);
                const Vertex& vertex = graph.getVertex(u);
                for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                {
                    const int x = vertex.neiVertex(i);
                    if (_prev[x] >= 0)
                        continue;
                    if (x == target)
                    {
                        _prev[target] = u;
                        for (int cur = target; cur != start; cur = _prev[cur])
                        {
                            vertices.push(cur);
                            edges.push(graph.findEdgeIndex(cur, _prev[cur]));
                        }
                        vertices.push(start);
                        found = true;
                        break;
                    }
                    _queue.push(x);
                    _depth.push(_depth[head] + 1);
                    _prev[x] = u;
                }
            }

            for (int i = 0; i < _queue.size(); i++)
                _prev[_queue[i]] = -1;
            _prev[target] = -1;
            return found;
        }

    private:
        Array<int> _prev;
        Array<int> _queue;
        Array<int> _depth;
    };

    // The signed two-layer graph of one improvement step: every component vertex x has
    // copies A(x) and B(x); a witness edge crosses the layers, any other edge stays in its
    // layer. A path B(x) -> A(x) is a closed walk through x meeting the witness an odd
    // number of times. Vertices and edges are created only as the search reaches them.
    class AuxiliaryGraph : public Graph
    {
    public:
        AuxiliaryGraph(const Graph& component, const Array<uint64_t>& witness, const Array<int>& edgePosition)
            : _component(component), _witness(witness), _edgePosition(edgePosition)
        {
            _copyA.resize(component.vertexEnd());
            _copyB.resize(component.vertexEnd());
            for (int i = 0; i < _copyA.size(); i++)
            {
                _copyA[i] = -1;
                _copyB[i] = -1;
            }
        }

        ~AuxiliaryGraph() override = default;

        int copyA(int v)
        {
            return copyVertex(_copyA, v);
        }

        int copyB(int v)
        {
            return copyVertex(_copyB, v);
        }

        int copyVertex(Array<int>& layer, int v)
        {
            if (layer.at(v) != -1)
                return layer[v];
            const int a = addVertex();
            layer[v] = a;
            _origin.expandFill(a + 1, -1);
            _origin[a] = v;
            return a;
        }

        // Expanding a vertex twice would add nothing (its copies and edges exist), so each
        // is expanded once per auxiliary graph.
        const Vertex& expandVertex(int a)
        {
            _expanded.expandFill(a + 1, 0);
            if (_expanded[a])
                return getVertex(a);
            _expanded[a] = 1;
            const int v = _origin.at(a);
            const Vertex& vertex = _component.getVertex(v);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int b = vertex.neiEdge(i);
                const Edge& edge = _component.getEdge(b);
                const int x = edge.beg;
                const int y = edge.end;
                const int position = _edgePosition.at(b);
                if ((_witness[position >> 6] >> (position & 63)) & 1)
                {
                    const int ax = copyA(x);
                    const int by = copyB(y);
                    _join(ax, by, b);
                    const int bx = copyB(x);
                    const int ay = copyA(y);
                    _join(bx, ay, b);
                }
                else
                {
                    const int ax = copyA(x);
                    const int ay = copyA(y);
                    _join(ax, ay, b);
                    const int bx = copyB(x);
                    const int by = copyB(y);
                    _join(bx, by, b);
                }
            }
            return getVertex(a);
        }

        int edgeOrigin(int e) const
        {
            return _edgeOrigin.at(e);
        }

    private:
        void _join(int p, int q, int componentEdge)
        {
            if (findEdgeIndex(p, q) != -1)
                return;
            const int e = addEdge(p, q);
            _edgeOrigin.expandFill(e + 1, -1);
            _edgeOrigin[e] = componentEdge;
        }

        const Graph& _component;
        const Array<uint64_t>& _witness;
        const Array<int>& _edgePosition;
        Array<int> _copyA;
        Array<int> _copyB;
        Array<int> _origin;
        Array<int> _edgeOrigin;
        Array<char> _expanded;
    };

    // Solves one biconnected component (a compact graph with at least two edges).
    class CycleBasisBuilder
    {
    public:
        explicit CycleBasisBuilder(const Graph& graph) : _graph(graph), _improved(false)
        {
        }

        void run();

        PtrArray<Array<int>> cycles;

    private:
        int _greedyCycles(Graph& copy);
        void _buildEdgePositions();
        void _buildRows(Array<uint64_t>& rows, int words);
        void _computeRow(Array<uint64_t>& rows, int words, int i);
        int _treeParent(int v) const;
        void _improveCycles(int k);
        static void _computeWitness(const Array<uint64_t>& rows, int words, int i, Array<uint64_t>& witness);

        const Graph& _graph;
        Array<int> _edgeOrder;
        Array<int> _edgePosition;
        // Working-copy vertex -> spanning-tree vertex, its inverse, and each tree vertex's
        // parent (the first end of the tree edge that reaches it).
        Array<int> _treeVertex;
        Array<int> _treeOrigin;
        Array<int> _treeParentVertex;
        bool _improved;
    };

    int CycleBasisBuilder::_greedyCycles(Graph& copy)
    {
        const int n = copy.edgeEnd();
        Array<char> uncovered;
        uncovered.resize(n);
        int uncoveredCount = 0;
        for (int e = 0; e < n; e++)
        {
            uncovered[e] = copy.hasEdge(e) ? 1 : 0;
            uncoveredCount += uncovered[e];
        }

        PathSearch finder;
        finder.prepare(copy.vertexEnd());
        Array<int> vertices;
        Array<int> chords;
        int smallest = 0;
        int found = 0;

        while (uncoveredCount > 0)
        {
            while (!uncovered[smallest])
                smallest++;
            const int a = smallest;
            const int beg = copy.getEdge(a).beg;
            const int end = copy.getEdge(a).end;
            copy.removeEdge(a);

            Array<int>& cycle = cycles.add();
            if (!finder.find(copy, vertices, cycle, beg, end, [](int) {}))
                throw Exception("internal error: cycle basis: edge %d lies on no cycle", a);
            cycle.push(a);
            found++;

            // The edge comes back with the same index at the tail of both neighbour lists,
            // which changes the order later searches see.
            if (copy.addEdge(beg, end) != a)
                throw Exception("internal error: cycle basis: edge %d changed its index", a);
            chords.push(a);
            _edgeOrder.push(a);

            for (int i = 0; i < cycle.size(); i++)
            {
                if (uncovered[cycle[i]])
                {
                    uncovered[cycle[i]] = 0;
                    uncoveredCount--;
                }
            }
        }

        for (int i = 0; i < chords.size(); i++)
            copy.removeEdge(chords[i]);
        return found;
    }

    int CycleBasisBuilder::_treeParent(int v) const
    {
        const int t = _treeVertex.at(v);
        if (t == -1)
            throw Exception("internal error: cycle basis: vertex %d is not in the tree", v);
        const int parent = _treeParentVertex.at(t);
        return parent == -1 ? -1 : _treeOrigin.at(parent);
    }

    void CycleBasisBuilder::run()
    {
        Graph copy;
        copy.cloneGraph(_graph, nullptr);

        const int k = _greedyCycles(copy);

        // Spanning traversal of what the chords leave. Each greedy cycle holds a chord that
        // no earlier cycle holds, so the greedy cycles and the cycles of the remaining
        // graph are independent; with the dimension bound this keeps the remainder
        // connected, and the traversal from the lowest vertex reaches every vertex.
        const int root = copy.vertexBegin();
        _treeVertex.resize(copy.vertexEnd());
        for (int i = 0; i < _treeVertex.size(); i++)
            _treeVertex[i] = -1;
        _treeOrigin.clear();
        _treeParentVertex.clear();

        Graph tree;
        _treeVertex[root] = tree.addVertex();
        _treeOrigin.push(root);
        _treeParentVertex.push(-1);

        Array<char> seen;
        seen.resize(copy.edgeEnd());
        for (int i = 0; i < seen.size(); i++)
            seen[i] = 0;

        Array<int> stack;
        Array<int> treeEdges;
        Array<int> downPath;
        stack.push(root);

        while (stack.size() > 0)
        {
            const int w = stack.pop();
            const Vertex& vertex = copy.getVertex(w);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int e = vertex.neiEdge(i);
                const int h = vertex.neiVertex(i);
                if (seen[e])
                    continue;
                seen[e] = 1;

                if (_treeVertex[h] == -1)
                {
                    treeEdges.push(e);
                    const int t = tree.addVertex();
                    _treeVertex[h] = t;
                    _treeOrigin.push(h);
                    _treeParentVertex.push(_treeVertex[w]);
                    tree.addEdge(_treeVertex[w], t);
                    stack.push(h);
                    continue;
                }

                Array<int>& cycle = cycles.add();
                for (int cur = w, parent; (parent = _treeParent(cur)) != -1; cur = parent)
                    cycle.push(copy.findEdgeIndex(cur, parent));
                downPath.clear();
                for (int cur = h, parent; (parent = _treeParent(cur)) != -1; cur = parent)
                    downPath.push(copy.findEdgeIndex(cur, parent));
                for (int j = downPath.size() - 1; j >= 0; j--)
                    cycle.push(downPath[j]);
                cycle.push(e);
                _edgeOrder.push(e);
            }
        }
        _edgeOrder.concat(treeEdges);

        _buildEdgePositions();
        _improveCycles(k);
    }

    void CycleBasisBuilder::_buildEdgePositions()
    {
        _edgePosition.resize(_graph.edgeEnd());
        for (int i = 0; i < _edgePosition.size(); i++)
            _edgePosition[i] = -1;
        for (int p = 0; p < _edgeOrder.size(); p++)
            if (_edgePosition[_edgeOrder[p]] == -1)
                _edgePosition[_edgeOrder[p]] = p;
    }

    // Rows and witnesses are bit vectors over the positions of _edgeOrder, 64 positions
    // per word, so the GF(2) work is word-wide XOR.
    void CycleBasisBuilder::_computeRow(Array<uint64_t>& rows, int words, int i)
    {
        uint64_t* row = rows.ptr() + static_cast<size_t>(i) * words;
        for (int w = 0; w < words; w++)
            row[w] = 0;
        const Array<int>& cycle = cycles.at(i);
        for (int j = 0; j < cycle.size(); j++)
        {
            const int p = _edgePosition.at(cycle[j]);
            if (p == -1)
                throw Exception("internal error: cycle basis: edge %d has no position", cycle[j]);
            row[p >> 6] |= uint64_t(1) << (p & 63);
        }
    }

    void CycleBasisBuilder::_buildRows(Array<uint64_t>& rows, int words)
    {
        rows.resize(cycles.size() * words);
        for (int i = 0; i < cycles.size(); i++)
            _computeRow(rows, words, i);
    }

    // S[i] = 1; then for j = i - 1 down to 0, S[j] = XOR over p = j + 1 .. i of
    // row j[p] * S[p]. While S[j] is computed, S is zero at every position <= j and
    // beyond i, so that sum is the parity of (row j AND S) over the words that hold
    // positions j .. i.
    void CycleBasisBuilder::_computeWitness(const Array<uint64_t>& rows, int words, int i, Array<uint64_t>& witness)
    {
        witness.resize(words);
        for (int w = 0; w < words; w++)
            witness[w] = 0;
        witness[i >> 6] |= uint64_t(1) << (i & 63);
        const int last = i >> 6;
        for (int j = i - 1; j >= 0; j--)
        {
            const uint64_t* row = rows.ptr() + static_cast<size_t>(j) * words;
            uint64_t acc = 0;
            for (int w = j >> 6; w <= last; w++)
                acc ^= row[w] & witness[w];
            if (__builtin_parityll(acc))
                witness[j >> 6] |= uint64_t(1) << (j & 63);
        }
    }

    void CycleBasisBuilder::_improveCycles(int k)
    {
        if (_improved)
            return;
        _improved = true;

        // A greedy cover of the whole cycle space leaves nothing to improve: skip the rows.
        if (k >= cycles.size())
            return;

        const int words = (_edgeOrder.size() + 63) / 64;
        Array<uint64_t> rows;
        _buildRows(rows, words);

        Array<uint64_t> witness;
        Array<int> vertices;
        PtrArray<Array<int>> paths;

        for (int i = k; i < cycles.size(); i++)
        {
            _computeWitness(rows, words, i, witness);

            AuxiliaryGraph aux(_graph, witness, _edgePosition);
            PathSearch finder;
            finder.prepare(2 * _graph.vertexEnd());
            auto expand = [&aux](int a) { aux.expandVertex(a); };

            // The selection below takes the first path shorter than the best so far; a
            // search can therefore stop at that length without changing the choice.
            int bound = cycles.at(i).size();
            paths.clear();
            for (int x = _graph.vertexBegin(); x != _graph.vertexEnd(); x = _graph.vertexNext(x))
            {
                const Vertex& vertex = _graph.getVertex(x);
                bool touches = false;
                for (int j = vertex.neiBegin(); j != vertex.neiEnd(); j = vertex.neiNext(j))
                {
                    const int position = _edgePosition.at(vertex.neiEdge(j));
                    if ((witness[position >> 6] >> (position & 63)) & 1)
                    {
                        touches = true;
                        break;
                    }
                }
                if (!touches)
                    continue;

                const int ax = aux.copyA(x);
                const int bx = aux.copyB(x);
                Array<int>& kept = paths.add();
                if (!finder.find(aux, vertices, kept, ax, bx, expand, bound))
                    kept.clear();
                if (kept.size() > 0 && kept.size() < bound)
                    bound = kept.size();
            }

            int best = cycles.at(i).size();
            int chosen = -1;
            for (int j = 0; j < paths.size(); j++)
            {
                const int length = paths.at(j).size();
                if (length > 0 && length < best)
                {
                    best = length;
                    chosen = j;
                }
            }

            if (chosen != -1)
            {
                Array<int>& cycle = cycles.at(i);
                const Array<int>& auxEdges = paths.at(chosen);
                cycle.clear();
                for (int j = 0; j < auxEdges.size(); j++)
                    cycle.push(aux.edgeOrigin(auxEdges[j]));
            }

            _computeRow(rows, words, i);
            uint64_t* row = rows.ptr() + static_cast<size_t>(i) * words;
            for (int e = 0; e < i; e++)
            {
                if (!((row[e >> 6] >> (e & 63)) & 1))
                    continue;
                const uint64_t* other = rows.ptr() + static_cast<size_t>(e) * words;
                for (int w = 0; w < words; w++)
                    row[w] ^= other[w];
            }
        }
    }
}

CycleBasis::CycleBasis() = default;

CycleBasis::~CycleBasis() = default;

int CycleBasis::getCyclesCount() const
{
    return _cycles.size();
}

const Array<int>& CycleBasis::getCycle(int i) const
{
    return _cycles.at(i);
}

// The compact induced subgraph that makeSubgraph would build (vertex t is vertices[t],
// edges in ascending order of their source index), made in time proportional to the
// component: a graph with many small ring blocks must not pay the whole vertex range for
// each of them. `local` is all -1 on entry and on exit.
void CycleBasis::_makeComponent(const Graph& graph, const Array<int>& vertices, Array<int>& local, Graph& component)
{
    for (int t = 0; t < vertices.size(); t++)
        local[vertices[t]] = component.addVertex();

    Array<int> edges;
    for (int t = 0; t < vertices.size(); t++)
    {
        const Vertex& vertex = graph.getVertex(vertices[t]);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            if (local[vertex.neiVertex(i)] != -1 && vertex.neiVertex(i) > vertices[t])
                edges.push(vertex.neiEdge(i));
    }
    // Collected nearly in order: std::sort avoids the quadratic case of Array::sortRange.
    std::sort(edges.ptr(), edges.ptr() + edges.size());
    for (int i = 0; i < edges.size(); i++)
    {
        const Edge& edge = graph.getEdge(edges[i]);
        component.addEdge(local[edge.beg], local[edge.end]);
    }

    for (int t = 0; t < vertices.size(); t++)
        local[vertices[t]] = -1;
}

void CycleBasis::create(const Graph& graph)
{
    BiconnectedDecomposer decomposer(graph, false);
    const int count = decomposer.decompose();

    _cycles.clear();

    Array<int> local;
    local.resize(graph.vertexEnd());
    for (int i = 0; i < local.size(); i++)
        local[i] = -1;

    for (int i = 0; i < count; i++)
    {
        // A block of two vertices is a single edge (a bridge): nothing to solve. The vertex
        // list is what the component's filter would collect, ascending.
        const Array<int>& vertices = decomposer.getComponentVertices(i);
        if (vertices.size() < 3)
            continue;
        Graph component;
        _makeComponent(graph, vertices, local, component);
        if (component.edgeCount() < 2)
            continue;

        CycleBasisBuilder builder(component);
        builder.run();

        for (int c = 0; c < builder.cycles.size(); c++)
        {
            const Array<int>& source = builder.cycles.at(c);
            Array<int>& cycle = _cycles.add();
            for (int j = 0; j < source.size(); j++)
            {
                const Edge& edge = component.getEdge(source[j]);
                cycle.push(graph.findEdgeIndex(vertices[edge.beg], vertices[edge.end]));
            }
        }
    }
}
