/*
 * Keeps the records of one bin block, or one part of a long record, in _content and moves them
 * between memory and the page. Changing methods load the content first, alter it in memory, and
 * then write the whole of it back at once for an existing block, or leave it until sync or sealing
 * for a new one. Reads use _content when it is current and otherwise go to the page under a share
 * lock.
 */
#include "zolta_pg_buffer_cache_bin.h"

#include <cstring>

namespace zolta
{
    ZoltaPgBufferCacheBin::ZoltaPgBufferCacheBin(int block, RelationData* index, bool newBlock, bool walMode,
                                                 uint32_t reusableTailBoundary)
        : ZoltaPgBufferCache(block, index, newBlock, walMode, reusableTailBoundary)
    {
        // The base constructor leaves a new page write-locked. An empty payload of full size is
        // formed and the lock dropped here, so that the page is not held while records gather in
        // memory.
        if (newBlock)
        {
            _buffer.formEmptyIndexTuple(ZoltaPgBinLayout::PAYLOAD);
            _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        }
    }

    ZoltaPgBufferCacheBin::~ZoltaPgBufferCacheBin() = default;

    // Every change in existing-block mode is written at once, so content loaded once
    // stays current for the life of the cache.
    void ZoltaPgBufferCacheBin::_readBinCache()
    {
        // A new block's content lives only in memory, so there is nothing to load. For an existing
        // block, loaded content counts only while the buffer is still valid; after a clear it is
        // read again.
        if (_newBlock || (_loaded && _buffer.isValid()))
            return;
        _loaded = false;
        try
        {
            int length = 0;
            const char* payload = _openPayload(ZoltaPgBuffer::BUFFER_ACCESS_READ, length);
            const int used = ZoltaPgBinLayout::usedSize(payload, length, _block);
            // The records start after the first 4 bytes of the payload, so offsets into _content
            // are 4 less than offsets into the payload.
            _content.copy(payload + 4, used);
            _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            _loaded = true;
        }
        catch (...)
        {
            // Unloaded content must not pass for loaded at the next call.
            _buffer.clear();
            throw;
        }
    }

    void ZoltaPgBufferCacheBin::_writeBinCache()
    {
        // The pin may be gone, for example after a clear, so the block is pinned again without a
        // lock before the exclusive one is taken.
        if (!_buffer.isValid())
            _buffer.readBuffer(_index, static_cast<uint32_t>(_block), ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
        int length = 0;
        char* payload = _buffer.getIndexData(length);
        // The content must fit behind the 4 leading bytes: a payload of 800 bytes takes at most
        // 796 bytes of content.
        if (length < 4 + _content.size())
            throw Error("internal error: invalid binary cache size %d in zolta block %d", _content.size(), _block);
        ZoltaPgBinLayout::writePayload(payload, length, _content);
        _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
    }

    int ZoltaPgBufferCacheBin::readBin(int offset, velmor::Array<char>& out)
    {
        if (_newBlock || (_loaded && _buffer.isValid()))
            return ZoltaPgBinLayout::readRecord(_content, offset, out);
        // A scan reads one or two records of most blocks it visits: they are taken from the
        // page under its share lock instead of copying the whole block first.
        try
        {
            int length = 0;
            const char* payload = _openPayload(ZoltaPgBuffer::BUFFER_ACCESS_READ, length);
            const int used = ZoltaPgBinLayout::usedSize(payload, length, _block);
            const int whole = ZoltaPgBinLayout::readRecord(payload + 4, used, offset, out);
            _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            return whole;
        }
        catch (...)
        {
            _buffer.clear();
            throw;
        }
    }

    bool ZoltaPgBufferCacheBin::readSpreadPart(int missing, velmor::Array<char>& out)
    {
        if (_newBlock || (_loaded && _buffer.isValid()))
            return ZoltaPgBinLayout::readSpreadPart(_content.ptr(), _content.size(), missing, out);
        try
        {
            int length = 0;
            const char* payload = _openPayload(ZoltaPgBuffer::BUFFER_ACCESS_READ, length);
            const int used = ZoltaPgBinLayout::usedSize(payload, length, _block);
            const bool read = ZoltaPgBinLayout::readSpreadPart(payload + 4, used, missing, out);
            // The parts of a long record are read once each: no pin is kept for them.
            _buffer.clear();
            return read;
        }
        catch (...)
        {
            _buffer.clear();
            throw;
        }
    }

    void ZoltaPgBufferCacheBin::setSpreadPart(const velmor::Array<char>& content, bool sealed)
    {
        // For an existing block this pins the page and sets _loaded, so the content put in place
        // below counts as current once it is written.
        _readBinCache();
        _content.copy(content);
        // An unsealed part of a new block can still change, so it stays in memory until it is
        // sealed or synced.
        if (_newBlock && !sealed)
            return;
        _writeBinCache();
        if (!sealed)
            return;
        // A sealed new block is already on its page, and this flag keeps sync from writing it a
        // second time.
        _sealed = _newBlock;
        _loaded = false;
        _buffer.clear();
    }

    uint16_t ZoltaPgBufferCacheBin::addBin(const velmor::Array<char>& record)
    {
        _readBinCache();
        // The record is added to the memory copy first, and its place is returned whether or not
        // the page has been written yet.
        const uint16_t place = ZoltaPgBinLayout::addRecord(_content, record);
        if (!_newBlock)
            _writeBinCache();
        return place;
    }

    void ZoltaPgBufferCacheBin::setBin(const velmor::Array<char>& record)
    {
        _readBinCache();
        ZoltaPgBinLayout::setRecord(_content, record);
        if (!_newBlock)
            _writeBinCache();
    }

    bool ZoltaPgBufferCacheBin::isEnoughSpace(int length)
    {
        _readBinCache();
        return ZoltaPgBinLayout::isEnoughSpace(_content.size(), length);
    }

    void ZoltaPgBufferCacheBin::sync()
    {
        // Only an unsealed new block has content that may not be on its page; for an existing
        // block this does nothing.
        if (_newBlock && !_sealed)
            _writeBinCache();
    }
}
