#include "graph/automorphism_search.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "base/cancellation_handler.h"

namespace velmor
{
    namespace
    {
        // Mark of a position that ends no cell at any level.
        const int NO_CELL_END = 32767;

        enum
        {
            CMD_FIRST_ROOT = 1,
            CMD_FIRST_CHILDREN = 2,
            CMD_OTHER_CHILDREN = 3,
            CMD_FIRST_NODE = 4,
            CMD_OTHER_FROM_FIRST = 5,
            CMD_OTHER_NODE = 6
        };

        // Sets the array to n copies of value in one pass; clear() and expandFill() would
        // push the elements one by one, which shows in searches run thousands of times.
        template <typename T, typename V> void fillTo(Array<T>& array, int n, V value)
        {
            if (n < 0)
                n = 0;
            array.resize(n);
            std::fill(array.ptr(), array.ptr() + n, static_cast<T>(value));
        }
    }

    AutomorphismSearch::AutomorphismSearch()
        : find_canonical_order(true),
          degree_first(true),
          reverse_split_order(false),
          refine_in_batches(false),
          max_stored_automorphisms(100),
          initial_partition_equitable(false),
          cb_context(nullptr),
          excluded_vertices(nullptr),
          cb_vertex_compare(nullptr),
          vertex_keys(nullptr),
          cb_vertex_rank(nullptr),
          cb_edge_rank(nullptr),
          cb_check_automorphism(nullptr),
          cb_compare_mapped(nullptr),
          automorphism_context(nullptr),
          cb_automorphism_found(nullptr),
          _cancellationHandler(getCancellationHandler()),
          _graph(nullptr),
          _n(0),
          _highestRank(-1),
          _cellIds(0),
          _nsHead(-1),
          _writeLevel(0),
          _work(0),
          _memberCount(0),
          _orbitCount(0),
          _storedCount(0),
          _firstPathLevel(0),
          _bestPathLevel(0),
          _cosetVertex(-1),
          _shortPruneFlag(false)
    {
    }

    AutomorphismSearch::~AutomorphismSearch() = default;

    void AutomorphismSearch::process(Graph& graph)
    {
        _prepare(graph);
        _search();
    }

    // ---- preparation

    int AutomorphismSearch::_compareVertices(int x, int y)
    {
        const int d = _degree[x] - _degree[y];
        if (degree_first && d != 0)
            return d;
        if (cb_vertex_compare == nullptr)
            return d;
        const int c = cb_vertex_compare(*_graph, x, y, cb_context);
        if (c != 0)
            return c;
        return degree_first ? 0 : d;
    }

