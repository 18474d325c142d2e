/*
 * Holds one pinned block of an index at a time, together with its lock and the write in progress.
 * Gaining write access opens a write period in _beginWrite; giving it up through changeAccess or
 * clear ends the period in _finishWrite, before the lock goes. Depending on the WAL mode, the
 * period works on the shared page, through the page log or on a generic WAL copy. openPatch, patch
 * and finishPatch take the exclusive lock without such a period. Server errors arrive as
 * ZoltaPgServerFailure and are mostly rethrown as Error, after the pin, lock and write state are
 * put in order.
 */
#include "zolta_pg_buffer.h"

#include <cstring>

#include "pg_common/zolta_pg_server.h"
#include "zolta_pg_guard.h"
#include "zolta_pg_page_log.h"
#include "zolta_pg_released_scope.h"

extern "C"
{
#include "access/generic_xlog.h"
#include "access/itup.h"
#include "access/xloginsert.h"
#include "storage/buf_internals.h"
#include "storage/bufmgr.h"
#include "storage/bufpage.h"
#include "utils/rel.h"
}

namespace zolta
{
    namespace
    {
        // The index of the live InitForkScope, or null: one backend writes one empty
        // index at a time.
        RelationData* initForkIndex = nullptr;

        // The scope's index is written to its init fork, the one the server copies over the main
        // fork when it resets an unlogged relation after a crash.
        ForkNumber forkOf(RelationData* index)
        {
            return index == initForkIndex ? INIT_FORKNUM : MAIN_FORKNUM;
        }

        int serverLockMode(int access)
        {
            return access == ZoltaPgBuffer::BUFFER_ACCESS_WRITE  ? BUFFER_LOCK_EXCLUSIVE
                   : access == ZoltaPgBuffer::BUFFER_ACCESS_READ ? BUFFER_LOCK_SHARE
                                                                 : BUFFER_LOCK_UNLOCK;
        }

