// MoleculeFingerprintOrdCounts: the fingerprint builder's tally of ord fragments, keyed by
// (fragment hash, bit count). An open-addressing table over a dense list of the pairs, sized
// up front from the record's atoms: every fragment of every record passes through it, so
// inserts seldom allocate, the table stays small enough for the cache, and the ord bits are
// set from the list without a table scan.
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
            uint64_t key; // hash << 32 | bit count
            int count;
        };

        // Forgets every pair; the storage is kept.
        void clear()
        {
            _count = 0;
            if (_size != 0)
                std::memset(_slots, 0, _size * sizeof(int));
        }

        // Sizes the table on first use for a graph of `atoms` atoms; later calls are ignored.
        void expect(int atoms)
        {
            if (_size != 0)
                return;
            // A drug-like record has about 14 distinct ord pairs per atom and seldom more than
            // 24; starting there spares the rehashing of every doubling on the way, and the
            // table is kept at most half full.
            size_t size = MIN_SLOTS;
            while (size < MAX_EXPECTED_SLOTS && size < 48 * static_cast<size_t>(atoms > 0 ? atoms : 0))
                size *= 2;
            _allocate(size);
        }

        // `times` fragments of the pair at once, after expect(). Inlined: the tree bits call
        // it once per distinct tree, so it does not look for a missing table.
        inline __attribute__((always_inline)) void add(unsigned hash, int bits, int times = 1)
        {
            const uint64_t key = (static_cast<uint64_t>(hash) << 32) | static_cast<uint32_t>(bits);
            const size_t mask = _size - 1;
            int* slots = _slots;
            Entry* entries = _entries;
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
            // Field by field: an entry built aside and copied in would be stored narrow and
            // reloaded wide, which stalls the store forwarding of the next probe.
            Entry& entry = entries[_count];
            entry.key = key;
            entry.count = times;
            slots[slot] = ++_count;
            if (static_cast<size_t>(_count) * 2 > _size)
                _grow();
        }

        // The pairs in order of first addition; the ord bits they set do not depend on it.
        template <typename Visit> void forEach(Visit visit) const
        {
            const Entry* entries = _entries;
            for (int i = 0; i < _count; i++)
                visit(static_cast<unsigned>(entries[i].key >> 32), static_cast<int>(entries[i].key & 0xFFFFFFFFu),
                      entries[i].count);
        }

    private:
        // Powers of two.
        static constexpr size_t MIN_SLOTS = 256;
        static constexpr size_t MAX_EXPECTED_SLOTS = 1 << 16;

        static size_t _slot(uint64_t key)
        {
            return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40);
        }

        // Free slots and room for the entries that fit before the table is half full, plus
        // the one whose addition passes the half and grows it, in one block: the slots
        // (whole words, size being a power of two from MIN_SLOTS) and then the entries.
        void _allocate(size_t size)
        {
            const size_t slotWords = size * sizeof(int) / sizeof(uint64_t);
            const size_t entryWords = (size / 2 + 1) * sizeof(Entry) / sizeof(uint64_t);
            std::unique_ptr<uint64_t[]> block(new uint64_t[slotWords + entryWords]);
            std::memset(block.get(), 0, slotWords * sizeof(uint64_t));
            Entry* entries = reinterpret_cast<Entry*>(block.get() + slotWords);
            if (_count > 0)
                std::memcpy(entries, _entries, static_cast<size_t>(_count) * sizeof(Entry));
            _block = std::move(block);
            _slots = reinterpret_cast<int*>(_block.get());
            _entries = entries;
            _size = size;
        }

        void _grow()
        {
            _allocate(2 * _size);
            const size_t mask = _size - 1;
            int* slots = _slots;
            for (int i = 0; i < _count; i++)
            {
                size_t slot = _slot(_entries[i].key) & mask;
                while (slots[slot] != 0)
                    slot = (slot + 1) & mask;
                slots[slot] = i + 1;
            }
        }

        std::unique_ptr<uint64_t[]> _block;
        // Slot -> entry index + 1; 0 marks a free slot. Both point into the block.
        int* _slots = nullptr;
        size_t _size = 0;
        Entry* _entries = nullptr;
        int _count = 0;
    };
}
