#include "search/molecule_fingerprint_tree_enumerator.h"

#include <algorithm>
#include <cstring>

#include "base/cancellation_handler.h"
#include "graph/filter.h"
#include "graph/graph.h"

using namespace velmor;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMOR_TREE_HASH_SSE41 1
#endif

// The loops over a fixed tree size are short: fully unrolled, their codes stay in registers.
#if defined(__clang__)
#define VELMOR_UNROLL _Pragma("unroll")
#elif defined(__GNUC__)
#define VELMOR_UNROLL _Pragma("GCC unroll 8")
#else
#define VELMOR_UNROLL
#endif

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
            n.tally = _vertexTally(w);
            if (!_tables.bondDefinite[e])
                n.tally += TALLY_INDEFINITE_BOND;
            if (_tables.addedBonds != nullptr && _tables.addedBonds[e] != 0)
                n.tally += TALLY_ADDED_BOND;
            _neighbors.push_back(n);
        }
        maxDegree = std::max(maxDegree, static_cast<int>(_neighbors.size()) - _first[v]);
    }
    _first[atoms] = static_cast<int>(_neighbors.size());

    _inTree.reset(new bool[atoms > 0 ? atoms : 1]());
    // Every tree atom adds at most its degree in candidates.
    _candidates.resize(static_cast<size_t>(_maxVertices) * maxDegree + 1);
}

bool MoleculeFingerprintTreeEnumerator::process(const Graph& graph, const Filter& filter, const Tables& tables,
                                                int maxVertices, Flush flush, void* context,
                                                CancellationHandler* cancellation)
{
    _tables = tables;
    _maxVertices = std::min(maxVertices, static_cast<int>(MAX_VERTICES));
    _flushTo = flush;
    _context = context;
    _cancellation = cancellation;
    _cancelled = false;
    if (_maxVertices < 1)
        return true;
    _buildTables(graph, filter);
#ifdef VELMOR_TREE_HASH_SSE41
    _sse41 = __builtin_cpu_supports("sse4.1");
    _avx2 = _sse41 && __builtin_cpu_supports("avx2");
#endif
    if (!_slots)
    {
        // The entries are written when taken.
        _distinct.reset(new Fragment[MAX_DISTINCT]);
        _slots.reset(new int[SLOTS]);
    }
    std::memset(_slots.get(), 0, SLOTS * sizeof(int));
    _distinctCount = 0;
    for (int i = 0; i < MAX_VERTICES; i++)
        _round1[i].v = Lanes{0u, 0u, 0u, 0u};
    _pending = 0;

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
        _tally = _vertexTally(s);
        _report<1>();
        if (_cancelled)
            return false;
        if (_maxVertices > 1)
        {
            int top = 0;
            for (int k = _first[s]; k < _first[s + 1]; k++)
                if (_neighbors[k].vertex > s)
                    _candidates[top++] = Candidate{k, 0};
            _grow<1>(0, top);
        }
        _inTree[s] = 0;
        if (_cancelled)
            return false;
    }
    _flush();
    return true;
}

namespace
{
    typedef unsigned Lanes4 __attribute__((vector_size(16)));

    // The current tree for its remaining hash rounds: vertex i > 0 hangs from parent[i]
    // through bond edge[i - 1].
    struct TreeRounds
    {
        const Lanes4* round1;
        const int* parent;
        const int* edge;
        const Lanes4* factor;
        const Lanes4* offset;
    };

    // The hash and the distinct final codes per variant of a tree of NV atoms.
    struct TreeHash
    {
        Lanes4 hash;
        Lanes4 different;
    };

