// AutomorphismSearch: generators and vertex orbits of the automorphism group of a graph
// with caller-defined vertex and edge labels, and a canonical vertex order (the best leaf
// that the pruned search reaches under the caller's leaf comparison). Partition refinement
// with backtracking; the recursion runs on an explicit command stack, so the depth is
// bounded by memory only. MoleculeAutomorphismSearch derives from it; the reaction mapper
// and the identifier layers use it directly with their own callbacks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "graph/graph.h"

namespace velmor
{
    class CancellationHandler;

    class AutomorphismSearch
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "automorphism search: ");
        VELMOR_DECLARE_ERROR(TimeoutException, "automorphism search timeout: ");

        AutomorphismSearch();
        virtual ~AutomorphismSearch();

        AutomorphismSearch(const AutomorphismSearch&) = delete;
        AutomorphismSearch& operator=(const AutomorphismSearch&) = delete;

        // Leaves that are not automorphic images of the first leaf are compared with
        // cb_compare_mapped and the best one is kept; when clear, only automorphisms.
        bool find_canonical_order;
        // Compare mode: degree before cb_vertex_compare (clear: degree only breaks ties).
        bool degree_first;
        // Parts of a split cell in decreasing neighbour-count order.
        bool reverse_split_order;
        // Batch refinement and positional choice of the parts that stay active.
        bool refine_in_batches;
        // Recorded automorphisms that keep their fixed-point and representative sets.
        int max_stored_automorphisms;
        // The caller knows its initial partition to be equitable (refinement would split no
        // cell, for any edge rank), so the root is taken as refined: cells that are the
        // orbits of automorphisms keeping the vertex and edge labels are. A wrong promise
        // gives a wrong result.
        bool initial_partition_equitable;

        void* cb_context;
        // One entry per vertex slot; non-zero removes the vertex and its edges. Null: none.
        const int* excluded_vertices;

        // Every callback gets the graph given to process() and its own indices.
        int (*cb_vertex_compare)(Graph& graph, int x, int y, void* context);
        // Optional, with cb_vertex_compare: per vertex slot a key whose order agrees with
        // cb_vertex_compare on every pair of searched vertices (smaller key exactly where it
        // returns a negative value, equal keys exactly where it returns zero). The initial
        // sort then compares keys and does not call back; the result is the same.
        const int* vertex_keys;
        // Non-negative initial cell of a vertex; exclusive with cb_vertex_compare.
        int (*cb_vertex_rank)(Graph& graph, int x, void* context);
        // Non-negative edge label; refinement counts neighbours per edge rank. The label of
        // an edge must not change during process(): it is asked once per edge and kept.
        int (*cb_edge_rank)(Graph& graph, int e, void* context);
        // Extra test of a candidate automorphism (vertex-end entries, -1 for unsearched).
        bool (*cb_check_automorphism)(Graph& graph, const Array<int>& mapping, void* context);
        // Compares the current leaf's vertex order with the best one: positive makes the
        // current the new best, zero declares them equivalent.
        int (*cb_compare_mapped)(Graph& graph, const Array<int>& current, const Array<int>& best, void* context);

        void* automorphism_context;
        // Every automorphism recorded as new; the mapping is valid during the call only.
        void (*cb_automorphism_found)(const int* mapping, void* context);

        void process(Graph& graph);

        // The searched vertices (graph indices) in best-leaf order.
        void getCanonicalOrder(Array<int>& order);
        // Per vertex slot: the smallest best-leaf position of any vertex of its orbit; -1
        // for excluded and unused slots.
        void getCanonicalOrbitRanks(Array<int>& ranks);
        // After process(): no two searched vertices share an orbit.
        bool orbitsAreSingletons() const;

    private:
        // A stack in the object for the depth of common searches; beyond that (or once room
        // for more is asked) its entries move to a heap block, which later searches reuse.
        // Blocks are not cleared, so a large reserve costs only the pages a search touches.
        template <typename T, int N> class _InlineStack
        {
        public:
            _InlineStack() = default;
            _InlineStack(const _InlineStack&) = delete;
            _InlineStack& operator=(const _InlineStack&) = delete;

            void clear()
            {
                _size = 0;
            }
            // Room for n entries without growth steps.
            void reserve(size_t n)
            {
                if (n > static_cast<size_t>(_capacity))
                    _moveTo(n);
            }
            bool empty() const
            {
                return _size == 0;
            }
            T& back()
            {
                return _data[_size - 1];
            }
            void pop_back()
            {
                _size--;
            }
            void push_back(const T& value)
            {
                if (_size == _capacity)
                    _moveTo(2 * static_cast<size_t>(_capacity));
                _data[_size++] = value;
            }

        private:
            void _moveTo(size_t capacity)
            {
                std::unique_ptr<T[]> block(new T[capacity]);
                std::copy(_data, _data + _size, block.get());
                _heap = std::move(block);
                _data = _heap.get();
                _capacity = static_cast<int>(capacity);
            }
            T _inline[N];
            std::unique_ptr<T[]> _heap;
            T* _data = _inline;
            int _size = 0;
            int _capacity = N;
        };

        struct Command
        {
            int level;
            int cells;
            int position;
            int target;
            int firstChild;
            int command;
        };

        int _compareVertices(int x, int y);

        void _prepare(Graph& graph);
        // Sorts the first count _sortItems by key, ties in the order given.
        void _sortByKey(int count);
        void _search();

        void _refine(int level, int& cells);
        void _split(int s1, int s2, int level, int& cells, int& hint, int rank);
        void _splitByVertex(int position, int level, int& cells, int& hint, int rank);
        void _splitByCell(int s1, int s2, int level, int& cells, int& hint, int rank);
        int _targetCell(int level, Array<int>& list);
        bool _isActive(int p) const;
        void _setActive(int p, bool on);
        void _clearAllActive();
        int _nextActive(int from) const;
        // A change of the partition that recover() undoes.
        void _write(int* slot, int value);
        int _newCell(int first, int last);
        void _buildCells();
        // Puts the parts of a split cell (ids in position order) in its place in the list
        // of the cells with more than one position.
        void _relinkParts(int cell, const int* parts, int count);
        void _moveTo(int v, int to);
        void _countRank(int rank);
        void _pollCancellation();
        void _individualise(int level, int target, int v);
        void _recover(int level);
        // Back from the child on list[i] of a node at level, the search having returned to
        // returnLevel: frees the child's vertex and applies a pending short prune (which may
        // move i). False when the search goes on returning past this node.
        bool _leaveChild(Array<int>& list, int& i, int level, int returnLevel);
        // Individualises v in the target cell of node and pushes the child with command.
        void _enterChild(const Command& node, int v, int command);
        void _resizeMembers(int count);
        Array<int>& _members(int level);
        int _leaf(int level, int cells);
        bool _isAutomorphism(const int* perm);
        // After refinement of a node off the first path: records the automorphism that maps
        // the first path's node at the same level onto it, when there is one of that form.
        bool _isImageOfFirstPath(int level, int cells);
        bool _keepsEdgeRanks(const int* perm);
        // The slot of y in x's adjacency, or of x in y's (the same edge, the same rank); -1
        // when they are not adjacent.
        int _adjacencySlot(int x, int y) const;
        void _recordAutomorphism(const int* perm);
        void _joinOrbits(const int* perm);
        void _reportAutomorphism(const int* perm);
        int _shortPrune(Array<int>& list, const char* representatives, int i);
        // The fixed-point and representative flags of stored automorphism k.
        char* _fixedSet(int k);
        char* _representativeSet(int k);
        int _longPrune(Array<int>& list, int i);
        void _setFixed(int v);
        void _clearFixed(int v);
        void _toOuter(const int* innerOrder, Array<int>& outer);

        std::shared_ptr<CancellationHandler> _cancellationHandler;

        Graph* _graph;
        int _n;

        // Inner vertices are 0 .. n-1; the inner graph is kept as flat adjacency lists
        // over the searched vertices only. These and the rest of the preparation's arrays
        // are slices of its store, set by every process(): _prepStoreInline, or _prepStore
        // for a large graph. The inline stores spare a graph of common size any allocation.
        Array<int> _prepStore;
        static constexpr int INLINE_STORE = 2048;
        // 8-byte aligned: the sort items of the preparation are carved from it too.
        alignas(8) int _prepStoreInline[INLINE_STORE];
        int _cellStoreInline[INLINE_STORE];
        int* _outer = nullptr;
        int* _innerOf = nullptr;
        int* _degree = nullptr;
        int* _adjStart = nullptr;
        int* _adjVertex = nullptr;
        // Edge rank per adjacency slot.
        int* _adjRank = nullptr;
        // Highest rank counted into _histogram since it was last cleared.
        int _highestRank;

        // The vertex order and its inverse. Position p ends a cell at level L when
        // _marks[p] <= L; NO_CELL_END ends none. Inside a cell the order is free.
        int* _order = nullptr;
        int* _position = nullptr;
        int* _marks = nullptr;
        uint64_t* _activeBits = nullptr;
        size_t _activeWords = 0;
        // One bit per word of _activeBits that is not zero.
        uint64_t* _activeSummary = nullptr;
        size_t _summaryWords = 0;
        // Both, inline for a graph of common size, else in one allocation.
        static constexpr size_t INLINE_ACTIVE_WORDS = 16;
        uint64_t _activeInline[INLINE_ACTIVE_WORDS];
        std::vector<uint64_t> _activeStore;

        // Slices of the cell store (_cellStoreInline, or _cellStore for a large graph), n
        // entries each, set by every search.
        Array<int> _cellStore;
        // Cells by id: each vertex's cell, each cell's first and last position, and the
        // cells with more than one position linked in position order.
        int* _cellOf = nullptr;
        int* _cellFirst = nullptr;
        int* _cellLast = nullptr;
        int _cellIds;
        int* _nsNext = nullptr;
        int* _nsPrev = nullptr;
        int _nsHead;
        // The log of the partition's changes, each with the level that made it.
        struct UndoEntry
        {
            int* slot;
            int value;
            int level;
        };
        _InlineStack<UndoEntry, 512> _undo;
        int _writeLevel;
        // Adjacency entries examined since the last poll of the cancellation handler, which
        // is polled once they reach POLL_WORK: a poll reads the clock, so small searches
        // never poll before their second leaf.
        long long _work;
        static constexpr long long POLL_WORK = 1 << 16;

        std::vector<Array<int>> _memberLists;
        int _memberCount;

        // Slices of the cell store too; the best leaf has _bestLeafSize entries.
        int* _firstLeaf = nullptr;
        int* _bestLeaf = nullptr;
        int _bestLeafSize = 0;

        int* _orbits = nullptr;
        int _orbitCount;

        // In the cell store after its int slices: fixed vertices, and the scratch of the
        // recording.
        char* _fixed = nullptr;
        char* _seen = nullptr;
        // The fixed vertices of the current path, in the cell store.
        int* _fixedPath = nullptr;
        int _fixedPathSize = 0;

        // Per stored automorphism n fixed-point flags, then n representative flags: room for
        // the first INLINE_STORED_SETS in the cell store, the rest in _storedSets.
        static constexpr int INLINE_STORED_SETS = 8;
        char* _storedBase = nullptr;
        int _storedCapacity = 0;
        Array<char> _storedSets;
        int _storedCount;

        int _firstPathLevel;
        // The first leaf's level (-1 before it is reached), the first path's cell count per
        // level, its cell-end marks at the first leaf, and per level the position its vertex
        // was individualised at; _pathTargets holds the same for the current path.
        int _firstLeafLevel = -1;
        Array<int> _firstCells;
        Array<int> _firstMarks;
        Array<int> _firstTargets;
        Array<int> _pathTargets;
        int _bestPathLevel;
        int _cosetVertex;
        bool _shortPruneFlag;

        _InlineStack<Command, 64> _stack;

        // Scratch.
        int* _perm = nullptr;
        int* _buffer = nullptr;
        // Per edge rank, from _histogramStore; _histogramSize entries.
        int* _histogram = nullptr;
        int _histogramSize = 0;
        ScratchArray<int, 64> _histogramStore;
        // Work arrays of the preparation: slices of its store, and the histograms.
        int* _prepRanks = nullptr;
        int* _prepFill = nullptr;
        // Slices of the preparation's store: the histogram of its sorts (2n + 66 entries)
        // and the starts of the initial cells (n + 1); the list of a failing negative rank.
        int* _prepHistogram = nullptr;
        int* _prepStart = nullptr;
        Array<int> _negativeRanks;
        // Edges between searched vertices, three entries each: index, begin, end.
        int* _prepEdges = nullptr;
        struct SortItem
        {
            int64_t key;
            int vertex;
        };
        // Slices of the preparation's store, n items each.
        SortItem* _sortItems = nullptr;
        SortItem* _sortSpare = nullptr;
        // Of the splits: the pairs of a batch, the touched cells with their touched sizes,
        // the touched vertices, the ids of the parts of one cell.
        Array<int> _batch;
        int* _touchedCells = nullptr;
        int* _touchedSizes = nullptr;
        int* _touchedVertices = nullptr;
        int* _partIds = nullptr;
        // Slices of the cell store, adjacent: per vertex its count of the splitting cell's
        // edges, per cell id its touched members; both rest at 0 between splits.
        int* _vertexCount = nullptr;
        int* _cellTouch = nullptr;
        Array<int> _mapping;
        Array<int> _currentOuter;
        Array<int> _bestOuter;
    };
}
