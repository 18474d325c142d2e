/*
 * Keeps the list of a section's bins in memory and mirrors it in directory blocks of fixed-size
 * entries. An existing section is read with load before its entries are used; after that append
 * and set change the memory copy and write the one changed entry through at once. While building,
 * they change memory alone and store writes the directory blocks at the end. The caller owns the
 * array of directory block numbers, and append and store fill in the numbers of blocks they make.
 * findReusable offers bins that were freed long enough ago to be taken again.
 */
#include "zolta_pg_bin_directory.h"

#include <cstring>

#include "zolta_pg_block_write.h"
#include "zolta_pg_buffer_bytes.h"
#include "zolta_pg_guard.h"
#include "zolta_pg_server.h"

extern "C"
{
#include "utils/snapmgr.h"
}

namespace zolta
{
    namespace layout = ZoltaPgSectionLayout;
    using ZoltaPgBufferBytes::readLe32;
    using ZoltaPgBufferBytes::readLe64;
    using ZoltaPgBufferBytes::writeLe32;
    using ZoltaPgBufferBytes::writeLe64;

    ZoltaPgBinDirectory::ZoltaPgBinDirectory(RelationData* index, bool building) : _index(index), _building(building)
    {
        // While building, writes through _buffer are not logged, in line with store, which appends
        // its blocks unlogged.
        _buffer.setWalMode(!building);
    }

    void ZoltaPgBinDirectory::load(const int32_t* directoryBlocks, int count)
    {
        // A second call keeps the entries in memory and ignores its arguments.
        if (_loaded)
            return;
        if (count < 0 || count > layout::MAX_BINS)
            throw Error("internal error: zolta section has %d bins", count);
        // _loaded is set only at the very end, so a load that failed halfway starts again from an
        // empty list.
        _entries.clear();
        _entries.reserve(static_cast<size_t>(count));
        for (int b = 0; b * layout::BIN_DIRECTORY_ENTRIES < count; b++)
        {
            _buffer.readBuffer(_index, static_cast<uint32_t>(directoryBlocks[b]), ZoltaPgBuffer::BUFFER_ACCESS_READ);
            int length = 0;
            const char* payload = _buffer.getIndexData(length);
            if (length < layout::BIN_DIRECTORY_PAYLOAD)
            {
                // The lock is dropped before the throw, so that it is not held while the error
                // travels up.
                _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                throw Error("internal error: zolta bin directory block %d is too small", directoryBlocks[b]);
            }
            const int first = b * layout::BIN_DIRECTORY_ENTRIES;
            // The last directory block may be partly filled, so count ends the loop as well. If a
            // block held 100 entries, 250 bins would read 100, 100 and 50.
            for (int i = first; i < count && i < first + layout::BIN_DIRECTORY_ENTRIES; i++)
            {
                const char* e = payload + (i - first) * layout::BIN_DIRECTORY_ENTRY_BYTES;
                Entry entry;
                entry.block = readLe32(e);
                entry.state = readLe32(e + 4);
                entry.safeXid = readLe64(e + 8);
                _entries.push_back(entry);
            }
            _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        }
        // Lets go of the last directory block before the relation's size is asked for.
        _buffer.clear();
        const uint32_t blocks = ZoltaPgBuffer::relationBlocks(_index);
        for (int i = 0; i < count; i++)
        {
            const Entry& e = _entries[static_cast<size_t>(i)];
            // Block 0 is refused as well as one past the end of the relation, so later users of at
            // can read the block number without checking it again.
            if (e.block <= 0 || static_cast<uint32_t>(e.block) >= blocks || e.state < IN_USE || e.state > SPREAD)
                throw Error("internal error: zolta bin %d has invalid block %d", i, e.block);
        }
        _loaded = true;
    }

    const ZoltaPgBinDirectory::Entry& ZoltaPgBinDirectory::at(int bin) const
    {
        if (bin < 0 || bin >= size())
            throw Error("internal error: zolta bin %d is out of the %d bins of its section", bin, size());
        return _entries[static_cast<size_t>(bin)];
    }

