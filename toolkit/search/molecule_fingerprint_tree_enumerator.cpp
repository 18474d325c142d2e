#include "search/molecule_fingerprint_tree_enumerator.h"

#include <algorithm>

#include "graph/filter.h"
#include "graph/graph.h"

using namespace velmor;

void MoleculeFingerprintTreeEnumerator::_buildTables(const Graph& graph, const Filter& filter)
{
    const int atoms = graph.vertexEnd();
    const int bonds = graph.edgeEnd();

    _initial.assign(atoms, Quad{Lanes{0u, 0u, 0u, 0u}});
    for (int v = graph.vertexBegin(); v != graph.vertexEnd(); v = graph.vertexNext(v))
    {
        const unsigned c = static_cast<unsigned>(_tables.atomCodes[v]);
        _initial[v].v = Lanes{c, c, 0u, 0u};
    }
    _factor.assign(bonds, Quad{Lanes{0u, 0u, 0u, 0u}});
    _offset.assign(bonds, Quad{Lanes{0u, 0u, 0u, 0u}});
    for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
    {
        const unsigned f = static_cast<unsigned>(_tables.bondCodes[e]) + 1721u;
        _factor[e].v = Lanes{f, 1721u, f, 1721u};
        _offset[e].v = _factor[e].v * 23u;
    }

    _first.assign(atoms + 1, 0);
    _neighbors.clear();
    int maxDegree = 0;
    for (int v = 0; v < atoms; v++)
    {
        _first[v] = static_cast<int>(_neighbors.size());
        if (!graph.hasVertex(v) || !filter.valid(v))
            continue;
        const Vertex& vertex = graph.getVertex(v);
        const Lanes own = _initial[v].v;
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int w = vertex.neiVertex(i);
            if (!filter.valid(w))
                continue;
            const int e = vertex.neiEdge(i);
            const Lanes f = _factor[e].v;
            const Lanes o = _offset[e].v;
            const Lanes other = _initial[w].v;
            // A first-round contribution p * p + f * (p + 23), as p * (p + f) + 23 * f.
            Neighbor n;
            n.toVertex.v = other * (other + f) + o;
            n.toNeighbor.v = own * (own + f) + o;
            n.vertex = w;
            n.edge = e;
            _neighbors.push_back(n);
        }
        maxDegree = std::max(maxDegree, static_cast<int>(_neighbors.size()) - _first[v]);
    }
    _first[atoms] = static_cast<int>(_neighbors.size());

    _inTree.assign(atoms, 0);
    // Every tree atom adds at most its degree in candidates.
    _candidates.resize(static_cast<size_t>(_maxVertices) * maxDegree + 1);
}

void MoleculeFingerprintTreeEnumerator::process(const Graph& graph, const Filter& filter, const Tables& tables,
                                                int maxVertices, Flush flush, void* context)
{
    _tables = tables;
    _maxVertices = std::min(maxVertices, static_cast<int>(MAX_VERTICES));
    _flushTo = flush;
    _context = context;
    if (_maxVertices < 1)
        return;
    _buildTables(graph, filter);
    _batch.resize(BATCH);
    _batchSize = 0;

    // Each tree is grown from its smallest atom, and a candidate bond passed over at one
    // level is never taken below it: every tree is reached once.
    for (int s = graph.vertexBegin(); s != graph.vertexEnd(); s = graph.vertexNext(s))
    {
        if (!filter.valid(s))
            continue;
        _root = s;
        _nv = 1;
        _vertex[0] = s;
        _inTree[s] = 1;
        _round1[0] = _initial[s];
        _addedAt[0] = 0;
        _added = 0;
        _charged = _tables.charges[s] != 0 ? 1 : 0;
        _indefiniteAtoms = _tables.atomDefinite[s] ? 0 : 1;
        _indefiniteBonds = 0;
        _report();
        if (_maxVertices > 1)
        {
            int top = 0;
            for (int k = _first[s]; k < _first[s + 1]; k++)
                if (_neighbors[k].vertex > s)
                    _candidates[top++] = Candidate{k, 0};
            _grow(0, top);
        }
        _inTree[s] = 0;
    }
    _flush();
}

