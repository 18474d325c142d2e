/*
 * Parks structures in a fixed run of blocks that starts at _firstBlock, and reads, visits or
 * empties them there. The object keeps no block contents between calls: each method opens the
 * blocks one at a time and leaves the byte format to ZoltaPgPendingAreaLayout. Parking plans first
 * and writes afterwards, so the index's writer lock has to be held across the whole call for the
 * plan to stay true.
 */
#include "zolta_pg_pending_area.h"

#include "pg_common/zolta_pg_buffer.h"
#include "zolta_pg_pending_area_layout.h"

namespace zolta
{
    namespace layout = ZoltaPgPendingAreaLayout;

    ZoltaPgPendingArea::ZoltaPgPendingArea(RelationData* index, uint32_t firstBlock)
        : _index(index), _firstBlock(firstBlock)
    {
    }

    bool ZoltaPgPendingArea::park(const std::vector<ZoltaPgPendingStructure>& structures)
    {
        // Where each structure goes, first fit over the blocks' free bytes, before any
        // block changes; the blocks are read only as far as needed (the first ones fill up
        // first).
        int used[layout::BLOCKS];
        // Blocks 0 to read - 1 have their entry in used filled in; the rest of the array is
        // uninitialized. The search goes up from 0 for each structure, so the first block it does
        // not know is exactly block read.
        int read = 0;
        int length = 0;
        std::vector<int> target(structures.size(), -1);
        for (size_t i = 0; i < structures.size(); i++)
        {
            // Leaving here or when the blocks run out is harmless, since nothing has been written
            // yet.
            if (!layout::storable(structures[i]))
                return false;
            const int bytes = layout::entryBytes(structures[i]);
            for (int b = 0; target[i] < 0; b++)
            {
                if (b == layout::BLOCKS)
                    return false;
                if (b == read)
                {
                    ZoltaPgBuffer block(_index, _firstBlock + static_cast<uint32_t>(b),
                                        ZoltaPgBuffer::BUFFER_ACCESS_READ);
                    const char* payload = block.getIndexData(length);
                    used[b] = layout::usedBytes(payload, length);
                    read++;
                }
                // An entry must fit the payload, and the block's used bytes without HEADER must
                // fit the 16-bit word that stores them. These are the same limits append applies.
                if (used[b] + bytes <= length && used[b] + bytes - layout::HEADER <= 0xFFFF)
                {
                    target[i] = b;
                    // Counts the planned entry at once, so that later structures of this call do
                    // not get the same space.
                    used[b] += bytes;
                }
            }
        }
        // Each target block is opened for writing once and takes its structures in their given
        // order. Blocks without a target are not opened, so an empty vector changes nothing and
        // returns true.
        for (int b = 0; b < layout::BLOCKS; b++)
        {
            bool any = false;
            for (const int t : target)
                any = any || t == b;
            if (!any)
                continue;
            ZoltaPgBuffer block(_index, _firstBlock + static_cast<uint32_t>(b), ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
            char* payload = block.getIndexData(length);
            // The plan has already made room, so a refusal means the block is not as it was
            // planned on. It throws instead of returning false because earlier structures may
            // already be written.
            for (size_t i = 0; i < structures.size(); i++)
                if (target[i] == b && !layout::append(payload, length, structures[i]))
                    throw ZoltaPgBuffer::Error("internal error: a structure planned for zolta pending block %u does "
                                               "not fit",
                                               _firstBlock + static_cast<uint32_t>(b));
            block.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        }
        return true;
    }

    // Appends to out without emptying it. Each block is consistent in itself, but the blocks are
    // not read as one snapshot.
    void ZoltaPgPendingArea::read(std::vector<ZoltaPgPendingStructure>& out)
    {
        for (int b = 0; b < layout::BLOCKS; b++)
        {
            ZoltaPgBuffer block(_index, _firstBlock + static_cast<uint32_t>(b), ZoltaPgBuffer::BUFFER_ACCESS_READ);
            int length = 0;
            const char* payload = block.getIndexData(length);
            layout::read(payload, length, out);
        }
    }

    // The views point into the block's payload, and the block is held only while its entries are
    // visited. A visitor must copy what it wants to keep.
    void ZoltaPgPendingArea::visit(const std::function<void(const layout::EntryView&)>& visitor)
    {
        for (int b = 0; b < layout::BLOCKS; b++)
        {
            ZoltaPgBuffer block(_index, _firstBlock + static_cast<uint32_t>(b), ZoltaPgBuffer::BUFFER_ACCESS_READ);
            int length = 0;
            const char* payload = block.getIndexData(length);
            layout::forEachEntry(payload, length, visitor);
        }
    }

    void ZoltaPgPendingArea::clear()
    {
        for (int b = 0; b < layout::BLOCKS; b++)
        {
            const uint32_t number = _firstBlock + static_cast<uint32_t>(b);
            int length = 0;
            {
                // The look under read access has its own scope, so this buffer is gone before the
                // same block is opened for writing. Empty blocks are skipped and stay unwritten:
                // with entries in 3 of the 16 blocks, 3 are rewritten.
                ZoltaPgBuffer block(_index, number, ZoltaPgBuffer::BUFFER_ACCESS_READ);
                const char* payload = block.getIndexData(length);
                if (layout::usedBytes(payload, length) == layout::HEADER)
                    continue;
            }
            ZoltaPgBuffer block(_index, number, ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
            char* payload = block.getIndexData(length);
            layout::clear(payload, length);
            block.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        }
    }
}