    // Rounds 2 to NV / 2 over the first-round codes, the fragment hash and (when asked) the
    // distinct final codes. A fixed size unrolls every loop.
    template <int NV> inline __attribute__((always_inline)) TreeHash finishTree(const TreeRounds& tree, bool distinct)
    {
        Lanes4 code[NV];
        VELMOR_UNROLL
        for (int i = 0; i < NV; i++)
            code[i] = tree.round1[i];
        VELMOR_UNROLL
        for (int pass = 1; pass < NV / 2; pass++)
        {
            Lanes4 previous[NV];
            VELMOR_UNROLL
            for (int i = 0; i < NV; i++)
                previous[i] = code[i];
            VELMOR_UNROLL
            for (int i = 1; i < NV; i++)
            {
                const int a = tree.parent[i];
                const int e = tree.edge[i - 1];
                const Lanes4 f = tree.factor[e];
                const Lanes4 o = tree.offset[e];
                const Lanes4 pa = previous[a];
                const Lanes4 pb = previous[i];
                code[a] += pb * (pb + f) + o;
                code[i] += pa * (pa + f) + o;
            }
        }
        TreeHash out;
        out.hash = Lanes4{0u, 0u, 0u, 0u};
        VELMOR_UNROLL
        for (int i = 0; i < NV; i++)
            out.hash += code[i] * (code[i] + 6849u) + 29u;
        out.different = Lanes4{0u, 0u, 0u, 0u};
        if (distinct)
        {
            out.different = Lanes4{1u, 1u, 1u, 1u};
            VELMOR_UNROLL
            for (int i = 1; i < NV; i++)
            {
                Lanes4 seen = Lanes4{0u, 0u, 0u, 0u};
                VELMOR_UNROLL
                for (int j = 0; j < i; j++)
                    seen |= reinterpret_cast<Lanes4>(code[j] == code[i]);
                out.different += (seen == 0u) & 1u;
            }
        }
        return out;
    }

    template <int NV> TreeHash finishTreePlain(const TreeRounds& tree, bool distinct)
    {
        return finishTree<NV>(tree, distinct);
    }

#ifdef VELMOR_TREE_HASH_SSE41
    typedef unsigned Lanes8 __attribute__((vector_size(32)));

    // A leaf that may join the current tree: the tree position it hangs from, its bond,
    // the first-round change at that position and its own first-round codes.
    struct Leaf
    {
        int from;
        int edge;
        Lanes4 delta;
        Lanes4 round1;
        unsigned tally;
    };

    __attribute__((target("avx2"))) inline __attribute__((always_inline)) Lanes8 join(Lanes4 low, Lanes4 high)
    {
        return Lanes8{low[0], low[1], low[2], low[3], high[0], high[1], high[2], high[3]};
    }

    __attribute__((target("avx2"))) inline __attribute__((always_inline)) Lanes4 lowHalf(Lanes8 v)
    {
        return Lanes4{v[0], v[1], v[2], v[3]};
    }

    __attribute__((target("avx2"))) inline __attribute__((always_inline)) Lanes4 highHalf(Lanes8 v)
    {
        return Lanes4{v[4], v[5], v[6], v[7]};
    }