    void AutomorphismSearch::_prepare(Graph& graph)
    {
        _graph = &graph;
        const int vertexEnd = graph.vertexEnd();
        const int edgeTotal = graph.edgeCount();
        // One store for the per-vertex and per-edge arrays, inline for a graph of common
        // size and else allocated at the size asked: an allocation per array would cost
        // more than the loops that fill them.
        // The sort items (two int64-aligned arrays of vertexEnd items, four ints each) come
        // first, then the int slices.
        const int storeSize = 8 * vertexEnd + 11 * vertexEnd + 69 + 7 * edgeTotal;
        int* store = _prepStoreInline;
        if (storeSize > INLINE_STORE)
        {
            if (_prepStore.size() < storeSize)
            {
                _prepStore.clear();
                _prepStore.reserve(storeSize);
            }
            _prepStore.resize(storeSize);
            store = _prepStore.ptr();
        }
        _sortItems = reinterpret_cast<SortItem*>(store);
        _sortSpare = _sortItems + vertexEnd;
        store += 8 * vertexEnd;
        _prepStart = store;
        store += vertexEnd + 1;
        _prepHistogram = store;
        store += 2 * vertexEnd + 66;
        for (int** slice : {&_innerOf, &_degree, &_outer, &_prepRanks, &_order, &_marks})
        {
            *slice = store;
            store += vertexEnd;
        }
        _adjStart = store;
        _prepFill = store + vertexEnd + 1;
        store += 2 * (vertexEnd + 1);
        _prepEdges = store;
        _adjVertex = store + 3 * edgeTotal;
        _adjRank = _adjVertex + 2 * edgeTotal;
        std::fill(_innerOf, _innerOf + vertexEnd, -1);
        std::fill(_degree, _degree + vertexEnd, 0);

        if (cb_vertex_rank != nullptr && cb_vertex_compare != nullptr)
            throw Error("both vertex rank and vertex compare callbacks specified");

        const int* excludedList = excluded_vertices;
        auto excluded = [excludedList](int v) { return excludedList != nullptr && excludedList[v] != 0; };

        // The edges between searched vertices, read once: the graph's accessors are calls.
        // Written through raw pointers into arrays sized for every edge and vertex, as
        // these loops run on every search.
        int* edges = _prepEdges;
        int edgeCount = 0;
        for (int e = graph.edgeBegin(), end = graph.edgeEnd(); e != end; e = graph.edgeNext(e))
        {
            const Edge& edge = graph.getEdge(e);
            if (excluded(edge.beg) || excluded(edge.end))
                continue;
            edges[3 * edgeCount] = e;
            edges[3 * edgeCount + 1] = edge.beg;
            edges[3 * edgeCount + 2] = edge.end;
            edgeCount++;
        }

        int* outer = _outer;
        int* ranks = _prepRanks;
        int count = 0;
        if (cb_vertex_compare == nullptr)
        {
            for (int v = graph.vertexBegin(); v != vertexEnd; v = graph.vertexNext(v))
            {
                if (excluded(v))
                    continue;
                ranks[count] = cb_vertex_rank != nullptr ? cb_vertex_rank(graph, v, cb_context) : 0;
                outer[count++] = v;
            }
        }
        else
        {
            for (int v = graph.vertexBegin(); v != vertexEnd; v = graph.vertexNext(v))
                if (!excluded(v))
                    outer[count++] = v;
            int* degree = _degree;
            for (int i = 0; i < edgeCount; i++)
            {
                degree[edges[3 * i + 1]]++;
                degree[edges[3 * i + 2]]++;
            }
            // Equal vertices stay in ascending index order: the inner numbering decides
            // which child the search tries first, so it must not depend on the sort's
            // steps, and a sort that is O(n log n) on many equal keys keeps long chains fast.
            if (vertex_keys != nullptr)
            {
                // One 64-bit key per vertex orders as _compareVertices does: degree and
                // caller's key, in the order degree_first says.
                SortItem* items = _sortItems;
                const int* keys = vertex_keys;
                for (int i = 0; i < count; i++)
                {
                    const int v = outer[i];
                    const int64_t first = degree_first ? degree[v] : keys[v];
                    const int64_t second = degree_first ? keys[v] : degree[v];
                    items[i].key = first * (int64_t(1) << 32) + (second - int64_t(INT_MIN));
                    items[i].vertex = v;
                }
                _sortByKey(count);
                int rank = 0;
                for (int i = 0; i < count; i++)
                {
                    if (i > 0 && items[i].key != items[i - 1].key)
                        rank++;
                    ranks[i] = rank;
                    outer[i] = items[i].vertex;
                }
            }
            else
            {
                std::sort(outer, outer + count, [this](int x, int y) {
                    const int c = _compareVertices(x, y);
                    return c != 0 ? c < 0 : x < y;
                });
                int rank = 0;
                for (int i = 0; i < count; i++)
                {
                    if (i > 0 && _compareVertices(outer[i], outer[i - 1]) != 0)
                        rank++;
                    ranks[i] = rank;
                }
            }
        }

        _n = count;
        const int n = _n;
        int* innerOf = _innerOf;
        for (int i = 0; i < n; i++)
            innerOf[outer[i]] = i;

        // Flat adjacency of the inner graph, edges taken in ascending edge index.
        int* adjStart = _adjStart;
        std::fill(adjStart, adjStart + n + 1, 0);
        for (int i = 0; i < edgeCount; i++)
        {
            adjStart[innerOf[edges[3 * i + 1]] + 1]++;
            adjStart[innerOf[edges[3 * i + 2]] + 1]++;
        }
        for (int i = 0; i < n; i++)
            adjStart[i + 1] += adjStart[i];
        int* fill = _prepFill;
        std::copy(adjStart, adjStart + n + 1, fill);
        int* adjVertex = _adjVertex;
        // Edge ranks are asked once per edge and kept per slot; without the callback every
        // rank is 0. A negative rank fails on the histogram when refinement first counts it.
        int* adjRank = _adjRank;
        int highestRank = 0;
        for (int i = 0; i < edgeCount; i++)
        {
            const int x = innerOf[edges[3 * i + 1]];
            const int y = innerOf[edges[3 * i + 2]];
            const int rank = cb_edge_rank != nullptr ? cb_edge_rank(graph, edges[3 * i], cb_context) : 0;
            highestRank = std::max(highestRank, rank);
            adjRank[fill[x]] = rank;
            adjVertex[fill[x]++] = y;
            adjRank[fill[y]] = rank;
            adjVertex[fill[y]++] = x;
        }
        // Sized for every rank, so that counting never grows it; _highestRank then tracks
        // the highest rank counted since the last reset.
        _histogramSize = highestRank + 1;
        _histogram = _histogramStore.take(_histogramSize);
        std::fill(_histogram, _histogram + _histogramSize, 0);
        _highestRank = -1;

        // Initial partition by counting sort: cells in increasing rank, members in
        // increasing inner index. A negative rank fails on the histogram index.
        int highest = -1;
        bool negative = false;
        for (int i = 0; i < n; i++)
        {
            highest = std::max(highest, ranks[i]);
            negative = negative || ranks[i] < 0;
        }
        if (negative)
        {
            Array<int>& histogramList = _negativeRanks;
            histogramList.clear();
            for (int i = 0; i < n; i++)
            {
                const int r = ranks[i];
                if (r >= histogramList.size())
                    histogramList.expandFill(r + 1, 0);
                histogramList.at(r)++;
            }
        }
        // Ranks are dense from 0, so there are at most n of them.
        const int rankCount = highest + 1;
        int* histogram = _prepHistogram;
        std::fill(histogram, histogram + rankCount, 0);
        for (int i = 0; i < n; i++)
            histogram[ranks[i]]++;
        int* start = _prepStart;
        int position = 0;
        for (int r = 0; r < rankCount; r++)
        {
            start[r] = position;
            position += histogram[r];
        }
        std::fill(_marks, _marks + n, NO_CELL_END);
        int* order = _order;
        int* marks = _marks;
        for (int i = 0; i < n; i++)
            order[start[ranks[i]]++] = i;
        for (int r = 0; r < rankCount; r++)
            if (histogram[r] > 0)
                marks[start[r] - 1] = 0;

        // The preparation of a large graph counts as refinement work.
        _work = n + edgeCount;
        if (_work >= POLL_WORK)
            _pollCancellation();
    }

