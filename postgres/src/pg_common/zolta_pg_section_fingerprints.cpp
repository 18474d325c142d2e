/*
 * Keeps a section's fingerprint bits turned on their side: a slice is a bitset over the slots of
 * one stripe for one fingerprint bit, so a search ANDs a few slices instead of reading structures.
 * A stripe's map leads from the bit to a slice number (directory) and from the slice number to a
 * block (page list), and lookups go through it. A build gathers bits in memory and lays them out
 * once as stripe 0. An update first hands out missing slices, then writes directory entries and
 * bits. The metadata changes in memory here, and writing its block is left to the caller.
 */
#include "zolta_pg_section_fingerprints.h"

#include <algorithm>
#include <cstring>

#include "zolta_pg_block_write.h"
#include "zolta_pg_buffer_bytes.h"
#include "zolta_pg_interrupt.h"

namespace zolta
{
    namespace layout = ZoltaPgSectionLayout;
    using ZoltaPgBufferBytes::readLe16;
    using ZoltaPgBufferBytes::readLe32;
    using ZoltaPgBufferBytes::writeLe16;
    using ZoltaPgBufferBytes::writeLe32;
    using ZoltaPgBufferBytes::writeLe64;

    namespace
    {
        // The words one fingerprint bit takes in _words, whatever number of slots is filled. The
        // row of bit b starts at b * SECTION_WORDS, and _flushPending and writeBuild must agree on
        // that.
        constexpr int SECTION_WORDS = layout::MAX_STRUCTURES / 64;

        // One allocation of exactly count zero words (tens of megabytes for a section's bits).
        void zeroWords(velmor::Array<uint64_t>& words, int count)
        {
            words.clear();
            words.reserve(count);
            words.resize(count);
            // The zeros come from here, so the result does not depend on what resize leaves in new
            // elements. The size is widened to size_t before it is multiplied, as the byte count
            // may be large.
            std::memset(words.ptr(), 0, sizeof(uint64_t) * static_cast<size_t>(count));
        }

        // The images of perBlock empty slices of a stripe.
        void emptySlices(const ZoltaPgStripe& stripe, std::vector<char>& out)
        {
            const int bytes = layout::sliceBytes(stripe.slots);
            out.assign(static_cast<size_t>(bytes) * stripe.perBlock, 0);
            // An empty slice is all zero except for its first field, the slot count. Without it
            // _openSlice would find a slice of the wrong size and throw, even though the slice
            // holds no bits.
            for (int k = 0; k < stripe.perBlock; k++)
                writeLe64(out.data() + static_cast<size_t>(k) * bytes, static_cast<uint64_t>(stripe.slots));
        }

        // A run of words ORed into a slice: slice in the high half of the key, word in the low.
        struct Run
        {
            // _orRuns makes it from a sort key shifted right by 6, so the slice begins at bit 26
            // and the word takes the 26 bits below. Slice 3, word 5 gives 3 * 2^26 + 5 =
            // 201326597.
            uint64_t key;
            uint64_t mask;
        };
    }

    // A build drops the tables: its map is made by writeBuild and still changes, while a map kept
    // in the tables is shared and constant. An update that is given tables can read but not
    // change, as _ownMap then throws.
    ZoltaPgSectionFingerprints::ZoltaPgSectionFingerprints(RelationData* index, ZoltaPgSectionMeta& meta,
                                                           bool building, int start, ZoltaPgStripeTables* tables)
        : _index(index), _meta(meta), _building(building), _start(start), _tables(building ? nullptr : tables)
    {
        // A build works without WAL mode and appends its blocks with the same flag off. Updates
        // have it on in the buffers and in the calls that append blocks, and the two must stay in
        // step.
        for (ZoltaPgBuffer& buffer : _buffers)
            buffer.setWalMode(!building);
        _writer.setWalMode(!building);
    }

    ZoltaPgSectionFingerprints::~ZoltaPgSectionFingerprints() = default;

    void ZoltaPgSectionFingerprints::_checkBit(int bit) const
    {
        // The bit goes on to index the directory and, in a build, rows of _words and _pending, so
        // a value outside the range would reach memory beyond them.
        if (bit < 0 || bit >= _meta.fingerprintBits)
            throw Error("internal error: fingerprint bit %d is out of the %d bits of a zolta section", bit,
                        _meta.fingerprintBits);
    }

    const ZoltaPgSectionFingerprints::StripeMap& ZoltaPgSectionFingerprints::_map(int stripe)
    {
        // The map is looked for in three steps: the one this object already uses, the one the
        // tables kept from an earlier scan, and last the blocks on disk. Once found it stays in
        // _stripes, so later lookups in the stripe read no list blocks.
        if (_stripes[stripe])
            return *_stripes[stripe];
        const ZoltaPgStripe& s = _meta.stripes[stripe];
        if (_tables != nullptr)
        {
            std::shared_ptr<const StripeMap> kept = _tables->find(_start, stripe, s);
            if (kept)
            {
                _stripes[stripe] = std::move(kept);
                return *_stripes[stripe];
            }
        }
        std::shared_ptr<StripeMap> read = _readMap(stripe);
        // With tables the map is shared with other scans, so _own stays empty and _ownMap refuses
        // to change it. Without them _own and _stripes point to the same map, and a change made
        // through one is seen at once through the other.
        if (_tables != nullptr)
            _tables->keep(_start, stripe, s, read);
        else
            _own[stripe] = read;
        _stripes[stripe] = std::move(read);
        return *_stripes[stripe];
    }

    ZoltaPgSectionFingerprints::StripeMap& ZoltaPgSectionFingerprints::_ownMap(int stripe)
    {
        // Called for its effect: it loads the map if needed and thereby fills _own, which is
        // tested next. Without this call a stripe not yet looked at would be taken for one that
        // must not change.
        _map(stripe);
        if (!_own[stripe])
            throw Error("internal error: a zolta section read for a scan is not changed");
        return *_own[stripe];
    }