    // finishTree for two trees of NV atoms that share their first NV - 1 atoms (the current
    // tree) and differ in the leaf: the first in the low lanes, the second in the high ones.
    template <int NV>
    __attribute__((target("avx2"))) inline __attribute__((always_inline)) void finishLeafPair(const TreeRounds& tree, const Leaf& a, const Leaf& b,
                                                              TreeHash& outA, TreeHash& outB)
    {
        constexpr int LEAF = NV - 1;
        const Lanes4 zero = Lanes4{0u, 0u, 0u, 0u};
        const Lanes8 lowMask = Lanes8{~0u, ~0u, ~0u, ~0u, 0u, 0u, 0u, 0u};
        Lanes8 code[NV];
        VELMOR_UNROLL
        for (int i = 0; i < LEAF; i++)
            code[i] = join(tree.round1[i], tree.round1[i]);
        code[a.from] += join(a.delta, zero);
        code[b.from] += join(zero, b.delta);
        code[LEAF] = join(a.round1, b.round1);
        const Lanes8 leafFactor = join(tree.factor[a.edge], tree.factor[b.edge]);
        const Lanes8 leafOffset = join(tree.offset[a.edge], tree.offset[b.edge]);

        VELMOR_UNROLL
        for (int pass = 1; pass < NV / 2; pass++)
        {
            Lanes8 previous[NV];
            VELMOR_UNROLL
            for (int i = 0; i < NV; i++)
                previous[i] = code[i];
            VELMOR_UNROLL
            for (int i = 1; i < LEAF; i++)
            {
                const int p = tree.parent[i];
                const int e = tree.edge[i - 1];
                const Lanes8 f = join(tree.factor[e], tree.factor[e]);
                const Lanes8 o = join(tree.offset[e], tree.offset[e]);
                const Lanes8 pa = previous[p];
                const Lanes8 pb = previous[i];
                code[p] += pb * (pb + f) + o;
                code[i] += pa * (pa + f) + o;
            }
            const Lanes8 pa = join(lowHalf(previous[a.from]), highHalf(previous[b.from]));
            const Lanes8 pb = previous[LEAF];
            code[LEAF] += pa * (pa + leafFactor) + leafOffset;
            const Lanes8 back = pb * (pb + leafFactor) + leafOffset;
            code[a.from] += back & lowMask;
            code[b.from] += back & ~lowMask;
        }

        Lanes8 hash = Lanes8{0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u};
        VELMOR_UNROLL
        for (int i = 0; i < NV; i++)
            hash += code[i] * (code[i] + 6849u) + 29u;
        Lanes8 different = Lanes8{1u, 1u, 1u, 1u, 1u, 1u, 1u, 1u};
        VELMOR_UNROLL
        for (int i = 1; i < NV; i++)
        {
            Lanes8 seen = Lanes8{0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u};
            VELMOR_UNROLL
            for (int j = 0; j < i; j++)
                seen |= reinterpret_cast<Lanes8>(code[j] == code[i]);
            different += (seen == 0u) & 1u;
        }
        outA.hash = lowHalf(hash);
        outB.hash = highHalf(hash);
        outA.different = lowHalf(different);
        outB.different = highHalf(different);
    }

    // Eight 32-bit lanes: two leaves at once.
    template <int NV>
    __attribute__((target("avx2"))) void finishLeafPairAvx2(const TreeRounds& tree, const Leaf& a, const Leaf& b,
                                                            TreeHash& outA, TreeHash& outB)
    {
        finishLeafPair<NV>(tree, a, b, outA, outB);
    }
#endif

#ifdef VELMOR_TREE_HASH_SSE41
    // The same integer arithmetic with the one-instruction 32-bit lane multiply.
    template <int NV>
    __attribute__((target("sse4.1"))) TreeHash finishTreeSse41(const TreeRounds& tree, bool distinct)
    {
        return finishTree<NV>(tree, distinct);
    }
#endif
}

// Inlined into the growth loop: it runs once per tree.
template <int NV> inline __attribute__((always_inline)) void MoleculeFingerprintTreeEnumerator::_report()
{
    if (_cancellation != nullptr && _cancellation->isCancelled())
    {
        _cancelled = true;
        return;
    }
    _hashAndInsert<NV>();
}

template <int NV> inline __attribute__((always_inline)) void MoleculeFingerprintTreeEnumerator::_hashAndInsert()
{
    constexpr int nv = NV;
    const int type = (_tally & TALLY_ADDED_MASK) != 0 ? 1 : 2;

    // Distinct codes per variant, 3 bits each; only the bit counts of type 2 trees read them.
    TreeHash tree;
    if constexpr (NV == 1)
    {
        const Lanes c = _initial[_vertex[0]].v;
        tree.hash = c * (c + 6849u) + 29u;
        tree.different = Lanes{1u, 1u, 1u, 1u};
    }
    else
    {
        TreeRounds rounds;
        rounds.round1 = &_round1[0].v;
        rounds.parent = _parent;
        rounds.edge = _edge;
        rounds.factor = &_factor[0].v;
        rounds.offset = &_offset[0].v;
#ifdef VELMOR_TREE_HASH_SSE41
        tree = _sse41 ? finishTreeSse41<NV>(rounds, type == 2) : finishTreePlain<NV>(rounds, type == 2);
#else
        tree = finishTreePlain<NV>(rounds, type == 2);
#endif
    }
    _insert(tree.hash, tree.different, nv, _tally);
}

