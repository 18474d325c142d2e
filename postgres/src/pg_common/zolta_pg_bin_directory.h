// ZoltaPgBinDirectory: where the bins of a section lie, and which of them a vacuum left
// without a live record. Such a bin is taken again for new records once no scan that
// began before the vacuum can still be reading it. Owned by the section.
#pragma once

#include <cstdint>
#include <vector>

#include "zolta_pg_buffer.h"
#include "zolta_pg_section_layout.h"

struct RelationData;

namespace zolta
{
    class ZoltaPgBinDirectory
    {
    public:
        using Error = ZoltaPgSectionError;

        enum State
        {
            IN_USE = 0,
            // Emptied by a vacuum: reusable once safeXid is older than every snapshot.
            FREED = 1,
            // A part of a record spread over several bins: never freed.
            SPREAD = 2
        };

        struct Entry
        {
            int32_t block = 0;
            int32_t state = IN_USE;
            uint64_t safeXid = 0;
        };

        // building: entries stay in memory until store.
        ZoltaPgBinDirectory(RelationData* index, bool building);

        // Reads count entries from the directory blocks listed, once.
        void load(const int32_t* directoryBlocks, int count);
        bool loaded() const
        {
            return _loaded;
        }
        int size() const
        {
            return static_cast<int>(_entries.size());
        }
        const Entry& at(int bin) const;
        // Adds a bin; while updating its entry is written at once, in a new directory block
        // when the last one is full (directoryBlocks then names it).
        void append(int32_t block, State state, int32_t* directoryBlocks);
        // While updating the entry is written at once.
        void set(int bin, State state, uint64_t safeXid, const int32_t* directoryBlocks);
        // The first freed bin that no running scan can read any more, -1 when none.
        int findReusable() const;
        // Building: writes every directory block, making them at the end of the relation.
        void store(int32_t* directoryBlocks);

    private:
        void _encode(int bin, char* out) const;
        void _writeEntry(int bin, const int32_t* directoryBlocks);

        RelationData* _index;
        bool _building;
        bool _loaded = false;
        std::vector<Entry> _entries;
        ZoltaPgBuffer _buffer;
    };
}
