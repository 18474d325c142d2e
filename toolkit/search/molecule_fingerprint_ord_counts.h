// MoleculeFingerprintOrdCounts: the fingerprint builder's tally of ord fragments, keyed by
// (fragment hash, bit count). An open-addressing table reused across fragments: every
// fragment of every record passes through it, so inserts must not allocate.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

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

        // A drug-like record has a few hundred ord fragments: starting at that size spares
        // the rehashing of every doubling on the way.
        void clear()
        {
            _reset(INITIAL_SLOTS);
            _used = 0;
        }

        // `times` fragments of the pair at once.
        void add(unsigned hash, int bits, int times = 1)
        {
            if (_size == 0)
                clear();
            const uint64_t key = (static_cast<uint64_t>(hash) << 32) | static_cast<uint32_t>(bits);
            const size_t mask = _size - 1;
            Entry* entries = _entries.get();
            size_t slot = _slot(key) & mask;
            while (entries[slot].key != 0 && entries[slot].key != key)
                slot = (slot + 1) & mask;
            if (entries[slot].key == key)
            {
                entries[slot].count += times;
                return;
            }
            entries[slot] = Entry{key, times};
            if (++_used * 2 > _size)
                _grow();
        }

        // The occupied slots, in no particular order.
        template <typename Visit> void forEach(Visit visit) const
        {
            const Entry* entries = _entries.get();
            for (size_t i = 0; i < _size; i++)
                if (entries[i].key != 0)
                    visit(static_cast<unsigned>(entries[i].key >> 32), static_cast<int>(entries[i].key & 0xFFFFFFFFu),
                          entries[i].count);
        }

    private:
        static constexpr size_t INITIAL_SLOTS = 1024; // a power of two

        static size_t _slot(uint64_t key)
        {
            return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40);
        }

        // An all-free table of `size` slots; the storage is kept when the size is unchanged.
        void _reset(size_t size)
        {
            if (size != _size)
            {
                _entries.reset(new Entry[size]);
                _size = size;
            }
            std::memset(static_cast<void*>(_entries.get()), 0, _size * sizeof(Entry));
        }

        void _grow()
        {
            std::unique_ptr<Entry[]> old = std::move(_entries);
            const size_t oldSize = _size;
            _size = 0;
            _reset(2 * oldSize);
            const size_t mask = _size - 1;
            Entry* entries = _entries.get();
            for (size_t i = 0; i < oldSize; i++)
            {
                if (old[i].key == 0)
                    continue;
                size_t slot = _slot(old[i].key) & mask;
                while (entries[slot].key != 0)
                    slot = (slot + 1) & mask;
                entries[slot] = old[i];
            }
        }

        std::unique_ptr<Entry[]> _entries;
        size_t _size = 0;
        size_t _used = 0;
    };
}