    namespace
    {
        int64_t keyHalf(int64_t key, int half)
        {
            return half == 0 ? (key & 0xffffffff) : (key >> 32);
        }
    }

    void AutomorphismSearch::_sortByKey(int count)
    {
        SortItem* items = _sortItems;
        auto byKey = [](const SortItem& x, const SortItem& y) {
            return x.key != y.key ? x.key < y.key : x.vertex < y.vertex;
        };
        // Small sets sort faster by comparison than by filling the counters.
        if (count < 256)
        {
            std::sort(items, items + count, byKey);
            return;
        }
        // Per half of the key (low 32 bits, then the high ones): smallest value and span.
        int64_t halves[2] = {0, 0};
        int64_t spans[2] = {0, 0};
        for (int half = 0; half < 2; half++)
        {
            int64_t lowest = 0;
            int64_t highest = 0;
            for (int i = 0; i < count; i++)
            {
                const int64_t value = keyHalf(items[i].key, half);
                if (i == 0 || value < lowest)
                    lowest = value;
                if (i == 0 || value > highest)
                    highest = value;
            }
            halves[half] = lowest;
            spans[half] = highest - lowest;
        }
        const int64_t limit = 2 * int64_t(count) + 64;
        if (spans[0] >= limit || spans[1] >= limit)
        {
            std::sort(items, items + count, byKey);
            return;
        }
        // Two stable counting passes, low half of the key first: linear for the small
        // ranges of degrees and dense ranks, and stable, which keeps ties in vertex order.
        SortItem* from = items;
        SortItem* to = _sortSpare;
        for (int half = 0; half < 2; half++)
        {
            // spans[half] + 2 <= 2 * count + 65: within the histogram slice.
            int* slots = _prepHistogram;
            std::fill(slots, slots + spans[half] + 2, 0);
            for (int i = 0; i < count; i++)
                slots[keyHalf(from[i].key, half) - halves[half] + 1]++;
            for (int64_t k = 0; k <= spans[half]; k++)
                slots[k + 1] += slots[k];
            for (int i = 0; i < count; i++)
                to[slots[keyHalf(from[i].key, half) - halves[half]]++] = from[i];
            std::swap(from, to);
        }
        // Two passes end where they started.
    }