    ZoltaPgSectionFingerprints::StripeMap& ZoltaPgSectionFingerprints::_newMap(int stripe)
    {
        // For a stripe that has just been added and has nothing on disk to read. Setting both
        // pointers to one map keeps _map from going to the stripe's blocks later.
        _own[stripe] = std::make_shared<StripeMap>();
        _stripes[stripe] = _own[stripe];
        return *_own[stripe];
    }

    // Reads the blocks in list order and hands each payload to take while the read lock is held.
    // The pointer is good only during that call, so take must copy what it needs. A block shorter
    // than minimum is refused before take sees it, which lets the callers read up to a full block
    // without checks of their own.
    void ZoltaPgSectionFingerprints::_readListBlocks(const int32_t* blocks, int count, int minimum, const char* kind,
                                                     const std::function<void(int, const char*)>& take)
    {
        ZoltaPgBuffer buffer;
        buffer.setWalMode(!_building);
        for (int b = 0; b < count; b++)
        {
            buffer.readBuffer(_index, static_cast<uint32_t>(blocks[b]), ZoltaPgBuffer::BUFFER_ACCESS_READ);
            int length = 0;
            const char* payload = buffer.getIndexData(length);
            if (length < minimum)
            {
                buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                throw Error("internal error: zolta slice %s block %d is too small", kind, blocks[b]);
            }
            take(b, payload);
            buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        }
    }

    std::shared_ptr<ZoltaPgSectionFingerprints::StripeMap> ZoltaPgSectionFingerprints::_readMap(int stripe)
    {
        auto made = std::make_shared<StripeMap>();
        StripeMap& map = *made;
        const ZoltaPgStripe& s = _meta.stripes[stripe];
        const int bits = _meta.fingerprintBits;
        map.directory.assign(static_cast<size_t>(bits), layout::NO_SLICE);
        _readListBlocks(s.directoryBlocks, layout::sliceDirectoryBlocks(bits), layout::SLICE_DIRECTORY_PAYLOAD,
                        "directory", [&](int b, const char* payload) {
                            // Bits are spread over the blocks in order, two bytes an entry. If a
                            // block held 4000 entries, bit 4100 would be entry 100 of block 1, at
                            // byte 200. The last block is read only up to the number of bits.
                            const int first = b * layout::SLICE_ENTRIES_PER_BLOCK;
                            const int last = std::min(bits, first + layout::SLICE_ENTRIES_PER_BLOCK);
                            for (int i = first; i < last; i++)
                                map.directory[static_cast<size_t>(i)] = readLe16(payload + 2 * (i - first));
                        });
        const int pages = s.pagesUsed();
        const uint32_t relationBlocks = ZoltaPgBuffer::relationBlocks(_index);
        map.pages.assign(static_cast<size_t>(pages), 0);
        _readListBlocks(s.pageListBlocks, layout::pageListBlocks(pages), layout::PAGE_LIST_PAYLOAD, "page list",
                        [&](int b, const char* payload) {
                            const int first = b * layout::PAGES_PER_LIST_BLOCK;
                            const int last = std::min(pages, first + layout::PAGES_PER_LIST_BLOCK);
                            for (int i = first; i < last; i++)
                                map.pages[static_cast<size_t>(i)] =
                                    static_cast<uint32_t>(readLe32(payload + 4 * (i - first)));
                        });
        // Checked once here, so that _openSlice can use the page numbers as they are. Zero is
        // refused as well: it is what an unused entry of a page list holds, so it would mean the
        // list is shorter than the slice count says.
        for (const uint32_t page : map.pages)
            if (page == 0 || page >= relationBlocks)
                throw Error("internal error: zolta slice page %u is outside the index", page);
        return made;
    }

    // Gives the slice of the bit in the stripe, or -1 when none of the structures this metadata
    // covers has the bit there. Callers that read treat -1 as an empty slice, prepare takes it as
    // the sign to hand one out, and write as an error.
    int ZoltaPgSectionFingerprints::_sliceOf(int stripe, int bit)
    {
        const StripeMap& map = _map(stripe);
        const int slice = map.directory[static_cast<size_t>(bit)];
        // A slice handed out after the metadata was read holds only structures newer than it.
        if (slice == layout::NO_SLICE || slice >= _meta.stripes[stripe].sliceCount)
            return -1;
        return slice;
    }

    // Points target at the slice inside the page rather than copying it, and returns with the lock
    // still held. The caller must drop the lock, and only after its last use of target. On the
    // errors found here the lock is dropped before the throw.
    void ZoltaPgSectionFingerprints::_openSlice(int stripe, int slice, ZoltaPgBuffer& buffer, int access,
                                                ZoltaPgExternalBitset& target)
    {
        const ZoltaPgStripe& s = _meta.stripes[stripe];
        const StripeMap& map = _map(stripe);
        const size_t pageIndex = static_cast<size_t>(slice / s.perBlock);
        const uint32_t page = map.pages[pageIndex];
        // One entry for a slice page, which prefetch looks up as well. The vector is sized on
        // first use and again after prepare has added pages; entries already there keep their
        // values.
        if (map.recentBuffers.size() != map.pages.size())
            map.recentBuffers.resize(map.pages.size(), 0);
        buffer.readRecentBuffer(_index, page, access, map.recentBuffers[pageIndex]);
        int length = 0;
        char* payload = buffer.getIndexData(length);
        // Where the payload starts within a page, remembered for prefetch, which has to compute
        // addresses in a page it has not opened. Until a first slice is opened it is negative, and
        // prefetch does nothing.
        _payloadOffset = static_cast<int>(payload - buffer.getIndexPage());
        const int offset = s.offsetOf(slice);
        const int bytes = layout::sliceBytes(s.slots);
        // The whole slice must lie in the payload before it is looked at. With slices of 1000
        // bytes, one at offset 3000 needs a payload of at least 4000.
        if (offset + bytes > length)
        {
            buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            throw Error("internal error: zolta slice page %u is too small for slice %d", page, slice);
        }
        try
        {
            target.deserialize(payload + offset, bytes, true);
        }
        catch (const velmor::Exception& e)
        {
            buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            throw Error("internal error: zolta slice page %u: %s", page, e.message());
        }
        // Slices of another size would not match the stripe's offsets and word numbers, and an AND
        // would then mix up slots, so a size that differs from the metadata is taken as damage.
        if (target.bitCount() != s.slots)
        {
            buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            throw Error("internal error: zolta slice page %u holds slices of %d slots, not %d", page,
                        target.bitCount(), s.slots);
        }
    }

