// The partition of AutomorphismSearch: cells, their refinement, individualisation and the
// return to a shallower level.
//
// The order of the vertices inside a cell is free: what the search depends on is the
// sequence of cells (which vertices form the cell at each position), the marks, the
// active flags and the hint, and those follow from the vertex sets alone. So a split
// moves only the vertices that the splitting cell touches, and every split costs time in
// proportion to the edges it examines, not to the size of the partition.
#include "graph/automorphism_search.h"

#include <algorithm>
#include <cstdint>

#include "base/cancellation_handler.h"

namespace velmor
{
    // ---- active flags: one bit per position, and one summary bit per word of them

    bool AutomorphismSearch::_isActive(int p) const
    {
        return ((_activeBits[p >> 6] >> (p & 63)) & 1) != 0;
    }

    void AutomorphismSearch::_setActive(int p, bool on)
    {
        const size_t word = static_cast<size_t>(p >> 6);
        const uint64_t bit = uint64_t(1) << (p & 63);
        const uint64_t summaryBit = uint64_t(1) << (word & 63);
        if (on)
        {
            _activeBits[word] |= bit;
            _activeSummary[word >> 6] |= summaryBit;
        }
        else
        {
            _activeBits[word] &= ~bit;
            if (_activeBits[word] == 0)
                _activeSummary[word >> 6] &= ~summaryBit;
        }
    }

    void AutomorphismSearch::_clearAllActive()
    {
        for (size_t s = 0; s < _summaryWords; s++)
        {
            uint64_t bits = _activeSummary[s];
            while (bits != 0)
            {
                _activeBits[s * 64 + static_cast<size_t>(__builtin_ctzll(bits))] = 0;
                bits &= bits - 1;
            }
            _activeSummary[s] = 0;
        }
    }

    int AutomorphismSearch::_nextActive(int from) const
    {
        if (from >= _n)
            return -1;
        size_t word = static_cast<size_t>(from >> 6);
        const uint64_t bits = _activeBits[word] & (~uint64_t(0) << (from & 63));
        if (bits != 0)
            return static_cast<int>(word * 64 + __builtin_ctzll(bits));
        // The summary skips runs of empty words, which long chains leave behind.
        word++;
        if (word >= _activeWords)
            return -1;
        size_t s = word >> 6;
        uint64_t summary = _activeSummary[s] & (~uint64_t(0) << (word & 63));
        while (true)
        {
            if (summary != 0)
            {
                const size_t found = s * 64 + static_cast<size_t>(__builtin_ctzll(summary));
                return static_cast<int>(found * 64 + __builtin_ctzll(_activeBits[found]));
            }
            if (++s >= _summaryWords)
                return -1;
            summary = _activeSummary[s];
        }
    }

    // ---- cells
    //
    // Every cell has an id with its first and last position; the cells with more than one
    // position are linked in position order. Each change is logged with its level, so that
    // recover() puts back the cells, the marks and the list of a level together.

    inline void AutomorphismSearch::_write(int* slot, int value)
    {
        if (*slot == value)
            return;
        _undo.push_back(UndoEntry{slot, *slot, _writeLevel});
        *slot = value;
    }

    int AutomorphismSearch::_newCell(int first, int last)
    {
        const int id = _cellIds;
        _write(&_cellIds, id + 1);
        // A fresh id's record is not logged: the id is not in use before this write.
        _cellFirst[id] = first;
        _cellLast[id] = last;
        return id;
    }

    void AutomorphismSearch::_buildCells()
    {
        int* marks = _marks;
        int* cellOf = _cellOf;
        const int* order = _order;
        _nsHead = -1;
        _cellIds = 0;
        int prev = -1;
        for (int start = 0; start < _n;)
        {
            int end = start;
            while (marks[end] > 0)
                end++;
            const int id = _cellIds++;
            _cellFirst[id] = start;
            _cellLast[id] = end;
            for (int p = start; p <= end; p++)
                cellOf[order[p]] = id;
            if (end > start)
            {
                _nsPrev[id] = prev;
                _nsNext[id] = -1;
                if (prev == -1)
                    _nsHead = id;
                else
                    _nsNext[prev] = id;
                prev = id;
            }
            start = end + 1;
        }
    }