    // ---- search

    void AutomorphismSearch::_search()
    {
        const int n = _n;
            _activeWords = static_cast<size_t>((n + 63) / 64);
        _summaryWords = (_activeWords + 63) / 64;
        const size_t activeTotal = _activeWords + _summaryWords;
        if (activeTotal <= INLINE_ACTIVE_WORDS)
        {
            std::fill(_activeInline, _activeInline + activeTotal, 0);
            _activeBits = _activeInline;
        }
        else
        {
            _activeStore.assign(activeTotal, 0);
            _activeBits = _activeStore.data();
        }
        _activeSummary = _activeBits + _activeWords;
        // Written before they are read (the cells, the leaves, the orbits, the scratch of
        // the splits and of the leaf tests), so only their size is set.
        // The per-vertex and per-cell arrays of the partition and the vertex flags share one
        // store, inline for a graph of common size.
        // Flags: fixed and seen vertices, then the first stored automorphisms' sets.
        const int flagInts = (2 * n + 2 * n * INLINE_STORED_SETS + 3) / 4;
        const int cellStoreSize = 18 * n + flagInts;
        int* store = _cellStoreInline;
        if (cellStoreSize > INLINE_STORE)
        {
            if (_cellStore.size() < cellStoreSize)
            {
                _cellStore.clear();
                _cellStore.reserve(cellStoreSize);
            }
            _cellStore.resize(cellStoreSize);
            store = _cellStore.ptr();
        }
        for (int** slice : {&_position, &_cellOf, &_cellFirst, &_cellLast, &_nsNext, &_nsPrev, &_touchedCells,
                            &_touchedSizes, &_touchedVertices, &_partIds, &_firstLeaf, &_orbits, &_perm,
                            &_vertexCount, &_cellTouch, &_buffer, &_bestLeaf, &_fixedPath})
        {
            *slice = store;
            store += n;
        }
        _nsHead = -1;
        _fixed = reinterpret_cast<char*>(store);
        _seen = _fixed + n;
        _storedBase = _seen + n;
        _storedCapacity = INLINE_STORED_SETS;
        _bestLeafSize = n;
        std::fill(_bestLeaf, _bestLeaf + n, 0);
        _undo.clear();
        // A split logs a few entries per vertex it moves; most searches stay within this.
        _undo.reserve(static_cast<size_t>(8 * n + 64));
        // The splits keep these at their rest value 0 between uses.
        std::fill(_vertexCount, _vertexCount + 2 * n, 0);
        // The member lists hold one entry per level; room for the depth of most searches
        // saves their growth steps.
        _fixedPathSize = 0;
        _storedCount = 0;
        _memberCount = 0;
        _memberLists.reserve(static_cast<size_t>(std::min(n, 32) + 1));
        _stack.clear();
        _stack.reserve(static_cast<size_t>(std::min(n, 32) + 1));
        _firstPathLevel = 0;
        _bestPathLevel = 0;
        _cosetVertex = -1;
        _firstLeafLevel = -1;
        if (n == 0)
            return;
        // Levels run from 1 to at most n + 1.
        _firstCells.resize(n + 2);
        _pathTargets.resize(n + 2);
        _firstTargets.resize(n + 2);
        _firstMarks.resize(n);

        _orbitCount = n;
        _shortPruneFlag = false;
        _marks[n - 1] = 0;
        int cells = 0;
        for (int p = 0; p < n; p++)
        {
            if (_marks[p] != 0)
                _marks[p] = NO_CELL_END;
            else
                cells++;
        }
        for (int p = 0; p < n; p++)
            if (p == 0 || _marks[p - 1] == 0)
                _setActive(p, true);
        for (int x = 0; x < n; x++)
            _orbits[x] = x;
        for (int p = 0; p < n; p++)
            _position[_order[p]] = p;
        _buildCells();

        _stack.push_back(Command{1, cells, 0, 0, 0, CMD_FIRST_ROOT});
        int R = -1;
        while (!_stack.empty())
        {
            Command& F = _stack.back();
            const int L = F.level;
            switch (F.command)
            {
            case CMD_FIRST_ROOT:
            case CMD_FIRST_NODE: {
                int c = F.cells;
                if (F.command == CMD_FIRST_ROOT && initial_partition_equitable)
                {
                    // What refinement would leave: the same cells, none of them active.
                    _writeLevel = L;
                    _clearAllActive();
                }
                else
                    _refine(L, c);
                _resizeMembers(L + 1);
                _firstCells[L] = c;
                if (c == n)
                {
                    _firstPathLevel = L;
                    std::copy(_order, _order + n, _firstLeaf);
                    // What a node elsewhere is compared with to find an automorphism above
                    // the leaves: the first path's cell ends and the positions its
                    // vertices were individualised at.
                    std::copy(_marks, _marks + n, _firstMarks.ptr());
                    std::copy(_pathTargets.ptr(), _pathTargets.ptr() + L + 1, _firstTargets.ptr());
                    _firstLeafLevel = L;
                    // The best leaf is filled also without canonical ordering, so that
                    // getCanonicalOrder then gives the first leaf.
                    std::copy(_order, _order + n, _bestLeaf);
                    if (find_canonical_order)
                        _bestPathLevel = L;
                    R = L - 1;
                    _stack.pop_back();
                }
                else
                {
                    Array<int>& list = _members(L);
                    const int t = _targetCell(L, list);
                    F = Command{L, c, 0, t, list[0], CMD_FIRST_CHILDREN};
                    R = -1;
                }
                break;
            }
            case CMD_FIRST_CHILDREN: {
                Array<int>& list = _members(L);
                int i = F.position;
                if (R != -1)
                {
                    const int v = list[i];
                    if (v == F.firstChild)
                        _firstPathLevel = L;
                    if (!_leaveChild(list, i, L, R))
                    {
                        _stack.pop_back();
                        break;
                    }
                    _recover(L);
                    i++;
                }
                // Only orbit representatives are tried below a first-path node.
                while (i < list.size() && _orbits[list[i]] != list[i])
                    i++;
                if (i >= list.size())
                {
                    _stack.pop_back();
                    R = L - 1;
                    break;
                }
                const int v = list[i];
                F.position = i;
                _cosetVertex = v;
                _enterChild(F, v, v == F.firstChild ? CMD_FIRST_NODE : CMD_OTHER_FROM_FIRST);
                R = -1;
                break;
            }
            case CMD_OTHER_CHILDREN: {
                Array<int>& list = _members(L);
                int i = F.position;
                if (R != -1)
                {
                    const int v = list[i];
                    if (!_leaveChild(list, i, L, R))
                    {
                        _stack.pop_back();
                        break;
                    }
                    if (v == F.firstChild)
                        i = _longPrune(list, i);
                    _recover(L);
                    i++;
                }
                if (i >= list.size())
                {
                    _stack.pop_back();
                    R = L - 1;
                    break;
                }
                F.position = i;
                _enterChild(F, list[i], CMD_OTHER_NODE);
                R = -1;
                break;
            }
            case CMD_OTHER_FROM_FIRST:
            case CMD_OTHER_NODE: {
                int c = F.cells;
                _refine(L, c);
                F.cells = c;
                _resizeMembers(L + 1);
                if (c != n && _isImageOfFirstPath(L, c))
                {
                    // The subtree is an image of the first path's: as at a leaf that is one.
                    R = _firstPathLevel;
                    _stack.pop_back();
                    break;
                }
                R = _leaf(L, c);
                if (R < L)
                {
                    _stack.pop_back();
                    break;
                }
                Array<int>& list = _members(L);
                const int t = _targetCell(L, list);
                if (_shortPruneFlag)
                {
                    _shortPruneFlag = false;
                    _shortPrune(list, _representativeSet(_storedCount - 1), 0);
                }
                // The pruning above may in principle empty the list; the child loop then
                // ends at once instead of reading a missing first child.
                const int first = list.size() > 0 ? list[0] : -1;
                F = Command{L, c, 0, t, first, CMD_OTHER_CHILDREN};
                R = -1;
                break;
            }
            default:
                throw Error("internal: bad command %d", F.command);
            }
        }
    }

