// MoleculeFingerprintOrdCounts: the fingerprint builder's tally of ord fragments, keyed by
// (fragment hash, bit count). An open-addressing table reused across fragments: every
// fragment of every record passes through it, so inserts must not allocate.
#pragma once

#include <cstdint>
#include <vector>

namespace velmor
{
    class MoleculeFingerprintOrdCounts
    {
    public:
        struct Entry
        {
            uint64_t key; // hash << 32 | bit count; 0 marks a free slot (bit counts are never 0)
            int count;
        };

        void clear()
        {
            _entries.assign(64, Entry{0, 0});
            _used = 0;
        }

        // `times` fragments of the pair at once.
        void add(unsigned hash, int bits, int times = 1)
        {
            if (_entries.empty())
                clear();
            const uint64_t key = (static_cast<uint64_t>(hash) << 32) | static_cast<uint32_t>(bits);
            size_t mask = _entries.size() - 1;
            size_t slot = _slot(key) & mask;
            while (_entries[slot].key != 0 && _entries[slot].key != key)
                slot = (slot + 1) & mask;
            if (_entries[slot].key == key)
            {
                _entries[slot].count += times;
                return;
            }
            _entries[slot] = Entry{key, times};
            if (++_used * 2 > _entries.size())
                _grow();
        }

        // The occupied slots, in no particular order.
        template <typename Visit> void forEach(Visit visit) const
        {
            for (const Entry& entry : _entries)
                if (entry.key != 0)
                    visit(static_cast<unsigned>(entry.key >> 32), static_cast<int>(entry.key & 0xFFFFFFFFu), entry.count);
        }

    private:
        static size_t _slot(uint64_t key)
        {
            return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40);
        }

        void _grow()
        {
            std::vector<Entry> old;
            old.swap(_entries);
            _entries.assign(old.size() * 2, Entry{0, 0});
            const size_t mask = _entries.size() - 1;
            for (const Entry& entry : old)
            {
                if (entry.key == 0)
                    continue;
                size_t slot = _slot(entry.key) & mask;
                while (_entries[slot].key != 0)
                    slot = (slot + 1) & mask;
                _entries[slot] = entry;
            }
        }

        std::vector<Entry> _entries;
        size_t _used = 0;
    };
}
