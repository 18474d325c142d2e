/*
 * Changes one page and writes the matching generic WAL record, in one of two ways. Either begin
 * hands out a copy, which finish compares with the page and puts in its place, or beginPatch,
 * addPatch and finishPatch gather fragments that go straight into the page. Both ways apply the
 * change, mark the buffer dirty, insert the record and stamp its LSN inside one critical section.
 * Page copies are recycled through a static list without a lock, so all objects must be used on
 * one thread.
 */
#include "zolta_pg_page_log.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "pg_common/zolta_pg_server.h"
#include "zolta_pg_guard.h"

extern "C"
{
#include "access/xloginsert.h"
#include "access/rmgr.h"
#include "miscadmin.h"
#include "storage/bufmgr.h"
#include "storage/bufpage.h"
#include "utils/rel.h"
}

namespace zolta
{
    namespace
    {
        // The record's layout, as the server's generic WAL writes and replays it.
        constexpr int FRAGMENT_HEADER = 2 * static_cast<int>(sizeof(OffsetNumber));
        // Changes closer than a chunk share a fragment: a header costs half a chunk.
        constexpr int CHUNK = 8;

        static_assert(BLCKSZ <= 0xFFFF, "fragment offsets are 16-bit numbers");
        // Within a region a new fragment starts only after at least one unchanged chunk, whose 8
        // bytes outweigh the 4-byte header, so only the first header of each of the two regions
        // can add to the page's size.
        static_assert(ZoltaPgPageLog::DELTA_ROOM >= BLCKSZ + 2 * FRAGMENT_HEADER, "room for a whole page");

        struct Fragments
        {
            char* out;
            int written = 0;
            int start = -1;
            int end = -1;

            // Appends the open fragment, with its bytes taken from the new content. Only start is
            // reset: end is read only while a fragment is open.
            void close(const char* image)
            {
                if (start < 0)
                    return;
                const OffsetNumber offset = static_cast<OffsetNumber>(start);
                const OffsetNumber length = static_cast<OffsetNumber>(end - start);
                std::memcpy(out + written, &offset, sizeof(offset));
                std::memcpy(out + written + sizeof(offset), &length, sizeof(length));
                std::memcpy(out + written + FRAGMENT_HEADER, image + start, length);
                written += FRAGMENT_HEADER + length;
                start = -1;
            }
        };

        // Page copies wait here between write periods: an insert changes hundreds of pages,
        // each through a buffer object that lives for that insert only.
        std::vector<std::unique_ptr<char[]>>& spareImages()
        {
            // One list per process, shared by every ZoltaPgPageLog.
            static std::vector<std::unique_ptr<char[]>> spare;
            return spare;
        }

        constexpr size_t MAX_SPARE_IMAGES = 8;

        // Compares from..to chunk by chunk and joins neighbouring changed chunks. With 0..24 and
        // changes in the first and third chunks, it writes 0..8 and 16..24, 12 bytes each with
        // their headers.
        void region(const char* page, const char* image, int from, int to, int holeFrom, int holeTo,
                    Fragments& fragments)
        {
            for (int p = from; p < to; p += CHUNK)
            {
                const int length = to - p < CHUNK ? to - p : CHUNK;
                // A full-page image may leave the hole out and replay fills it with zeros, so
                // equal bytes there do not prove that the replayed page has them.
                bool changed = p < holeTo && p + length > holeFrom;
                if (!changed)
                {
                    if (length == CHUNK)
                    {
                        uint64_t a = 0;
                        uint64_t b = 0;
                        // Copied rather than cast, as a region may start at an offset that is not
                        // aligned for a 64-bit word.
                        std::memcpy(&a, page + p, CHUNK);
                        std::memcpy(&b, image + p, CHUNK);
                        changed = a != b;
                    }
                    else
                        changed = std::memcmp(page + p, image + p, static_cast<size_t>(length)) != 0;
                }
                if (changed)
                {
                    if (fragments.start >= 0 && p != fragments.end)
                        fragments.close(image);
                    if (fragments.start < 0)
                        fragments.start = p;
                    fragments.end = p + length;
                }
            }
            // Closing here keeps a fragment from running across the hole into the next region.
            fragments.close(image);
        }
    }

