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

    // The filter once per atom: its test is a call.
    _inTree.reset(new bool[atoms > 0 ? atoms : 1]());
    bool* valid = _inTree.get();
    for (int v = graph.vertexBegin(); v != graph.vertexEnd(); v = graph.vertexNext(v))
        valid[v] = filter.valid(v);

    _first.assign(atoms + 1, 0);
    _neighbors.clear();
    _neighbors.reserve(2 * static_cast<size_t>(graph.edgeCount()));
    int maxDegree = 0;
    for (int v = 0; v < atoms; v++)
    {
        _first[v] = static_cast<int>(_neighbors.size());
        if (!valid[v])
            continue;
        const Vertex& vertex = graph.getVertex(v);
        const Lanes own = _initial[v].v;
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int w = vertex.neiVertex(i);
            if (!valid[w])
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
            n.flags = _vertexFlags(w);
            if (!_tables.bondDefinite[e])
                n.flags |= FLAG_INDEFINITE_BOND;
            if (_tables.addedBonds != nullptr && _tables.addedBonds[e] != 0)
                n.flags |= FLAG_ADDED_BOND;
            _neighbors.push_back(n);
        }
        maxDegree = std::max(maxDegree, static_cast<int>(_neighbors.size()) - _first[v]);
    }
    _first[atoms] = static_cast<int>(_neighbors.size());
    _neighborVertex.resize(_neighbors.size());
    for (size_t k = 0; k < _neighbors.size(); k++)
        _neighborVertex[k] = _neighbors[k].vertex;
    std::fill(valid, valid + atoms, false);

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
        _slots.reset(new unsigned short[SLOTS]());
    }
    else if (!_slotsClear)
    {
        std::memset(_slots.get(), 0, SLOTS * sizeof(_slots[0]));
    }
    _slotsClear = false;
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
#ifdef VELMOR_TREE_HASH_SSE41
        if (_avx2)
            _enumerateAvx2(s);
        else if (_sse41)
            _enumerateSse41(s);
        else
            _enumeratePlain(s);
#else
        _enumeratePlain(s);
#endif
        if (_cancelled)
            return false;
    }
    // The last entries' slots are cleared only by a later run, which may never come.
    _slotsClear = _distinctCount == 0;
    _handOver();
    return true;
}

namespace
{
    typedef unsigned Lanes4 __attribute__((vector_size(16)));

    // The shape bits of a tree without its size, per its four flags (bit 0 charged, 1 an
    // indefinite atom, 2 an indefinite bond, 3 a candidate bond).
    struct ShapeOfFlags
    {
        unsigned shape[16];
        constexpr ShapeOfFlags() : shape()
        {
            using E = MoleculeFingerprintTreeEnumerator;
            for (unsigned flags = 0; flags < 16; flags++)
            {
                unsigned value = ((flags & 8u) != 0 ? 1u : 2u) << E::SHAPE_TYPE;
                if ((flags & 1u) != 0)
                    value |= E::SHAPE_CHARGED;
                if ((flags & 2u) == 0)
                    value |= E::SHAPE_ATOMS_DEFINITE;
                if ((flags & 4u) == 0)
                    value |= E::SHAPE_BONDS_DEFINITE;
                shape[flags] = value;
            }
        }
    };
    constexpr ShapeOfFlags SHAPE_OF_FLAGS;

    // The bond's contribution from the code p to the code across it: p * p + f * (p + 23),
    // as p * (p + f) + 23 * f.
    inline __attribute__((always_inline)) Lanes4 across(Lanes4 p, Lanes4 factor, Lanes4 offset)
    {
        return p * (p + factor) + offset;
    }

    // Two trees side by side: the first in the low four lanes, the second in the high ones.
    // Without eight-lane arithmetic the compiler splits each operation in two. No function
    // takes or returns them, which would depend on the processor's calling convention.
    typedef unsigned Lanes8 __attribute__((vector_size(32)));

    // Distinct codes among the NV final codes, per variant.
    template <int NV> inline __attribute__((always_inline)) Lanes4 distinctCodes(const Lanes4* code)
    {
        // A code seen before adds all ones: minus one.
        Lanes4 different = Lanes4{NV, NV, NV, NV};
        VELMOR_UNROLL
        for (int i = 1; i < NV; i++)
        {
            Lanes4 seen = Lanes4{0u, 0u, 0u, 0u};
            VELMOR_UNROLL
            for (int j = 0; j < i; j++)
                seen |= reinterpret_cast<Lanes4>(code[j] == code[i]);
            different += seen;
        }
        return different;
    }
}

