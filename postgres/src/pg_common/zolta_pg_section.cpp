/*
 * Keeps one section of a zolta index in blocks of a PostgreSQL relation: a metadata block at
 * _start that names the others, two bitsets, map entries per slot, bins with the cmf and xyz
 * bytes, bit counts and fingerprints. _meta is the in-memory copy of that first block; most
 * methods change it and rely on _writeSectionMetaInfo to make the change lasting. A structure is
 * stored from the inside out: record bytes, map entry, bit count, slot bit, fingerprint bits and
 * at the end its bit in the structure bitset, which makes it visible to screening. The state
 * decides how writes travel: a build works without WAL and stores much of its data in close(), an
 * update logs each change as it goes, and a reader is refused by the methods that store or free
 * structures.
 */
#include "zolta_pg_section.h"

#include <cstring>

#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_interrupt.h"
#include "pg_common/zolta_pg_server.h"
#include "zolta_pg_block_write.h"
#include "zolta_pg_buffer_bytes.h"
#include "zolta_pg_page_log.h"

namespace zolta
{
    namespace layout = ZoltaPgSectionLayout;

    namespace
    {
        // Clears the bits of out from count on: slots a reader's metadata does not know yet.
        void truncateSlots(ZoltaPgExternalBitset& out, int count)
        {
            // Nothing is set at or past count when the words in use end before it: 2 words in use
            // cover slots 0 to 127, so a count of 130 needs no clearing.
            if (static_cast<long long>(out.wordsInUse()) * 64 <= count)
                return;
            // The mask holds just the words from first on, so mask[0] belongs to word first of the
            // bitset and not to word 0.
            uint64_t mask[layout::MAX_STRUCTURES / 64];
            const int words = out.wordCount() < layout::MAX_STRUCTURES / 64 ? out.wordCount() : layout::MAX_STRUCTURES / 64;
            const int first = count / 64;
            for (int w = first; w < words; w++)
                mask[w - first] = ~uint64_t(0);
            // The word that count falls into keeps its low bits. With count 70, first is 1 and 70
            // % 64 is 6, so mask[0] spares bits 0 to 5 (slots 64 to 69) and clears slot 70 and up.
            // A multiple of 64 has no such shared word.
            if (count % 64 != 0)
                mask[0] = ~((uint64_t(1) << (count % 64)) - 1);
            out.clearWords(first, mask, words - first);
        }
    }

    // Shared by both ways to get a section. It sets the state and the WAL mode of the three
    // buffers and touches no block, so _open or _create must follow before anything else is
    // called.
    ZoltaPgSection::ZoltaPgSection(RelationData* index, int state) : _index(index), _state(state)
    {
        const bool wal = state != BUILDING;
        _metaBuffer.setWalMode(wal);
        _writer.setWalMode(wal);
        _countBuffer.setWalMode(wal);
    }

    // Opens the existing section whose metadata block is start. fingerprintBits is what the caller
    // expects, and _open checks the stored metadata against it. A knownBlocks of 0 means that the
    // relation's size is not known.
    ZoltaPgSection::ZoltaPgSection(RelationData* index, int state, int start, int fingerprintBits,
                                   ZoltaPgStripeTables* tables, uint32_t knownBlocks)
        : ZoltaPgSection(index, state)
    {
        _start = start;
        // The stripe tables are handed on for reading alone; a section that can change its stripes
        // works without them.
        _tables = state == READING ? tables : nullptr;
        _knownBlocks = knownBlocks;
        _meta.fingerprintBits = fingerprintBits;
        _open();
    }

    // Appends a new, empty section to the relation and hands its ownership to the caller. If
    // _create throws, the unique_ptr frees the object, but blocks already appended stay in the
    // relation.
    std::unique_ptr<ZoltaPgSection> ZoltaPgSection::createNew(RelationData* index, int state, int fingerprintBits)
    {
        if (state == READING)
            throw Error("internal error: a zolta section is made only while building or updating");
        std::unique_ptr<ZoltaPgSection> section(new ZoltaPgSection(index, state));
        section->_create(fingerprintBits);
        return section;
    }

    ZoltaPgSection::~ZoltaPgSection() = default;

    // Reads the metadata block into _meta, checks it, then sets up the caches over the blocks it
    // names. The bin directory is created unloaded; _directory() reads it when a record is first
    // needed.
    void ZoltaPgSection::_open()
    {
        // Put aside before _meta.read fills _meta from the block, since the check needs the
        // caller's number and not the stored one.
        const int bits = _meta.fingerprintBits;
        _metaBuffer.readBuffer(_index, static_cast<uint32_t>(_start), ZoltaPgBuffer::BUFFER_ACCESS_READ);
        int length = 0;
        const char* payload = _metaBuffer.getIndexData(length);
        if (length < layout::META_BYTES)
        {
            // The buffer is given up before the throw here, as on the other error paths of this
            // kind, so that the page is not still held while the error travels up.
            _metaBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            throw Error("internal error: zolta section %d metadata is too small", _start);
        }
        _meta.read(payload);
        _metaBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        // Asking the server for the relation's size is a system call for every section a
        // scan opens; a block beyond the size known may be one added since, and only then
        // is it asked.
        bool checked = false;
        // A failure against the known size is swallowed because it may only mean that the size is
        // out of date. The check is then repeated with the current size outside the try, so
        // metadata that is really wrong still raises its error.
        if (_knownBlocks > 0)
        {
            try
            {
                _meta.check(_start, _knownBlocks, bits);
                checked = true;
            }
            catch (const ZoltaPgSectionError&)
            {
            }
        }
        if (!checked)
            _meta.check(_start, ZoltaPgBuffer::relationBlocks(_index), bits);

        const bool wal = !_building();
        _existCache.reset(
            new ZoltaPgBufferCacheFp(_meta.existBlock, _index, false, wal, ZoltaPgBuffer::NO_REUSABLE_TAIL));
        _slotCache.reset(
            new ZoltaPgBufferCacheFp(_meta.slotBlock, _index, false, wal, ZoltaPgBuffer::NO_REUSABLE_TAIL));
        _fingerprints.reset(new ZoltaPgSectionFingerprints(_index, _meta, _building(), _start, _tables));
        _bins.reset(new ZoltaPgBinDirectory(_index, _building()));
    }