        void reportCleanupWarning(const char* text)
        {
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                // errstart returns false when the warning would go nowhere, and then the message
                // must not be built.
                if (errstart(WARNING, TEXTDOMAIN))
                {
                    errmsg("%s", text);
                    errfinish(__FILE__, __LINE__, "~ZoltaPgBuffer");
                }
            });
        }
    }

    ZoltaPgBuffer::ZoltaPgBuffer() = default;

    ZoltaPgBuffer::ZoltaPgBuffer(RelationData* index, uint32_t block, int access)
    {
        readBuffer(index, block, access);
    }

    ZoltaPgBuffer::~ZoltaPgBuffer()
    {
        // The server has let go of the pin and the lock, and a write state lived in the
        // statement's memory.
        if (ZoltaPgReleasedScope::active())
        {
            // Calling the server now would release a pin it no longer counts, so only the fields
            // are reset.
            _forget();
            return;
        }
        try
        {
            // A write still open here was not ended by its user, perhaps because an exception is
            // passing, so it is given up. clear then finds no page to finish and releases just the
            // lock and the pin.
            if (_access == BUFFER_ACCESS_WRITE)
                _abortWrite();
            clear();
        }
        catch (const velmor::Exception& e)
        {
            char text[velmor::Exception::MESSAGE_SIZE];
            // An exception leaving a destructor would end the process, so the failure becomes a
            // warning, and a failure of the warning itself is swallowed.
            snprintf(text, sizeof(text), "internal error while cleaning up zolta block %u: %s", _block, e.message());
            try
            {
                reportCleanupWarning(text);
            }
            catch (...)
            {
            }
        }
        catch (...)
        {
            char text[velmor::Exception::MESSAGE_SIZE];
            snprintf(text, sizeof(text), "internal error while cleaning up zolta block %u", _block);
            try
            {
                reportCleanupWarning(text);
            }
            catch (...)
            {
            }
        }
    }

    // Asking again for the block already held keeps the pin and changes only the lock. With the
    // same access nothing happens at all, and an open write period goes on.
    int ZoltaPgBuffer::readBuffer(RelationData* index, uint32_t block, int access)
    {
        if (_buffer != 0 && _index == index && _block == block)
        {
            changeAccess(access);
            return _buffer;
        }
        // Finishes a write still open on the former block, so an error thrown here may concern
        // that block and not the new one.
        clear();
        Buffer buffer = InvalidBuffer;
        try
        {
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                buffer = ReadBufferExtended(index, forkOf(index), block, RBM_NORMAL, NULL);
            });
        }
        catch (const ZoltaPgServerFailure& e)
        {
            throw Error("internal error: can not read the buffer %d: %s", static_cast<int>(block), e.message());
        }
        _holdPinned(index, block, buffer, access);
        if (access == BUFFER_ACCESS_WRITE)
        {
            try
            {
                // The exclusive lock is already held, as the write period must start from a page
                // nobody else is changing.
                _beginWrite(false);
            }
            catch (...)
            {
                // Ends whatever part of the write was started before the lock and the pin go.
                _abortWrite();
                _unpinQuietly();
                throw;
            }
        }
        return _buffer;
    }

    int ZoltaPgBuffer::readRecentBuffer(RelationData* index, uint32_t block, int access, int& recent)
    {
        // A guess from another scan is only ever checked by the server against the block's
        // tag under the buffer header's lock; a buffer number beyond the pool is no guess.
        if (recent <= 0 || recent > NBuffers || access == BUFFER_ACCESS_WRITE || RelationUsesLocalBuffers(index) ||
            (_buffer != 0 && _index == index && _block == block))
        {
            // Writes, local buffers, an unusable guess and a block already held take the ordinary
            // path, which also stores the right buffer number in recent for the next call.
            recent = readBuffer(index, block, access);
            return recent;
        }
        clear();
        const Buffer guess = recent;
        bool pinned = false;
        try
        {
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                // The server pins the buffer only if it still holds this block, and returns false
                // otherwise.
                pinned = ReadRecentBuffer(index->rd_node, forkOf(index), block, guess);
            });
        }
        catch (const ZoltaPgServerFailure& e)
        {
            throw Error("internal error: can not read the buffer %d: %s", static_cast<int>(block), e.message());
        }
        if (!pinned)
        {
            // The buffer was given to another block in the meantime; the ordinary lookup replaces
            // the stale guess.
            recent = readBuffer(index, block, access);
            return recent;
        }
        _holdPinned(index, block, guess, access);
        return _buffer;
    }

    void ZoltaPgBuffer::_holdPinned(RelationData* index, uint32_t block, int buffer, int access)
    {
        _buffer = buffer;
        _block = block;
        _index = index;
        // No lock is held yet. If _lock throws, _unpinQuietly must see this and release the pin
        // alone.
        _access = BUFFER_ACCESS_NONE;
        try
        {
            _lock(access);
        }
        catch (...)
        {
            _unpinQuietly();
            throw;
        }
        _access = access;
    }

    // Gives the processor hints only and takes neither pin nor lock, so the buffer may hold
    // another block by now; nothing read here may be relied on.
    void ZoltaPgBuffer::prefetchRecent(int recent, const int* offsets, int count)
    {
        if (recent <= 0 || recent > NBuffers)
            return;
        __builtin_prefetch(GetBufferDescriptor(recent - 1));
        // Buffer numbers start at 1 and pages at 0: with 8192-byte blocks, buffer 3 has its page
        // at byte 16384.
        const char* page = BufferBlocks + static_cast<size_t>(recent - 1) * BLCKSZ;
        __builtin_prefetch(page);
        for (int i = 0; i < count; i++)
            if (offsets[i] >= 0 && offsets[i] < BLCKSZ)
                __builtin_prefetch(page + offsets[i]);
    }

    // Takes the lock but leaves _access to the caller, who sets it once this returns. The block
    // must not be locked already, since the server's page locks do not nest.
    void ZoltaPgBuffer::_lock(int access)
    {
        if (access == BUFFER_ACCESS_NONE)
            return;
        const Buffer buffer = _buffer;
        const int mode = serverLockMode(access);
        try
        {
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] { LockBuffer(buffer, mode); });
        }
        catch (const ZoltaPgServerFailure& e)
        {
            throw Error("internal error: can not lock the buffer %d: %s", buffer, e.message());
        }
    }

    // Drops the lock (when one is held) and the pin of a failed operation without
    // throwing, and forgets the block.
    void ZoltaPgBuffer::_unpinQuietly()
    {
        const Buffer buffer = _buffer;
        // Read from _access, so a caller must not set it before the lock is really held.
        const bool locked = _access != BUFFER_ACCESS_NONE;
        try
        {
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                if (locked)
                    UnlockReleaseBuffer(buffer);
                else
                    ReleaseBuffer(buffer);
            });
        }
        catch (...)
        {
        }
        // Done even if the release failed, so that the destructor does not try a second time.
        _forget();
    }

    // Resets the fields without calling the server for the pin, the lock or the generic WAL state;
    // these must have been dealt with before or have gone with the statement. The WAL modes and
    // the tail boundary stay as set.
    void ZoltaPgBuffer::_forget()
    {
        _buffer = 0;
        _access = BUFFER_ACCESS_NONE;
        _block = 0;
        _index = nullptr;
        _writeState = nullptr;
        if (_pageLog)
            _pageLog->abort();
        _page = nullptr;
        _aborted = false;
    }

    // Returns the block pinned, locked for writing and freshly initialised, with its write period
    // open. The block may be the next one of the relation or an existing one; a gap is refused.
    // With 12 blocks, 12 extends the index, 5 is initialised again if the boundary permits, and 13
    // throws.
    int ZoltaPgBuffer::extendBuffer(RelationData* index, uint32_t block)
    {
        // A block already held is returned as it is, without being initialised or having its
        // access changed.
        if (_buffer != 0 && _index == index && _block == block)
            return _buffer;
        clear();

        const BlockNumber blocks = relationBlocks(index);
        if (block > blocks)
            throw Error("internal error: access to noncontiguous page in zolta index");

        Buffer buffer = InvalidBuffer;
        if (block == blocks)
        {
            try
            {
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
#if PG_VERSION_NUM >= 160000
                    buffer = ExtendBufferedRel(BMR_REL(index), forkOf(index), NULL, 0);
#else
                    buffer = ReadBufferExtended(index, forkOf(index), P_NEW, RBM_NORMAL, NULL);
#endif
                });
            }
            catch (const ZoltaPgServerFailure& e)
            {
                throw Error("internal error: can not create a new buffer %s", e.message());
            }
            // The count was read earlier, so another backend may have extended the index since. If
            // 12 was expected and the server hands out 13, the block is let go and the call fails.
            const BlockNumber got = BufferGetBlockNumber(buffer);
            if (got != block)
            {
                _buffer = buffer;
                _unpinQuietly();
                throw Error("internal error: unexpected relation size: %u, should be %u", got, block);
            }
        }
        else
        {
            try
            {
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                    buffer = ReadBufferExtended(index, forkOf(index), block, RBM_NORMAL, NULL);
                });
            }
            catch (const ZoltaPgServerFailure& e)
            {
                throw Error("internal error: can not read the existing buffer: %s", e.message());
            }
        }
        _buffer = buffer;
        _index = index;
        _block = block;
        // The same order as in _holdPinned: _access becomes write only after the lock is taken, so
        // a failure in between releases just the pin.
        _access = BUFFER_ACCESS_NONE;
        try
        {
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] { LockBuffer(buffer, BUFFER_LOCK_EXCLUSIVE); });
        }
        catch (const ZoltaPgServerFailure& e)
        {
            _unpinQuietly();
            throw Error("internal error: can not lock the buffer: %s", e.message());
        }
        _access = BUFFER_ACCESS_WRITE;

        // An initialised block below the boundary is published: other transactions may
        // already see what it holds.
        if (block < blocks && !PageIsNew(BufferGetPage(buffer)) && block < _reusableTailBoundary)
        {
            _unpinQuietly();
            throw Error("internal error: refusing to initialize published zolta index block %u", block);
        }

        try
        {
            // Asks for a full image because the page is built from nothing, and a difference from
            // its old bytes would be of no use.
            _beginWrite(true);
        }
        catch (...)
        {
            _unpinQuietly();
            throw;
        }
        char* page = _page;
        try
        {
            // In generic WAL mode page is the server's working copy, so the shared page changes
            // only when the write is finished.
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] { PageInit(page, BLCKSZ, 0); });
        }
        catch (const ZoltaPgServerFailure& e)
        {
            _abortWrite();
            _unpinQuietly();
            throw Error("internal error: can not initialize the page: %s", e.message());
        }
        return _buffer;
    }

    // Any change passes through the unlocked state, even from read to write, so another backend
    // may alter the page in between. What was read under the old lock must be read again, and
    // pointers into the old write period no longer hold.
    void ZoltaPgBuffer::changeAccess(int access)
    {
        if (_buffer == 0 || access == _access)
            return;
        // A patch that was not finished is dropped with its lock.
        if (_pageLog && _pageLog->patching())
            _pageLog->abort();
        // Must come before the unlock: the page has to be marked dirty and logged while the
        // exclusive lock still protects it.
        _finishWrite();
        const Buffer buffer = _buffer;
        if (_access != BUFFER_ACCESS_NONE)
        {
            try
            {
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] { LockBuffer(buffer, BUFFER_LOCK_UNLOCK); });
            }
            catch (const ZoltaPgServerFailure& e)
            {
                throw Error("internal error: can not lock the buffer %d: %s", buffer, e.message());
            }
            // Set at once, so that if the next lock fails the object knows it holds only the pin.
            _access = BUFFER_ACCESS_NONE;
        }
        _lock(access);
        _access = access;
        if (access == BUFFER_ACCESS_WRITE)
            _beginWrite(false);
    }

    void ZoltaPgBuffer::clear()
    {
        if (_buffer == 0)
            return;
        if (ZoltaPgReleasedScope::active())
        {
            // As in the destructor, the server has already released everything, so there is
            // neither a write to finish nor a pin to return.
            _forget();
            return;
        }
        // If finishing throws, the lock and the pin are still recorded here, and a later clear or
        // the destructor releases them.
        _finishWrite();
        const Buffer buffer = _buffer;
        const bool locked = _access != BUFFER_ACCESS_NONE;
        try
        {
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                if (locked)
                    UnlockReleaseBuffer(buffer);
                else
                    ReleaseBuffer(buffer);
            });
        }
        catch (const ZoltaPgServerFailure& e)
        {
            throw Error("internal error: can not release the buffer %d: %s", buffer, e.message());
        }
        _forget();
    }

    // Sets _page to the bytes the caller may change. The exclusive lock must be held, and _walMode
    // and _rawPageWalMode must stay as they are until _finishWrite, which uses them to choose how
    // to end the period.
    void ZoltaPgBuffer::_beginWrite(bool fullImage)
    {
        if (_buffer == 0)
            throw Error("internal error: can not begin writing an invalid zolta buffer");
        _aborted = false;
        const Buffer buffer = _buffer;
        if (!_walMode || _rawPageWalMode)
        {
            // Without logging, or in raw-page mode, changes go straight to the shared page;
            // _finishWrite marks it dirty or logs its image.
            _page = BufferGetPage(buffer);
            return;
        }
        if (!fullImage)
        {
            // Made on first use and then kept, so a buffer that only reads never allocates one.
            if (!_pageLog)
                _pageLog = std::make_unique<ZoltaPgPageLog>();
            _page = _pageLog->begin(buffer);
            return;
        }
        Relation index = _index;
        GenericXLogState* state = nullptr;
        Page page = nullptr;
        const int flags = GENERIC_XLOG_FULL_IMAGE;
        try
        {
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                state = GenericXLogStart(index);
                page = GenericXLogRegisterBuffer(state, buffer, flags);
            });
        }
        catch (const ZoltaPgServerFailure& e)
        {
            // A state means that the start succeeded and registering the buffer failed; it has to
            // be aborted, as nothing else knows of it yet.
            if (state != nullptr)
            {
                try
                {
                    zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] { GenericXLogAbort(state); });
                }
                catch (...)
                {
                }
            }
            throw Error("internal error: can not start WAL for zolta block %u: %s", _block, e.message());
        }
        // Stored only after both calls succeeded, so a set _writeState has its buffer registered.
        _writeState = state;
        _page = page;
    }

    // Ends the write period in the way it was begun: page log, generic WAL record, whole page
    // image or a plain dirty mark. Callers run it under the exclusive lock.
    void ZoltaPgBuffer::_finishWrite()
    {
        // No page means no period: the block was only read, was opened for a patch, or its write
        // was aborted.
        if (_buffer == 0 || _page == nullptr)
        {
            _aborted = false;
            return;
        }
        if (_aborted)
        {
            _page = nullptr;
            _aborted = false;
            return;
        }
        const Buffer buffer = _buffer;
        if (_pageLog && _pageLog->active())
        {
            // Cleared before the call, so that after a failure the destructor does not try to
            // finish the same write again.
            _page = nullptr;
            try
            {
                _pageLog->finish(_index, buffer);
            }
            catch (const ZoltaPgServerFailure& e)
            {
                throw Error("internal error: can not finish WAL for zolta block %u: %s", _block, e.message());
            }
            return;
        }
        if (_writeState != nullptr)
        {
            GenericXLogState* state = _writeState;
            // The state is given up before the call for the same reason: a failed finish must be
            // followed neither by another finish nor by an abort.
            _writeState = nullptr;
            _page = nullptr;
            try
            {
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] { GenericXLogFinish(state); });
            }
            catch (const ZoltaPgServerFailure& e)
            {
                throw Error("internal error: can not finish WAL for zolta block %u: %s", _block, e.message());
            }
            return;
        }
        _page = nullptr;
        if (_rawPageWalMode && _walMode)
        {
            Relation index = _index;
            // The page is not standard: the metapage's fields lie where the server would
            // take the hole between lower and upper, so the whole image is logged.
            try
            {
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                    if (RelationNeedsWAL(index))
                    {
                        // Between dirtying the page and logging it no error may escape, or a
                        // changed page could reach the disk without its record; inside the
                        // critical section the server turns an error into a panic. The page is
                        // dirtied first, as the server's rules for WAL demand.
                        START_CRIT_SECTION();
                        MarkBufferDirty(buffer);
                        log_newpage_buffer(buffer, false);
                        END_CRIT_SECTION();
                    }
                    else
                        MarkBufferDirty(buffer);
                });
            }
            catch (const ZoltaPgServerFailure& e)
            {
                throw Error("internal error: can not set buffer dirty %d: %s", buffer, e.message());
            }
            return;
        }
        try
        {
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] { MarkBufferDirty(buffer); });
        }
        catch (const ZoltaPgServerFailure& e)
        {
            throw Error("internal error: can not set buffer dirty %d: %s", buffer, e.message());
        }
    }

    // Gives up the write period but keeps the lock and the pin, which the caller releases. The
    // page log or generic WAL state is aborted; in the modes that work on the shared page
    // directly, only the period ends.
    void ZoltaPgBuffer::_abortWrite()
    {
        if (_pageLog && _pageLog->active())
        {
            _pageLog->abort();
            _page = nullptr;
            _aborted = true;
            return;
        }
        if (_writeState != nullptr)
        {
            GenericXLogState* state = _writeState;
            // Forgotten before the abort, so a failure in it can not lead to a second one.
            _writeState = nullptr;
            _page = nullptr;
            _aborted = true;
            try
            {
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] { GenericXLogAbort(state); });
            }
            catch (const ZoltaPgServerFailure& e)
            {
                throw Error("internal error: can not abort WAL for zolta block %u: %s", _block, e.message());
            }
            return;
        }
        _page = nullptr;
        _aborted = true;
    }

    // During a write period this is the page being written, which may be a copy, so the caller
    // sees its own changes; otherwise it is the shared page. With no block held it is null.
    char* ZoltaPgBuffer::getIndexPage()
    {
        if (_page != nullptr)
            return _page;
        if (_buffer == 0)
            return nullptr;
        return BufferGetPage(_buffer);
    }

    // Stores the bytes as the single attribute of an index tuple, so the page stays one the server
    // can parse. The server rounds the tuple up to its alignment: 100 bytes and an 8-byte header
    // make 108, stored as 112 with 8-byte alignment, so getIndexData later reports 104. Call it on
    // a page just initialised by extendBuffer.
    void ZoltaPgBuffer::formIndexTuple(const void* data, int length)
    {
        // A fixed-length attribute of no bytes is not one the server can lay out.
        if (length <= 0)
        {
            // On failure the write is aborted first, so that a page without its tuple is not
            // logged when the buffer is cleared.
            _abortWrite();
            throw Error("internal error: can not form index tuple: %s", "empty payload");
        }
        Page page = getIndexPage();
        const void* bytes = data;
        OffsetNumber added = InvalidOffsetNumber;
        try
        {
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                TupleDesc desc = CreateTemplateTupleDesc(1);
                Form_pg_attribute attr = TupleDescAttr(desc, 0);
                std::memset(attr, 0, ATTRIBUTE_FIXED_PART_SIZE);
                attr->attnum = 1;
                // A positive attlen makes this a fixed-length attribute, copied as it is with no
                // length word in front. The type is 16 bits wide, which limits length to 32767.
                attr->attlen = static_cast<int16>(length);
                attr->attbyval = false;
                // Byte alignment puts the data directly after the tuple header, where getIndexData
                // expects it.
                attr->attalign = TYPALIGN_CHAR;
                attr->attstorage = TYPSTORAGE_PLAIN;
                attr->attcacheoff = -1;
                attr->atttypmod = -1;
                Datum values[1] = {PointerGetDatum(bytes)};
                bool nulls[1] = {false};
                IndexTuple tuple = index_form_tuple(desc, values, nulls);
                // The server picks the first free slot, which on a new page is item 1, the one
                // getIndexData reads.
                added = PageAddItemExtended(page, reinterpret_cast<Item>(tuple), MAXALIGN(IndexTupleSize(tuple)),
                                            InvalidOffsetNumber, 0);
                pfree(tuple);
                FreeTupleDesc(desc);
            });
        }
        catch (const ZoltaPgServerFailure& e)
        {
            _abortWrite();
            throw Error("internal error: can not form index tuple: %s", e.message());
        }
        // The server reports a page without enough room by this value and not by an error, so it
        // needs its own check.
        if (added == InvalidOffsetNumber)
        {
            _abortWrite();
            throw Error("internal error: failed to add index item");
        }
    }

    void ZoltaPgBuffer::formEmptyIndexTuple(int length)
    {
        // A zeroed payload as large as any block's: the caller's length is at most 8150.
        char* zeros = nullptr;
        zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
            // At least one byte is taken, so a length of 0 still reaches formIndexTuple, which
            // refuses it.
            zeros = static_cast<char*>(palloc0(length > 0 ? length : 1));
        });
        try
        {
            formIndexTuple(zeros, length);
        }
        catch (...)
        {
            // The tuple holds its own copy of the zeros, so they are freed on success and on
            // failure alike.
            pfree(zeros);
            throw;
        }
        pfree(zeros);
    }

    // Returns a pointer into the page itself, not a copy. It holds only while the block stays
    // pinned and in its present access; under write access, changes made through it belong to the
    // write period. length includes any alignment bytes at the end of the tuple.
    char* ZoltaPgBuffer::getIndexData(int& length)
    {
        Page page = getIndexPage();
        const int block = static_cast<int>(_block);
        // A block added to the relation but never initialised is all zero; it has to be caught
        // before its item pointers are read.
        if (page == nullptr || PageIsNew(page))
            throw Error("internal error: uninitialized zolta index block %d", block);
        if (PageGetMaxOffsetNumber(page) < FirstOffsetNumber)
            throw Error("internal error: zolta index block %d has no index tuple", block);
        ItemId item = PageGetItemId(page, FirstOffsetNumber);
        if (!ItemIdIsNormal(item))
            throw Error("internal error: zolta index block %d has an invalid index tuple", block);
        IndexTuple tuple = reinterpret_cast<IndexTuple>(PageGetItem(page, item));
        const int size = static_cast<int>(IndexTupleSize(tuple));
        const int header = static_cast<int>(IndexInfoFindDataOffset(tuple->t_info));
        if (size < header)
            throw Error("internal error: corrupted block %d data len is %d", block, size - header);
        char* data = reinterpret_cast<char*>(tuple) + header;
        if (data == nullptr)
            throw Error("internal error: empty ptr data for the block %d", block);
        // The header is taken off the tuple's size: a tuple of 112 bytes with an 8-byte header
        // leaves 104 for the payload.
        length = size - header;
        return data;
    }

    // Overwrites the payload in place and leaves the tuple's size alone, so a shorter replacement
    // is followed by zeros and the capacity stays the same. It needs write access.
    void ZoltaPgBuffer::replaceIndexData(const void* data, int length)
    {
        int capacity = 0;
        char* payload = getIndexData(capacity);
        if (length > capacity)
            throw Error("internal error: replacement data size %d exceeds zolta block %u capacity %d", length, _block,
                        capacity);
        // memmove allows data to point into this same payload.
        if (length > 0)
            std::memmove(payload, data, static_cast<size_t>(length));
        std::memset(payload + length, 0, static_cast<size_t>(capacity - length));
    }

    uint32_t ZoltaPgBuffer::relationBlocks(RelationData* index)
    {
        BlockNumber blocks = 0;
        try
        {
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                // Counts the fork that forkOf chooses, so inside an InitForkScope an empty init
                // fork gives 0, even if the main fork has blocks.
                blocks = RelationGetNumberOfBlocksInFork(index, forkOf(index));
            });
        }
        catch (const ZoltaPgServerFailure& e)
        {
            throw Error("internal error: can not get number of blocks: %s", e.message());
        }
        return blocks;
    }

    ZoltaPgBuffer::InitForkScope::InitForkScope(RelationData* index)
    {
        // A constructor that throws runs no destructor, so the refused scope leaves the first
        // one's index in place.
        if (initForkIndex != nullptr)
            throw Error("internal error: an empty zolta index is being written already");
        initForkIndex = index;
    }

    ZoltaPgBuffer::InitForkScope::~InitForkScope()
    {
        initForkIndex = nullptr;
    }

    void ZoltaPgBuffer::setWalMode(bool on)
    {
        // The mode chooses how a write is begun and how it is ended; changing it in between would
        // end the write in a way that does not match its start.
        if (_access == BUFFER_ACCESS_WRITE || _writeState != nullptr)
            throw Error("internal error: can not change WAL mode while a zolta buffer is being written");
        _walMode = on;
    }

    void ZoltaPgBuffer::setRawPageWalMode(bool on)
    {
        if (_access == BUFFER_ACCESS_WRITE || _writeState != nullptr)
            throw Error("internal error: can not change raw-page WAL mode while a zolta buffer is being written");
        _rawPageWalMode = on;
    }

    void ZoltaPgBuffer::setReusableTailBoundary(uint32_t block)
    {
        // Stricter than the mode setters: even a block held only for reading must be cleared
        // first. extendBuffer refuses to initialise again an initialised block numbered below the
        // boundary.
        if (_buffer != 0 || _writeState != nullptr)
            throw Error("internal error: can not change reusable tail boundary while a zolta buffer is active");
        _reusableTailBoundary = block;
    }
}

