/*
 * Reads and writes the 20-byte entries of one map block. A new block is a zeroed array in _entries
 * that sync writes out; an existing block is read and changed on its page. Public entry methods
 * check their indexes through fieldOffset before touching the page, so a bad index throws with no
 * access held. Reads then go through _readPayload and _release, while setEntry either writes the
 * page directly or, in WAL mode, patches the one entry.
 */
#include "zolta_pg_buffer_cache_map.h"

#include <cstring>

namespace zolta
{
    namespace
    {
        // The three 6-byte items and the 2-byte generation fill the entry's 20 bytes without a
        // gap, so no byte of it keeps an old value.
        void writeEntry(char* payload, int entry, const ZoltaPgMapEntry& value)
        {
            ZoltaPgMapLayout::writeItem(payload, entry, ZoltaPgMapLayout::TID, value.tid);
            ZoltaPgMapLayout::writeItem(payload, entry, ZoltaPgMapLayout::CMF, value.cmf);
            ZoltaPgMapLayout::writeItem(payload, entry, ZoltaPgMapLayout::XYZ, value.xyz);
            ZoltaPgMapLayout::writeGeneration(payload, entry, value.generation);
        }

        ZoltaPgMapEntry readEntry(const char* payload, int entry)
        {
            ZoltaPgMapEntry value;
            value.tid = ZoltaPgMapLayout::readItem(payload, entry, ZoltaPgMapLayout::TID);
            value.cmf = ZoltaPgMapLayout::readItem(payload, entry, ZoltaPgMapLayout::CMF);
            value.xyz = ZoltaPgMapLayout::readItem(payload, entry, ZoltaPgMapLayout::XYZ);
            value.generation = ZoltaPgMapLayout::readGeneration(payload, entry);
            return value;
        }
    }

    ZoltaPgBufferCacheMap::ZoltaPgBufferCacheMap(int block, RelationData* index, bool newBlock, bool walMode,
                                                 uint32_t reusableTailBoundary)
        : ZoltaPgBufferCache(block, index, newBlock, walMode, reusableTailBoundary)
    {
        if (newBlock)
        {
            _entries.resize(ZoltaPgMapLayout::PAYLOAD);
            // An entry that is never set therefore reads as zero block, offset and generation.
            std::memset(_entries.ptr(), 0, ZoltaPgMapLayout::PAYLOAD);
            _buffer.formIndexTuple(_entries.ptr(), ZoltaPgMapLayout::PAYLOAD);
            _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        }
    }

    ZoltaPgBufferCacheMap::~ZoltaPgBufferCacheMap() = default;

    // The pointer returned is for use until _release, which each reader calls once it has copied
    // its values out. When this method throws it has already given up the access itself.
    const char* ZoltaPgBufferCacheMap::_readPayload()
    {
        if (_newBlock)
            return _entries.ptr();
        int length = 0;
        char* payload = _openPayload(ZoltaPgBuffer::BUFFER_ACCESS_READ, length);
        // A payload of full length holds all 400 entries, so after this check an index accepted by
        // fieldOffset needs no further test.
        if (length < ZoltaPgMapLayout::PAYLOAD)
        {
            _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            throw Error("internal error: map index %d is out of range %d", ZoltaPgMapLayout::ENTRIES - 1,
                        length / ZoltaPgMapLayout::ENTRY_BYTES);
        }
        return payload;
    }

    void ZoltaPgBufferCacheMap::_release()
    {
        // In new-block mode _readPayload returned memory and opened nothing, so there is no access
        // to drop.
        if (!_newBlock)
            _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
    }

    void ZoltaPgBufferCacheMap::setEntry(int entry, const ZoltaPgMapEntry& value)
    {
        // Computed first for two reasons: it refuses a bad index before the page is opened, and it
        // is the entry's byte position for the patch below, such as 140 for entry 7.
        const int at = ZoltaPgMapLayout::fieldOffset(entry, ZoltaPgMapLayout::TID);
        if (_newBlock)
        {
            writeEntry(_entries.ptr(), entry, value);
            return;
        }
        int length = 0;
        // Both ways give the payload and its length, but what is opened by openPatch has to be
        // changed through patch and ended by finishPatch.
        char* payload = _walMode ? _buffer.openPatch(_index, static_cast<uint32_t>(_block), length)
                                 : _openPayload(ZoltaPgBuffer::BUFFER_ACCESS_WRITE, length);
        if (length < ZoltaPgMapLayout::PAYLOAD)
        {
            _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            throw Error("internal error: map index %d is out of range %d", entry,
                        length / ZoltaPgMapLayout::ENTRY_BYTES);
        }
        if (!_walMode)
        {
            writeEntry(payload, entry, value);
            _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            return;
        }
        // Twenty bytes of an entry: logged as they are, without a copy of the page.
        char bytes[ZoltaPgMapLayout::ENTRY_BYTES];
        // Entry 0 puts the fields at the start of the small buffer, giving the exact image that
        // belongs at payload + at.
        writeEntry(bytes, 0, value);
        // An entry that already has these values adds no patch; finishPatch still follows, to end
        // what openPatch began.
        if (std::memcmp(bytes, payload + at, ZoltaPgMapLayout::ENTRY_BYTES) != 0)
            _buffer.patch(payload + at, bytes, ZoltaPgMapLayout::ENTRY_BYTES);
        _buffer.finishPatch();
    }

    void ZoltaPgBufferCacheMap::getEntry(int entry, ZoltaPgMapEntry& value)
    {
        // Called only for its range check; the offset it returns is not needed.
        ZoltaPgMapLayout::fieldOffset(entry, ZoltaPgMapLayout::TID);
        const char* payload = _readPayload();
        value = readEntry(payload, entry);
        _release();
    }

    void ZoltaPgBufferCacheMap::getTidItem(int entry, ZoltaPgItemPointer& tid)
    {
        ZoltaPgMapLayout::fieldOffset(entry, ZoltaPgMapLayout::TID);
        const char* payload = _readPayload();
        tid = ZoltaPgMapLayout::readItem(payload, entry, ZoltaPgMapLayout::TID);
        _release();
    }

    void ZoltaPgBufferCacheMap::getTidItems(const int* entries, int count, ZoltaPgItemPointer* tids)
    {
        // All indexes are checked before the page is opened, so one bad index fails the whole call
        // with no access held and no output written.
        for (int i = 0; i < count; i++)
            ZoltaPgMapLayout::fieldOffset(entries[i], ZoltaPgMapLayout::TID);
        // The page is opened once for the whole batch, so the items come from one state of the
        // block.
        const char* payload = _readPayload();
        for (int i = 0; i < count; i++)
            tids[i] = ZoltaPgMapLayout::readItem(payload, entries[i], ZoltaPgMapLayout::TID);
        _release();
    }

    void ZoltaPgBufferCacheMap::getEntries(const int* entries, int count, ZoltaPgMapEntry* values)
    {
        for (int i = 0; i < count; i++)
            ZoltaPgMapLayout::fieldOffset(entries[i], ZoltaPgMapLayout::TID);
        // Reading the entries under one access also keeps each entry's items and generation
        // consistent with one another.
        const char* payload = _readPayload();
        for (int i = 0; i < count; i++)
            values[i] = readEntry(payload, entries[i]);
        _release();
    }

    void ZoltaPgBufferCacheMap::sync()
    {
        // An existing block needs nothing here, since setEntry has already put its changes on the
        // page.
        if (_newBlock)
            _writePayload(_entries.ptr(), ZoltaPgMapLayout::PAYLOAD);
    }
}
