// MoleculeFingerprintOrdCounts: the fingerprint builder's tally of ord fragments, keyed by
// (fragment hash, bit count). An open-addressing table over a dense list of the pairs, sized
// up front from the record's atoms: every fragment of every record passes through it, so
// inserts seldom allocate, the table stays small enough for the cache, and the ord bits are
// set from the list without a table scan (the order of the pairs does not change them).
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
            // A drug-like record has about 14 distinct ord pairs per atom: at 128 slots per
            // atom few additions probe past another pair, each of which costs a mispredicted
            // branch; clearing the table costs less than that.
            size_t size = MIN_SLOTS;
            while (size < MAX_EXPECTED_SLOTS && size < 128 * static_cast<size_t>(atoms > 0 ? atoms : 0))
                size *= 2;
            _allocate(size);
        }

        // `times` fragments of the pair at once.
        void add(unsigned hash, int bits, int times = 1)
        {
            Batch batch(*this, true);
            batch.add(hash, bits, times);
        }

        // Additions with the table's fields held in locals: the fingerprint's bit stores
        // between them are char stores, which would make every addition reload the fields.
        // Nothing else may touch the tally while a batch lives.
        class Batch
        {
        public:
            // Without `adds` the batch must add nothing, and allocates nothing.
            Batch(MoleculeFingerprintOrdCounts& counts, bool adds) : _counts(counts)
            {
                if (adds && counts._size == 0)
                    counts._allocate(MIN_SLOTS);
                _load();
            }
            ~Batch()
            {
                _counts._count = _count;
            }
            Batch(const Batch&) = delete;
            Batch& operator=(const Batch&) = delete;

            // Inlined: the tree bits call it once per distinct tree.
            inline __attribute__((always_inline)) void add(unsigned hash, int bits, int times)
            {
                const uint64_t key = (static_cast<uint64_t>(hash) << 32) | static_cast<uint32_t>(bits);
                size_t slot = _slot(key) & _mask;
                for (; _slots[slot] != 0; slot = (slot + 1) & _mask)
                {
                    Entry& entry = _entries[_slots[slot] - 1];
                    if (entry.key == key)
                    {
                        entry.count += times;
                        return;
                    }
                }
                // Field by field: an entry built aside and copied in would be stored narrow and
                // reloaded wide, which stalls the store forwarding of the next probe.
                Entry& entry = _entries[_count];
                entry.key = key;
                entry.count = times;
                _slots[slot] = ++_count;
                if (_count == _limit)
                    _grow();
            }

        private:
            void _load()
            {
                _slots = _counts._slots;
                _entries = _counts._entries;
                _mask = _counts._size - 1;
                _count = _counts._count;
                _limit = static_cast<int>(_counts._size / 2);
            }
            __attribute__((noinline)) void _grow()
            {
                _counts._count = _count;
                _counts._grow();
                _load();
            }

            MoleculeFingerprintOrdCounts& _counts;
            int* _slots;
            Entry* _entries;
            size_t _mask;
            int _count;
            int _limit; // the table is grown when the count reaches half its size
        };

        // The hashes of the pairs grouped by a value from 0 to 7 that `group` gives a
        // pair (hash, bits, fragments): visit(value, hashes, n) once per value that has
        // pairs, in rising order. Sorted in the slot table, and the counts are overwritten
        // by the values: clear() must come before the next addition.
        template <typename Group, typename Visit> void forEachGroup(Group group, Visit visit)
        {
            int first[9] = {};
            for (int i = 0; i < _count; i++)
            {
                Entry& entry = _entries[i];
                entry.count = group(static_cast<unsigned>(entry.key >> 32), static_cast<int>(entry.key & 0xFFFFFFFFu),
                                    entry.count) &
                              7;
                first[entry.count + 1]++;
            }
            for (int value = 0; value < 8; value++)
                first[value + 1] += first[value];
            // The table has at least twice as many slots as pairs.
            unsigned* const hashes = reinterpret_cast<unsigned*>(_slots);
            int next[8];
            for (int value = 0; value < 8; value++)
                next[value] = first[value];
            for (int i = 0; i < _count; i++)
                hashes[next[_entries[i].count]++] = static_cast<unsigned>(_entries[i].key >> 32);
            for (int value = 0; value < 8; value++)
                if (first[value + 1] > first[value])
                    visit(value, hashes + first[value], first[value + 1] - first[value]);
        }

    private:
        // Powers of two.
        static constexpr size_t MIN_SLOTS = 256;
        static constexpr size_t MAX_EXPECTED_SLOTS = 1 << 16;

        static size_t _slot(uint64_t key)
        {
            return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40);
        }

        // Free slots and room for the entries that fit while the table is at most half full,
        // in one block: the slots (whole words, size being a power of two from MIN_SLOTS)
        // and then the entries.
        void _allocate(size_t size)
        {
            const size_t slotWords = size * sizeof(int) / sizeof(uint64_t);
            const size_t entryWords = size / 2 * sizeof(Entry) / sizeof(uint64_t);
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
            _allocate(_size == 0 ? MIN_SLOTS : 2 * _size);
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
