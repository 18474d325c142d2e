// ZoltaPgBufferCacheBin: the cache of one bin block, holding length-prefixed records
// (compact structures, coordinates, dictionary chunks) of one section; records are only
// appended, and a record's place is its offset in the block's record area.
#pragma once

#include "base/array.h"
#include "zolta_pg_buffer_cache.h"
#include "zolta_pg_buffer_cache_layout.h"

namespace zolta
{
    class ZoltaPgBufferCacheBin : public ZoltaPgBufferCache
    {
    public:
        using Error = ZoltaPgBinCacheError;

        ZoltaPgBufferCacheBin(int block, RelationData* index, bool newBlock, bool walMode,
                              uint32_t reusableTailBoundary);
        ~ZoltaPgBufferCacheBin() override;

        // The record at offset into out; returns its whole length, larger than out holds
        // for the head of a spread record (zolta_pg_buffer_cache_layout.h).
        int readBin(int offset, velmor::Array<char>& out);
        // Appends the part of a spread record that this bin holds; false when it holds none.
        bool readSpreadPart(int missing, velmor::Array<char>& out);
        uint16_t addBin(const velmor::Array<char>& record);
        void setBin(const velmor::Array<char>& record);
        // A fresh bin's record area becomes one part of a spread record. A sealed part (all
        // but the last) never changes again: it is written at once and its block unpinned,
        // so that a long record does not hold a pin for each of its blocks.
        void setSpreadPart(const velmor::Array<char>& content, bool sealed);
        bool isEnoughSpace(int length);
        void sync();

    private:
        void _readBinCache();
        void _writeBinCache();

        velmor::Array<char> _content;
        // Whether _content holds the block's records (existing-block mode).
        bool _loaded = false;
        // New-block mode: the page already holds _content, which never changes again.
        bool _sealed = false;
    };
}