inline __attribute__((always_inline)) void MoleculeFingerprintTreeEnumerator::_enumerate(int s)
{
    _root = s;
    _inTree[s] = 1;
    _round1[0] = _initial[s];
    _round2[1][0] = _initial[s];
    _adjacent[0] = 0;
    _addedAt = 0;
    _flags = _vertexFlags(s);
    _report<1>();
    if (!_cancelled && _maxVertices > 1)
    {
        int top = 0;
        for (int k = _first[s]; k < _first[s + 1]; k++)
            if (_neighbors[k].vertex > s)
                _candidates[top++] = Candidate{k, 0};
        _grow<1>(0, top);
    }
    _inTree[s] = 0;
}

// The final codes of the current tree of NV atoms from the codes of its kept rounds
// (`kept`: the first round for 2 and 3 atoms, the second for more): trees of 2 and 3 atoms
// are hashed after one round, of 4 and 5 after two, of 6 and 7 after three.
template <int NV>
inline __attribute__((always_inline)) void MoleculeFingerprintTreeEnumerator::_finish(const Quad* kept, Quad* code) const
{
    VELMOR_UNROLL
    for (int i = 0; i < NV; i++)
        code[i] = kept[i];
    if constexpr (NV >= 6)
    {
        const Quad* factor = _factor.data();
        const Quad* offset = _offset.data();
        VELMOR_UNROLL
        for (int i = 1; i < NV; i++)
        {
            const int a = _parent[i];
            const int e = _edge[i - 1];
            const Lanes f = factor[e].v;
            const Lanes o = offset[e].v;
            code[a].v += across(kept[i].v, f, o);
            code[i].v += across(kept[a].v, f, o);
        }
    }
}

// Inlined into the growth loop: it runs once per tree.
template <int NV> inline __attribute__((always_inline)) void MoleculeFingerprintTreeEnumerator::_report()
{
    if (_cancellation != nullptr && _cancellation->isCancelled())
    {
        _cancelled = true;
        return;
    }
    _reportTree<NV>();
    if (++_pending == FLUSH_TREES)
        _flush();
}

template <int NV> inline __attribute__((always_inline)) void MoleculeFingerprintTreeEnumerator::_reportTree()
{
    Quad code[NV];
    _finish<NV>(NV <= 3 ? _round1 : _round2[NV], code);
    Lanes hash = Lanes{0u, 0u, 0u, 0u};
    VELMOR_UNROLL
    for (int i = 0; i < NV; i++)
        hash += code[i].v * (code[i].v + 6849u) + 29u;
    _insert<NV>(hash, _flags, [&]() { return distinctCodes<NV>(&code[0].v); });
}

template <int NV, typename Distinct>
inline __attribute__((always_inline)) void MoleculeFingerprintTreeEnumerator::_insert(Lanes result, unsigned flags,
                                                                                      const Distinct& distinct)
{
    const unsigned shape = SHAPE_OF_FLAGS.shape[flags] | (static_cast<unsigned>(NV) << SHAPE_NV);
    // The four hashes as two words: compared and stored two at a time.
    typedef unsigned long long Words __attribute__((vector_size(16)));
    const Words words = reinterpret_cast<Words>(result);
    const unsigned long long low = words[0];
    const unsigned long long high = words[1];
    const unsigned h0 = static_cast<unsigned>(low);
    const unsigned h1 = static_cast<unsigned>(low >> 32);
    // The atom-coded hashes already mix the whole tree; the slot is the top bits of one
    // multiply.
    const unsigned mix = (h0 ^ (h1 * 0x85EBCA6Bu) ^ shape) * 0x2C1B3C6Du;
    int slot = static_cast<int>(mix >> (32 - SLOT_BITS));
    constexpr unsigned DISTINCT_MASK = (1u << SHAPE_NV) - 1;
    static_assert(MAX_DISTINCT <= 0xFFFF, "a slot holds an entry index + 1 in 16 bits");
    unsigned short* slots = _slots.get();
    Fragment* fragments = _distinct.get();
    for (;;)
    {
        const int taken = slots[slot];
        if (taken == 0)
        {
            // Distinct codes per variant, 3 bits each; only the bit counts of type 2 trees
            // read them.
            unsigned full = shape;
            if ((flags & FLAG_ADDED_BOND) == 0)
            {
                if constexpr (NV == 1)
                {
                    full |= 1u | (1u << 3) | (1u << 6) | (1u << 9);
                }
                else
                {
                    const Lanes different = distinct();
                    full |= different[0] | (different[1] << 3) | (different[2] << 6) | (different[3] << 9);
                }
            }
            Fragment& entry = fragments[_distinctCount++];
            std::memcpy(&entry.hash[0], &low, sizeof(low));
            std::memcpy(&entry.hash[2], &high, sizeof(high));
            entry.shape = full;
            entry.count = 1;
            slots[slot] = static_cast<unsigned short>(_distinctCount);
            if (_distinctCount == MAX_DISTINCT)
                _flush();
            return;
        }
        Fragment& entry = fragments[taken - 1];
        unsigned long long storedLow;
        unsigned long long storedHigh;
        std::memcpy(&storedLow, &entry.hash[0], sizeof(storedLow));
        std::memcpy(&storedHigh, &entry.hash[2], sizeof(storedHigh));
        if ((entry.shape & ~DISTINCT_MASK) == shape && ((storedLow ^ low) | (storedHigh ^ high)) == 0)
        {
            entry.count++;
            return;
        }
        slot = (slot + 1) & (SLOTS - 1);
    }
}

