#include "zolta_pg_screen_order.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace zolta
{
    namespace
    {
        // A bit not tried yet goes after every bit that removed a candidate, before the
        // bits that removed none.
        constexpr float UNTRIED = 1.0f;
        constexpr float KEPT_ALL = 2.0f;
        constexpr int RUN_LIMIT = 64;
    }

    void ZoltaPgScreenOrder::reset(int bits)
    {
        const size_t count = bits > 0 ? static_cast<size_t>(bits) : 0;
        _order.resize(count);
        std::iota(_order.begin(), _order.end(), 0);
        _base = _order;
        _seen.assign(count, 0);
        _left.assign(count, 0);
        _keys.assign(count, UNTRIED);
        _isRecorded.assign(count, 0);
        _recorded.clear();
    }

    void ZoltaPgScreenOrder::seed(const std::vector<int>& counts)
    {
        if (counts.size() != _order.size())
            return;
        // A stable sort by count. Every query sorts its hundreds of bits once, and a sort
        // by comparisons costs as much as its screen: the keys (the count, its sign bit
        // flipped so that unsigned order is signed order, above the bit) go through a radix
        // sort by the count's bytes, lowest first, each pass stable; a byte that every count
        // shares (the high ones, as a rule) takes no pass.
        const size_t n = counts.size();
        _sortKeys.resize(n);
        _sortSpare.resize(n);
        for (size_t i = 0; i < n; i++)
            _sortKeys[i] = (static_cast<uint64_t>(static_cast<uint32_t>(counts[i]) ^ 0x80000000u) << 32) | i;
        for (int shift = 32; shift < 64 && n > 1; shift += 8)
        {
            size_t starts[257] = {};
            for (const uint64_t key : _sortKeys)
                starts[((key >> shift) & 0xFF) + 1]++;
            if (starts[((_sortKeys[0] >> shift) & 0xFF) + 1] == n)
                continue;
            for (int d = 0; d < 256; d++)
                starts[d + 1] += starts[d];
            for (const uint64_t key : _sortKeys)
                _sortSpare[starts[(key >> shift) & 0xFF]++] = key;
            _sortKeys.swap(_sortSpare);
        }
        for (size_t i = 0; i < n; i++)
            _base[i] = static_cast<int>(_sortKeys[i] & 0xFFFFFFFFu);
        _order = _base;
    }

    bool ZoltaPgScreenOrder::worthAnding(int k, int unchanged) const
    {
        if (unchanged >= RUN_LIMIT)
            return false;
        return _keys[static_cast<size_t>(_order[static_cast<size_t>(k)])] != KEPT_ALL;
    }

    void ZoltaPgScreenOrder::record(int i, int before, int after)
    {
        if (i < 0 || static_cast<size_t>(i) >= _seen.size() || before <= 0)
            return;
        const size_t bit = static_cast<size_t>(i);
        _seen[bit] += before;
        _left[bit] += after < before ? (after > 0 ? after : 0) : before;
        if (!_isRecorded[bit])
        {
            _isRecorded[bit] = 1;
            _recorded.push_back(i);
        }
    }

    void ZoltaPgScreenOrder::learn()
    {
        if (_recorded.empty())
            return;
        // Only the keys of the bits recorded since the last time change; a recorded bit has
        // seen candidates.
        for (const int b : _recorded)
        {
            const size_t i = static_cast<size_t>(b);
            _isRecorded[i] = 0;
            if (_left[i] == _seen[i])
                _keys[i] = KEPT_ALL;
            else
                _keys[i] = static_cast<float>(_left[i]) / static_cast<float>(_seen[i]);
        }
        _recorded.clear();
        // The bits that removed candidates (a share below one) by their share, then the
        // untried and then those that kept all, each in the seeded order: the order of a
        // stable sort by the keys, at the cost of sorting the few bits tried.
        // The shares lie in [0, 1): as non-negative floats their bits order as they do;
        // the seeded position below them keeps the sort stable.
        // One pass over the seeded order parts the bits: the tried ones as sort keys, the
        // untried after them, those that kept all into a list of their own for the end.
        _order.clear();
        _sortKeys.clear();
        _untried.clear();
        _keptAll.clear();
        for (size_t k = 0; k < _base.size(); k++)
        {
            const int b = _base[k];
            const float key = _keys[static_cast<size_t>(b)];
            if (key < UNTRIED)
            {
                uint32_t bits = 0;
                std::memcpy(&bits, &key, sizeof(bits));
                _sortKeys.push_back((static_cast<uint64_t>(bits) << 32) | k);
            }
            else if (key == UNTRIED)
                _untried.push_back(b);
            else
                _keptAll.push_back(b);
        }
        std::sort(_sortKeys.begin(), _sortKeys.end());
        for (const uint64_t key : _sortKeys)
            _order.push_back(_base[static_cast<size_t>(key & 0xFFFFFFFFu)]);
        _order.insert(_order.end(), _untried.begin(), _untried.end());
        _order.insert(_order.end(), _keptAll.begin(), _keptAll.end());
    }
}