    // Lays out a new section in a fixed order: the metadata block, the structure bitset, the slot
    // bitset. The metadata is written twice, because its block has to exist to give _start while
    // the numbers of the other blocks are known only afterwards.
    void ZoltaPgSection::_create(int fingerprintBits)
    {
        if (fingerprintBits <= 0 || fingerprintBits > layout::MAX_FINGERPRINT_BITS)
            throw Error("internal error: a zolta section can not hold %d fingerprint bits", fingerprintBits);
        const bool wal = !_building();
        _meta = ZoltaPgSectionMeta();
        _meta.fingerprintBits = fingerprintBits;
        char bytes[layout::META_BYTES];
        _meta.write(bytes);
        _start = static_cast<int>(zoltaPgAppendBlock(_index, wal, bytes, layout::META_BYTES));

        // The size of the relation is the number of the next block to be added. If the metadata
        // went to block 10, the size is now 11, so the structure bitset gets block 11 and the slot
        // bitset 12. This holds only while nothing else extends the relation between these steps.
        const uint32_t exist = ZoltaPgBuffer::relationBlocks(_index);
        if (_building())
        {
            _existCache.reset(new ZoltaPgBufferCacheFp(static_cast<int>(exist), _index, true, false,
                                                       ZoltaPgBuffer::NO_REUSABLE_TAIL));
            _slotCache.reset(new ZoltaPgBufferCacheFp(static_cast<int>(exist) + 1, _index, true, false,
                                                      ZoltaPgBuffer::NO_REUSABLE_TAIL));
        }
        else
        {
            // Made and initialised under WAL, then worked on as existing blocks.
            ZoltaPgBufferCacheFp(static_cast<int>(exist), _index, true, true, ZoltaPgBuffer::NO_REUSABLE_TAIL);
            ZoltaPgBufferCacheFp(static_cast<int>(exist) + 1, _index, true, true, ZoltaPgBuffer::NO_REUSABLE_TAIL);
            // The third argument is false now: the block exists already, and making it a second
            // time would add another one.
            _existCache.reset(
                new ZoltaPgBufferCacheFp(static_cast<int>(exist), _index, false, true, ZoltaPgBuffer::NO_REUSABLE_TAIL));
            _slotCache.reset(new ZoltaPgBufferCacheFp(static_cast<int>(exist) + 1, _index, false, true,
                                                      ZoltaPgBuffer::NO_REUSABLE_TAIL));
        }
        _meta.existBlock = static_cast<int32_t>(exist);
        _meta.slotBlock = static_cast<int32_t>(exist) + 1;
        _fingerprints.reset(new ZoltaPgSectionFingerprints(_index, _meta, _building(), _start, _tables));
        _bins.reset(new ZoltaPgBinDirectory(_index, _building()));
        // A new section has no bins, so the directory is loaded as empty with a count of 0.
        _bins->load(_meta.binDirectoryBlocks, 0);
        // A build lays out its one stripe at close; a section made by inserts starts small.
        if (!_building())
            _fingerprints->addStripe(layout::nextStripeSlots(0));
        // From here on the stored metadata names the bitset blocks and, in an update, the first
        // stripe; the copy written at the start had none of them.
        _writeSectionMetaInfo();
    }

