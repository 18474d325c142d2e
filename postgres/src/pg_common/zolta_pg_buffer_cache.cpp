/*
 * Gives the block caches their shared page access: creating the block in new-block mode, locking
 * it to get at its payload, and replacing that payload. A caller of _openPayload must drop the
 * lock itself, while _writePayload drops it before returning.
 */
#include "zolta_pg_buffer_cache.h"

namespace zolta
{
    ZoltaPgBufferCache::ZoltaPgBufferCache(int block, RelationData* index, bool newBlock, bool walMode,
                                           uint32_t reusableTailBoundary)
        : _block(block), _index(index), _newBlock(newBlock), _walMode(walMode)
    {
        // The WAL mode and the tail boundary are set before extendBuffer, which already opens a
        // write period on the new page.
        _buffer.setWalMode(walMode);
        _buffer.setReusableTailBoundary(reusableTailBoundary);
        if (newBlock)
            _buffer.extendBuffer(index, static_cast<uint32_t>(block));
    }

    ZoltaPgBufferCache::~ZoltaPgBufferCache() = default;

    char* ZoltaPgBufferCache::_openPayload(int access, int& length)
    {
        _buffer.readBuffer(_index, static_cast<uint32_t>(_block), access);
        return _buffer.getIndexData(length);
    }

    void ZoltaPgBufferCache::_writePayload(const void* bytes, int length)
    {
        if (!_buffer.isValid())
            _buffer.readBuffer(_index, static_cast<uint32_t>(_block), ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
        _buffer.replaceIndexData(bytes, length);
        _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
    }
}