// A leaf hashed on its own: without a partner, or without eight-lane arithmetic.
template <int NV>
inline __attribute__((always_inline)) void MoleculeFingerprintTreeEnumerator::_reportSingle(const Quad* kept, int from,
                                                                                            int edge, unsigned flags)
{
    _parent[NV - 1] = from;
    _edge[NV - 2] = edge;
    Quad code[NV];
    _finish<NV>(kept, code);
    Lanes hash = Lanes{0u, 0u, 0u, 0u};
    VELMOR_UNROLL
    for (int i = 0; i < NV; i++)
        hash += code[i].v * (code[i].v + 6849u) + 29u;
    _insert<NV>(hash, flags, [&]() { return distinctCodes<NV>(&code[0].v); });
}

template <int NV>
inline __attribute__((always_inline)) void MoleculeFingerprintTreeEnumerator::_reportPair(
    const Quad* first, int firstFrom, int firstEdge, unsigned firstFlags, const Quad* second, int secondFrom,
    int secondEdge, unsigned secondFlags)
{
    constexpr int LEAF = NV - 1;
    Lanes8 kept[NV];
    VELMOR_UNROLL
    for (int i = 0; i < NV; i++)
        kept[i] = __builtin_shufflevector(first[i].v, second[i].v, 0, 1, 2, 3, 4, 5, 6, 7);
    Lanes8 code[NV];
    VELMOR_UNROLL
    for (int i = 0; i < NV; i++)
        code[i] = kept[i];
    if constexpr (NV >= 6)
    {
        const Quad* factor = _factor.data();
        const Quad* offset = _offset.data();
        _addInnerBonds<LEAF>(code, kept);
        // The leaves hang from different positions.
        const Lanes8 lowMask = Lanes8{~0u, ~0u, ~0u, ~0u, 0u, 0u, 0u, 0u};
        const Lanes8 f = __builtin_shufflevector(factor[firstEdge].v, factor[secondEdge].v, 0, 1, 2, 3, 4, 5, 6, 7);
        const Lanes8 o = __builtin_shufflevector(offset[firstEdge].v, offset[secondEdge].v, 0, 1, 2, 3, 4, 5, 6, 7);
        const Lanes8 from = __builtin_shufflevector(kept[firstFrom], kept[secondFrom], 0, 1, 2, 3, 12, 13, 14, 15);
        code[LEAF] += from * (from + f) + o;
        const Lanes8 back = kept[LEAF] * (kept[LEAF] + f) + o;
        code[firstFrom] += back & lowMask;
        code[secondFrom] += back & ~lowMask;
    }
    Lanes8 hash = Lanes8{0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u};
    VELMOR_UNROLL
    for (int i = 0; i < NV; i++)
        hash += code[i] * (code[i] + 6849u) + 29u;
    _insertHalves<NV, NV>(hash, code, firstFlags, secondFlags);
}

template <int LEAF, typename Codes>
inline __attribute__((always_inline)) void MoleculeFingerprintTreeEnumerator::_addInnerBonds(Codes* code,
                                                                                             const Codes* kept) const
{
    const Quad* factor = _factor.data();
    const Quad* offset = _offset.data();
    VELMOR_UNROLL
    for (int i = 1; i < LEAF; i++)
    {
        const int a = _parent[i];
        const int e = _edge[i - 1];
        const Codes f = __builtin_shufflevector(factor[e].v, factor[e].v, 0, 1, 2, 3, 4, 5, 6, 7);
        const Codes o = __builtin_shufflevector(offset[e].v, offset[e].v, 0, 1, 2, 3, 4, 5, 6, 7);
        code[a] += kept[i] * (kept[i] + f) + o;
        code[i] += kept[a] * (kept[a] + f) + o;
    }
}

