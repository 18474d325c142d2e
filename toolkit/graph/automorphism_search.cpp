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
          _ranksCached(false),
          _highestRank(-1),
          _nsHead(-1),
          _writeLevel(0),
          _memberCount(0),
          _orbitCount(0),
          _storedCount(0),
          _firstPathLevel(0),
          _bestPathLevel(0),
          _cosetVertex(-1),
          _shortPruneFlag(false),
          _scratchClean(false)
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
        fillTo(_innerOf, vertexEnd, -1);
        fillTo(_degree, vertexEnd, 0);

        if (cb_vertex_rank != nullptr && cb_vertex_compare != nullptr)
            throw Error("both vertex rank and vertex compare callbacks specified");

        const int* excludedList = excluded_vertices;
        auto excluded = [excludedList](int v) { return excludedList != nullptr && excludedList[v] != 0; };

        // The edges between searched vertices, read once: the graph's accessors are calls.
        // Written through raw pointers into arrays sized for every edge and vertex, as
        // these loops run on every search.
        Array<int>& edgeList = _prepEdges;
        edgeList.resize(3 * graph.edgeCount());
        int* edges = edgeList.ptr();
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

        _outer.resize(vertexEnd);
        _prepRanks.resize(vertexEnd);
        int* outer = _outer.ptr();
        int* ranks = _prepRanks.ptr();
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
            _outer.resize(count);
        }
        else
        {
            for (int v = graph.vertexBegin(); v != vertexEnd; v = graph.vertexNext(v))
                if (!excluded(v))
                    outer[count++] = v;
            _outer.resize(count);
            int* degree = _degree.ptr();
            for (int i = 0; i < edgeCount; i++)
            {
                degree[edges[3 * i + 1]]++;
                degree[edges[3 * i + 2]]++;
            }
            // The sort's order of equal vertices is part of the result, so the sort stays
            // the same; only its comparisons become cheaper.
            if (vertex_keys != nullptr)
            {
                // One 64-bit key per vertex orders as _compareVertices does: degree and
                // caller's key, in the order degree_first says.
                _sortItems.resize(count);
                SortItem* items = _sortItems.ptr();
                const int* keys = vertex_keys;
                for (int i = 0; i < count; i++)
                {
                    const int v = outer[i];
                    const int64_t first = degree_first ? degree[v] : keys[v];
                    const int64_t second = degree_first ? keys[v] : degree[v];
                    items[i].key = first * (int64_t(1) << 32) + (second - int64_t(INT_MIN));
                    items[i].vertex = v;
                }
                // The project sort with an inlined comparison: equal keys come out in the
                // order that sort gives them, which the search result depends on.
                _sortItems.qsort(
                    [](const SortItem& x, const SortItem& y, void*) { return x.key < y.key ? -1 : (x.key > y.key ? 1 : 0); },
                    nullptr);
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
                _outer.qsort([this](int x, int y, void*) { return _compareVertices(x, y); }, nullptr);
                outer = _outer.ptr();
                int rank = 0;
                for (int i = 0; i < count; i++)
                {
                    if (i > 0 && _compareVertices(outer[i], outer[i - 1]) != 0)
                        rank++;
                    ranks[i] = rank;
                }
            }
        }
        _prepRanks.resize(count);

        _n = count;
        const int n = _n;
        int* innerOf = _innerOf.ptr();
        for (int i = 0; i < n; i++)
            innerOf[outer[i]] = i;

        // Flat adjacency of the inner graph, edges taken in ascending edge index.
        fillTo(_adjStart, n + 1, 0);
        int* adjStart = _adjStart.ptr();
        for (int i = 0; i < edgeCount; i++)
        {
            adjStart[innerOf[edges[3 * i + 1]] + 1]++;
            adjStart[innerOf[edges[3 * i + 2]] + 1]++;
        }
        for (int i = 0; i < n; i++)
            adjStart[i + 1] += adjStart[i];
        _adjVertex.resize(adjStart[n]);
        _adjEdge.resize(adjStart[n]);
        _prepFill.copy(_adjStart);
        int* fill = _prepFill.ptr();
        int* adjVertex = _adjVertex.ptr();
        int* adjEdge = _adjEdge.ptr();
        // Edge ranks are asked once per edge and kept per slot. A negative rank leaves
        // them to be asked during the search, where the histogram fails on the first one.
        _ranksCached = cb_edge_rank != nullptr;
        _highestRank = -1;
        _adjRank.resize(adjStart[n]);
        int* adjRank = _adjRank.ptr();
        for (int i = 0; i < edgeCount; i++)
        {
            const int e = edges[3 * i];
            const int x = innerOf[edges[3 * i + 1]];
            const int y = innerOf[edges[3 * i + 2]];
            if (_ranksCached)
            {
                const int rank = cb_edge_rank(graph, e, cb_context);
                if (rank < 0)
                    _ranksCached = false;
                _highestRank = std::max(_highestRank, rank);
                adjRank[fill[x]] = rank;
                adjRank[fill[y]] = rank;
            }
            adjVertex[fill[x]] = y;
            adjEdge[fill[x]++] = e;
            adjVertex[fill[y]] = x;
            adjEdge[fill[y]++] = e;
        }
        // Sized for every rank, so that counting never grows it; _highestRank then tracks
        // the highest rank counted since the last reset.
        _histogram.clear();
        if (_ranksCached)
            fillTo(_histogram, _highestRank + 1, 0);
        _highestRank = -1;

        // Initial partition by counting sort: cells in increasing rank, members in
        // increasing inner index. A negative rank fails on the histogram index.
        Array<int>& histogramList = _prepHistogram;
        int highest = -1;
        bool negative = false;
        for (int i = 0; i < n; i++)
        {
            highest = std::max(highest, ranks[i]);
            negative = negative || ranks[i] < 0;
        }
        if (negative)
        {
            histogramList.clear();
            for (int i = 0; i < n; i++)
            {
                const int r = ranks[i];
                if (r >= histogramList.size())
                    histogramList.expandFill(r + 1, 0);
                histogramList.at(r)++;
            }
        }
        const int rankCount = highest + 1;
        fillTo(histogramList, rankCount, 0);
        int* histogram = histogramList.ptr();
        for (int i = 0; i < n; i++)
            histogram[ranks[i]]++;
        _prepStart.resize(rankCount);
        int* start = _prepStart.ptr();
        int position = 0;
        for (int r = 0; r < rankCount; r++)
        {
            start[r] = position;
            position += histogram[r];
        }
        _order.resize(n);
        fillTo(_marks, n, NO_CELL_END);
        int* order = _order.ptr();
        int* marks = _marks.ptr();
        for (int i = 0; i < n; i++)
            order[start[ranks[i]]++] = i;
        for (int r = 0; r < rankCount; r++)
            if (histogram[r] > 0)
                marks[start[r] - 1] = 0;
    }

    // ---- search

    void AutomorphismSearch::_search()
    {
        const int n = _n;
        auto sizeTo = [n](auto& array, auto value) {
            fillTo(array, n, value);
        };
        _activeBits.assign(static_cast<size_t>((n + 63) / 64), 0);
        // Written before they are read (the cell list entries of every listed cell, the
        // leaves, the orbits, the scratch of the splits and of the leaf tests), so only
        // their size is set.
        _nsNext.resize(n);
        _nsPrev.resize(n);
        _nsEnd.resize(n);
        _nsHead = -1;
        _fixed.resize(n);
        _seen.resize(n);
        _firstLeaf.resize(n);
        _orbits.resize(n);
        _perm.resize(n);
        _buffer.resize(n);
        _positionCount.resize(n);
        sizeTo(_bestLeaf, 0);
        // The splits put these back to their rest values; only a search that ended by an
        // exception, or a larger graph, needs them filled.
        const bool clean = _scratchClean;
        _scratchClean = false;
        if (!clean || _inSplitCell.size() < n)
            fillTo(_inSplitCell, std::max(n, _inSplitCell.size()), char(0));
        if (!clean || _vertexCount.size() < n)
            fillTo(_vertexCount, std::max(n, _vertexCount.size()), 0);
        if (!clean || _neighborEdge.size() < n)
            fillTo(_neighborEdge, std::max(n, _neighborEdge.size()), -1);
        _fixedPath.clear();
        _storedCount = 0;
        _memberCount = 0;
        _stack.clear();
        _firstPathLevel = 0;
        _bestPathLevel = 0;
        _cosetVertex = -1;
        if (n == 0)
        {
            _scratchClean = true;
            return;
        }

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
        _cellListLog.clear();
        _buildCellList(0);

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
                _refine(L, c);
                _resizeMembers(L + 1);
                if (c == n)
                {
                    _firstPathLevel = L;
                    _firstLeaf.copy(_order);
                    // The best leaf is filled also without canonical ordering, so that
                    // getCanonicalOrder then gives the first leaf.
                    _bestLeaf.copy(_order);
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
                    _shortPrune(list, *_representativeSets[_storedCount - 1], 0);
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
        _scratchClean = true;
    }

    bool AutomorphismSearch::_leaveChild(Array<int>& list, int& i, int level, int returnLevel)
    {
        _clearFixed(list[i]);
        if (returnLevel < level)
            return false;
        if (_shortPruneFlag)
        {
            _shortPruneFlag = false;
            i = _shortPrune(list, *_representativeSets[_storedCount - 1], i);
        }
        return true;
    }

    void AutomorphismSearch::_enterChild(const Command& node, int v, int command)
    {
        // node is the top of the stack, which the push below may move: read it first.
        const int level = node.level + 1;
        const int childCells = node.cells + 1;
        _individualise(level, node.target, v);
        _setFixed(v);
        _stack.push_back(Command{level, childCells, 0, 0, 0, command});
    }

    void AutomorphismSearch::_resizeMembers(int count)
    {
        while (_memberCount < count)
        {
            if (static_cast<int>(_memberLists.size()) == _memberCount)
                _memberLists.push_back(std::make_unique<Array<int>>());
            _memberLists[_memberCount]->clear();
            _memberCount++;
        }
        _memberCount = count;
    }

    Array<int>& AutomorphismSearch::_members(int level)
    {
        return *_memberLists[level];
    }

    // ---- refinement

    int AutomorphismSearch::_cellEnd(int start, int level) const
    {
        const int* marks = _marks.ptr();
        int p = start;
        while (marks[p] > level)
            p++;
        return p;
    }

    bool AutomorphismSearch::_rankMatches(int slot, int rank)
    {
        if (cb_edge_rank == nullptr)
            return true;
        if (_ranksCached)
        {
            const int k = _adjRank.ptr()[slot];
            if (rank == -1)
            {
                _histogram.ptr()[k]++;
                if (k > _highestRank)
                    _highestRank = k;
                return true;
            }
            return k == rank;
        }
        const int k = cb_edge_rank(*_graph, _adjEdge.ptr()[slot], cb_context);
        if (rank == -1)
        {
            if (k >= _histogram.size())
                _histogram.expandFill(k + 1, 0);
            _histogram.at(k)++;
            return true;
        }
        return k == rank;
    }

    inline bool AutomorphismSearch::_cachedRankMatches(int k, int rank, int* histogram)
    {
        if (rank == -1)
        {
            histogram[k]++;
            if (k > _highestRank)
                _highestRank = k;
            return true;
        }
        return k == rank;
    }

    // ---- active flags: one bit per position

    bool AutomorphismSearch::_isActive(int p) const
    {
        return ((_activeBits[p >> 6] >> (p & 63)) & 1) != 0;
    }

    void AutomorphismSearch::_setActive(int p, bool on)
    {
        const uint64_t bit = uint64_t(1) << (p & 63);
        if (on)
            _activeBits[p >> 6] |= bit;
        else
            _activeBits[p >> 6] &= ~bit;
    }

    void AutomorphismSearch::_clearAllActive()
    {
        std::fill(_activeBits.begin(), _activeBits.end(), 0);
    }

    int AutomorphismSearch::_nextActive(int from) const
    {
        if (from >= _n)
            return -1;
        size_t word = static_cast<size_t>(from >> 6);
        uint64_t bits = _activeBits[word] & (~uint64_t(0) << (from & 63));
        while (true)
        {
            if (bits != 0)
                return static_cast<int>(word * 64 + __builtin_ctzll(bits));
            if (++word >= _activeBits.size())
                return -1;
            bits = _activeBits[word];
        }
    }

    // ---- the cells with more than one position, in position order
    //
    // Built once for the initial partition and kept up to date by the splits and by
    // individualisation; every change is logged with its level so that recover() returns
    // the list to a level's cells together with the marks. Walks over the cells that can
    // still split thus skip the singletons.

    void AutomorphismSearch::_buildCellList(int level)
    {
        _nsHead = -1;
        int prev = -1;
        for (int start = 0; start < _n;)
        {
            const int end = _cellEnd(start, level);
            if (end > start)
            {
                _nsEnd[start] = end;
                _nsPrev[start] = prev;
                _nsNext[start] = -1;
                if (prev == -1)
                    _nsHead = start;
                else
                    _nsNext[prev] = start;
                prev = start;
            }
            start = end + 1;
        }
    }

    inline void AutomorphismSearch::_writeCellList(int* slot, int value)
    {
        if (*slot == value)
            return;
        _cellListLog.push_back(CellListWrite{slot, *slot, _writeLevel});
        *slot = value;
    }

    void AutomorphismSearch::_replaceCell(int start, const int* partStarts, const int* partEnds, int count)
    {
        int* nsNext = _nsNext.ptr();
        int* nsPrev = _nsPrev.ptr();
        int* nsEnd = _nsEnd.ptr();
        int prev = nsPrev[start];
        const int next = nsNext[start];
        for (int k = 0; k < count; k++)
        {
            const int s = partStarts[k];
            if (partEnds[k] <= s)
                continue;
            _writeCellList(nsEnd + s, partEnds[k]);
            _writeCellList(nsPrev + s, prev);
            if (prev == -1)
                _writeCellList(&_nsHead, s);
            else
                _writeCellList(nsNext + prev, s);
            prev = s;
        }
        if (prev == -1)
            _writeCellList(&_nsHead, next);
        else
            _writeCellList(nsNext + prev, next);
        if (next != -1)
            _writeCellList(nsPrev + next, prev);
    }

    void AutomorphismSearch::_refine(int level, int& cells)
    {
        const int n = _n;
        int hint = 0;
        _writeLevel = level;
        if (refine_in_batches)
        {
            while (true)
            {
                _cellList.clear();
                for (int start = _nextActive(0); start != -1; start = _nextActive(start + 1))
                {
                    _cellList.push(start);
                    _cellList.push(_cellEnd(start, level));
                    _setActive(start, false);
                }
                if (_cellList.size() == 0)
                    return;
                // A pair collected before earlier pairs split its cell keeps its range.
                for (int k = 0; k < _cellList.size(); k += 2)
                {
                    _split(_cellList[k], _cellList[k + 1], level, cells, hint, -1);
                    if (cells == n)
                        return;
                }
            }
        }

        int last = -1;
        if (cells >= n)
            return;
        while (true)
        {
            int start;
            if (_isActive(hint))
                start = hint;
            else
            {
                // The first active position cyclically after `last`.
                start = _nextActive(last + 1);
                if (start == -1)
                    start = _nextActive(0);
                if (start == -1)
                    return;
            }
            _setActive(start, false);
            const int end = _cellEnd(start, level);
            if (!_ranksCached)
                _histogram.clear();
            _split(start, end, level, cells, hint, -1);
            // The highest rank seen needs no pass of its own.
            const int ranks = _ranksCached ? _highestRank + 1 : _histogram.size();
            const int* histogram = _histogram.ptr();
            for (int r = 0; r < ranks - 1; r++)
                if (histogram[r] != 0)
                    _split(start, end, level, cells, hint, r);
            if (_ranksCached)
            {
                // The passes by rank count nothing, so the counts are complete here.
                _highestRank = -1;
                std::fill(_histogram.ptr(), _histogram.ptr() + ranks, 0);
            }
            last = start;
            if (cells >= n)
                return;
        }
    }

    void AutomorphismSearch::_split(int s1, int s2, int level, int& cells, int& hint, int rank)
    {
        if (s1 == s2)
            _splitByVertex(s1, level, cells, hint, rank);
        else
            _splitByCell(s1, s2, level, cells, hint, rank);
    }

    void AutomorphismSearch::_splitByVertex(int position, int level, int& cells, int& hint, int rank)
    {
        int* order = _order.ptr();
        int* marks = _marks.ptr();
        int* neighborEdge = _neighborEdge.ptr();
        const int* adjVertex = _adjVertex.ptr();
        const int* nsNext = _nsNext.ptr();
        const int* nsEnd = _nsEnd.ptr();
        const int w = order[position];
        const int adjFrom = _adjStart.ptr()[w];
        const int adjTo = _adjStart.ptr()[w + 1];
        for (int k = adjFrom; k < adjTo; k++)
            neighborEdge[adjVertex[k]] = k;
        // With ranks kept per slot, neither a test by one rank nor the counting of all
        // ranks (rank -1) needs a call.
        const bool direct = _ranksCached;
        const int* adjRank = _adjRank.ptr();
        int* histogram = _histogram.ptr();

        for (int start = _nsHead; start != -1;)
        {
            const int nextCell = nsNext[start];
            const int end = nsEnd[start];
            // Neighbours of w to the front. The exchange sequence is part of the result:
            // even a cell without neighbours comes out rotated by one.
            int a = start;
            int b = end;
            while (a <= b)
            {
                const int e = neighborEdge[order[a]];
                if (e >= 0 && (direct ? _cachedRankMatches(adjRank[e], rank, histogram) : _rankMatches(e, rank)))
                    a++;
                else
                {
                    const int t = order[a];
                    order[a] = order[b];
                    order[b] = t;
                    b--;
                }
            }
            if (a > start && a <= end)
            {
                marks[b] = level;
                cells++;
                if (!_isActive(start) && (b - start < end - a || refine_in_batches))
                {
                    _setActive(start, true);
                    if (b == start)
                        hint = start;
                }
                else
                {
                    _setActive(a, true);
                    if (a == end)
                        hint = a;
                }
                const int partStarts[2] = {start, a};
                const int partEnds[2] = {b, end};
                _replaceCell(start, partStarts, partEnds, 2);
            }
            start = nextCell;
        }

        for (int k = adjFrom; k < adjTo; k++)
            neighborEdge[adjVertex[k]] = -1;
    }

    void AutomorphismSearch::_splitByCell(int s1, int s2, int level, int& cells, int& hint, int rank)
    {
        int* order = _order.ptr();
        int* marks = _marks.ptr();
        char* inSplitCell = _inSplitCell.ptr();
        int* vertexCount = _vertexCount.ptr();
        const int* nsNext = _nsNext.ptr();
        const int* nsEnd = _nsEnd.ptr();
        const int* adjStart = _adjStart.ptr();
        const int* adjVertex = _adjVertex.ptr();
        const int* adjRank = _adjRank.ptr();
        int* histogram = _histogram.ptr();
        const bool direct = _ranksCached;

        // The cells that can split; only their members are counted, as only they are tested.
        int listed = 0;
        for (int start = _nsHead; start != -1; start = nsNext[start])
            listed++;
        _cellList.resize(2 * listed);
        int* cellList = _cellList.ptr();
        listed = 0;
        for (int start = _nsHead; start != -1; start = nsNext[start])
        {
            const int end = nsEnd[start];
            cellList[listed++] = start;
            cellList[listed++] = end;
            for (int p = start; p <= end; p++)
                inSplitCell[order[p]] = 1;
        }

        // Counts depend only on the set of vertices at s1 .. s2, which splitting the cells
        // below permutes but does not change.
        for (int q = s1; q <= s2; q++)
        {
            const int x = order[q];
            for (int k = adjStart[x]; k < adjStart[x + 1]; k++)
            {
                const int y = adjVertex[k];
                if (inSplitCell[y] && (direct ? _cachedRankMatches(adjRank[k], rank, histogram) : _rankMatches(k, rank)))
                    vertexCount[y]++;
            }
        }

        int* count = _positionCount.ptr();
        int* buffer = _buffer.ptr();
        for (int k = 0; k < listed; k += 2)
        {
            const int start = cellList[k];
            const int end = cellList[k + 1];
            // A count is at most the number of positions at s1 .. s2, so that many plus
            // one counters hold every value.
            int maxCount = 0;
            int minCount = INT_MAX;
            for (int p = start; p <= end; p++)
            {
                const int value = vertexCount[order[p]];
                count[p] = value;
                if (value > maxCount)
                    maxCount = value;
                if (value < minCount)
                    minCount = value;
            }
            if (minCount == maxCount)
                continue;
            fillTo(_bucket, maxCount + 1, 0);
            int* bucket = _bucket.ptr();
            for (int p = start; p <= end; p++)
                bucket[count[p]]++;
            int bucketSize = maxCount + 1;
            if (reverse_split_order)
            {
                for (int p = start; p <= end; p++)
                    count[p] = bucketSize - 1 - count[p];
                for (int i = 0, j = bucketSize - 1; i < j; i++, j--)
                {
                    const int t = bucket[i];
                    bucket[i] = bucket[j];
                    bucket[j] = t;
                }
                bucketSize -= minCount;
                _bucket.resize(bucketSize);
                minCount = 0;
            }

            const bool startWasActive = _isActive(start);
            int position = start;
            int largestStart = -1;
            int largestSize = 0;
            int lastStart = start;
            bool firstPart = true;
            _partStarts.resize(bucketSize);
            _partEnds.resize(bucketSize);
            int* partStarts = _partStarts.ptr();
            int* partEnds = _partEnds.ptr();
            int parts = 0;
            for (int value = minCount; value < bucketSize; value++)
            {
                const int size = bucket[value];
                if (size == 0)
                    continue;
                bucket[value] = position;
                if (size > largestSize)
                {
                    largestSize = size;
                    largestStart = position;
                }
                lastStart = position;
                if (!firstPart)
                {
                    _setActive(position, true);
                    if (size == 1)
                        hint = position;
                    cells++;
                }
                firstPart = false;
                if (position + size <= end)
                    marks[position + size - 1] = level;
                partStarts[parts] = position;
                partEnds[parts] = position + size - 1;
                parts++;
                position += size;
            }

            // Stable distribution of the members to their parts.
            for (int p = start; p <= end; p++)
                buffer[bucket[count[p]]++] = order[p];
            std::memcpy(order + start, buffer + start, sizeof(int) * (end - start + 1));

            if (!startWasActive)
            {
                _setActive(start, true);
                _setActive(refine_in_batches ? lastStart : largestStart, false);
            }
            _replaceCell(start, partStarts, partEnds, parts);
        }

        for (int k = 0; k < listed; k += 2)
            for (int p = cellList[k]; p <= cellList[k + 1]; p++)
            {
                inSplitCell[order[p]] = 0;
                vertexCount[order[p]] = 0;
            }
    }

    int AutomorphismSearch::_targetCell(int level, Array<int>& list)
    {
        (void)level;
        int bestStart = -1;
        int bestEnd = -1;
        int bestDegree = 0;
        const int* nsNext = _nsNext.ptr();
        const int* nsEnd = _nsEnd.ptr();
        const int* degree = _degree.ptr();
        const int* outer = _outer.ptr();
        const int* order = _order.ptr();
        for (int start = _nsHead; start != -1; start = nsNext[start])
        {
            const int end = nsEnd[start];
            const int d = degree[outer[order[start]]];
            if (bestStart == -1 || (d == 0 && bestDegree != 0) ||
                (d != 0 && bestDegree != 0 && end - start > bestEnd - bestStart))
            {
                bestStart = start;
                bestEnd = end;
                bestDegree = d;
            }
        }
        if (bestStart == -1)
            throw Error("(intenal error) target cell cannot be found");
        list.copy(_order.ptr() + bestStart, bestEnd - bestStart + 1);
        int smallest = 0;
        for (int i = 1; i < list.size(); i++)
            if (list[i] < list[smallest])
                smallest = i;
        list.swap(0, smallest);
        return bestStart;
    }

    void AutomorphismSearch::_individualise(int level, int target, int v)
    {
        _clearAllActive();
        _setActive(target, true);
        int* order = _order.ptr();
        int q = target;
        while (order[q] != v)
            q++;
        std::memmove(order + target + 1, order + target, sizeof(int) * (q - target));
        order[target] = v;
        _marks[target] = level;
        // The target cell is listed; it loses its first position.
        _writeLevel = level;
        const int end = _nsEnd[target];
        const int partStarts[2] = {target, target + 1};
        const int partEnds[2] = {target, end};
        _replaceCell(target, partStarts, partEnds, 2);
    }

    void AutomorphismSearch::_recover(int level)
    {
        int* marks = _marks.ptr();
        for (int p = 0; p < _n; p++)
            if (marks[p] > level)
                marks[p] = NO_CELL_END;
        // The cell list goes back to the cells of this level with the marks.
        while (!_cellListLog.empty() && _cellListLog.back().level > level)
        {
            *_cellListLog.back().slot = _cellListLog.back().value;
            _cellListLog.pop_back();
        }
        if (find_canonical_order)
        {
            if (level < _bestPathLevel)
                _bestPathLevel = level;
            if (level < _firstPathLevel)
                throw Error("internal error?");
        }
    }

    void AutomorphismSearch::_setFixed(int v)
    {
        _fixed[v] = 1;
        _fixedPath.push(v);
    }

    void AutomorphismSearch::_clearFixed(int v)
    {
        _fixed[v] = 0;
        // Vertices are fixed along the current path, so they are released last-first.
        if (_fixedPath.size() > 0 && _fixedPath.top() == v)
            _fixedPath.pop();
        else
        {
            for (int i = _fixedPath.size() - 1; i >= 0; i--)
                if (_fixedPath[i] == v)
                {
                    _fixedPath.remove(i);
                    break;
                }
        }
    }

    // ---- leaves and automorphisms

    void AutomorphismSearch::_toOuter(const Array<int>& innerOrder, Array<int>& outer)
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

        int* perm = _perm.ptr();
        const int* firstLeaf = _firstLeaf.ptr();
        const int* order = _order.ptr();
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
            _bestLeaf.copy(_order);
            _bestPathLevel = level;
            return level - 1;
        }
        if (result < 0)
            return level - 1;

        // Equivalent to the best leaf: the map between them is an automorphism.
        const int* bestLeaf = _bestLeaf.ptr();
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

    bool AutomorphismSearch::_isAutomorphism(const int* perm)
    {
        const int* adjStart = _adjStart.ptr();
        const int* adjVertex = _adjVertex.ptr();
        for (int x = 0; x < _n; x++)
        {
            const int px = perm[x];
            for (int k = adjStart[x]; k < adjStart[x + 1]; k++)
            {
                const int y = adjVertex[k];
                if (y < x)
                    continue;
                const int py = perm[y];
                bool found = false;
                for (int j = adjStart[px]; j < adjStart[px + 1]; j++)
                    if (adjVertex[j] == py)
                    {
                        found = true;
                        break;
                    }
                if (!found)
                    return false;
            }
        }
        if (cb_check_automorphism == nullptr)
            return true;
        fillTo(_mapping, _graph->vertexEnd(), -1);
        int* mapping = _mapping.ptr();
        const int* outer = _outer.ptr();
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
        if (static_cast<int>(_fixedSets.size()) == _storedCount)
        {
            _fixedSets.push_back(std::make_unique<Array<char>>());
            _representativeSets.push_back(std::make_unique<Array<char>>());
        }
        Array<char>& fixedSet = *_fixedSets[_storedCount];
        Array<char>& representatives = *_representativeSets[_storedCount];
        _storedCount++;
        fillTo(fixedSet, n, 0);
        fillTo(representatives, n, 0);
        char* fixedFlags = fixedSet.ptr();
        char* representativeFlags = representatives.ptr();
        char* seen = _seen.ptr();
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
        int* orbits = _orbits.ptr();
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
        const int* outer = _outer.ptr();
        for (int x = 0; x < _n; x++)
            mapping[outer[x]] = outer[perm[x]];
        cb_automorphism_found(_mapping.ptr(), automorphism_context);
    }

    int AutomorphismSearch::_shortPrune(Array<int>& list, const Array<char>& representatives, int i)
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
            const Array<char>& fixedSet = *_fixedSets[k];
            bool containsPath = true;
            for (int j = 0; j < _fixedPath.size(); j++)
                if (!fixedSet[_fixedPath[j]])
                {
                    containsPath = false;
                    break;
                }
            if (containsPath)
                i = _shortPrune(list, *_representativeSets[k], i);
        }
        return i;
    }

    // ---- queries

    void AutomorphismSearch::getCanonicalOrder(Array<int>& order)
    {
        const int count = std::min(_n, _bestLeaf.size());
        order.resize(count);
        int* out = order.ptr();
        const int* outer = _outer.ptr();
        const int* bestLeaf = _bestLeaf.ptr();
        for (int p = 0; p < count; p++)
            out[p] = outer[bestLeaf[p]];
    }

    void AutomorphismSearch::getCanonicalOrbitRanks(Array<int>& ranks)
    {
        fillTo(ranks, _graph != nullptr ? _graph->vertexEnd() : 0, -1);
        if (_n == 0 || _bestLeaf.size() < _n)
            return;
        // The split buffer is free once the search is over.
        Array<int>& smallestList = _buffer;
        fillTo(smallestList, _n, -1);
        int* smallest = smallestList.ptr();
        const int* orbits = _orbits.ptr();
        const int* bestLeaf = _bestLeaf.ptr();
        const int* outer = _outer.ptr();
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