// Candidates [begin, end) may join the current tree; the stack of candidates above `end`
// is free. Depth is bounded by the tree size.
void MoleculeFingerprintTreeEnumerator::_grow(int begin, int end)
{
    for (int i = begin; i < end; i++)
    {
        const Candidate c = _candidates[i];
        const Neighbor& n = _neighbors[c.neighbor];
        const int w = n.vertex;
        if (_inTree[w])
            continue;
        const int e = n.edge;
        const bool added = _tables.addedBonds != nullptr && _tables.addedBonds[e] != 0;
        // An atom with two candidate bonds makes the tree, and every tree grown from it,
        // one that sets no bits.
        if (added && _addedAt[c.from] > 0)
            continue;

        const int pos = _nv;
        _inTree[w] = 1;
        _vertex[pos] = w;
        _round1[c.from].v += n.toVertex.v;
        _round1[pos].v = _initial[w].v + n.toNeighbor.v;
        _edgeBeg[pos - 1] = c.from;
        _edgeEnd[pos - 1] = pos;
        _edge[pos - 1] = e;
        _addedAt[pos] = added ? 1 : 0;
        if (added)
        {
            _addedAt[c.from]++;
            _added++;
        }
        const int charged = _tables.charges[w] != 0 ? 1 : 0;
        const int indefiniteAtom = _tables.atomDefinite[w] ? 0 : 1;
        const int indefiniteBond = _tables.bondDefinite[e] ? 0 : 1;
        _charged += charged;
        _indefiniteAtoms += indefiniteAtom;
        _indefiniteBonds += indefiniteBond;
        _nv = pos + 1;

        _report();

        if (_nv < _maxVertices)
        {
            int top = end;
            for (int k = _first[w]; k < _first[w + 1]; k++)
            {
                const int x = _neighbors[k].vertex;
                if (x > _root && !_inTree[x])
                    _candidates[top++] = Candidate{k, pos};
            }
            _grow(i + 1, top);
        }

        _nv = pos;
        _charged -= charged;
        _indefiniteAtoms -= indefiniteAtom;
        _indefiniteBonds -= indefiniteBond;
        if (added)
        {
            _addedAt[c.from]--;
            _added--;
        }
        _round1[c.from].v -= n.toVertex.v;
        _inTree[w] = 0;
    }
}

void MoleculeFingerprintTreeEnumerator::_report()
{
    Fragment& fragment = _batch[_batchSize];
    const int nv = _nv;
    const int ne = nv - 1;
    const int rounds = (ne + 1) / 2;
    const int type = _added > 0 ? 1 : 2;

    Lanes code[MAX_VERTICES];
    if (rounds == 0)
        code[0] = _initial[_vertex[0]].v;
    else
    {
        for (int i = 0; i < nv; i++)
            code[i] = _round1[i].v;
        for (int pass = 1; pass < rounds; pass++)
        {
            Lanes previous[MAX_VERTICES];
            for (int i = 0; i < nv; i++)
                previous[i] = code[i];
            for (int i = 0; i < ne; i++)
            {
                const int a = _edgeBeg[i];
                const int b = _edgeEnd[i];
                const Lanes f = _factor[_edge[i]].v;
                const Lanes o = _offset[_edge[i]].v;
                const Lanes pa = previous[a];
                const Lanes pb = previous[b];
                code[a] += pb * (pb + f) + o;
                code[b] += pa * (pa + f) + o;
            }
        }
    }

    Lanes result = Lanes{0u, 0u, 0u, 0u};
    for (int i = 0; i < nv; i++)
        result += code[i] * (code[i] + 6849u) + 29u;
    for (int k = 0; k < 4; k++)
        fragment.hash[k] = result[k];

    // Only the bit counts of type 2 trees read the distinct codes.
    if (type == 2)
    {
        Lanes count = Lanes{0u, 0u, 0u, 0u};
        for (int i = 0; i < nv; i++)
        {
            Lanes seen = Lanes{0u, 0u, 0u, 0u};
            for (int j = 0; j < i; j++)
                seen |= reinterpret_cast<Lanes>(code[j] == code[i]);
            count += (seen == 0u) & 1u;
        }
        for (int k = 0; k < 4; k++)
            fragment.different[k] = static_cast<int>(count[k]);
    }
    else
    {
        for (int k = 0; k < 4; k++)
            fragment.different[k] = 0;
    }

    fragment.nv = nv;
    fragment.type = type;
    fragment.charged = _charged > 0;
    fragment.atomsDefinite = _indefiniteAtoms == 0;
    fragment.bondsDefinite = _indefiniteBonds == 0;
    if (++_batchSize == BATCH)
        _flush();
}

void MoleculeFingerprintTreeEnumerator::_flush()
{
    if (_batchSize > 0 && _flushTo != nullptr)
        _flushTo(_context, _batch.data(), _batchSize);
    _batchSize = 0;
}