    bool AutomorphismSearch::_leaveChild(Array<int>& list, int& i, int level, int returnLevel)
    {
        _clearFixed(list[i]);
        if (returnLevel < level)
            return false;
        if (_shortPruneFlag)
        {
            _shortPruneFlag = false;
            i = _shortPrune(list, _representativeSet(_storedCount - 1), i);
        }
        return true;
    }

    void AutomorphismSearch::_enterChild(const Command& node, int v, int command)
    {
        // node is the top of the stack, which the push below may move: read it first.
        const int level = node.level + 1;
        const int childCells = node.cells + 1;
        _pathTargets[level] = node.target;
        _individualise(level, node.target, v);
        _setFixed(v);
        _stack.push_back(Command{level, childCells, 0, 0, 0, command});
    }

    void AutomorphismSearch::_resizeMembers(int count)
    {
        while (_memberCount < count)
        {
            if (static_cast<int>(_memberLists.size()) == _memberCount)
                _memberLists.emplace_back();
            _memberLists[_memberCount].clear();
            _memberCount++;
        }
        _memberCount = count;
    }

    Array<int>& AutomorphismSearch::_members(int level)
    {
        return _memberLists[level];
    }

    char* AutomorphismSearch::_fixedSet(int k)
    {
        return _storedBase + 2 * static_cast<size_t>(_n) * k;
    }