    // Gives out[i] the slots that have bits[i], for 1 to GROUP bits. The results hold until
    // release or the next view, which begins with a release. With one stripe they point into
    // locked pages, so the caller should finish with them soon; with several they are merged
    // copies and no page stays locked.
    void ZoltaPgSectionFingerprints::view(const int* bits, int count, const ZoltaPgExternalBitset** out)
    {
        if (count < 1 || count > GROUP)
            throw Error("internal error: %d fingerprint bits viewed at once", count);
        release();
        for (int i = 0; i < count; i++)
            _checkBit(bits[i]);
        if (_meta.stripeCount == 1)
        {
            // Set before the first page is opened: if a later slice throws, the next release still
            // drops the locks taken so far.
            _viewed = count;
            for (int i = 0; i < count; i++)
            {
                const int slice = _sliceOf(0, bits[i]);
                // A bit without a slice gets an empty bitset instead of an error, so an AND with
                // it leaves no slot, which is the right answer for a bit no structure has.
                out[i] = &_empty;
                if (slice < 0)
                    continue;
                // Two slices on one page share its lock.
                const ZoltaPgStripe& s = _meta.stripes[0];
                const uint32_t page = _map(0).pages[static_cast<size_t>(slice / s.perBlock)];
                int owner = -1;
                // Looks among the buffers opened earlier in this call for one that holds the page.
                // If bits 0 and 2 of the group lie on block 57, the third finds owner 0, points
                // its view at its own offset in that page, and leaves _buffers[2] unopened.
                for (int j = 0; j < i && owner < 0; j++)
                    if (_buffers[j].getAccess() != ZoltaPgBuffer::BUFFER_ACCESS_NONE && _buffers[j].getBlock() == page)
                        owner = j;
                if (owner < 0)
                    _openSlice(0, slice, _buffers[i], ZoltaPgBuffer::BUFFER_ACCESS_READ, _views[i]);
                else
                {
                    int length = 0;
                    char* payload = _buffers[owner].getIndexData(length);
                    _views[i].deserialize(payload + s.offsetOf(slice), layout::sliceBytes(s.slots), true);
                }
                out[i] = &_views[i];
            }
            return;
        }
        ZoltaPgExternalBitset slice;
        for (int i = 0; i < count; i++)
        {
            // Made at the first use of this place in the group and kept for later calls, which is
            // why it is cleared below before the stripes are merged in.
            if (!_copies[i])
                _copies[i] = std::make_unique<ZoltaPgExternalBitset>(ZoltaPgExternalBitset::SECTION_BITS);
            ZoltaPgExternalBitset& copy = *_copies[i];
            copy.zeroFill();
            for (int s = 0; s < _meta.stripeCount; s++)
            {
                const int at = _sliceOf(s, bits[i]);
                if (at < 0)
                    continue;
                _openSlice(s, at, _writer, ZoltaPgBuffer::BUFFER_ACCESS_READ, slice);
                // A stripe covers whole words of the section, so its words are ORed in without
                // shifting. For a stripe whose first word is 100, word 3 of the slice goes to word
                // 103 of the copy. The slice points into the page, so the lock is dropped only
                // after this.
                copy.orWords(_meta.stripes[s].firstWord(), slice.words(), static_cast<int>(slice.wordsInUse()));
                _writer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            }
            out[i] = &copy;
        }
    }

    // Ends the use of what view gave out. With several stripes _viewed stays 0 and there is
    // nothing to drop, and a second call in a row does nothing.
    void ZoltaPgSectionFingerprints::release()
    {
        for (int i = 0; i < _viewed; i++)
            _buffers[i].changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        _viewed = 0;
    }

    int ZoltaPgSectionFingerprints::andWith(int bit, ZoltaPgExternalBitset& target)
    {
        const ZoltaPgExternalBitset* slots = nullptr;
        view(&bit, 1, &slots);
        const int left = target.andWith(*slots);
        // Must come after the AND, as slots may point into the page whose lock this drops.
        release();
        return left;
    }

    void ZoltaPgSectionFingerprints::prefetch(int bit, const ZoltaPgExternalBitset& target)
    {
        // Only a hint, so whatever stands in its way ends it quietly, even a bit out of range that
        // view would throw for. A known payload offset also means a slice of this section was
        // opened, so with one stripe the map is already loaded and the lookups below read no
        // blocks.
        if (_meta.stripeCount != 1 || _payloadOffset < 0 || bit < 0 || bit >= _meta.fingerprintBits)
            return;
        const int slice = _sliceOf(0, bit);
        if (slice < 0)
            return;
        const ZoltaPgStripe& s = _meta.stripes[0];
        const StripeMap& map = _map(0);
        const size_t pageIndex = static_cast<size_t>(slice / s.perBlock);
        if (pageIndex >= map.recentBuffers.size())
            return;
        // The slice's own header, then its words that the AND reads: those of the live
        // words, or the first lines, after which the processor follows the stream itself.
        constexpr int FIRST_LINES = 4;
        constexpr int MAX_OFFSETS = 1 + 128;
        int offsets[MAX_OFFSETS];
        const int start = _payloadOffset + s.offsetOf(slice);
        const int words = start + ZoltaPgExternalBitset::IMAGE_HEADER;
        int count = 0;
        offsets[count++] = start;
        const int* live = nullptr;
        const int liveCount = target.liveWords(live);
        // When target can list its live words, only those of the slice matter to the AND: live
        // words 2 and 9 give the offsets words + 16 and words + 72. At most 128 of them fit beside
        // the header's entry. Without a list, or with a longer one, the offsets are words + 64 up
        // to words + 256.
        if (liveCount >= 0 && liveCount < MAX_OFFSETS)
            for (int k = 0; k < liveCount; k++)
                offsets[count++] = words + 8 * live[k];
        else
            for (int k = 1; k <= FIRST_LINES; k++)
                offsets[count++] = words + 64 * k;
        ZoltaPgBuffer::prefetchRecent(map.recentBuffers[pageIndex], offsets, count);
    }

