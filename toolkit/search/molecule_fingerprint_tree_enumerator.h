// MoleculeFingerprintTreeEnumerator: the tree fragments of the fingerprint builder (every
// subtree of a few unhidden atoms, once each) with their hashes in the four code variants.
// Trees are grown one bond at a time and the first two hash rounds of every vertex are
// kept up to date as they grow (a new atom changes the second round only around the atom
// it hangs from), so a tree costs at most one more round; the hashes are exactly those of
// MoleculeFingerprintFragmentHash. Trees that agree in everything the builder reads are
// handed over once, with their number; their distinct codes are counted only then.
#pragma once

#include <memory>
#include <vector>

namespace velmor
{
    class CancellationHandler;
    class Graph;
    class Filter;

    class MoleculeFingerprintTreeEnumerator
    {
    public:
        static constexpr int MAX_VERTICES = 7;

        // One reported tree. The subgraph type is that of the tautomer super-structure's
        // rule: 2 without candidate bonds, 1 with candidate bonds on distinct atoms (trees
        // of type 0, and so every tree grown from them, are never reported). All but the
        // hashes and the count are packed in `shape`. The hash table compares the hashes
        // and the shape without the distinct counts: trees of equal hashes in every variant
        // have equal final codes, so the counts are taken from the first tree of a kind.
        struct Fragment
        {
            unsigned hash[4]; // per MoleculeFingerprintFragmentHash::Variant
            unsigned shape;
            int count; // trees alike in all of the above

            // Distinct final vertex codes of a variant; type 2 only.
            int different(int variant) const
            {
                return static_cast<int>((shape >> (3 * variant)) & 7u);
            }
            int nv() const
            {
                return static_cast<int>((shape >> SHAPE_NV) & 7u);
            }
            int type() const
            {
                return static_cast<int>((shape >> SHAPE_TYPE) & 3u);
            }
            bool charged() const
            {
                return (shape & SHAPE_CHARGED) != 0;
            }
            bool atomsDefinite() const
            {
                return (shape & SHAPE_ATOMS_DEFINITE) != 0;
            }
            bool bondsDefinite() const
            {
                return (shape & SHAPE_BONDS_DEFINITE) != 0;
            }
        };

        // The fields of Fragment::shape: four 3-bit distinct counts from bit 0, then these.
        enum : unsigned
        {
            SHAPE_NV = 12,   // 3 bits
            SHAPE_TYPE = 15, // 2 bits
            SHAPE_CHARGED = 1u << 17,
            SHAPE_ATOMS_DEFINITE = 1u << 18,
            SHAPE_BONDS_DEFINITE = 1u << 19
        };

        // Per-atom and per-bond tables of the graph, indexed by atom or bond index; all
        // must outlive process(). `addedBonds` is null when no bond is a candidate bond.
        struct Tables
        {
            const int* atomCodes;
            const int* bondCodes;
            const int* charges;
            const char* atomDefinite;
            const char* bondDefinite;
            const char* addedBonds;
        };

        // Reported trees are collected and handed to `flush` in batches, at the latest
        // after every FLUSH_TREES trees and at the end.
        typedef void (*Flush)(void* context, const Fragment* fragments, int count);

        // Trees of 1 to maxVertices (at most MAX_VERTICES) atoms that pass the filter. The
        // handler (null: none) is polled once per tree grown by a bond and once per set of
        // leaves of a tree; false when it said cancelled, and then not every tree was
        // handed over.
        bool process(const Graph& graph, const Filter& filter, const Tables& tables, int maxVertices, Flush flush,
                     void* context, CancellationHandler* cancellation);

    private:
        typedef unsigned Lanes __attribute__((vector_size(16)));

        // Lanes in a struct: containers keep the alignment and take no attributes.
        struct Quad
        {
            Lanes v;
        };

        // What the current tree holds, or-ed over its atoms and bonds.
        enum : unsigned
        {
            FLAG_CHARGED = 1u,
            FLAG_INDEFINITE_ATOM = 2u,
            FLAG_INDEFINITE_BOND = 4u,
            FLAG_ADDED_BOND = 8u
        };

        // A neighbour of a vertex, with the first-round contributions of the bond between
        // them to each end, and the flags the neighbour and the bond add to a tree.
        struct Neighbor
        {
            Quad toVertex; // into the owning vertex, from the neighbour
            Quad toNeighbor;
            int vertex;
            int edge;
            unsigned flags;
        };

        unsigned _vertexFlags(int v) const
        {
            return (_tables.charges[v] != 0 ? FLAG_CHARGED : 0u) | (_tables.atomDefinite[v] ? 0u : FLAG_INDEFINITE_ATOM);
        }

        struct Candidate
        {
            int neighbor; // index into _neighbors
            int from;     // position of the owning vertex in the tree
        };

