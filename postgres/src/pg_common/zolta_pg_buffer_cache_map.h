// ZoltaPgBufferCacheMap: the cache of one map block of a section: 440 entries tying a
// structure to its heap row and to the places of its compact and coordinate records.
#pragma once

#include "base/array.h"
#include "zolta_pg_buffer_cache.h"
#include "zolta_pg_buffer_cache_layout.h"

namespace zolta
{
    class ZoltaPgBufferCacheMap : public ZoltaPgBufferCache
    {
    public:
        using Error = ZoltaPgMapCacheError;

        ZoltaPgBufferCacheMap(int block, RelationData* index, bool newBlock, bool walMode,
                              uint32_t reusableTailBoundary);
        ~ZoltaPgBufferCacheMap() override;

        void setTidItem(int entry, const ZoltaPgItemPointer& tid);
        void setCmfItem(int entry, const ZoltaPgItemPointer& place);
        void setXyzItem(int entry, const ZoltaPgItemPointer& place);
        void getTidItem(int entry, ZoltaPgItemPointer& tid);
        // The heap rows of count entries, read under one lock of the block.
        void getTidItems(const int* entries, int count, ZoltaPgItemPointer* tids);
        void getCmfItem(int entry, ZoltaPgItemPointer& place);
        void getXyzItem(int entry, ZoltaPgItemPointer& place);
        void sync();

    private:
        void _set(int entry, ZoltaPgMapLayout::Field field, const ZoltaPgItemPointer& item);
        void _get(int entry, ZoltaPgMapLayout::Field field, ZoltaPgItemPointer& item);

        velmor::Array<char> _entries;
    };
}