    // Adds an empty stripe to the metadata in memory and gives it an empty map. When updating, its
    // directory blocks are appended here, and their numbers reach other readers only once the
    // caller writes the metadata. Slice pages and page list blocks come later, as prepare needs
    // them.
    void ZoltaPgSectionFingerprints::addStripe(int slots)
    {
        _meta.addStripe(slots);
        const int stripe = _meta.stripeCount - 1;
        ZoltaPgStripe& s = _meta.stripes[stripe];
        StripeMap& map = _newMap(stripe);
        map.directory.assign(static_cast<size_t>(_meta.fingerprintBits), layout::NO_SLICE);
        if (_building)
            return;
        // Bytes of 0xFF make each two-byte entry read back as 0xFFFF, the pattern for a bit
        // without a slice. Zeros would instead name slice 0 for the bits.
        std::vector<char> none(layout::SLICE_DIRECTORY_PAYLOAD, static_cast<char>(0xFF));
        for (int b = 0; b < layout::sliceDirectoryBlocks(_meta.fingerprintBits); b++)
            s.directoryBlocks[b] =
                static_cast<int32_t>(zoltaPgAppendBlock(_index, true, none.data(), static_cast<int>(none.size())));
    }

    uint32_t ZoltaPgSectionFingerprints::_newSlicePage(const ZoltaPgStripe& stripe)
    {
        std::vector<char> image;
        // The page gets the images of perBlock empty slices at once, so handing out a later slice
        // of this page changes the directory and the slice count but not the page itself.
        emptySlices(stripe, image);
        return zoltaPgAppendBlock(_index, !_building, image.data(), static_cast<int>(image.size()));
    }

    void ZoltaPgSectionFingerprints::_writePageListEntry(int stripe, int page)
    {
        ZoltaPgStripe& s = _meta.stripes[stripe];
        const int list = page / layout::PAGES_PER_LIST_BLOCK;
        if (list >= layout::MAX_PAGE_LIST_BLOCKS)
            throw Error("internal error: zolta stripe has no room for slice page %d", page);
        // A list block is appended when the first page that falls in it is recorded, and 0 marks
        // one not made yet. Its number goes into the metadata in memory, one of the reasons
        // prepare reports a change.
        if (s.pageListBlocks[list] == 0)
            s.pageListBlocks[list] =
                static_cast<int32_t>(zoltaPgAppendBlock(_index, !_building, nullptr, layout::PAGE_LIST_PAYLOAD));
        char bytes[4];
        // The block number is taken from the map, so prepare must have added the page there before
        // this is called.
        writeLe32(bytes, static_cast<int32_t>(_map(stripe).pages[static_cast<size_t>(page)]));
        zoltaPgWriteBytes(_writer, _index, static_cast<uint32_t>(s.pageListBlocks[list]),
                          4 * (page % layout::PAGES_PER_LIST_BLOCK), bytes, 4);
        _writer.clear();
    }

    // First step of an update, before write: gives a slice to the bits that have none in their
    // stripe. New pages and page list entries are written here, while directory entries wait in
    // _newBits for write. Returns true when slices were handed out, which means the metadata in
    // memory has changed. A reader with older metadata ignores slices at or beyond its own slice
    // count.
    bool ZoltaPgSectionFingerprints::prepare(const std::vector<const ZoltaPgPendingStructure*>& structures)
    {
        if (_building)
            throw Error("internal error: a zolta section sets the bits of new structures only while updating");
        std::vector<uint8_t> seen;
        int seenStripe = -1;
        for (const ZoltaPgPendingStructure* p : structures)
        {
            const int stripe = _meta.stripeOf(p->structure);
            if (stripe < 0)
                throw Error("internal error: structure %d is beyond the slots of its zolta section", p->structure);
            if (stripe != seenStripe)
            {
                // The marks belong to one stripe and start afresh when the stripe changes. Bits
                // already queued for it are marked again, since a list that comes back to a stripe
                // would otherwise queue a bit twice and give it two slices.
                seen.assign(static_cast<size_t>(_meta.fingerprintBits), 0);
                for (const int bit : _newBits[stripe])
                    seen[static_cast<size_t>(bit)] = 1;
                seenStripe = stripe;
            }
            for (const int bit : p->bits)
            {
                _checkBit(bit);
                if (seen[static_cast<size_t>(bit)] == 0 && _sliceOf(stripe, bit) < 0)
                    _newBits[stripe].push_back(bit);
                seen[static_cast<size_t>(bit)] = 1;
            }
        }
        bool changed = false;
        for (int stripe = 0; stripe < _meta.stripeCount; stripe++)
        {
            std::vector<int>& bits = _newBits[stripe];
            if (bits.empty())
                continue;
            // _writeDirectoryEntries walks these bits block by block and needs them ascending to
            // open a directory block once.
            std::sort(bits.begin(), bits.end());
            ZoltaPgStripe& s = _meta.stripes[stripe];
            StripeMap& map = _ownMap(stripe);
            for (const int bit : bits)
            {
                if (s.sliceCount >= _meta.fingerprintBits)
                    throw Error("internal error: zolta stripe %d has no slice left for bit %d", stripe, bit);
                const int slice = s.sliceCount;
                // Slices fill pages in order, so a new page is due when the slice number is a
                // multiple of perBlock. With 4 to a page, slices 0 to 3 lie on page 0 and slice 4
                // starts page 1. Slices a build left empty on its last page are used up first.
                if (slice % s.perBlock == 0)
                {
                    map.pages.push_back(_newSlicePage(s));
                    _writePageListEntry(stripe, static_cast<int>(map.pages.size()) - 1);
                }
                s.sliceCount = slice + 1;
                map.directory[static_cast<size_t>(bit)] = static_cast<uint16_t>(slice);
            }
            changed = true;
        }
        return changed;
    }