inline __attribute__((always_inline)) void MoleculeFingerprintTreeEnumerator::_insert(Lanes result, Lanes different,
                                                                                      int nv, unsigned tally)
{
    const int type = (tally & TALLY_ADDED_MASK) != 0 ? 1 : 2;
    unsigned shape = 0;
    if (type == 2)
        shape = different[0] | (different[1] << 3) | (different[2] << 6) | (different[3] << 9);
    shape |= static_cast<unsigned>(nv) << SHAPE_NV;
    shape |= static_cast<unsigned>(type) << SHAPE_TYPE;
    if ((tally & TALLY_CHARGED_MASK) != 0)
        shape |= SHAPE_CHARGED;
    if ((tally & TALLY_INDEFINITE_ATOM_MASK) == 0)
        shape |= SHAPE_ATOMS_DEFINITE;
    if ((tally & TALLY_INDEFINITE_BOND_MASK) == 0)
        shape |= SHAPE_BONDS_DEFINITE;

    const unsigned h0 = result[0];
    const unsigned h1 = result[1];
    const unsigned h2 = result[2];
    const unsigned h3 = result[3];
    unsigned mix = h0 ^ (h1 * 0x85EBCA6Bu) ^ (h2 * 0xC2B2AE35u) ^ (h3 * 0x27D4EB2Fu) ^ (shape * 0x165667B1u);
    mix ^= mix >> 15;
    mix *= 0x2C1B3C6Du;
    mix ^= mix >> 12;
    int slot = static_cast<int>(mix & (SLOTS - 1));
    for (;;)
    {
        const int taken = _slots[slot];
        if (taken == 0)
        {
            _distinct[_distinctCount++] = Fragment{{h0, h1, h2, h3}, shape, 1};
            _slots[slot] = _distinctCount;
            break;
        }
        Fragment& entry = _distinct[taken - 1];
        if (entry.shape == shape && entry.hash[0] == h0 && entry.hash[1] == h1 && entry.hash[2] == h2 &&
            entry.hash[3] == h3)
        {
            entry.count++;
            break;
        }
        slot = (slot + 1) & (SLOTS - 1);
    }
    if (++_pending == FLUSH_TREES || _distinctCount == MAX_DISTINCT)
        _flush();
}