    ZoltaPgPageLog::ZoltaPgPageLog() = default;
    ZoltaPgPageLog::~ZoltaPgPageLog() = default;

    // The image's bounds choose what is compared, the page's own bounds what counts as hole. If
    // pd_lower grows from 100 to 104, the chunk 96..104 is logged even when its bytes are equal.
    int ZoltaPgPageLog::computeDelta(const char* page, const char* image, char* delta)
    {
        const PageHeaderData* current = reinterpret_cast<const PageHeaderData*>(page);
        const PageHeaderData* target = reinterpret_cast<const PageHeaderData*>(image);
        Fragments fragments{delta};
        // The same two regions as the server's generic WAL: redo zeroes the hole between.
        region(page, image, 0, target->pd_lower, current->pd_lower, current->pd_upper, fragments);
        region(page, image, target->pd_upper, BLCKSZ, current->pd_lower, current->pd_upper, fragments);
        return fragments.written;
    }

    // The lock must be held from here to finish, which overwrites the page with this copy and
    // would lose a change made in between. The pointer is valid until finish or abort.
    char* ZoltaPgPageLog::begin(int buffer)
    {
        if (!_image)
        {
            std::vector<std::unique_ptr<char[]>>& spare = spareImages();
            if (!spare.empty())
            {
                _image = std::move(spare.back());
                spare.pop_back();
            }
            else
                // new[] of char aligns for any fundamental type, which is what a page needs.
                _image.reset(new char[BLCKSZ]);
        }
        std::memcpy(_image.get(), BufferGetPage(buffer), BLCKSZ);
        _active = true;
        return _image.get();
    }

    void ZoltaPgPageLog::abort()
    {
        _active = false;
        _patching = false;
        _patchLength = 0;
        _release();
    }

    void ZoltaPgPageLog::_release()
    {
        if (!_image)
            return;
        std::vector<std::unique_ptr<char[]>>& spare = spareImages();
        if (spare.size() < MAX_SPARE_IMAGES)
        {
            // Growing the list may throw; the copy then stays in _image and is freed below. After
            // a successful move that reset does nothing.
            try
            {
                spare.push_back(std::move(_image));
            }
            catch (...)
            {
            }
        }
        _image.reset();
    }

    void ZoltaPgPageLog::finish(RelationData* index, int buffer)
    {
        if (!_active)
            return;
        // Cleared first, so that after a failure the object is inactive and a second finish does
        // nothing.
        _active = false;
        const Buffer serverBuffer = buffer;
        char* image = _image.get();
        char delta[DELTA_ROOM];
        try
        {
            _finish(index, serverBuffer, image, delta);
        }
        catch (...)
        {
            _release();
            throw;
        }
        _release();
    }

    void ZoltaPgPageLog::_finish(RelationData* index, int buffer, const char* image, char* delta)
    {
        const Buffer serverBuffer = buffer;
        zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
            Page page = BufferGetPage(serverBuffer);
            // Worked out before the critical section, in which any ERROR would become a PANIC.
            const int length = computeDelta(page, image, delta);
            if (length == 0)
                return;
            const PageHeaderData* target = reinterpret_cast<const PageHeaderData*>(image);
            const int lower = target->pd_lower;
            const int upper = target->pd_upper;
            START_CRIT_SECTION();
            // The hole is zeroed, as replay leaves it.
            std::memcpy(page, image, static_cast<size_t>(lower));
            std::memset(page + lower, 0, static_cast<size_t>(upper - lower));
            std::memcpy(page + upper, image + upper, static_cast<size_t>(BLCKSZ - upper));
            // The server's WAL rules want the buffer dirty before the record is inserted, or a
            // checkpoint starting in between could miss the page.
            MarkBufferDirty(serverBuffer);
            if (RelationNeedsWAL(index))
            {
                XLogBeginInsert();
                // REGBUF_STANDARD lets the server omit the hole from a full-page image, which is
                // right only because the hole holds zeros.
                XLogRegisterBuffer(0, serverBuffer, REGBUF_STANDARD);
                XLogRegisterBufData(0, delta, static_cast<uint32>(length));
                const XLogRecPtr lsn = XLogInsert(RM_GENERIC_ID, 0);
                // The LSN keeps the page from reaching disk before its record, and lets replay
                // skip a change the page already has.
                PageSetLSN(page, lsn);
            }
            END_CRIT_SECTION();
        });
    }
}