    char* AutomorphismSearch::_representativeSet(int k)
    {
        return _fixedSet(k) + _n;
    }

    void AutomorphismSearch::_setFixed(int v)
    {
        _fixed[v] = 1;
        // A vertex is fixed once per path, so the path has room for it.
        _fixedPath[_fixedPathSize++] = v;
    }

    void AutomorphismSearch::_clearFixed(int v)
    {
        _fixed[v] = 0;
        // Vertices are fixed along the current path, so they are released last-first.
        if (_fixedPathSize > 0 && _fixedPath[_fixedPathSize - 1] == v)
            _fixedPathSize--;
        else
        {
            for (int i = _fixedPathSize - 1; i >= 0; i--)
                if (_fixedPath[i] == v)
                {
                    std::copy(_fixedPath + i + 1, _fixedPath + _fixedPathSize, _fixedPath + i);
                    _fixedPathSize--;
                    break;
                }
        }
    }

    // ---- leaves and automorphisms

    void AutomorphismSearch::_toOuter(const int* innerOrder, Array<int>& outer)
    {
        outer.resize(_n);
        for (int p = 0; p < _n; p++)
            outer[p] = _outer[innerOrder[p]];
    }

    int AutomorphismSearch::_leaf(int level, int cells)
    {
        const int n = _n;
        if (cells != n)
            return level;
        if (_cancellationHandler && _cancellationHandler->isCancelled())
            throw TimeoutException("%s", _cancellationHandler->cancelledRequestMessage());

        int* perm = _perm;
        const int* firstLeaf = _firstLeaf;
        const int* order = _order;
        for (int p = 0; p < n; p++)
            perm[firstLeaf[p]] = order[p];
        if (_isAutomorphism(perm))
        {
            _recordAutomorphism(perm);
            _joinOrbits(perm);
            _reportAutomorphism(perm);
            return _firstPathLevel;
        }
        if (!find_canonical_order)
            return level - 1;
        if (cb_compare_mapped == nullptr)
            throw Error("cb_compare_mapped = 0");
        _toOuter(_order, _currentOuter);
        _toOuter(_bestLeaf, _bestOuter);
        const int result = cb_compare_mapped(*_graph, _currentOuter, _bestOuter, cb_context);
        if (result > 0)
        {
            std::copy(_order, _order + n, _bestLeaf);
            _bestPathLevel = level;
            return level - 1;
        }
        if (result < 0)
            return level - 1;

        // Equivalent to the best leaf: the map between them is an automorphism.
        const int* bestLeaf = _bestLeaf;
        for (int p = 0; p < n; p++)
            perm[bestLeaf[p]] = order[p];
        _recordAutomorphism(perm);
        const int before = _orbitCount;
        _joinOrbits(perm);
        if (_orbitCount != before)
        {
            _reportAutomorphism(perm);
            if (_orbits[_cosetVertex] < _cosetVertex)
                return _firstPathLevel;
        }
        if (_bestPathLevel != _firstPathLevel)
            _shortPruneFlag = true;
        return _bestPathLevel;
    }