    // An entry is the block at byte 0, the state at 4 and safeXid at 8, little-endian; load reads
    // the same places.
    void ZoltaPgBinDirectory::_encode(int bin, char* out) const
    {
        const Entry& e = _entries[static_cast<size_t>(bin)];
        writeLe32(out, e.block);
        writeLe32(out + 4, e.state);
        writeLe64(out + 8, e.safeXid);
    }

    void ZoltaPgBinDirectory::_writeEntry(int bin, const int32_t* directoryBlocks)
    {
        char bytes[layout::BIN_DIRECTORY_ENTRY_BYTES];
        _encode(bin, bytes);
        // The quotient chooses the directory block and the remainder the place in it. If a block
        // held 100 entries, bin 230 would be entry 30 of directoryBlocks[2].
        const int block = directoryBlocks[bin / layout::BIN_DIRECTORY_ENTRIES];
        zoltaPgWriteBytes(_buffer, _index, static_cast<uint32_t>(block),
                          (bin % layout::BIN_DIRECTORY_ENTRIES) * layout::BIN_DIRECTORY_ENTRY_BYTES, bytes,
                          layout::BIN_DIRECTORY_ENTRY_BYTES);
        _buffer.clear();
    }

    void ZoltaPgBinDirectory::append(int32_t block, State state, int32_t* directoryBlocks)
    {
        if (size() >= layout::MAX_BINS)
            throw Error("internal error: a zolta section has no room for more than %d bins", layout::MAX_BINS);
        Entry entry;
        entry.block = block;
        entry.state = state;
        _entries.push_back(entry);
        // directoryBlocks is not touched while building; store fills it later.
        if (_building)
            return;
        const int bin = size() - 1;
        const int directory = bin / layout::BIN_DIRECTORY_ENTRIES;
        // Zero marks a directory block not made yet. The new block is logged whole and zeroed, and
        // its number goes into the caller's array, which the caller has to keep for the next load.
        if (directoryBlocks[directory] == 0)
            directoryBlocks[directory] = static_cast<int32_t>(
                zoltaPgAppendBlock(_index, true, nullptr, layout::BIN_DIRECTORY_PAYLOAD));
        _writeEntry(bin, directoryBlocks);
    }

    // Memory changes before the block does, so if the write fails the two differ until the entries
    // are loaded anew. When not building, the directory block of bin must already exist.
    void ZoltaPgBinDirectory::set(int bin, State state, uint64_t safeXid, const int32_t* directoryBlocks)
    {
        if (bin < 0 || bin >= size())
            throw Error("internal error: zolta bin %d is out of the %d bins of its section", bin, size());
        Entry& e = _entries[static_cast<size_t>(bin)];
        e.state = state;
        e.safeXid = safeXid;
        if (!_building)
            _writeEntry(bin, directoryBlocks);
    }

    int ZoltaPgBinDirectory::findReusable() const
    {
        for (int i = 0; i < size(); i++)
        {
            const Entry& e = _entries[static_cast<size_t>(i)];
            if (e.state != FREED)
                continue;
            bool removable = false;
            // Copied out of the entry so that the guarded lambda holds a plain value.
            const uint64_t xid = e.safeXid;
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                // With no relation given, the server tests against its horizon for shared
                // relations, the most cautious one, so a bin may be held back longer than its own
                // index needs.
                removable = GlobalVisCheckRemovableFullXid(NULL, FullTransactionIdFromU64(xid));
            });
            if (removable)
                return i;
        }
        return -1;
    }

    // Appends the blocks in bin order and records each number. An empty directory writes none.
    void ZoltaPgBinDirectory::store(int32_t* directoryBlocks)
    {
        char payload[layout::BIN_DIRECTORY_PAYLOAD];
        for (int b = 0; b * layout::BIN_DIRECTORY_ENTRIES < size(); b++)
        {
            // Cleared for each block, so the unused end of the last one is zero rather than
            // entries of the block before.
            std::memset(payload, 0, sizeof(payload));
            const int first = b * layout::BIN_DIRECTORY_ENTRIES;
            for (int i = first; i < size() && i < first + layout::BIN_DIRECTORY_ENTRIES; i++)
                _encode(i, payload + (i - first) * layout::BIN_DIRECTORY_ENTRY_BYTES);
            directoryBlocks[b] = static_cast<int32_t>(zoltaPgAppendBlock(_index, false, payload, sizeof(payload)));
        }
    }
}