        void _buildTables(const Graph& graph, const Filter& filter);
        // All trees grown from one root, built for processors with eight-lane arithmetic, for
        // those that multiply 32-bit lanes in one instruction, and plain; the levels below
        // are inlined into each, so every one of them is compiled for its processor.
        void _enumerateAvx2(int root);
        void _enumerateSse41(int root);
        void _enumeratePlain(int root);
        void _enumerate(int root);
        // The tree sizes are template arguments: every loop over a tree unrolls, and no
        // level dispatches on its size at run time.
        template <int POS> void _grow(int begin, int end);
        // The last level: its trees are hashed two at a time where eight lanes are native.
        // `withParent`: the current tree is not reported yet, and is hashed with the first leaf.
        template <int NV> void _growLeaves(int begin, int end, bool withParent);
        template <int NV> void _finish(const Quad* kept, Quad* code) const;
        // Polled, hashed and counted towards the next flush.
        template <int NV> void _report();
        // Hashed and recorded only.
        template <int NV> void _reportTree();
        template <int NV> void _reportSingle(const Quad* kept, int from, int edge, unsigned flags);
        template <int NV>
        void _reportPair(const Quad* first, int firstFrom, int firstEdge, unsigned firstFlags, const Quad* second,
                         int secondFrom, int secondEdge, unsigned secondFlags);
        template <int NV> void _reportWithParent(const Quad* leaf, int leafFrom, int leafEdge, unsigned leafFlags);
        // Eight lanes of codes: the rounds over the bonds of positions 1 to LEAF - 1, and the
        // two halves of a hash recorded as trees of LOW and HIGH atoms.
        template <int LEAF, typename Codes> void _addInnerBonds(Codes* code, const Codes* kept) const;
        template <int LOW, int HIGH, typename Codes>
        void _insertHalves(const Codes& hash, const Codes* code, unsigned lowFlags, unsigned highFlags);
        // `distinct` gives the distinct final codes per variant; asked only for a new entry.
        template <int NV, typename Distinct> void _insert(Lanes hash, unsigned flags, const Distinct& distinct);
        // Hands the entries over and clears their slots.
        void _flush();
        // Hands the entries over only.
        void _handOver();

        Tables _tables{};
        int _maxVertices = 0;
        Flush _flushTo = nullptr;
        void* _context = nullptr;
        CancellationHandler* _cancellation = nullptr;
        bool _cancelled = false;

        // Flat adjacency of the filtered graph: vertex v's neighbours from _first[v] to
        // _first[v + 1].
        std::vector<int> _first;
        std::vector<Neighbor> _neighbors;
        std::vector<int> _neighborVertex; // _neighbors[k].vertex, packed for the candidate scans
        std::vector<Quad> _initial; // per atom: the codes before any round
        std::vector<Quad> _factor;  // per bond: bond code + 1721 (1721 where bonds are off)
        std::vector<Quad> _offset;  // per bond: 23 * factor
        std::unique_ptr<bool[]> _inTree; // bool: its stores alias no table
        std::vector<Candidate> _candidates;

        // The current tree: the first-round codes of its atoms in order of addition, the
        // second-round codes of the tree of each size on the way to it (_round2[n] for the
        // first n atoms), for each atom after the first the position it hangs from and the
        // bond to it (_edge[i - 1] for atom i), and the positions next to each atom.
        int _root = 0;
        Quad _round1[MAX_VERTICES];
        Quad _round2[MAX_VERTICES + 1][MAX_VERTICES];
        int _parent[MAX_VERTICES];
        int _edge[MAX_VERTICES];
        // The positions next to each position, a bit each; the bond between two of them is
        // that of the later one: _edge[max(i, j) - 1].
        unsigned _adjacent[MAX_VERTICES];
        unsigned _addedAt = 0; // the positions with a candidate bond, a bit each
        unsigned _flags = 0;

        // Sixteen slots per entry at most: a tree that meets another tree's slot first costs
        // a mispredicted branch at the end of a long chain of multiplies, and with 1024 slots
        // a quarter of the trees of a drug-like record did.
        static constexpr int SLOT_BITS = 13;
        static constexpr int SLOTS = 1 << SLOT_BITS;
        static constexpr int MAX_DISTINCT = 512; // flushed beyond
        static constexpr int FLUSH_TREES = 65536;
        // The distinct trees in order of first use, handed over as they are; the slot table
        // holds index + 1 into them (0: free), so a record touches only the entries it fills;
        // 16 bits a slot keep the table in half the cache lines.
        std::unique_ptr<Fragment[]> _distinct;
        int _distinctCount = 0;
        std::unique_ptr<unsigned short[]> _slots;
        bool _slotsClear = false; // no slot taken since the last clearing
        bool _sse41 = false;    // the processor multiplies 32-bit lanes in one instruction
        bool _avx2 = false;     // and has eight-lane arithmetic
        int _pending = 0;       // trees since the last flush
    };
}