// The last level of _grow: the leaves that may join the current tree are hashed two at
// a time where the processor has eight-lane arithmetic.
template <int NV> void MoleculeFingerprintTreeEnumerator::_growLeaves(int begin, int end)
{
#ifdef VELMOR_TREE_HASH_SSE41
    const Candidate* candidates = _candidates.data();
    const Neighbor* neighbors = _neighbors.data();
    const bool* inTree = _inTree.get();
    constexpr int nv = NV;
    TreeRounds rounds;
    rounds.round1 = &_round1[0].v;
    rounds.parent = _parent;
    rounds.edge = _edge;
    rounds.factor = &_factor[0].v;
    rounds.offset = &_offset[0].v;

    Leaf pending{};
    bool hasPending = false;
    for (int i = begin; i < end; i++)
    {
        const Candidate c = candidates[i];
        const Neighbor& n = neighbors[c.neighbor];
        if (inTree[n.vertex])
            continue;
        const bool added = (n.tally & TALLY_ADDED_MASK) != 0;
        if (added && _addedAt[c.from] > 0)
            continue;
        if (_cancellation != nullptr && _cancellation->isCancelled())
        {
            _cancelled = true;
            return;
        }
        const Leaf leaf{c.from, n.edge, n.toVertex.v, _initial[n.vertex].v + n.toNeighbor.v, _tally + n.tally};
        if (!hasPending)
        {
            pending = leaf;
            hasPending = true;
            continue;
        }
        TreeHash first;
        TreeHash second;
        finishLeafPairAvx2<NV>(rounds, pending, leaf, first, second);
        _insert(first.hash, first.different, nv, pending.tally);
        _insert(second.hash, second.different, nv, leaf.tally);
        hasPending = false;
    }
    if (hasPending)
    {
        // A leaf without a partner: the one-tree way.
        const int pos = nv - 1;
        const unsigned tally = _tally;
        _round1[pending.from].v += pending.delta;
        _round1[pos].v = pending.round1;
        _parent[pos] = pending.from;
        _edge[pos - 1] = pending.edge;
        _tally = pending.tally;
        _nv = nv;
        _hashAndInsert<NV>();
        _nv = pos;
        _tally = tally;
        _round1[pending.from].v -= pending.delta;
    }
#else
    (void)begin;
    (void)end;
#endif
}

// Candidates [begin, end) may join the current tree; the stack of candidates above `end`
// is free. Depth is bounded by the tree size.
template <int POS> void MoleculeFingerprintTreeEnumerator::_grow(int begin, int end)
{
    // Locals: the stores below must not make the compiler reload the tables.
    const Candidate* candidates = _candidates.data();
    Candidate* free = _candidates.data();
    const Neighbor* neighbors = _neighbors.data();
    const int* first = _first.data();
    bool* inTree = _inTree.get();
    const int root = _root;
    constexpr int pos = POS;
    const bool grows = pos + 1 < _maxVertices;
    if (!grows && _avx2)
    {
        _growLeaves<POS + 1>(begin, end);
        return;
    }

    for (int i = begin; i < end; i++)
    {
        const Candidate c = candidates[i];
        const Neighbor& n = neighbors[c.neighbor];
        const int w = n.vertex;
        if (inTree[w])
            continue;
        const bool added = (n.tally & TALLY_ADDED_MASK) != 0;
        // An atom with two candidate bonds makes the tree, and every tree grown from it,
        // one that sets no bits.
        if (added && _addedAt[c.from] > 0)
            continue;

        inTree[w] = true;
        _vertex[pos] = w;
        _round1[c.from].v += n.toVertex.v;
        _round1[pos].v = _initial[w].v + n.toNeighbor.v;
        _parent[pos] = c.from;
        _edge[pos - 1] = n.edge;
        _addedAt[pos] = added ? 1 : 0;
        _addedAt[c.from] += added ? 1 : 0;
        _tally += n.tally;
        _nv = pos + 1;

        _report<POS + 1>();

        if constexpr (POS + 1 < MAX_VERTICES)
        {
            if (grows && !_cancelled)
            {
                int top = end;
                for (int k = first[w]; k < first[w + 1]; k++)
                {
                    const int x = neighbors[k].vertex;
                    if (x > root && !inTree[x])
                        free[top++] = Candidate{k, pos};
                }
                _grow<POS + 1>(i + 1, top);
            }
        }

        _nv = pos;
        _tally -= n.tally;
        _addedAt[c.from] -= added ? 1 : 0;
        _round1[c.from].v -= n.toVertex.v;
        inTree[w] = false;
        if (_cancelled)
            return;
    }
}

void MoleculeFingerprintTreeEnumerator::_flush()
{
    if (_distinctCount > 0)
    {
        if (_flushTo != nullptr)
            _flushTo(_context, _distinct.get(), _distinctCount);
        std::memset(_slots.get(), 0, SLOTS * sizeof(int));
    }
    _distinctCount = 0;
    _pending = 0;
}
