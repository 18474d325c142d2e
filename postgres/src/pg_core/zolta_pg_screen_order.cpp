#include "zolta_pg_screen_order.h"

#include <algorithm>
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
        _changed = false;
    }

    void ZoltaPgScreenOrder::seed(const std::vector<int>& counts)
    {
        if (counts.size() != _order.size())
            return;
        std::iota(_base.begin(), _base.end(), 0);
        std::stable_sort(_base.begin(), _base.end(),
                         [&counts](int a, int b) { return counts[static_cast<size_t>(a)] < counts[static_cast<size_t>(b)]; });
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
        _seen[static_cast<size_t>(i)] += before;
        _left[static_cast<size_t>(i)] += after < before ? (after > 0 ? after : 0) : before;
        _changed = true;
    }

    void ZoltaPgScreenOrder::learn()
    {
        if (!_changed)
            return;
        _changed = false;
        for (size_t i = 0; i < _seen.size(); i++)
        {
            if (_seen[i] == 0)
                _keys[i] = UNTRIED;
            else if (_left[i] == _seen[i])
                _keys[i] = KEPT_ALL;
            else
                _keys[i] = static_cast<float>(_left[i]) / static_cast<float>(_seen[i]);
        }
        // The bits that removed candidates (a share below one) by their share, then the
        // untried and then those that kept all, each in the seeded order: the order of a
        // stable sort by the keys, at the cost of sorting the few bits tried.
        _order.clear();
        for (const int b : _base)
            if (_keys[static_cast<size_t>(b)] < UNTRIED)
                _order.push_back(b);
        std::stable_sort(_order.begin(), _order.end(), [this](int a, int b) {
            return _keys[static_cast<size_t>(a)] < _keys[static_cast<size_t>(b)];
        });
        for (const float group : {UNTRIED, KEPT_ALL})
            for (const int b : _base)
                if (_keys[static_cast<size_t>(b)] == group)
                    _order.push_back(b);
    }
}