    // Copies the entries of the given bits from the map to the directory blocks. bits must ascend:
    // the inner loop takes the run of bits that fall in the open block, and the outer one goes on
    // with the block of the next bit.
    void ZoltaPgSectionFingerprints::_writeDirectoryEntries(int stripe, const std::vector<int>& bits)
    {
        const ZoltaPgStripe& s = _meta.stripes[stripe];
        const StripeMap& map = _map(stripe);
        size_t i = 0;
        while (i < bits.size())
        {
            const int block = bits[i] / layout::SLICE_ENTRIES_PER_BLOCK;
            _writer.readBuffer(_index, static_cast<uint32_t>(s.directoryBlocks[block]),
                               ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
            int length = 0;
            char* payload = _writer.getIndexData(length);
            if (length < layout::SLICE_DIRECTORY_PAYLOAD)
            {
                _writer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                throw Error("internal error: zolta slice directory block %d is too small", s.directoryBlocks[block]);
            }
            for (; i < bits.size() && bits[i] / layout::SLICE_ENTRIES_PER_BLOCK == block; i++)
                writeLe16(payload + 2 * (bits[i] % layout::SLICE_ENTRIES_PER_BLOCK),
                          map.directory[static_cast<size_t>(bits[i])]);
            _writer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        }
        _writer.clear();
    }

    // Second step of an update, with the structures prepare was given. Directory entries go out
    // first, then the bits. Structures of one stripe should stand together, because the collected
    // bits are written out whenever the stripe changes.
    void ZoltaPgSectionFingerprints::write(const std::vector<const ZoltaPgPendingStructure*>& structures)
    {
        if (_building)
            throw Error("internal error: a zolta section sets the bits of new structures only while updating");
        for (int stripe = 0; stripe < _meta.stripeCount; stripe++)
        {
            if (_newBits[stripe].empty())
                continue;
            _writeDirectoryEntries(stripe, _newBits[stripe]);
            _newBits[stripe].clear();
        }
        std::vector<uint64_t> runs;
        size_t total = 0;
        for (const ZoltaPgPendingStructure* p : structures)
            total += p->bits.size();
        runs.reserve(total);
        int stripe = -1;
        for (const ZoltaPgPendingStructure* p : structures)
        {
            const int at = _meta.stripeOf(p->structure);
            if (at != stripe && stripe >= 0)
                _orRuns(stripe, runs);
            stripe = at;
            const ZoltaPgStripe& s = _meta.stripes[stripe];
            // Slots are counted from the start of the stripe. Local slot 130 is word 2, bit 2, and
            // in slice 7 its key is 7 * 2^32 + 2 * 64 + 2 = 30064771202, so sorting the keys
            // orders them by slice and then by slot.
            const int local = p->structure - s.firstSlot;
            const uint64_t word = static_cast<uint64_t>(local / 64);
            const uint64_t bit = static_cast<uint64_t>(local % 64);
            for (const int b : p->bits)
            {
                const int slice = _sliceOf(stripe, b);
                if (slice < 0)
                    throw Error("internal error: fingerprint bit %d has no slice in its zolta stripe", b);
                // Key: slice, word, bit; runs of equal slice and word are merged after sorting.
                runs.push_back((static_cast<uint64_t>(slice) << 32) | (word << 6) | bit);
            }
        }
        if (stripe >= 0)
            _orRuns(stripe, runs);
    }

    // Sets the collected bits of one stripe and leaves runs empty for the next. It sorts them by
    // slice, merges bits that share a word, and then changes the slice pages one after the other,
    // so a page is opened once however many structures touch it.
    void ZoltaPgSectionFingerprints::_orRuns(int stripe, std::vector<uint64_t>& runs)
    {
        // By slice, a counting sort: the structures come by slot, so within a slice the
        // words already ascend (a bucket that does not is sorted after all).
        {
            const size_t slices = static_cast<size_t>(_meta.fingerprintBits);
            std::vector<uint32_t> starts(slices + 1, 0);
            // Counted one place further on, so that the running sum gives where each slice begins.
            // Two keys for slice 0, none for slice 1 and three for slice 2 become the starts 0, 2,
            // 2, 5.
            for (const uint64_t r : runs)
                starts[static_cast<size_t>(r >> 32) + 1]++;
            for (size_t k = 0; k < slices; k++)
                starts[k + 1] += starts[k];
            std::vector<uint64_t> sorted(runs.size());
            std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
            for (const uint64_t r : runs)
                sorted[next[static_cast<size_t>(r >> 32)]++] = r;
            for (size_t k = 0; k < slices; k++)
            {
                const auto first = sorted.begin() + starts[k];
                const auto last = sorted.begin() + starts[k + 1];
                if (!std::is_sorted(first, last))
                    std::sort(first, last);
            }
            runs.swap(sorted);
        }
        std::vector<Run> merged;
        merged.reserve(runs.size());
        for (const uint64_t r : runs)
        {
            // Dropping the low 6 bits leaves slice and word, equal for neighbours that go into one
            // word. Local slots 130 and 135 of a slice are both in word 2, and their masks 4 and
            // 128 merge into 132.
            const uint64_t key = r >> 6;
            const uint64_t mask = uint64_t(1) << (r & 63);
            if (!merged.empty() && merged.back().key == key)
                merged.back().mask |= mask;
            else
                merged.push_back(Run{key, mask});
        }
        runs.clear();
        const ZoltaPgStripe& s = _meta.stripes[stripe];
        const StripeMap& map = _map(stripe);
        const int bytes = layout::sliceBytes(s.slots);
        ZoltaPgExternalBitset slice;
        // Points slice at the slice a merged key names on the page open at payload; gives
        // the key's word.
        auto openSlice = [&](char* payload, int length, uint32_t block, uint64_t key) {
            const int at = static_cast<int>(key >> 26);
            if (s.offsetOf(at) + bytes > length)
            {
                _writer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                throw Error("internal error: zolta slice page %u is too small for slice %d", block, at);
            }
            slice.deserialize(payload + s.offsetOf(at), bytes, true);
            return static_cast<int>(key & ((uint64_t(1) << 26) - 1));
        };
        size_t i = 0;
        while (i < merged.size())
        {
            // Done between pages, where _writer holds no lock, so a cancelled statement stops with
            // the pages before this one complete.
            zoltaPgCheckInterrupts();
            const int page = static_cast<int>(merged[i].key >> 26) / s.perBlock;
            size_t end = i;
            while (end < merged.size() && static_cast<int>(merged[end].key >> 26) / s.perBlock == page)
                end++;
            const uint32_t block = map.pages[static_cast<size_t>(page)];
            int length = 0;
            // A word or two go as a patch of exactly them (and of the words-in-use field when
            // it grows), the rest through a copy of the page.
            if (end - i <= 2 && _writer.patchable())
            {
                char* payload = _writer.openPatch(_index, block, length);
                for (size_t k = i; k < end; k++)
                {
                    const int word = openSlice(payload, length, block, merged[k].key);
                    // The patch below computes its address straight from the word number, so the
                    // range has to be checked here first.
                    if (word >= slice.wordCount())
                    {
                        _writer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                        throw Error("internal error: word %d is out of a zolta slice of %d", word, slice.wordCount());
                    }
                    uint64_t* target = const_cast<uint64_t*>(slice.words()) + word;
                    const uint64_t value = *target | merged[k].mask;
                    // Bits already set give no patch, so setting the same structure's bits again
                    // leaves the word alone.
                    if (value != *target)
                        _writer.patch(target, &value, sizeof(value));
                    // Readers look only at the words in use, so a new last word must be counted in
                    // or its bits would go unseen. If 3 words are in use and word 5 gets a bit,
                    // the count becomes 6; words 3 and 4 are zero already.
                    const uint64_t inUse = static_cast<uint64_t>(word + 1);
                    if (slice.wordsInUse() < inUse)
                    {
                        char* const sliceStart = payload + s.offsetOf(static_cast<int>(merged[k].key >> 26));
                        // The count of words in use is the second 8-byte field of a slice image,
                        // right after the slot count.
                        _writer.patch(sliceStart + 8, &inUse, sizeof(inUse));
                    }
                }
                _writer.finishPatch();
            }
            else
            {
                _writer.readBuffer(_index, block, ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
                char* payload = _writer.getIndexData(length);
                for (size_t k = i; k < end; k++)
                {
                    const int word = openSlice(payload, length, block, merged[k].key);
                    slice.orWords(word, &merged[k].mask, 1);
                }
                _writer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            }
            i = end;
        }
        _writer.clear();
    }

    // Clears the bits of the freed slots in the slices of all stripes, so that a new structure in
    // such a slot does not inherit them. Slices stay handed out even when they become empty, and
    // neither the directory nor the metadata changes.
    void ZoltaPgSectionFingerprints::clearSlots(const ZoltaPgExternalBitset& freed)
    {
        ZoltaPgExternalBitset slice;
        std::vector<uint64_t> mask;
        for (int stripe = 0; stripe < _meta.stripeCount; stripe++)
        {
            const ZoltaPgStripe& s = _meta.stripes[stripe];
            const int first = s.firstWord();
            const int words = s.slots / 64;
            mask.assign(static_cast<size_t>(words), 0);
            bool any = false;
            // Cuts the stripe's part out of the section-wide bitset: for a stripe that starts at
            // word 100, mask word 3 is word 103 of freed. Words beyond those in use in freed stay
            // zero in the mask, and a stripe without a freed slot is skipped.
            for (int w = 0; w < words && static_cast<uint64_t>(first + w) < freed.wordsInUse(); w++)
            {
                mask[static_cast<size_t>(w)] = freed.words()[first + w];
                any = any || mask[static_cast<size_t>(w)] != 0;
            }
            if (!any)
                continue;
            const StripeMap& map = _map(stripe);
            const int sliceBytes = layout::sliceBytes(s.slots);
            for (int page = 0; page < static_cast<int>(map.pages.size()); page++)
            {
                zoltaPgCheckInterrupts();
                const int firstSlice = page * s.perBlock;
                // The last page may hold slices not handed out yet, which have no bits to clear.
                // With 10 slices and 4 to a page, page 2 has only 2 to look at.
                const int slices = std::min(s.perBlock, s.sliceCount - firstSlice);
                // Read first: most pages of a section hold no bit of the slots freed.
                bool touched = false;
                // One pass to read and, if a bit was found, a second to write; this relies on the
                // write access value coming directly after the read one. The lock is dropped in
                // between, so the second pass does not rely on what the first saw but works
                // through the page's slices again.
                for (int access = ZoltaPgBuffer::BUFFER_ACCESS_READ; access <= ZoltaPgBuffer::BUFFER_ACCESS_WRITE;
                     access++)
                {
                    if (access == ZoltaPgBuffer::BUFFER_ACCESS_WRITE && !touched)
                        break;
                    if (access == ZoltaPgBuffer::BUFFER_ACCESS_WRITE && _writer.patchable())
                    {
                        _clearPageWords(map.pages[static_cast<size_t>(page)], slices, sliceBytes, mask);
                        break;
                    }
                    _writer.readBuffer(_index, map.pages[static_cast<size_t>(page)], access);
                    int length = 0;
                    char* payload = _writer.getIndexData(length);
                    if (slices * sliceBytes > length)
                    {
                        _writer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                        throw Error("internal error: zolta slice page %u is too small",
                                    map.pages[static_cast<size_t>(page)]);
                    }
                    for (int k = 0; k < slices; k++)
                    {
                        slice.deserialize(payload + k * sliceBytes, sliceBytes, true);
                        const int inUse = std::min(static_cast<int>(slice.wordsInUse()), words);
                        if (access == ZoltaPgBuffer::BUFFER_ACCESS_WRITE)
                        {
                            slice.clearWords(0, mask.data(), inUse);
                            continue;
                        }
                        // One hit is enough to decide on the write pass, so the search stops
                        // there.
                        for (int w = 0; w < inUse && !touched; w++)
                            touched = (slice.words()[w] & mask[static_cast<size_t>(w)]) != 0;
                    }
                    _writer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                }
            }
        }
        _writer.clear();
    }

    // The page's words are cleared where they change, each run of changed words one
    // fragment of the page's single WAL record: a vacuum that frees thousands of slots
    // changes a few hundred words of nearly every slice page, and a copy of the page
    // compared with it afterwards would cost more than the change. A slice whose last
    // words become zero has its words in use shortened, as clearing a bitset does.
    void ZoltaPgSectionFingerprints::_clearPageWords(uint32_t block, int slices, int sliceBytes,
                                                     const std::vector<uint64_t>& mask)
    {
        // The most words one patch carries, so that the copy fits on the stack (2048 bytes). A
        // longer run of changed words is split into several patches.
        constexpr int RUN = 256;
        const int words = static_cast<int>(mask.size());
        int length = 0;
        char* payload = _writer.openPatch(_index, block, length, true);
        if (slices * sliceBytes > length)
        {
            _writer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            throw Error("internal error: zolta slice page %u is too small", block);
        }
        ZoltaPgExternalBitset slice;
        uint64_t run[RUN];
        for (int k = 0; k < slices; k++)
        {
            slice.deserialize(payload + k * sliceBytes, sliceBytes, true);
            const uint64_t* current = slice.words();
            const int full = static_cast<int>(slice.wordsInUse());
            const int inUse = std::min(full, words);
            bool changed = false;
            for (int w = 0; w < inUse;)
            {
                if ((current[w] & mask[static_cast<size_t>(w)]) == 0)
                {
                    w++;
                    continue;
                }
                // Takes neighbouring words that change together. If words 4, 5 and 6 hold freed
                // bits and word 7 does not, one patch of 24 bytes goes in at word 4 and the scan
                // continues at word 7.
                const int first = w;
                int count = 0;
                for (; w < inUse && count < RUN && (current[w] & mask[static_cast<size_t>(w)]) != 0; w++)
                    run[count++] = current[w] & ~mask[static_cast<size_t>(w)];
                _writer.patch(current + first, run, count * static_cast<int>(sizeof(uint64_t)));
                changed = true;
            }
            if (!changed)
                continue;
            // Finds the new last word that is not zero, from the old end backwards. With 6 words
            // in use, where 4 and 5 become zero and 3 does not, left ends at 4. The mask is
            // applied again to the words read, which gives the same value whether or not the page
            // already shows the patch.
            uint64_t left = static_cast<uint64_t>(full);
            while (left > 0)
            {
                const int w = static_cast<int>(left) - 1;
                const uint64_t value = w < inUse ? current[w] & ~mask[static_cast<size_t>(w)] : current[w];
                if (value != 0)
                    break;
                left--;
            }
            if (left != static_cast<uint64_t>(full))
                _writer.patch(payload + k * sliceBytes + 8, &left, sizeof(left));
        }
        _writer.finishPatch();
    }

    // Building: notes the bits of one structure in a small window of slots, to spare jumps through
    // the large array of the section. With a window of 8 words, slot 1000 falls in the window from
    // 512, word 7, bit 40. Slots in ascending order flush least, but another order is right too,
    // as flushing ORs the window in.
    void ZoltaPgSectionFingerprints::gather(int slot, const int* bits, int count)
    {
        const int run = PENDING_WORDS * 64;
        const int first = slot - slot % run;
        if (_pendingFirst != first)
        {
            _flushPending();
            if (_pending.size() == 0)
                zeroWords(_pending, _meta.fingerprintBits * PENDING_WORDS);
            _pendingFirst = first;
        }
        const int word = (slot - first) / 64;
        const uint64_t mask = uint64_t(1) << (slot % 64);
        uint64_t* pending = _pending.ptr();
        const unsigned int limit = static_cast<unsigned int>(_meta.fingerprintBits);
        for (int i = 0; i < count; i++)
        {
            const int bit = bits[i];
            // As an unsigned number a negative bit is larger than the limit, so one comparison
            // covers both ends, and _checkBit then throws.
            if (static_cast<unsigned int>(bit) >= limit)
                _checkBit(bit);
            pending[bit * PENDING_WORDS + word] |= mask;
        }
    }

    void ZoltaPgSectionFingerprints::_flushPending()
    {
        // No window is open, either because nothing was gathered or because the last one was
        // already flushed. A build without structures thus never allocates _words.
        if (_pendingFirst < 0)
            return;
        if (_words.size() == 0)
            zeroWords(_words, _meta.fingerprintBits * SECTION_WORDS);
        const int firstWord = _pendingFirst / 64;
        // The last window may reach beyond the section. With rows of 1000 words and windows of 16,
        // the one that starts at word 992 has only 8 words to copy, and more would run into the
        // row of the next bit.
        const int take = std::min(SECTION_WORDS - firstWord, PENDING_WORDS);
        _pendingFirst = -1;
        uint64_t* pending = _pending.ptr();
        uint64_t* target = _words.ptr();
        for (int k = 0; k < _meta.fingerprintBits; k++)
        {
            uint64_t* from = pending + k * PENDING_WORDS;
            uint64_t* to = target + static_cast<size_t>(k) * SECTION_WORDS + firstWord;
            for (int w = 0; w < take; w++)
                to[w] |= from[w];
            // The whole window is cleared, as gather reuses it for other slots and only sets bits
            // in it.
            for (int w = 0; w < PENDING_WORDS; w++)
                from[w] = 0;
        }
    }

    // Lays out the gathered bits as stripe 0, sized by the number of structures. Slice pages go
    // out first, since the page list needs their block numbers, then the page list, then directory
    // and densities. The block numbers and the slice count end up in the metadata in memory, and a
    // second call throws.
    void ZoltaPgSectionFingerprints::writeBuild(int structures)
    {
        if (!_building || _meta.stripeCount != 0)
            throw Error("internal error: a zolta section lays out its slices once, when it is built");
        _flushPending();
        const int bits = _meta.fingerprintBits;
        _meta.addStripe(layout::buildStripeSlots(structures));
        ZoltaPgStripe& s = _meta.stripes[0];
        StripeMap& map = _newMap(0);
        map.directory.assign(static_cast<size_t>(bits), layout::NO_SLICE);
        const int words = s.slots / 64;
        const int sliceBytes = layout::sliceBytes(s.slots);

        std::vector<uint16_t> density(static_cast<size_t>(bits), 0);
        std::vector<int> present;
        for (int b = 0; b < bits; b++)
        {
            if (_words.size() == 0)
                break;
            const uint64_t* w = _words.ptr() + static_cast<size_t>(b) * SECTION_WORDS;
            int count = 0;
            for (int i = 0; i < words; i++)
                count += __builtin_popcountll(w[i]);
            // A count cannot exceed the slots of a section, at most 64000, so it fits in 16 bits.
            density[static_cast<size_t>(b)] = static_cast<uint16_t>(count);
            // Only bits that some structure has get a slice. The others keep NO_SLICE and take no
            // space until an insert brings them in through prepare.
            if (count > 0)
                present.push_back(b);
        }

        std::vector<char> page;
        for (size_t k = 0; k < present.size(); k += static_cast<size_t>(s.perBlock))
        {
            zoltaPgCheckInterrupts();
            const size_t last = std::min(present.size(), k + static_cast<size_t>(s.perBlock));
            // A page holds all its slices, the ones not handed out yet empty: inserts
            // hand them out later.
            emptySlices(s, page);
            for (size_t j = k; j < last; j++)
            {
                const int b = present[j];
                const uint64_t* w = _words.ptr() + static_cast<size_t>(b) * SECTION_WORDS;
                int inUse = words;
                // Zero words at the end are left out of the words in use, so a search reads no
                // further than the last word with a bit.
                while (inUse > 0 && w[inUse - 1] == 0)
                    inUse--;
                char* image = page.data() + static_cast<size_t>(sliceBytes) * (j - k);
                writeLe64(image, static_cast<uint64_t>(s.slots));
                writeLe64(image + 8, static_cast<uint64_t>(inUse));
                for (int i = 0; i < inUse; i++)
                    writeLe64(image + layout::SLICE_HEADER + 8 * i, w[i]);
                // A slice's number is its place in present, which matches the order on the pages:
                // with 4 to a page, slice 9 is the second slice of the third page.
                map.directory[static_cast<size_t>(b)] = static_cast<uint16_t>(j);
            }
            map.pages.push_back(zoltaPgAppendBlock(_index, false, page.data(), static_cast<int>(page.size())));
        }
        // Counts the slices handed out, not the places on the pages. With 10 slices and 4 to a
        // page, 3 pages exist and the next insert takes slice 10 on the last of them.
        s.sliceCount = static_cast<int32_t>(present.size());
        _words.clear();
        _pending.clear();

        std::vector<char> payload(layout::PAGE_LIST_PAYLOAD);
        for (int list = 0; list < layout::pageListBlocks(static_cast<int>(map.pages.size())); list++)
        {
            std::fill(payload.begin(), payload.end(), 0);
            for (int i = 0; i < layout::PAGES_PER_LIST_BLOCK; i++)
            {
                const size_t at = static_cast<size_t>(list) * layout::PAGES_PER_LIST_BLOCK + i;
                // Entries after the last page stay 0, a number _readMap refuses as a slice page.
                if (at < map.pages.size())
                    writeLe32(payload.data() + 4 * i, static_cast<int32_t>(map.pages[at]));
            }
            s.pageListBlocks[list] =
                static_cast<int32_t>(zoltaPgAppendBlock(_index, false, payload.data(), layout::PAGE_LIST_PAYLOAD));
        }
        payload.assign(layout::SLICE_DIRECTORY_PAYLOAD, 0);
        for (int block = 0; block < layout::sliceDirectoryBlocks(bits); block++)
        {
            // Entries after the last fingerprint bit keep the pattern for no slice.
            std::fill(payload.begin(), payload.end(), static_cast<char>(0xFF));
            std::vector<char> densities(layout::DENSITY_PAYLOAD, 0);
            for (int i = 0; i < layout::SLICE_ENTRIES_PER_BLOCK; i++)
            {
                const int b = block * layout::SLICE_ENTRIES_PER_BLOCK + i;
                if (b >= bits)
                    break;
                writeLe16(payload.data() + 2 * i, map.directory[static_cast<size_t>(b)]);
                writeLe16(densities.data() + 2 * i, density[static_cast<size_t>(b)]);
            }
            s.directoryBlocks[block] = static_cast<int32_t>(
                zoltaPgAppendBlock(_index, false, payload.data(), layout::SLICE_DIRECTORY_PAYLOAD));
            // The loop above fills both payloads with one index i, which is right only while the
            // two kinds of block hold the same number of entries.
            static_assert(layout::SLICE_ENTRIES_PER_BLOCK == layout::DENSITIES_PER_BLOCK, "one density block a directory block");
            // The densities describe the section as built: neither write nor clearSlots changes
            // them later.
            _meta.densityBlocks[block] =
                static_cast<int32_t>(zoltaPgAppendBlock(_index, false, densities.data(), layout::DENSITY_PAYLOAD));
        }
    }
}