    void AutomorphismSearch::_relinkParts(int cell, const int* parts, int count)
    {
        int* nsNext = _nsNext;
        int* nsPrev = _nsPrev;
        int prev = nsPrev[cell];
        const int next = nsNext[cell];
        for (int k = 0; k < count; k++)
        {
            const int id = parts[k];
            if (_cellLast[id] <= _cellFirst[id])
                continue;
            _write(nsPrev + id, prev);
            if (prev == -1)
                _write(&_nsHead, id);
            else
                _write(nsNext + prev, id);
            prev = id;
        }
        if (prev == -1)
            _write(&_nsHead, next);
        else
            _write(nsNext + prev, next);
        if (next != -1)
            _write(nsPrev + next, prev);
    }

    inline void AutomorphismSearch::_moveTo(int v, int to)
    {
        int* order = _order;
        int* position = _position;
        const int from = position[v];
        const int other = order[to];
        order[from] = other;
        position[other] = from;
        order[to] = v;
        position[v] = to;
    }

    inline void AutomorphismSearch::_countRank(int rank)
    {
        // A negative rank fails as an index check of the histogram would.
        if (rank < 0)
            throw ArrayError("invalid index %d (size=%d)", rank, _histogramSize);
        _histogram[rank]++;
        if (rank > _highestRank)
            _highestRank = rank;
    }