    // Brings the metadata block in line with _meta. It compares the new bytes with the page and
    // patches up to two short runs of differences; with more or longer ones, or when the buffer
    // can not be patched, it rewrites the whole payload.
    void ZoltaPgSection::_writeSectionMetaInfo()
    {
        char bytes[layout::META_BYTES];
        _meta.write(bytes);
        int length = 0;
        if (_metaBuffer.patchable())
        {
            // An insert changes a count or two: they go as a patch of the bytes that changed.
            char* payload = _metaBuffer.openPatch(_index, static_cast<uint32_t>(_start), length);
            if (length < layout::META_BYTES)
            {
                _metaBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                throw Error("internal error: zolta section %d metadata block is too small", _start);
            }
            // Each run is a start and a length in the payload. They are collected first and
            // applied later, so the page is still untouched if the patch is given up.
            int runs[2][2];
            int count = 0;
            bool small = true;
            for (int i = 0; i < layout::META_BYTES && small;)
            {
                if (payload[i] == bytes[i])
                {
                    i++;
                    continue;
                }
                int end = i + 1;
                // A run ends after 8 equal bytes in a row, so differences that lie close together
                // share one patch. If bytes 10 and 15 differ, the four equal bytes between them do
                // not end the run; it goes on through byte 23 and is 14 bytes long, with the 8
                // equal bytes at its end included.
                for (int same = 0; end < layout::META_BYTES && same < 8; end++)
                    same = payload[end] == bytes[end] ? same + 1 : 0;
                // A third run, or one longer than half the patch limit, ends the search and leads
                // to the full rewrite. Two runs of at most half the limit each stay within it
                // together.
                small = count < 2 && end - i <= ZoltaPgPageLog::MAX_PATCH_BYTES / 2;
                if (small)
                {
                    runs[count][0] = i;
                    runs[count][1] = end - i;
                    count++;
                }
                i = end;
            }
            if (small)
            {
                for (int r = 0; r < count; r++)
                    _metaBuffer.patch(payload + runs[r][0], bytes + runs[r][0], runs[r][1]);
                _metaBuffer.finishPatch();
                return;
            }
            // The patch is dropped with the page unchanged, and the block is then opened again for
            // an ordinary write.
            _metaBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        }
        _metaBuffer.readBuffer(_index, static_cast<uint32_t>(_start), ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
        char* payload = _metaBuffer.getIndexData(length);
        if (length < layout::META_BYTES)
        {
            _metaBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            throw Error("internal error: zolta section %d metadata block is too small", _start);
        }
        std::memcpy(payload, bytes, layout::META_BYTES);
        _metaBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
    }

    // Loads the bin directory at its first use, so a scan that reads no records does not pay for
    // it. Code that needs bins has to come through here and not use _bins directly.
    ZoltaPgBinDirectory& ZoltaPgSection::_directory()
    {
        if (!_bins->loaded())
            _bins->load(_meta.binDirectoryBlocks, _meta.binCount);
        return *_bins;
    }

    // Returns the cache of one map block and creates it on first use; the section keeps ownership.
    // In mapBlocks a 0 stands for a block not made yet.
    ZoltaPgBufferCacheMap& ZoltaPgSection::getMapBufferCache(int map)
    {
        if (map < 0 || map >= layout::MAP_BLOCKS)
            throw Error("internal error: zolta map block %d is out of the %d of a section", map, layout::MAP_BLOCKS);
        ZoltaPgBufferCacheMap* cache = _mapCaches.size() > map ? _mapCaches.getPtr(map) : nullptr;
        if (cache != nullptr)
            return *cache;
        if (_mapCaches.size() <= map)
            _mapCaches.expand(map + 1);
        std::unique_ptr<ZoltaPgBufferCacheMap> made;
        if (_meta.mapBlocks[map] == 0)
        {
            // Only a build makes map blocks here. An update must have called _ensureSlotBlocks for
            // the slot before, which makes the block under WAL.
            if (!_building())
                throw Error("internal error: zolta section %d has no map block %d", _start, map);
            const int block = static_cast<int>(ZoltaPgBuffer::relationBlocks(_index));
            made.reset(new ZoltaPgBufferCacheMap(block, _index, true, false, ZoltaPgBuffer::NO_REUSABLE_TAIL));
            // The number is kept in memory only; the build writes it out with the metadata in
            // close().
            _meta.mapBlocks[map] = block;
        }
        else
            made.reset(new ZoltaPgBufferCacheMap(_meta.mapBlocks[map], _index, false, !_building(),
                                                 ZoltaPgBuffer::NO_REUSABLE_TAIL));
        _mapCaches.set(map, std::move(made));
        return *_mapCaches.getPtr(map);
    }

    // Returns the cache of one bin, opened on first use over the block that the directory gives
    // for it. Bin numbers count within the section and are not block numbers, which is why map
    // entries can refer to them.
    ZoltaPgBufferCacheBin& ZoltaPgSection::_getBinBufferCache(int bin)
    {
        ZoltaPgBinDirectory& directory = _directory();
        if (bin < 0 || bin >= directory.size())
            throw Error("internal error: zolta bin %d is out of the %d of section %d", bin, directory.size(), _start);
        ZoltaPgBufferCacheBin* cache = _binCaches.size() > bin ? _binCaches.getPtr(bin) : nullptr;
        if (cache != nullptr)
            return *cache;
        if (_binCaches.size() <= bin)
            _binCaches.expand(bin + 1);
        _binCaches.set(bin, std::unique_ptr<ZoltaPgBufferCacheBin>(new ZoltaPgBufferCacheBin(
                                directory.at(bin).block, _index, false, !_building(), ZoltaPgBuffer::NO_REUSABLE_TAIL)));
        return *_binCaches.getPtr(bin);
    }

    // Reads the record that starts at offset in the given bin, following it into the next bins
    // when it was spread. The result is the whole record or an empty array: a bin unknown to the
    // directory, an impossible length or a missing part leaves out empty and raises no error here.
    void ZoltaPgSection::readRecord(int bin, int offset, velmor::Array<char>& out)
    {
        out.clear();
        ZoltaPgBinDirectory& directory = _directory();
        // A bin made after the metadata was read holds only records newer than it.
        if (bin < 0 || bin >= directory.size())
            return;
        // The return value is the full length of the record, while out receives what this bin
        // holds of it. They differ for a spread record, whose other parts are fetched below.
        const int whole = _getBinBufferCache(bin).readBin(offset, out);
        if (out.size() >= whole)
            return;
        // A damaged length must not become a huge allocation: the bins behind the head
        // bound what a spread record can hold.
        const long long room = static_cast<long long>(directory.size() - bin - 1) * ZoltaPgBinLayout::RECORD_AREA;
        // With 5 bins and the head in bin 2, two bins follow, so at most two record areas can
        // still be missing; a length that asks for more is taken as damaged.
        if (whole - out.size() > room)
        {
            out.clear();
            return;
        }
        out.reserve(whole);
        // The parts lie in consecutive bins, as _setSpreadData writes them, so the next part is
        // found by adding one to the bin number.
        for (int next = bin + 1; out.size() < whole; next++)
            if (!_getBinBufferCache(next).readSpreadPart(whole - out.size(), out))
            {
                out.clear();
                return;
            }
    }

    // There is room if a freed slot can be reused or a slot number is still unused. It goes by the
    // stored free count, which hasFreeSlot compares with the bitset.
    bool ZoltaPgSection::canAddStructure() const
    {
        return _meta.freeCount > 0 || _meta.structureCount < layout::MAX_STRUCTURES;
    }

    int ZoltaPgSection::getStructuresNumber() const
    {
        return _meta.structureCount;
    }

    int ZoltaPgSection::getPagesCount()
    {
        return _meta.ownBlocks() + _meta.binCount;
    }

    int ZoltaPgSection::getFingerprintPages() const
    {
        int pages = 0;
        for (int i = 0; i < _meta.stripeCount; i++)
            pages += _meta.stripes[i].pagesUsed();
        return pages;
    }

    // Chooses the slot for the next structure without marking it as used; addStructure does that
    // once the data is in place. Outside a build a freed slot goes first, with a new generation;
    // otherwise it is the slot at structureCount, with generation 0.
    int ZoltaPgSection::_takeSlot(int& generation)
    {
        generation = 0;
        if (!_building() && _meta.freeCount > 0)
        {
            const int slot = _slotCache->firstClearBit(_meta.structureCount);
            if (slot >= 0)
            {
                ZoltaPgMapEntry previous;
                getMapBufferCache(layout::mapBlockIndex(slot)).getEntry(layout::mapEntry(slot), previous);
                // The map entry of a freed slot still holds its last generation, and one more
                // tells the new structure from the old. The value is kept in 16 bits, so 65535 is
                // followed by 0.
                generation = static_cast<uint16_t>(previous.generation + 1);
                return slot;
            }
            // The count promised a free slot that the bitset does not have. The count is
            // corrected, and the structure gets a new slot below.
            _recountFreeSlots();
        }
        const int slot = _meta.structureCount;
        if (slot >= layout::MAX_STRUCTURES)
            throw Error("internal error: zolta section %d is full", _start);
        // An update has to add a stripe before a slot beyond the present capacity is used. The
        // metadata is written at once, so the new stripe is recorded before any bit goes into it.
        if (!_building() && slot >= _meta.capacity())
        {
            _fingerprints->addStripe(layout::nextStripeSlots(_meta.capacity()));
            _writeSectionMetaInfo();
        }
        return slot;
    }

    // Tells whether a slot can really be reused. A positive count without a clear bit behind it is
    // recounted first, so the call may write the metadata block.
    bool ZoltaPgSection::hasFreeSlot()
    {
        if (_meta.freeCount > 0 && _slotCache->firstClearBit(_meta.structureCount) < 0)
            _recountFreeSlots();
        return _meta.freeCount > 0;
    }

    // Slots below structureCount whose bit is clear are free: 100 slots with 97 bits set give 3.
    // The bitset decides here, not the stored count.
    int ZoltaPgSection::_countFreeSlots()
    {
        ZoltaPgExternalBitset used(ZoltaPgExternalBitset::SECTION_BITS);
        getUsedSlots(used);
        return _meta.structureCount - used.bitsNumber();
    }

    void ZoltaPgSection::_recountFreeSlots()
    {
        // Slots are counted free only by a vacuum, which sets the removed flag in the same
        // write: a section it never touched has no free slot, whatever the crash.
        if (_meta.removed == 0)
            throw Error("internal error: zolta section %d counts %d free slots but has none", _start,
                        _meta.freeCount);
        const int free = _countFreeSlots();
        zoltaPgReport(LOG, "zolta: section %d counted %d free slots, %d are free: recounted", _start,
                      _meta.freeCount, free);
        _meta.freeCount = free;
        _writeSectionMetaInfo();
    }

    // Makes the map block and the bit-count block for a slot if it is the first to need them.
    // Their numbers go only into _meta, which addStructure writes before it returns. A build needs
    // neither: getMapBufferCache makes its map blocks and _storeBuild its count blocks.
    void ZoltaPgSection::_ensureSlotBlocks(int slot)
    {
        if (_building())
            return;
        const int map = layout::mapBlockIndex(slot);
        if (_meta.mapBlocks[map] == 0)
        {
            const int block = static_cast<int>(ZoltaPgBuffer::relationBlocks(_index));
            ZoltaPgBufferCacheMap(block, _index, true, true, ZoltaPgBuffer::NO_REUSABLE_TAIL);
            _meta.mapBlocks[map] = block;
        }
        const int counts = layout::bitCountBlockIndex(slot);
        if (_meta.bitCountBlocks[counts] == 0)
            _meta.bitCountBlocks[counts] =
                static_cast<int32_t>(zoltaPgAppendBlock(_index, true, nullptr, layout::BIT_COUNT_PAYLOAD));
    }

    // Stores the number of fingerprint bits of a structure. A build collects the counts in memory
    // until _storeBuild; an update writes the two bytes into the count block, which
    // _ensureSlotBlocks must have made.
    void ZoltaPgSection::_writeBitCount(int slot, uint16_t count)
    {
        if (_building())
        {
            if (static_cast<int>(_bitCounts.size()) <= slot)
                _bitCounts.resize(static_cast<size_t>(slot) + 1, 0);
            _bitCounts[static_cast<size_t>(slot)] = count;
            return;
        }
        char bytes[2];
        ZoltaPgBufferBytes::writeLe16(bytes, count);
        zoltaPgWriteBytes(_countBuffer, _index, static_cast<uint32_t>(_meta.bitCountBlocks[layout::bitCountBlockIndex(slot)]),
                          2 * layout::bitCountEntry(slot), bytes, 2);
    }

    // Stores a record and returns its slot, which is also set in the record along with its
    // generation. With deferred, the fingerprint bits are handed to the caller instead of being
    // written, and the structure stays invisible to screening until the caller passes it to
    // setDeferredBits.
    int ZoltaPgSection::addStructure(ZoltaPgSectionRecord& record, ZoltaPgPendingStructure* deferred)
    {
        if (_state == READING)
            throw Error("internal error: zolta section %d stores structures only while building or updating", _start);
        const bool deferBits = deferred != nullptr;
        if (deferBits && _state != UPDATING)
            throw Error("internal error: zolta section %d defers screening bits only while updating", _start);
        int generation = 0;
        const int slot = _takeSlot(generation);
        _ensureSlotBlocks(slot);
        zoltaPgReport(DEBUG1, "zolta: section: store structure %d", slot);

        ZoltaPgMapEntry entry;
        // The record bytes go into bins first, and the entry that points to them is written
        // afterwards, so a map entry does not refer to bytes still to be stored.
        entry.tid = ZoltaPgItemPointer::make(record.heapBlock(), record.heapOffset());
        _setCmfData(record.cmf(), entry.cmf);
        _setXyzData(record.xyz(), entry.xyz);
        entry.generation = static_cast<uint16_t>(generation);
        getMapBufferCache(layout::mapBlockIndex(slot)).setEntry(layout::mapEntry(slot), entry);
        _writeBitCount(slot, record.bitCount());

        ZoltaPgPendingStructure own;
        int count = 0;
        const int* array = record.bitArray(count);
        if (_building() && array != nullptr)
        {
            // The build takes the record's bits as they are; gather checks each.
            _fingerprints->gather(slot, array, count);
        }
        else
        {
            // Deferred bits are put straight into the caller's structure because they must outlive
            // this call; otherwise a local list is enough.
            std::vector<int>& list = deferBits ? deferred->bits : own.bits;
            list.clear();
            if (array != nullptr)
                list.assign(array, array + count);
            else
                for (int i = record.begin(); i != record.end(); i = record.next(i))
                    list.push_back(record.getBit(i));
            // Checked before the slot's bit is set below, so a bad bit ends the call with the slot
            // not yet taken.
            for (const int bit : list)
                if (bit < 0 || bit >= _meta.fingerprintBits)
                    throw Error("internal error: fingerprint bit %d is out of the %d bits of zolta section %d", bit,
                                _meta.fingerprintBits, _start);
            if (_building())
                _fingerprints->gather(slot, list.data(), static_cast<int>(list.size()));
        }

        // Each is its own WAL record, and a crash may fall between them; the slot bitset is
        // what the count must never exceed. A new slot's bit lies at the count, where no
        // reader looks, until the count takes it in. A freed slot is counted out first and
        // taken after: a crash between leaves it free and uncounted, and the count, taken
        // from the bitset at each reuse, finds it again.
        if (slot == _meta.structureCount)
        {
            _slotCache->setBit(slot, true);
            _meta.structureCount = slot + 1;
            if (!_building())
                _writeSectionMetaInfo();
        }
        else
        {
            // The slot's own bit is still clear, so it is among the free ones and is subtracted.
            // With 100 slots and 97 used, 3 are free and 2 is stored; setting the bit then makes
            // the bitset agree.
            _meta.freeCount = _countFreeSlots() - 1;
            _writeSectionMetaInfo();
            _slotCache->setBit(slot, true);
        }
        record.setStructureNumber(slot);
        record.setGeneration(generation);

        // Set last: screening and vacuum start from the structure bitset, so a structure
        // whose storing failed part-way is never seen by them.
        if (deferBits)
        {
            deferred->structure = slot;
            deferred->generation = generation;
            return slot;
        }
        if (!_building())
        {
            own.structure = slot;
            // Uses the same path as deferred writes, with a list of one and for the fingerprints
            // alone; the structure bit follows below.
            const std::vector<const ZoltaPgPendingStructure*> one{&own};
            setDeferredBits(one, true, false);
        }
        _existCache->setBit(slot, true);
        return slot;
    }

    // Second half of a deferred addStructure. Fingerprint bits are written before structure bits,
    // and the two flags let a caller do the halves in separate calls, in that order. The slots are
    // checked against structureCount before anything is written, so a wrong one changes nothing.
    void ZoltaPgSection::setDeferredBits(const std::vector<const ZoltaPgPendingStructure*>& structures,
                                         bool fingerprints, bool structureBits)
    {
        if (_state != UPDATING)
            throw Error("internal error: zolta section %d sets deferred bits only while updating", _start);
        for (const ZoltaPgPendingStructure* s : structures)
            if (s->structure < 0 || s->structure >= _meta.structureCount)
                throw Error("internal error: deferred structure %d is not stored in zolta section %d", s->structure,
                            _start);
        if (structures.empty())
            return;
        if (fingerprints)
        {
            // When prepare reports a change, the metadata is written before the bits that depend
            // on it.
            if (_fingerprints->prepare(structures))
                _writeSectionMetaInfo();
            _fingerprints->write(structures);
        }
        if (!structureBits)
            return;
        // The structure bitset in runs of words, each run one logged change.
        constexpr int RUN = 32;
        uint64_t present[RUN];
        size_t i = 0;
        // One run covers 32 words, or 2048 slots. For structures 130, 200 and 2500 the first word
        // is 2: 130 sets bit 2 of present[0], 200 sets bit 8 of present[1], and 2500 lies in word
        // 39, past the run's last word 33, so it starts the next one. Just the words up to high
        // are written.
        while (i < structures.size())
        {
            zoltaPgCheckInterrupts();
            const int firstWord = structures[i]->structure / 64;
            std::memset(present, 0, sizeof(present));
            int high = 0;
            for (; i < structures.size() && structures[i]->structure / 64 < firstWord + RUN; i++)
            {
                const int w = structures[i]->structure / 64 - firstWord;
                // A structure below the run's first word starts a new run, so an unsorted list
                // still works, only with more writes. The first structure of a run has w 0, so
                // each pass moves on by at least one.
                if (w < 0)
                    break;
                present[w] |= uint64_t(1) << (structures[i]->structure % 64);
                high = w > high ? w : high;
            }
            _existCache->orWordsLogged(firstWord, present, high + 1);
        }
    }

    void ZoltaPgSection::getExistStructures(ZoltaPgExternalBitset& out)
    {
        _existCache->getCopy(out);
        truncateSlots(out, _meta.structureCount);
    }

    // Slots that hold a structure or are being given to one. A slot set here but absent from
    // getExistStructures can belong to a structure whose bits are still deferred or whose storing
    // did not finish.
    void ZoltaPgSection::getUsedSlots(ZoltaPgExternalBitset& out)
    {
        _slotCache->getCopy(out);
        truncateSlots(out, _meta.structureCount);
    }

    // Tells whether a slot and generation noted earlier still mean the same structure. If slot 5
    // was stored with generation 0, freed and used again, its entry holds generation 1, and a
    // question for generation 0 gets false.
    bool ZoltaPgSection::isStructureCurrent(int structure, int generation)
    {
        if (structure < 0 || structure >= _meta.structureCount)
            return false;
        // No slot of the section was ever freed: every structure is of generation 0.
        if (_meta.removed == 0)
            return generation == 0;
        if (!_slotCache->getBit(structure))
            return false;
        ZoltaPgMapEntry entry;
        getMapBufferCache(layout::mapBlockIndex(structure)).getEntry(layout::mapEntry(structure), entry);
        return entry.generation == generation;
    }

    // Frees those of the given slots that are in use and marks bins without live records as freed.
    // It returns how many of them were visible to screening, which can be fewer than were freed:
    // if slots 3, 4 and 5 are in use but 5 has no structure bit, the free count grows by 3 and the
    // result is 2.
    int ZoltaPgSection::removeStructure(const ZoltaPgExternalBitset& slots, uint64_t safeXid)
    {
        if (_state != UPDATING)
            throw Error("internal error: zolta section %d frees slots only while updating", _start);
        ZoltaPgExternalBitset freed(ZoltaPgExternalBitset::SECTION_BITS);
        getUsedSlots(freed);
        freed.andWith(slots);
        const int count = freed.bitsNumber();
        if (count == 0)
            return 0;
        ZoltaPgExternalBitset present(ZoltaPgExternalBitset::SECTION_BITS);
        getExistStructures(present);
        const int counted = present.andWith(freed);
        // Screening stops finding them first; the slots are free again last.
        _existCache->clearBits(freed);
        _fingerprints->clearSlots(freed);
        _slotCache->clearBits(freed);
        _meta.freeCount += count;
        _meta.removed = 1;
        // Must come after the slot bits are cleared, because it takes the slots still in use as
        // the ones whose bins have to stay.
        _freeBins(safeXid);
        _writeSectionMetaInfo();
        return counted;
    }

    // Marks each bin that a used slot's cmf or xyz place points to, then sets the unmarked ones to
    // FREED, with safeXid stored beside them in the directory. The blocks are not touched;
    // _openNewBin empties one when it is reused.
    void ZoltaPgSection::_freeBins(uint64_t safeXid)
    {
        ZoltaPgBinDirectory& directory = _directory();
        std::vector<char> live(static_cast<size_t>(directory.size()), 0);
        ZoltaPgExternalBitset used(ZoltaPgExternalBitset::SECTION_BITS);
        getUsedSlots(used);
        int entries[layout::MAP_ENTRIES];
        ZoltaPgMapEntry values[layout::MAP_ENTRIES];
        for (int next = used.nextSetBit(0); next >= 0;)
        {
            zoltaPgCheckInterrupts();
            const int map = layout::mapBlockIndex(next);
            int count = 0;
            // Gathers the used slots of one map block, so their entries are fetched in a single
            // call. The loop leaves next at the first slot of another map block, or negative at
            // the end.
            for (; next >= 0 && layout::mapBlockIndex(next) == map; next = used.nextSetBit(next + 1))
                entries[count++] = layout::mapEntry(next);
            getMapBufferCache(map).getEntries(entries, count, values);
            for (int i = 0; i < count; i++)
                for (const ZoltaPgItemPointer* place : {&values[i].cmf, &values[i].xyz})
                    if (place->block() < live.size())
                        live[place->block()] = 1;
        }
        // The bins that take the next records stay even when they hold no live one, since
        // _setBinData goes on adding to them. A negative number means that there is no such bin
        // yet.
        for (const int32_t last : {_meta.lastCmfBin, _meta.lastXyzBin})
            if (last >= 0 && static_cast<size_t>(last) < live.size())
                live[static_cast<size_t>(last)] = 1;
        // Bins in the SPREAD state are passed over: a map entry names just the first bin of a
        // spread record, so an unmarked bin of that kind may still hold a part of a live one.
        for (int bin = 0; bin < directory.size(); bin++)
            if (live[static_cast<size_t>(bin)] == 0 && directory.at(bin).state == ZoltaPgBinDirectory::IN_USE)
                directory.set(bin, ZoltaPgBinDirectory::FREED, safeXid, _meta.binDirectoryBlocks);
    }

    // Provides an empty bin and returns its number. An update takes a reusable bin if there is
    // one, except for spread records: their parts must have consecutive numbers, which only
    // appending gives.
    int ZoltaPgSection::_openNewBin(bool spread)
    {
        ZoltaPgBinDirectory& directory = _directory();
        if (!_building() && !spread)
        {
            const int reused = directory.findReusable();
            if (reused >= 0)
            {
                // The bin starts over empty; a cache of what it held goes with it.
                std::vector<char> empty(ZoltaPgBinLayout::PAYLOAD, 0);
                _writer.readBuffer(_index, static_cast<uint32_t>(directory.at(reused).block),
                                   ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
                _writer.replaceIndexData(empty.data(), static_cast<int>(empty.size()));
                _writer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                _writer.clear();
                if (_binCaches.size() > reused)
                    _binCaches.set(reused, std::unique_ptr<ZoltaPgBufferCacheBin>());
                // Marked in use only after the page was emptied, so the directory does not offer
                // the bin with its former content.
                directory.set(reused, ZoltaPgBinDirectory::IN_USE, 0, _meta.binDirectoryBlocks);
                return reused;
            }
        }
        const int bin = directory.size();
        if (bin >= layout::MAX_BINS)
            throw Error("internal error: zolta section %d has no room for more records", _start);
        const int block = static_cast<int>(ZoltaPgBuffer::relationBlocks(_index));
        std::unique_ptr<ZoltaPgBufferCacheBin> cache;
        if (_building())
            cache.reset(new ZoltaPgBufferCacheBin(block, _index, true, false, ZoltaPgBuffer::NO_REUSABLE_TAIL));
        else
        {
            // The temporary object makes the block under WAL, and the cache below opens it as an
            // existing one, as _create does for the bitsets.
            ZoltaPgBufferCacheBin(block, _index, true, true, ZoltaPgBuffer::NO_REUSABLE_TAIL);
            cache.reset(new ZoltaPgBufferCacheBin(block, _index, false, true, ZoltaPgBuffer::NO_REUSABLE_TAIL));
        }
        directory.append(block, spread ? ZoltaPgBinDirectory::SPREAD : ZoltaPgBinDirectory::IN_USE,
                         _meta.binDirectoryBlocks);
        if (_binCaches.size() <= bin)
            _binCaches.expand(bin + 1);
        _binCaches.set(bin, std::move(cache));
        // Changed in memory only; the metadata written later in the store makes it last. Until a
        // reader has read that, the bin is beyond its directory and readRecord returns nothing for
        // it.
        _meta.binCount = bin + 1;
        return bin;
    }

    // Stores the bytes and sets place to the bin and offset where they start. Empty bytes take no
    // room and get the NO_RECORD_BLOCK mark, bytes too long for one bin are spread, and the others
    // go into lastBin, or into a new bin when there is none yet or it is too full.
    void ZoltaPgSection::_setBinData(const velmor::Array<char>& bytes, int32_t& lastBin, ZoltaPgItemPointer& place)
    {
        if (bytes.size() == 0)
        {
            place = ZoltaPgItemPointer::make(layout::NO_RECORD_BLOCK, 0);
            return;
        }
        if (ZoltaPgBinLayout::needsSpread(bytes.size()))
        {
            _setSpreadData(bytes, lastBin, place);
            return;
        }
        if (lastBin == -1 || !_getBinBufferCache(lastBin).isEnoughSpace(bytes.size()))
            lastBin = _openNewBin(false);
        const uint16_t offset = _getBinBufferCache(lastBin).addBin(bytes);
        place = ZoltaPgItemPointer::make(static_cast<uint32_t>(lastBin), offset);
    }

    // The cmf and xyz bytes each have their own last bin, so the two kinds fill separate bins.
    void ZoltaPgSection::_setCmfData(const velmor::Array<char>& bytes, ZoltaPgItemPointer& place)
    {
        _setBinData(bytes, _meta.lastCmfBin, place);
    }

    void ZoltaPgSection::_setXyzData(const velmor::Array<char>& bytes, ZoltaPgItemPointer& place)
    {
        _setBinData(bytes, _meta.lastXyzBin, place);
    }

    // The record gets bins of its own, appended in a row; the last of them, which its tail
    // may leave room in, becomes the bin of the next records of the kind.
    void ZoltaPgSection::_setSpreadData(const velmor::Array<char>& bytes, int32_t& lastBin, ZoltaPgItemPointer& place)
    {
        const int parts = ZoltaPgBinLayout::spreadBins(bytes.size());
        int first = -1;
        velmor::Array<char> content;
        for (int k = 0; k < parts; k++)
        {
            const int bin = _openNewBin(true);
            if (first < 0)
                first = bin;
            ZoltaPgBinLayout::spreadPart(bytes, k, content);
            // The flag tells that another part follows. Three parts appended to a directory of 7
            // bins go to bins 7, 8 and 9 with true, true and false; then lastBin is 9 and the
            // place is bin 7, offset 0.
            _getBinBufferCache(bin).setSpreadPart(content, k + 1 < parts);
        }
        lastBin = first + parts - 1;
        place = ZoltaPgItemPointer::make(static_cast<uint32_t>(first), 0);
    }

    // Gets the stored density of each given bit, with out[i] belonging to bits[i]. It returns
    // false and an empty out if the section has no densities. A block is read again whenever the
    // next bit lies in another one, so bits in ascending order need the fewest reads.
    bool ZoltaPgSection::readDensities(const int* bits, int count, std::vector<int>& out)
    {
        out.clear();
        if (_meta.densityBlocks[0] == 0)
            return false;
        out.assign(static_cast<size_t>(count), 0);
        int block = -1;
        const char* payload = nullptr;
        for (int i = 0; i < count; i++)
        {
            const int bit = bits[i];
            if (bit < 0 || bit >= _meta.fingerprintBits)
                throw Error("internal error: fingerprint bit %d is out of the %d bits of a zolta section", bit,
                            _meta.fingerprintBits);
            const int wanted = bit / layout::DENSITIES_PER_BLOCK;
            if (wanted != block)
            {
                if (_meta.densityBlocks[wanted] == 0)
                {
                    _countBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                    throw Error("internal error: zolta section %d has no density block %d", _start, wanted);
                }
                _countBuffer.readBuffer(_index, static_cast<uint32_t>(_meta.densityBlocks[wanted]),
                                        ZoltaPgBuffer::BUFFER_ACCESS_READ);
                int length = 0;
                payload = _countBuffer.getIndexData(length);
                if (length < layout::DENSITY_PAYLOAD)
                {
                    _countBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                    throw Error("internal error: zolta section %d density block %d is too small", _start, wanted);
                }
                block = wanted;
            }
            // Densities are two bytes each, counted from the start of their block: bit
            // DENSITIES_PER_BLOCK + 5 is entry 5 of block 1 and is read at byte 10. The payload
            // pointer is used only while its buffer is held.
            out[static_cast<size_t>(i)] = ZoltaPgBufferBytes::readLe16(payload + 2 * (bit - wanted * layout::DENSITIES_PER_BLOCK));
        }
        _countBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        return true;
    }

    // Fills out with one bit count per slot up to structureCount, freed slots included, and
    // returns the largest, or 0 for an empty section. Callers must not take an entry as a sign
    // that the slot is in use.
    int ZoltaPgSection::readSectionBitsCount(velmor::Array<int>& out)
    {
        const int count = _meta.structureCount;
        out.clear();
        out.resize(count);
        int largest = 0;
        for (int b = 0; b * layout::COUNTS_PER_BLOCK < count && b < layout::BIT_COUNT_BLOCKS; b++)
        {
            _countBuffer.readBuffer(_index, static_cast<uint32_t>(_meta.bitCountBlocks[b]),
                                    ZoltaPgBuffer::BUFFER_ACCESS_READ);
            int length = 0;
            const char* payload = _countBuffer.getIndexData(length);
            if (length < layout::BIT_COUNT_PAYLOAD)
            {
                _countBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                throw Error("internal error: zolta section %d bits-count block %d is too small", _start, b);
            }
            const int first = b * layout::COUNTS_PER_BLOCK;
            // The last block is usually filled in part: with COUNTS_PER_BLOCK + 10 structures,
            // block 1 gives 10 values.
            const int last = count < first + layout::COUNTS_PER_BLOCK ? count : first + layout::COUNTS_PER_BLOCK;
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(payload);
            int* decoded = out.ptr() + first;
            for (int i = 0; i < last - first; i++)
            {
                // Low byte first, matching writeLe16: the bytes 0x2C and 0x01 give 44 + 256 = 300.
                const int value = bytes[2 * i] | (bytes[2 * i + 1] << 8);
                decoded[i] = value;
                largest = value > largest ? value : largest;
            }
            _countBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        }
        return largest;
    }

    // Writes out what a build kept in memory. It sets block numbers in _meta, so it has to run
    // before the metadata is written, and it can run only once, as the collected bit counts are
    // cleared.
    void ZoltaPgSection::_storeBuild()
    {
        for (int j = 0; j < _binCaches.size(); j++)
            if (ZoltaPgBufferCacheBin* cache = _binCaches.getPtr(j))
                cache->sync();
        for (int m = 0; m < _mapCaches.size(); m++)
            if (ZoltaPgBufferCacheMap* cache = _mapCaches.getPtr(m))
                cache->sync();
        _fingerprints->writeBuild(_meta.structureCount);
        char payload[layout::BIT_COUNT_PAYLOAD];
        for (int b = 0; b * layout::COUNTS_PER_BLOCK < _meta.structureCount; b++)
        {
            // Cleared for each block, so entries past the last structure are stored as 0 and
            // nothing is left over from the block before.
            std::memset(payload, 0, sizeof(payload));
            for (int i = 0; i < layout::COUNTS_PER_BLOCK; i++)
            {
                const size_t slot = static_cast<size_t>(b) * layout::COUNTS_PER_BLOCK + i;
                if (slot < _bitCounts.size())
                    ZoltaPgBufferBytes::writeLe16(payload + 2 * i, _bitCounts[slot]);
            }
            _meta.bitCountBlocks[b] =
                static_cast<int32_t>(zoltaPgAppendBlock(_index, false, payload, layout::BIT_COUNT_PAYLOAD));
        }
        _bitCounts.clear();
        _directory().store(_meta.binDirectoryBlocks);
        _existCache->sync();
        _slotCache->sync();
    }

    // Ends the work on a section that was built or updated; for a reader it does nothing. The
    // destructor is defaulted and does not call it, so a build has to: its bit counts and the
    // final metadata reach the relation only here.
    void ZoltaPgSection::close()
    {
        if (_state == READING)
            return;
        _fingerprints->release();
        if (_building())
            _storeBuild();
        // Written last, when the block numbers set by _storeBuild are known.
        _writeSectionMetaInfo();
    }
}
