// ZoltaPgBufferCacheBin: the cache of one bin block, holding length-prefixed records
// (compact structures, coordinates, dictionary chunks) of one section; records are only
// appended, and a record's place is its offset in the block's record area.
#pragma once

#include "base/array.h"
#include "zolta_block_cache.h"
#include "zolta_block_cache_layout.h"

namespace zolta
{
    class ZoltaPgBufferCacheBin : public ZoltaPgBufferCache
    {
    public:
        using Error = ZoltaPgBinCacheError;

        ZoltaPgBufferCacheBin(int block, RelationData* index, bool newBlock, bool walMode,
                              uint32_t reusableTailBoundary);
        ~ZoltaPgBufferCacheBin() override;

        void readBin(int offset, velmor::Array<char>& out);
        uint16_t addBin(const velmor::Array<char>& record);
        void setBin(const velmor::Array<char>& record);
        bool isEnoughSpace(int length);
        void sync();

    private:
        void _readBinCache();
        void _writeBinCache();

        velmor::Array<char> _content;
        // Whether _content holds the block's records (existing-block mode).
        bool _loaded = false;
    };
}