    bool AutomorphismSearch::_isImageOfFirstPath(int level, int cells)
    {
        // A star's equivalent leaves would otherwise each be followed down to a leaf: the
        // map from the first path's node at this level to this node is tried as soon as the
        // two partitions have the same cells. It maps the first leaf's order onto the
        // current order position by position; when it is an automorphism that keeps the
        // edge ranks and takes the first path's individualised vertices to this path's,
        // every leaf below is the image of one below the first path's node.
        if (_firstLeafLevel < 0 || level > _firstLeafLevel || _firstCells[level] != cells)
            return false;
        const int* pathTargets = _pathTargets.ptr();
        const int* firstTargets = _firstTargets.ptr();
        for (int i = 2; i <= level; i++)
            if (pathTargets[i] != firstTargets[i])
                return false;
        const int n = _n;
        const int* marks = _marks;
        const int* firstMarks = _firstMarks.ptr();
        for (int p = 0; p < n; p++)
            if ((marks[p] <= level) != (firstMarks[p] <= level))
                return false;
        int* perm = _perm;
        const int* firstLeaf = _firstLeaf;
        const int* order = _order;
        for (int p = 0; p < n; p++)
            perm[firstLeaf[p]] = order[p];
        _work += n;
        if (!_keepsEdgeRanks(perm) || !_isAutomorphism(perm))
            return false;
        _recordAutomorphism(perm);
        _joinOrbits(perm);
        _reportAutomorphism(perm);
        return true;
    }

    int AutomorphismSearch::_adjacencySlot(int x, int y) const
    {
        // Looked up from the end with fewer neighbours: the centre of a star is asked for
        // each of its leaves.
        const int* adjStart = _adjStart;
        const int* adjVertex = _adjVertex;
        if (adjStart[y + 1] - adjStart[y] < adjStart[x + 1] - adjStart[x])
            std::swap(x, y);
        for (int j = adjStart[x]; j < adjStart[x + 1]; j++)
            if (adjVertex[j] == y)
                return j;
        return -1;
    }

    bool AutomorphismSearch::_keepsEdgeRanks(const int* perm)
    {
        // Leaves that refinement reached agree on the ranks by construction; two partitions
        // with cells left need not, as the order inside a cell is free.
        if (_histogramSize <= 1)
            return true;
        const int* adjStart = _adjStart;
        const int* adjVertex = _adjVertex;
        const int* adjRank = _adjRank;
        for (int x = 0; x < _n; x++)
        {
            const int px = perm[x];
            for (int k = adjStart[x]; k < adjStart[x + 1]; k++)
            {
                const int py = perm[adjVertex[k]];
                if (px == x && py == adjVertex[k])
                    continue;
                const int slot = _adjacencySlot(px, py);
                if (slot < 0 || adjRank[slot] != adjRank[k])
                    return false;
            }
        }
        return true;
    }

    bool AutomorphismSearch::_isAutomorphism(const int* perm)
    {
        const int* adjStart = _adjStart;
        const int* adjVertex = _adjVertex;
        // An edge between two fixed vertices maps onto itself, so only the edges of moved
        // vertices are looked up; one between two moved vertices once, from its lower end.
        for (int x = 0; x < _n; x++)
        {
            const int px = perm[x];
            if (px == x)
                continue;
            for (int k = adjStart[x]; k < adjStart[x + 1]; k++)
            {
                const int y = adjVertex[k];
                const int py = perm[y];
                if (y < x && py != y)
                    continue;
                if (_adjacencySlot(px, py) < 0)
                    return false;
            }
        }
        if (cb_check_automorphism == nullptr)
            return true;
        fillTo(_mapping, _graph->vertexEnd(), -1);
        int* mapping = _mapping.ptr();
        const int* outer = _outer;
        for (int x = 0; x < _n; x++)
            mapping[outer[x]] = outer[perm[x]];
        return cb_check_automorphism(*_graph, _mapping, cb_context);
    }

