// ZoltaPgBufferCache: the common part of the caches over one block of a section (bin,
// bitset and map blocks). In new-block mode the block is created at construction and
// its content kept in memory until sync; in existing-block mode every operation works
// on the page under its own lock.
#pragma once

#include <cstdint>

#include "zolta_pg_buffer.h"

namespace zolta
{
    class ZoltaPgBufferCache
    {
    public:
        ZoltaPgBufferCache(int block, RelationData* index, bool newBlock, bool walMode, uint32_t reusableTailBoundary);
        virtual ~ZoltaPgBufferCache();

        ZoltaPgBufferCache(const ZoltaPgBufferCache&) = delete;
        ZoltaPgBufferCache& operator=(const ZoltaPgBufferCache&) = delete;

        int getBlock() const
        {
            return _block;
        }

    protected:
        // Pins the block (once) and takes access; returns the payload.
        char* _openPayload(int access, int& length);
        // Makes the page's payload equal bytes under one write period.
        void _writePayload(const void* bytes, int length);

        int _block;
        RelationData* _index;
        bool _newBlock;
        bool _walMode;
        ZoltaPgBuffer _buffer;
    };
}