template <int LOW, int HIGH, typename Codes>
inline __attribute__((always_inline)) void MoleculeFingerprintTreeEnumerator::_insertHalves(const Codes& hash,
                                                                                            const Codes* code,
                                                                                            unsigned lowFlags,
                                                                                            unsigned highFlags)
{
    _insert<LOW>(__builtin_shufflevector(hash, hash, 0, 1, 2, 3), lowFlags, [&]() {
        Lanes4 half[LOW];
        VELMOR_UNROLL
        for (int i = 0; i < LOW; i++)
            half[i] = __builtin_shufflevector(code[i], code[i], 0, 1, 2, 3);
        return distinctCodes<LOW>(half);
    });
    _insert<HIGH>(__builtin_shufflevector(hash, hash, 4, 5, 6, 7), highFlags, [&]() {
        Lanes4 half[HIGH];
        VELMOR_UNROLL
        for (int i = 0; i < HIGH; i++)
            half[i] = __builtin_shufflevector(code[i], code[i], 4, 5, 6, 7);
        return distinctCodes<HIGH>(half);
    });
}

// The current tree of NV - 1 atoms (its kept codes in _round2[NV - 1]) beside one of its
// leaves: both are hashed after three rounds, and they share every bond but the leaf's.
template <int NV>
inline __attribute__((always_inline)) void MoleculeFingerprintTreeEnumerator::_reportWithParent(const Quad* leaf,
                                                                                                int leafFrom,
                                                                                                int leafEdge,
                                                                                                unsigned leafFlags)
{
    static_assert(NV == MAX_VERTICES, "the parent and the leaf take the same rounds");
    constexpr int LEAF = NV - 1;
    const Quad* parent = _round2[LEAF];
    Lanes8 kept[NV];
    VELMOR_UNROLL
    for (int i = 0; i < LEAF; i++)
        kept[i] = __builtin_shufflevector(parent[i].v, leaf[i].v, 0, 1, 2, 3, 4, 5, 6, 7);
    kept[LEAF] = __builtin_shufflevector(leaf[LEAF].v, leaf[LEAF].v, 0, 1, 2, 3, 4, 5, 6, 7);
    Lanes8 code[NV];
    VELMOR_UNROLL
    for (int i = 0; i < NV; i++)
        code[i] = kept[i];
    const Quad* factor = _factor.data();
    const Quad* offset = _offset.data();
    _addInnerBonds<LEAF>(code, kept);
    // The leaf's bond in the high lanes only; the low lanes of the leaf's code are not read.
    const Lanes8 highMask = Lanes8{0u, 0u, 0u, 0u, ~0u, ~0u, ~0u, ~0u};
    const Lanes8 f = __builtin_shufflevector(factor[leafEdge].v, factor[leafEdge].v, 0, 1, 2, 3, 4, 5, 6, 7);
    const Lanes8 o = __builtin_shufflevector(offset[leafEdge].v, offset[leafEdge].v, 0, 1, 2, 3, 4, 5, 6, 7);
    code[LEAF] += kept[leafFrom] * (kept[leafFrom] + f) + o;
    code[leafFrom] += (kept[LEAF] * (kept[LEAF] + f) + o) & highMask;
    Lanes8 hash = Lanes8{0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u};
    VELMOR_UNROLL
    for (int i = 0; i < LEAF; i++)
        hash += code[i] * (code[i] + 6849u) + 29u;
    hash += (code[LEAF] * (code[LEAF] + 6849u) + 29u) & highMask;
    _insertHalves<LEAF, NV>(hash, code, _flags, leafFlags);
}

