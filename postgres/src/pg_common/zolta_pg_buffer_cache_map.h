// ZoltaPgBufferCacheMap: the cache of one map block of a section: 400 entries tying a
// slot to its heap row, to the places of its compact and coordinate records and to its
// generation.
#pragma once

#include "base/array.h"
#include "zolta_pg_buffer_cache.h"
#include "zolta_pg_buffer_cache_layout.h"

namespace zolta
{
    struct ZoltaPgMapEntry
    {
        ZoltaPgItemPointer tid;
        ZoltaPgItemPointer cmf;
        ZoltaPgItemPointer xyz;
        uint16_t generation = 0;
    };

    class ZoltaPgBufferCacheMap : public ZoltaPgBufferCache
    {
    public:
        using Error = ZoltaPgMapCacheError;

        ZoltaPgBufferCacheMap(int block, RelationData* index, bool newBlock, bool walMode,
                              uint32_t reusableTailBoundary);
        ~ZoltaPgBufferCacheMap() override;

        // The whole entry, under one lock (and, while updating, one WAL record).
        void setEntry(int entry, const ZoltaPgMapEntry& value);
        void getEntry(int entry, ZoltaPgMapEntry& value);
        void getTidItem(int entry, ZoltaPgItemPointer& tid);
        // The heap rows of count entries, read under one lock of the block.
        void getTidItems(const int* entries, int count, ZoltaPgItemPointer* tids);
        // The entries of count slots, read under one lock of the block.
        void getEntries(const int* entries, int count, ZoltaPgMapEntry* values);
        void sync();

    private:
        const char* _readPayload();
        void _release();

        velmor::Array<char> _entries;
    };
}