namespace zolta
{
    // Locks the block exclusively and returns its payload for comparing and for locating the bytes
    // to change. The changes themselves go through patch, and finishPatch logs them and unlocks.
    char* ZoltaPgBuffer::openPatch(RelationData* index, uint32_t block, int& length, bool large)
    {
        if (!_walMode || _rawPageWalMode)
            throw Error("internal error: a patch of zolta block %u needs the generic WAL mode", block);
        // Giving up any access first finishes a write still open on this block, and leaves it
        // pinned but unlocked for the exclusive lock below.
        readBuffer(index, block, BUFFER_ACCESS_NONE);
        _lock(BUFFER_ACCESS_WRITE);
        // Exclusive, but no write period: _finishWrite has nothing to finish.
        _access = BUFFER_ACCESS_WRITE;
        // With no page of a write period, getIndexData below reads the shared page, and patch can
        // turn its pointers into page offsets.
        _page = nullptr;
        if (!_pageLog)
            _pageLog = std::make_unique<ZoltaPgPageLog>();
        _pageLog->beginPatch(large);
        return getIndexData(length);
    }

    // where must point into the shared page, as the payload from openPatch does; it is passed on
    // as a distance from the page start. A pointer outside the page, a call without an open patch
    // and a patch the log refuses all end in the same error.
    void ZoltaPgBuffer::patch(const void* where, const void* bytes, int length)
    {
        const char* page = _buffer != 0 ? BufferGetPage(_buffer) : nullptr;
        const char* at = static_cast<const char*>(where);
        if (!_pageLog || !_pageLog->patching() || page == nullptr || at < page || at >= page + BLCKSZ ||
            !_pageLog->addPatch(static_cast<int>(at - page), bytes, length))
            throw Error("internal error: invalid patch of %d bytes for zolta block %u", length, _block);
    }

    void ZoltaPgBuffer::finishPatch()
    {
        // Does nothing when no patch is open, and then leaves the lock as it is.
        if (!_pageLog || !_pageLog->patching())
            return;
        try
        {
            _pageLog->finishPatch(_index, _buffer);
        }
        catch (const ZoltaPgServerFailure& e)
        {
            throw Error("internal error: can not finish WAL for zolta block %u: %s", _block, e.message());
        }
        // The patch is logged by now, so only the lock is dropped; the pin stays for the next use
        // of the block.
        changeAccess(BUFFER_ACCESS_NONE);
    }
}