// The last level of _grow: the leaves that may join the current tree are paired, and each
// pair is finished and hashed at once.
template <int NV>
inline __attribute__((always_inline)) void MoleculeFingerprintTreeEnumerator::_growLeaves(int begin, int end,
                                                                                          bool withParent)
{
    constexpr int pos = NV - 1;
    const Candidate* candidates = _candidates.data();
    const Neighbor* neighbors = _neighbors.data();
    const Quad* initial = _initial.data();
    const Quad* factor = _factor.data();
    const Quad* offset = _offset.data();
    const bool* inTree = _inTree.get();
    const Quad* before = NV <= 3 ? _round1 : _round2[pos];
    // Polled once for the leaves of a tree: they are few, and cheap.
    if (_cancellation != nullptr && _cancellation->isCancelled())
    {
        _cancelled = true;
        return;
    }

    Quad pending[NV];
    Quad next[NV];
    int pendingFrom = 0;
    int pendingEdge = 0;
    unsigned pendingFlags = 0;
    bool hasPending = false;
    int leaves = 0;
    for (int i = begin; i < end; i++)
    {
        const Candidate c = candidates[i];
        const Neighbor& n = neighbors[c.neighbor];
        if (inTree[n.vertex])
            continue;
        const bool added = (n.flags & FLAG_ADDED_BOND) != 0;
        if (added && ((_addedAt >> c.from) & 1u) != 0)
            continue;
        leaves++;

        // The leaf's kept-round codes, as _grow keeps them for the next size.
        const int a = c.from;
        const int e = n.edge;
        const Lanes oldFrom = _round1[a].v;
        const Lanes newFrom = oldFrom + n.toVertex.v;
        const Lanes own = initial[n.vertex].v + n.toNeighbor.v;
        Quad* code = hasPending ? next : pending;
        VELMOR_UNROLL
        for (int k = 0; k < pos; k++)
            code[k] = before[k];
        if constexpr (NV <= 3)
        {
            code[a].v = newFrom;
            code[pos].v = own;
        }
        else
        {
            const Lanes f = factor[e].v;
            const Lanes o = offset[e].v;
            code[pos].v = own + across(newFrom, f, o);
            code[a].v += n.toVertex.v + across(own, f, o);
            // new * (new + g) - old * (old + g) = (new - old) * (new + old + g).
            const Lanes both = newFrom + oldFrom;
            for (unsigned m = _adjacent[a]; m != 0; m &= m - 1)
            {
                const int k = __builtin_ctz(m);
                const Lanes g = factor[_edge[std::max(a, k) - 1]].v;
                code[k].v += n.toVertex.v * (both + g);
            }
        }
        if constexpr (NV == MAX_VERTICES)
        {
            // The first leaf is hashed beside the parent tree.
            if (withParent)
            {
                withParent = false;
                leaves++;
                _reportWithParent<NV>(code, a, e, _flags | n.flags);
                continue;
            }
        }
        if (!hasPending)
        {
            pendingFrom = a;
            pendingEdge = e;
            pendingFlags = _flags | n.flags;
            hasPending = true;
            // Split in two halves, eight lanes cost more than two single trees.
            if (!_avx2)
            {
                _reportSingle<NV>(pending, pendingFrom, pendingEdge, pendingFlags);
                hasPending = false;
            }
            continue;
        }
        _reportPair<NV>(pending, pendingFrom, pendingEdge, pendingFlags, code, a, e, _flags | n.flags);
        hasPending = false;
    }
    if (hasPending)
        _reportSingle<NV>(pending, pendingFrom, pendingEdge, pendingFlags);
    if constexpr (NV == MAX_VERTICES)
    {
        // No leaf: the parent alone.
        if (withParent)
        {
            _reportTree<NV - 1>();
            leaves++;
        }
    }
    _pending += leaves;
    if (_pending >= FLUSH_TREES)
        _flush();
}

