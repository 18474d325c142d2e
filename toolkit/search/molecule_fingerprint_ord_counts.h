// MoleculeFingerprintOrdCounts: the fingerprint builder's tally of ord fragments, keyed by
// (fragment hash, bit count). An open-addressing table over a dense list of the pairs, sized
// up front for a drug-like record: every fragment of every record passes through it, so
// inserts seldom allocate, and the ord bits are set from the list without a table scan.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace velmor
{
    class MoleculeFingerprintOrdCounts
    {
    public:
        struct Entry
        {
            uint64_t key; // hash << 32 | bit count
            int count;
        };

        // A drug-like record has a few hundred ord fragments: starting at that size spares
        // the rehashing of every doubling on the way.
        void clear()
        {
            _entries.clear();
            _entries.reserve(INITIAL_SLOTS / 2);
            _reset(INITIAL_SLOTS);
        }

        // `times` fragments of the pair at once. Inlined: the tree bits call it once per
        // distinct tree.
        inline __attribute__((always_inline)) void add(unsigned hash, int bits, int times = 1)
        {
            if (_size == 0)
                clear();
            const uint64_t key = (static_cast<uint64_t>(hash) << 32) | static_cast<uint32_t>(bits);
            const size_t mask = _size - 1;
            int* slots = _slots.get();
            Entry* entries = _entries.data();
            size_t slot = _slot(key) & mask;
            for (; slots[slot] != 0; slot = (slot + 1) & mask)
            {
                Entry& entry = entries[slots[slot] - 1];
                if (entry.key == key)
                {
                    entry.count += times;
                    return;
                }
            }
            _entries.push_back(Entry{key, times});
            slots[slot] = static_cast<int>(_entries.size());
            if (_entries.size() * 2 > _size)
                _grow();
        }

        // The pairs in order of first addition; the ord bits they set do not depend on it.
        template <typename Visit> void forEach(Visit visit) const
        {
            for (const Entry& entry : _entries)
                visit(static_cast<unsigned>(entry.key >> 32), static_cast<int>(entry.key & 0xFFFFFFFFu), entry.count);
        }

    private:
        static constexpr size_t INITIAL_SLOTS = 2048; // a power of two

        static size_t _slot(uint64_t key)
        {
            return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40);
        }

        // An all-free slot table of `size` slots; the storage is kept when the size is unchanged.
        void _reset(size_t size)
        {
            if (size != _size)
            {
                _slots.reset(new int[size]);
                _size = size;
            }
            std::memset(_slots.get(), 0, _size * sizeof(int));
        }

        void _grow()
        {
            _reset(2 * _size);
            const size_t mask = _size - 1;
            int* slots = _slots.get();
            for (size_t i = 0; i < _entries.size(); i++)
            {
                size_t slot = _slot(_entries[i].key) & mask;
                while (slots[slot] != 0)
                    slot = (slot + 1) & mask;
                slots[slot] = static_cast<int>(i + 1);
            }
        }

        // Slot -> entry index + 1; 0 marks a free slot.
        std::unique_ptr<int[]> _slots;
        size_t _size = 0;
        std::vector<Entry> _entries;
    };
}
