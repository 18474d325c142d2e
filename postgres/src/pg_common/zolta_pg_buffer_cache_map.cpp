#include "zolta_pg_buffer_cache_map.h"

#include <cstring>

namespace zolta
{
    ZoltaPgBufferCacheMap::ZoltaPgBufferCacheMap(int block, RelationData* index, bool newBlock, bool walMode,
                                                 uint32_t reusableTailBoundary)
        : ZoltaPgBufferCache(block, index, newBlock, walMode, reusableTailBoundary)
    {
        if (newBlock)
        {
            _entries.resize(ZoltaPgMapLayout::PAYLOAD);
            std::memset(_entries.ptr(), 0, ZoltaPgMapLayout::PAYLOAD);
            _buffer.formIndexTuple(_entries.ptr(), ZoltaPgMapLayout::PAYLOAD);
            _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        }
    }

    ZoltaPgBufferCacheMap::~ZoltaPgBufferCacheMap() = default;

    void ZoltaPgBufferCacheMap::_set(int entry, ZoltaPgMapLayout::Field field, const ZoltaPgItemPointer& item)
    {
        ZoltaPgMapLayout::fieldOffset(entry, field);
        if (_newBlock)
        {
            ZoltaPgMapLayout::writeItem(_entries.ptr(), entry, field, item);
            return;
        }
        int length = 0;
        if (_walMode)
        {
            // Six bytes of an entry: logged as they are, without a copy of the page.
            char* payload = _buffer.openPatch(_index, static_cast<uint32_t>(_block), length);
            if (length < ZoltaPgMapLayout::PAYLOAD)
            {
                _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                throw Error("internal error: map index %d is out of range %d", entry,
                            length / ZoltaPgMapLayout::ENTRY_BYTES);
            }
            // The field as entry 0 of a scratch entry lays it out.
            char bytes[ZoltaPgMapLayout::ENTRY_BYTES];
            ZoltaPgMapLayout::writeItem(bytes, 0, field, item);
            const int at = ZoltaPgMapLayout::fieldOffset(entry, field);
            constexpr int ITEM_BYTES = 6;
            if (std::memcmp(bytes + field, payload + at, ITEM_BYTES) != 0)
                _buffer.patch(payload + at, bytes + field, ITEM_BYTES);
            _buffer.finishPatch();
            return;
        }
        char* payload = _openPayload(ZoltaPgBuffer::BUFFER_ACCESS_WRITE, length);
        if (length < ZoltaPgMapLayout::PAYLOAD)
            throw Error("internal error: map index %d is out of range %d", entry, length / ZoltaPgMapLayout::ENTRY_BYTES);
        ZoltaPgMapLayout::writeItem(payload, entry, field, item);
        _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
    }

    void ZoltaPgBufferCacheMap::_get(int entry, ZoltaPgMapLayout::Field field, ZoltaPgItemPointer& item)
    {
        ZoltaPgMapLayout::fieldOffset(entry, field);
        if (_newBlock)
        {
            item = ZoltaPgMapLayout::readItem(_entries.ptr(), entry, field);
            return;
        }
        int length = 0;
        char* payload = _openPayload(ZoltaPgBuffer::BUFFER_ACCESS_READ, length);
        if (length < ZoltaPgMapLayout::PAYLOAD)
        {
            _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            throw Error("internal error: map index %d is out of range %d", entry, length / ZoltaPgMapLayout::ENTRY_BYTES);
        }
        item = ZoltaPgMapLayout::readItem(payload, entry, field);
        _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
    }

    void ZoltaPgBufferCacheMap::setTidItem(int entry, const ZoltaPgItemPointer& tid)
    {
        _set(entry, ZoltaPgMapLayout::TID, tid);
    }

    void ZoltaPgBufferCacheMap::setCmfItem(int entry, const ZoltaPgItemPointer& place)
    {
        _set(entry, ZoltaPgMapLayout::CMF, place);
    }

    void ZoltaPgBufferCacheMap::setXyzItem(int entry, const ZoltaPgItemPointer& place)
    {
        _set(entry, ZoltaPgMapLayout::XYZ, place);
    }

    void ZoltaPgBufferCacheMap::getTidItem(int entry, ZoltaPgItemPointer& tid)
    {
        _get(entry, ZoltaPgMapLayout::TID, tid);
    }

    void ZoltaPgBufferCacheMap::getTidItems(const int* entries, int count, ZoltaPgItemPointer* tids)
    {
        for (int i = 0; i < count; i++)
            ZoltaPgMapLayout::fieldOffset(entries[i], ZoltaPgMapLayout::TID);
        if (_newBlock)
        {
            for (int i = 0; i < count; i++)
                tids[i] = ZoltaPgMapLayout::readItem(_entries.ptr(), entries[i], ZoltaPgMapLayout::TID);
            return;
        }
        int length = 0;
        char* payload = _openPayload(ZoltaPgBuffer::BUFFER_ACCESS_READ, length);
        if (length < ZoltaPgMapLayout::PAYLOAD)
        {
            _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            throw Error("internal error: map index %d is out of range %d", count > 0 ? entries[0] : 0,
                        length / ZoltaPgMapLayout::ENTRY_BYTES);
        }
        for (int i = 0; i < count; i++)
            tids[i] = ZoltaPgMapLayout::readItem(payload, entries[i], ZoltaPgMapLayout::TID);
        _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
    }

    void ZoltaPgBufferCacheMap::getCmfItem(int entry, ZoltaPgItemPointer& place)
    {
        _get(entry, ZoltaPgMapLayout::CMF, place);
    }

    void ZoltaPgBufferCacheMap::getXyzItem(int entry, ZoltaPgItemPointer& place)
    {
        _get(entry, ZoltaPgMapLayout::XYZ, place);
    }

    void ZoltaPgBufferCacheMap::sync()
    {
        if (_newBlock)
            _writePayload(_entries.ptr(), ZoltaPgMapLayout::PAYLOAD);
    }
}
