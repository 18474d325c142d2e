/*
 * Makes the two basic changes to an index, appending a block and overwriting part of a payload,
 * through ZoltaPgBuffer. An append uses a buffer of its own, while an overwrite uses the caller's,
 * whose WAL mode decides between a patch and an ordinary write period.
 */
#include "zolta_pg_block_write.h"

#include <cstring>

#include "zolta_pg_buffer.h"
#include "zolta_pg_page_log.h"

namespace zolta
{
    uint32_t zoltaPgAppendBlock(RelationData* index, bool wal, const void* bytes, int length)
    {
        ZoltaPgBuffer buffer;
        buffer.setWalMode(wal);
        // The block count is also the number of the next block: with 12 blocks, 0 to 11, the new
        // one is 12. extendBuffer throws if another backend takes that number first.
        const uint32_t block = ZoltaPgBuffer::relationBlocks(index);
        buffer.extendBuffer(index, block);
        if (bytes != nullptr)
            buffer.formIndexTuple(bytes, length);
        else
            buffer.formEmptyIndexTuple(length);
        // Ends the write here, where a failure to log it still reaches the caller; the destructor
        // would abort an open write instead.
        buffer.clear();
        return block;
    }

    void zoltaPgWriteBytes(ZoltaPgBuffer& buffer, RelationData* index, uint32_t block, int offset, const void* bytes,
                           int length)
    {
        int size = 0;
        // A patch carries a few bytes with their place; larger changes go through a copy of
        // the page, whose delta holds only what changed.
        constexpr int PATCH_ROOM = ZoltaPgPageLog::MAX_PATCH_BYTES - 8;
        if (buffer.patchable() && length <= PATCH_ROOM)
        {
            char* payload = buffer.openPatch(index, block, size);
            if (offset < 0 || offset + length > size)
            {
                buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                throw ZoltaPgBuffer::Error("internal error: bytes %d-%d are out of zolta block %u", offset,
                                           offset + length - 1, block);
            }
            // Equal bytes add nothing to the patch.
            if (std::memcmp(payload + offset, bytes, static_cast<size_t>(length)) != 0)
                buffer.patch(payload + offset, bytes, length);
            // Also drops the lock; the pin stays with buffer, so the next write to the same block
            // needs no new lookup.
            buffer.finishPatch();
            return;
        }
        buffer.readBuffer(index, block, ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
        char* payload = buffer.getIndexData(size);
        if (offset < 0 || offset + length > size)
        {
            buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            throw ZoltaPgBuffer::Error("internal error: bytes %d-%d are out of zolta block %u", offset,
                                       offset + length - 1, block);
        }
        // getIndexData gave a pointer into the page of the write period, and the change of access
        // below finishes that period and its logging.
        std::memcpy(payload + offset, bytes, static_cast<size_t>(length));
        buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
    }
}