    void AutomorphismSearch::_pollCancellation()
    {
        _work = 0;
        if (_cancellationHandler && _cancellationHandler->isCancelled())
            throw TimeoutException("%s", _cancellationHandler->cancelledRequestMessage());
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
                _batch.clear();
                for (int start = _nextActive(0); start != -1; start = _nextActive(start + 1))
                {
                    _batch.push(start);
                    _batch.push(_cellLast[_cellOf[_order[start]]]);
                    _setActive(start, false);
                }
                if (_batch.size() == 0)
                    return;
                // A pair collected before earlier pairs split its cell keeps its range.
                for (int k = 0; k < _batch.size(); k += 2)
                {
                    _split(_batch[k], _batch[k + 1], level, cells, hint, -1);
                    if (cells == n)
                        return;
                    if (_work >= POLL_WORK)
                        _pollCancellation();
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
            const int end = _cellLast[_cellOf[_order[start]]];
            _split(start, end, level, cells, hint, -1);
            // The highest rank seen needs no pass of its own.
            const int ranks = _highestRank + 1;
            int* histogram = _histogram;
            for (int r = 0; r < ranks - 1; r++)
                if (histogram[r] != 0)
                    _split(start, end, level, cells, hint, r);
            // The passes by rank count nothing, so the counts are complete here.
            _highestRank = -1;
            std::fill(histogram, histogram + ranks, 0);
            last = start;
            if (cells >= n)
                return;
            if (_work >= POLL_WORK)
                _pollCancellation();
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
        const int* order = _order;
        int* marks = _marks;
        int* cellOf = _cellOf;
        int* cellFirst = _cellFirst;
        const int* cellLast = _cellLast;
        int* cellTouch = _cellTouch;
        int* touched = _touchedCells;
        const int* adjVertex = _adjVertex;
        const int* adjRank = _adjRank;
        const int w = order[position];
        const int adjFrom = _adjStart[w];
        const int adjTo = _adjStart[w + 1];
        _work += adjTo - adjFrom + 1;

        // The matching neighbours of w go to the front of their cells as they are found.
        int touchedCount = 0;
        for (int k = adjFrom; k < adjTo; k++)
        {
            const int y = adjVertex[k];
            const int c = cellOf[y];
            if (cellFirst[c] == cellLast[c])
                continue;
            if (rank == -1)
                _countRank(adjRank[k]);
            else if (adjRank[k] != rank)
                continue;
            if (cellTouch[c] == 0)
                touched[touchedCount++] = c;
            _moveTo(y, cellFirst[c] + cellTouch[c]++);
        }

        int newHint = -1;
        for (int i = 0; i < touchedCount; i++)
        {
            const int c = touched[i];
            const int k = cellTouch[c];
            cellTouch[c] = 0;
            const int start = cellFirst[c];
            const int end = cellLast[c];
            if (start + k > end)
                continue;
            const int b = start + k - 1;
            const int a = start + k;
            _write(marks + b, level);
            cells++;
            if (!_isActive(start) && (b - start < end - a || refine_in_batches))
            {
                _setActive(start, true);
                if (b == start)
                    newHint = std::max(newHint, start);
            }
            else
            {
                _setActive(a, true);
                if (a == end)
                    newHint = std::max(newHint, a);
            }
            // The neighbours, usually the fewer, take the new id.
            const int d = _newCell(start, b);
            for (int p = start; p <= b; p++)
                _write(cellOf + order[p], d);
            _write(cellFirst + c, a);
            const int parts[2] = {d, c};
            _relinkParts(c, parts, 2);
        }
        // Cells are split in position order, so the last hint set is the highest one.
        if (newHint >= 0)
            hint = newHint;
    }

    void AutomorphismSearch::_splitByCell(int s1, int s2, int level, int& cells, int& hint, int rank)
    {
        int* order = _order;
        int* position = _position;
        int* marks = _marks;
        int* cellOf = _cellOf;
        int* cellFirst = _cellFirst;
        int* cellLast = _cellLast;
        int* cellTouch = _cellTouch;
        int* vertexCount = _vertexCount;
        int* touched = _touchedCells;
        int* touchedSizes = _touchedSizes;
        int* touchedVertices = _touchedVertices;
        const int* adjStart = _adjStart;
        const int* adjVertex = _adjVertex;
        const int* adjRank = _adjRank;

        // Counts depend only on the set of vertices at s1 .. s2, which the splits below
        // permute but do not change; they are taken before anything moves.
        int touchedCount = 0;
        int vertexTotal = 0;
        for (int q = s1; q <= s2; q++)
        {
            const int x = order[q];
            _work += adjStart[x + 1] - adjStart[x] + 1;
            for (int k = adjStart[x]; k < adjStart[x + 1]; k++)
            {
                const int y = adjVertex[k];
                const int c = cellOf[y];
                if (cellFirst[c] == cellLast[c])
                    continue;
                if (rank == -1)
                    _countRank(adjRank[k]);
                else if (adjRank[k] != rank)
                    continue;
                if (vertexCount[y]++ == 0)
                {
                    touchedVertices[vertexTotal++] = y;
                    if (cellTouch[c]++ == 0)
                        touched[touchedCount++] = c;
                }
            }
        }

        // Counted vertices to one end of their cell: the back in increasing count order,
        // where the uncounted (count 0) part comes first; the front in decreasing order.
        const bool reverse = reverse_split_order;
        for (int i = 0; i < touchedCount; i++)
            touchedSizes[i] = cellTouch[touched[i]];
        for (int j = 0; j < vertexTotal; j++)
        {
            const int y = touchedVertices[j];
            const int c = cellOf[y];
            const int t = --cellTouch[c];
            _moveTo(y, reverse ? cellFirst[c] + t : cellLast[c] - t);
        }

        int newHint = -1;
        int* partIds = _partIds;
        for (int i = 0; i < touchedCount; i++)
        {
            const int c = touched[i];
            const int k = touchedSizes[i];
            const int start = cellFirst[c];
            const int end = cellLast[c];
            const int untouched = end - start + 1 - k;
            const int from = reverse ? start : end - k + 1;
            const int to = from + k - 1;
            auto countLess = [vertexCount, reverse](int x, int y) {
                return reverse ? vertexCount[x] > vertexCount[y] : vertexCount[x] < vertexCount[y];
            };
            if (untouched == 0)
            {
                bool equal = true;
                for (int p = from + 1; p <= to && equal; p++)
                    equal = vertexCount[order[p]] == vertexCount[order[from]];
                if (equal)
                    continue;
            }
            if (k > 1)
            {
                if (k <= 16)
                {
                    for (int p = from + 1; p <= to; p++)
                    {
                        const int v = order[p];
                        int q = p - 1;
                        while (q >= from && countLess(v, order[q]))
                        {
                            order[q + 1] = order[q];
                            q--;
                        }
                        order[q + 1] = v;
                    }
                }
                else
                    std::sort(order + from, order + to + 1, countLess);
                for (int p = from; p <= to; p++)
                    position[order[p]] = p;
            }

            // The parts in position order: runs of equal count, with the uncounted part
            // first or last.
            const bool startWasActive = _isActive(start);
            int largestStart = -1;
            int largestSize = 0;
            int lastStart = start;
            int parts = 0;
            int p = start;
            while (p <= end)
            {
                int partEnd;
                const bool isUntouched = reverse ? p > to : p < from;
                if (isUntouched)
                    partEnd = reverse ? end : from - 1;
                else
                {
                    partEnd = p;
                    while (partEnd < to && vertexCount[order[partEnd + 1]] == vertexCount[order[p]])
                        partEnd++;
                }
                const int size = partEnd - p + 1;
                if (size > largestSize)
                {
                    largestSize = size;
                    largestStart = p;
                }
                lastStart = p;
                if (parts > 0)
                {
                    _setActive(p, true);
                    if (size == 1)
                        newHint = std::max(newHint, p);
                    cells++;
                }
                if (partEnd < end)
                    _write(marks + partEnd, level);
                // The uncounted part (else the first) keeps the cell's id, so only counted
                // vertices change cell.
                if (isUntouched || (untouched == 0 && parts == 0))
                {
                    partIds[parts] = c;
                    _write(cellFirst + c, p);
                    _write(cellLast + c, partEnd);
                }
                else
                {
                    const int d = _newCell(p, partEnd);
                    partIds[parts] = d;
                    for (int q = p; q <= partEnd; q++)
                        _write(cellOf + order[q], d);
                }
                parts++;
                p = partEnd + 1;
            }
            if (!startWasActive)
            {
                _setActive(start, true);
                _setActive(refine_in_batches ? lastStart : largestStart, false);
            }
            _relinkParts(c, partIds, parts);
        }

        for (int j = 0; j < vertexTotal; j++)
            vertexCount[touchedVertices[j]] = 0;
        if (newHint >= 0)
            hint = newHint;
    }

    int AutomorphismSearch::_targetCell(int level, Array<int>& list)
    {
        (void)level;
        int bestStart = -1;
        int bestEnd = -1;
        int bestDegree = 0;
        const int* nsNext = _nsNext;
        const int* degree = _degree;
        const int* outer = _outer;
        const int* order = _order;
        for (int id = _nsHead; id != -1; id = nsNext[id])
        {
            // A partition of many symmetric cells makes this scan long at every level.
            _work++;
            const int start = _cellFirst[id];
            const int end = _cellLast[id];
            const int d = degree[outer[order[start]]];
            if (bestStart == -1 || (d == 0 && bestDegree != 0) ||
                (d != 0 && bestDegree != 0 && end - start > bestEnd - bestStart))
            {
                bestStart = start;
                bestEnd = end;
                bestDegree = d;
            }
        }
        // The copy of the chosen cell below is work too: many alike components make it
        // long at every level.
        if (bestStart != -1)
            _work += bestEnd - bestStart + 1;
        if (_work >= POLL_WORK)
            _pollCancellation();
        if (bestStart == -1)
            throw Error("(intenal error) target cell cannot be found");
        list.copy(_order + bestStart, bestEnd - bestStart + 1);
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
        _writeLevel = level;
        const int c = _cellOf[v];
        _moveTo(v, target);
        _write(_marks + target, level);
        const int d = _newCell(target, target);
        _write(_cellOf + v, d);
        _write(_cellFirst + c, target + 1);
        const int parts[2] = {d, c};
        _relinkParts(c, parts, 2);
    }

    void AutomorphismSearch::_recover(int level)
    {
        // Marks, cells and the cell list go back to this level's; the vertex order stays,
        // as every vertex is still inside its cell of this level.
        while (!_undo.empty() && _undo.back().level > level)
        {
            *_undo.back().slot = _undo.back().value;
            _undo.pop_back();
        }
        if (find_canonical_order)
        {
            if (level < _bestPathLevel)
                _bestPathLevel = level;
            if (level < _firstPathLevel)
                throw Error("internal error?");
        }
    }
}
