// ZoltaPgKeptPerIndex: what a backend keeps between statements for a few indexes, one
// entry per index, the most recently given first, at most a given number. An entry is
// taken back only for the same key; taking drops a stale entry of the index. Entry has a
// key (with sameAs) and a static indexOf(key).
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <utility>

namespace zolta
{
    template <typename Entry> class ZoltaPgKeptPerIndex
    {
    public:
        using Key = decltype(Entry::key);

        explicit ZoltaPgKeptPerIndex(size_t most) : _most(most)
        {
        }

        // The entry kept from exactly this key, or null; the index's entry leaves either way.
        std::unique_ptr<Entry> take(const Key& key)
        {
            for (auto it = _kept.begin(); it != _kept.end(); ++it)
            {
                if (Entry::indexOf((*it)->key) != Entry::indexOf(key))
                    continue;
                std::unique_ptr<Entry> found;
                if ((*it)->key.sameAs(key))
                    found = std::move(*it);
                _kept.erase(it);
                return found;
            }
            return nullptr;
        }

        // Keeps the entry in place of the one its index had.
        void give(std::unique_ptr<Entry> entry)
        {
            for (auto it = _kept.begin(); it != _kept.end(); ++it)
                if (Entry::indexOf((*it)->key) == Entry::indexOf(entry->key))
                {
                    _kept.erase(it);
                    break;
                }
            _kept.push_front(std::move(entry));
            while (_kept.size() > _most)
                _kept.pop_back();
        }

    private:
        std::list<std::unique_ptr<Entry>> _kept;
        size_t _most;
    };
}