    void AutomorphismSearch::_recordAutomorphism(const int* perm)
    {
        const int n = _n;
        // When full, the most recent pair gives way; the older ones stay.
        if (_storedCount > 0 && _storedCount >= max_stored_automorphisms)
            _storedCount--;
        if (_storedCount >= _storedCapacity)
        {
            // Beyond the sets in the cell store: all of them move to the heap, with room
            // to grow.
            const int capacity = 2 * _storedCapacity;
            if (_storedBase != _storedSets.ptr())
            {
                _storedSets.resize(2 * n * capacity);
                std::copy(_storedBase, _storedBase + 2 * n * _storedCount, _storedSets.ptr());
            }
            else
                _storedSets.resize(2 * n * capacity);
            _storedBase = _storedSets.ptr();
            _storedCapacity = capacity;
        }
        char* fixedFlags = _fixedSet(_storedCount);
        char* representativeFlags = _representativeSet(_storedCount);
        _storedCount++;
        std::fill(fixedFlags, fixedFlags + 2 * n, 0);
        char* seen = _seen;
        for (int x = 0; x < n; x++)
            seen[x] = 0;
        for (int x = 0; x < n; x++)
        {
            if (perm[x] == x)
            {
                fixedFlags[x] = 1;
                representativeFlags[x] = 1;
            }
            else if (!seen[x])
            {
                representativeFlags[x] = 1;
                for (int y = x; !seen[y]; y = perm[y])
                    seen[y] = 1;
            }
        }
    }

    void AutomorphismSearch::_joinOrbits(const int* perm)
    {
        int* orbits = _orbits;
        for (int x = 0; x < _n; x++)
        {
            int a = x;
            while (orbits[a] != a)
                a = orbits[a];
            int b = perm[x];
            while (orbits[b] != b)
                b = orbits[b];
            if (a < b)
                orbits[b] = a;
            else if (b < a)
                orbits[a] = b;
        }
        // Parents are always smaller, so one ascending pass compresses every path.
        _orbitCount = 0;
        for (int x = 0; x < _n; x++)
        {
            orbits[x] = orbits[orbits[x]];
            if (orbits[x] == x)
                _orbitCount++;
        }
    }

    void AutomorphismSearch::_reportAutomorphism(const int* perm)
    {
        if (cb_automorphism_found == nullptr)
            return;
        fillTo(_mapping, _graph->vertexEnd(), -1);
        int* mapping = _mapping.ptr();
        const int* outer = _outer;
        for (int x = 0; x < _n; x++)
            mapping[outer[x]] = outer[perm[x]];
        cb_automorphism_found(_mapping.ptr(), automorphism_context);
    }

    int AutomorphismSearch::_shortPrune(Array<int>& list, const char* representatives, int i)
    {
        int kept = 0;
        int removedUpToI = 0;
        const int size = list.size();
        for (int k = 0; k < size; k++)
        {
            const int x = list[k];
            if (representatives[x])
                list[kept++] = x;
            else if (k <= i)
                removedUpToI++;
        }
        list.resize(kept);
        return i - removedUpToI;
    }

    int AutomorphismSearch::_longPrune(Array<int>& list, int i)
    {
        for (int k = 0; k < _storedCount; k++)
        {
            const char* fixedSet = _fixedSet(k);
            bool containsPath = true;
            for (int j = 0; j < _fixedPathSize; j++)
                if (!fixedSet[_fixedPath[j]])
                {
                    containsPath = false;
                    break;
                }
            if (containsPath)
                i = _shortPrune(list, _representativeSet(k), i);
        }
        return i;
    }

    // ---- queries

    void AutomorphismSearch::getCanonicalOrder(Array<int>& order)
    {
        const int count = std::min(_n, _bestLeafSize);
        order.resize(count);
        int* out = order.ptr();
        const int* outer = _outer;
        const int* bestLeaf = _bestLeaf;
        for (int p = 0; p < count; p++)
            out[p] = outer[bestLeaf[p]];
    }

    bool AutomorphismSearch::orbitsAreSingletons() const
    {
        return _n == 0 || _orbitCount == _n;
    }

    void AutomorphismSearch::getCanonicalOrbitRanks(Array<int>& ranks)
    {
        fillTo(ranks, _graph != nullptr ? _graph->vertexEnd() : 0, -1);
        if (_n == 0 || _bestLeafSize < _n)
            return;
        // The split buffer is free once the search is over.
        int* smallest = _buffer;
        std::fill(smallest, smallest + _n, -1);
        const int* orbits = _orbits;
        const int* bestLeaf = _bestLeaf;
        const int* outer = _outer;
        int* out = ranks.ptr();
        for (int p = 0; p < _n; p++)
        {
            const int root = orbits[bestLeaf[p]];
            if (smallest[root] == -1)
                smallest[root] = p;
        }
        for (int x = 0; x < _n; x++)
            out[outer[x]] = smallest[orbits[x]];
    }
}