// Candidates [begin, end) may join the current tree; the stack of candidates above `end`
// is free. Depth is bounded by the tree size.
template <int POS> inline __attribute__((always_inline)) void MoleculeFingerprintTreeEnumerator::_grow(int begin, int end)
{
    // Locals: the stores below must not make the compiler reload the tables.
    const Candidate* candidates = _candidates.data();
    Candidate* free = _candidates.data();
    const Neighbor* neighbors = _neighbors.data();
    const int* neighborVertex = _neighborVertex.data();
    const int* first = _first.data();
    const Quad* initial = _initial.data();
    const Quad* factor = _factor.data();
    const Quad* offset = _offset.data();
    bool* inTree = _inTree.get();
    const int root = _root;
    constexpr int pos = POS;
    const bool grows = pos + 1 < _maxVertices;
    const Quad* before = _round2[pos];
    Quad* after = _round2[pos + 1];
    if (!grows)
    {
        _growLeaves<POS + 1>(begin, end, false);
        return;
    }
    // A tree one atom short of the largest is hashed with its first leaf where eight lanes
    // are native: both take three rounds.
    constexpr bool PAIR_PARENT = POS + 2 == MAX_VERTICES;
    const bool pairParent = PAIR_PARENT && _avx2 && _maxVertices == MAX_VERTICES;

    for (int i = begin; i < end; i++)
    {
        const Candidate c = candidates[i];
        const Neighbor& n = neighbors[c.neighbor];
        const int w = n.vertex;
        if (inTree[w])
            continue;
        const bool added = (n.flags & FLAG_ADDED_BOND) != 0;
        // An atom with two candidate bonds makes the tree, and every tree grown from it,
        // one that sets no bits.
        if (added && ((_addedAt >> c.from) & 1u) != 0)
            continue;

        const int a = c.from;
        const int e = n.edge;
        const Lanes f = factor[e].v;
        const Lanes o = offset[e].v;
        const Lanes oldFrom = _round1[a].v;
        const Lanes newFrom = oldFrom + n.toVertex.v;
        const Lanes own = initial[w].v + n.toNeighbor.v;
        _round1[a].v = newFrom;
        _round1[pos].v = own;

        // The second round changes at the new atom, at the atom it hangs from, and at the
        // other neighbours of that one, whose first-round neighbour code changed.
        VELMOR_UNROLL
        for (int k = 0; k < pos; k++)
            after[k] = before[k];
        after[pos].v = own + across(newFrom, f, o);
        after[a].v += n.toVertex.v + across(own, f, o);
        // new * (new + g) - old * (old + g) = (new - old) * (new + old + g).
        const Lanes both = newFrom + oldFrom;
        const unsigned adjacent = _adjacent[a];
        for (unsigned m = adjacent; m != 0; m &= m - 1)
        {
            const int k = __builtin_ctz(m);
            const Lanes g = factor[_edge[std::max(a, k) - 1]].v;
            after[k].v += n.toVertex.v * (both + g);
        }

        inTree[w] = true;
        _parent[pos] = a;
        _edge[pos - 1] = e;
        _adjacent[a] = adjacent | (1u << pos);
        _adjacent[pos] = 1u << a;
        const unsigned addedBefore = _addedAt;
        if (added)
            _addedAt |= (1u << pos) | (1u << a);
        const unsigned flagsBefore = _flags;
        _flags |= n.flags;

        if (!pairParent)
            _report<POS + 1>();

        if constexpr (POS + 1 < MAX_VERTICES)
        {
            if (grows && !_cancelled)
            {
                int top = end;
                for (int k = first[w]; k < first[w + 1]; k++)
                {
                    const int x = neighborVertex[k];
                    if (x > root && !inTree[x])
                        free[top++] = Candidate{k, pos};
                }
                if constexpr (PAIR_PARENT)
                {
                    if (pairParent)
                        _growLeaves<POS + 2>(i + 1, top, true);
                    else
                        _grow<POS + 1>(i + 1, top);
                }
                else
                {
                    _grow<POS + 1>(i + 1, top);
                }
            }
        }

        _flags = flagsBefore;
        _addedAt = addedBefore;
        _adjacent[a] = adjacent;
        _round1[a].v = oldFrom;
        inTree[w] = false;
        if (_cancelled)
            return;
    }
}

void MoleculeFingerprintTreeEnumerator::_flush()
{
    if (_distinctCount > 0)
        std::memset(_slots.get(), 0, SLOTS * sizeof(_slots[0]));
    _handOver();
}

void MoleculeFingerprintTreeEnumerator::_handOver()
{
    if (_distinctCount > 0 && _flushTo != nullptr)
        _flushTo(_context, _distinct.get(), _distinctCount);
    _distinctCount = 0;
    _pending = 0;
}

#ifdef VELMOR_TREE_HASH_SSE41
__attribute__((target("avx2"), flatten)) void MoleculeFingerprintTreeEnumerator::_enumerateAvx2(int root)
{
    _enumerate(root);
}

__attribute__((target("sse4.1"), flatten)) void MoleculeFingerprintTreeEnumerator::_enumerateSse41(int root)
{
    _enumerate(root);
}
#else
void MoleculeFingerprintTreeEnumerator::_enumerateAvx2(int root)
{
    _enumeratePlain(root);
}

void MoleculeFingerprintTreeEnumerator::_enumerateSse41(int root)
{
    _enumeratePlain(root);
}
#endif

__attribute__((flatten)) void MoleculeFingerprintTreeEnumerator::_enumeratePlain(int root)
{
    _enumerate(root);
}