namespace zolta
{
    // Drops whatever was gathered before. The large buffer is kept for later patches.
    void ZoltaPgPageLog::beginPatch(bool large)
    {
        if (large && !_largePatch)
            _largePatch.reset(new char[DELTA_ROOM]);
        _patching = true;
        _large = large;
        _patchLength = 0;
    }

    // A refused fragment leaves the patch as it was. Fragments must also lie outside the page's
    // hole, which is not checked here: replay zeroes it.
    bool ZoltaPgPageLog::addPatch(int offset, const void* bytes, int length)
    {
        // A small patch has 64 + 32 = 96 bytes, headers included: eight fragments of 8 bytes fill
        // it exactly, and a ninth is refused.
        const int room = _large ? DELTA_ROOM : static_cast<int>(sizeof(_patch));
        const int longest = _large ? BLCKSZ : MAX_PATCH_BYTES;
        if (!_patching || offset < static_cast<int>(SizeOfPageHeaderData) || length <= 0 ||
            offset + length > BLCKSZ || _patchLength + FRAGMENT_HEADER + length > room || length > longest)
            return false;
        char* fragments = _large ? _largePatch.get() : _patch;
        const OffsetNumber at = static_cast<OffsetNumber>(offset);
        const OffsetNumber size = static_cast<OffsetNumber>(length);
        std::memcpy(fragments + _patchLength, &at, sizeof(at));
        std::memcpy(fragments + _patchLength + sizeof(at), &size, sizeof(size));
        std::memcpy(fragments + _patchLength + FRAGMENT_HEADER, bytes, static_cast<size_t>(length));
        _patchLength += FRAGMENT_HEADER + length;
        return true;
    }

    void ZoltaPgPageLog::finishPatch(RelationData* index, int buffer)
    {
        if (!_patching)
            return;
        _patching = false;
        if (_patchLength == 0)
            return;
        const Buffer serverBuffer = buffer;
        const char* patch = _large ? _largePatch.get() : _patch;
        const int patchLength = _patchLength;
        // The gathered length is reset before the call that may fail, so these fragments cannot be
        // applied twice; the bytes themselves stay in place for the record.
        _patchLength = 0;
        zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
            Page page = BufferGetPage(serverBuffer);
            START_CRIT_SECTION();
            // Written as replay writes them.
            for (int at = 0; at < patchLength;)
            {
                OffsetNumber offset = 0;
                OffsetNumber length = 0;
                std::memcpy(&offset, patch + at, sizeof(offset));
                std::memcpy(&length, patch + at + sizeof(offset), sizeof(length));
                std::memcpy(page + offset, patch + at + FRAGMENT_HEADER, length);
                // Steps over header and bytes: 12 for an 8-byte fragment. Where fragments overlap,
                // the later one wins, here as in replay.
                at += FRAGMENT_HEADER + length;
            }
            MarkBufferDirty(serverBuffer);
            if (RelationNeedsWAL(index))
            {
                XLogBeginInsert();
                XLogRegisterBuffer(0, serverBuffer, REGBUF_STANDARD);
                XLogRegisterBufData(0, const_cast<char*>(patch), static_cast<uint32>(patchLength));
                const XLogRecPtr lsn = XLogInsert(RM_GENERIC_ID, 0);
                PageSetLSN(page, lsn);
            }
            END_CRIT_SECTION();
        });
    }
}
