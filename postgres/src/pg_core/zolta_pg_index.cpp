/*
 * Manages the index relation: a metapage, a configuration block, section offset blocks, a pending
 * area, and the sections behind them. An open method sets the state (building, updating or
 * reading) and has to run before the other work. One section is held open at a time, so a section
 * reference lasts until another section is asked for. The metapage's fields are kept in memory; a
 * build and removeStructure leave writing them to the caller. Rows inserted with deferred bits
 * become visible later, through setPendingStructures or parkPendingStructures.
 */
#include "zolta_pg_index.h"

#include <algorithm>
#include <cstring>

#include "pg_common/zolta_pg_block_write.h"
#include "pg_common/zolta_pg_buffer_cache_bin.h"
#include "pg_common/zolta_pg_config.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_server.h"
#include "zolta_pg_pending_area.h"
#include "zolta_pg_pending_area_layout.h"

extern "C"
{
#include "miscadmin.h"
#include "port.h"
#include "storage/bufpage.h"
#include "storage/lmgr.h"
#include "storage/lockdefs.h"
#include "utils/timestamp.h"
}

namespace zolta
{
    using namespace ZoltaPgIndexLayout;

    namespace
    {
        // The dictionary's lock: a heavyweight lock on a block tag, held while it is
        // rewritten (exclusive) or read (shared), so a scan never mixes two dictionaries.
        void lockDictionary(RelationData* index, int mode)
        {
            // The guarded call turns a server error into a C++ exception, so that destructors on
            // the way out run; it leaves here as an index error that carries the server's message.
            try
            {
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] { LockPage(index, DICTIONARY_LOCK_BLOCK, mode); });
            }
            catch (const ZoltaPgServerFailure& e)
            {
                throw ZoltaPgIndexError("internal error: can not lock the zolta dictionary: %s", e.message());
            }
        }

        // The mode must be the one the lock was taken with, since the server tracks a lock by its
        // mode.
        void unlockDictionary(RelationData* index, int mode)
        {
            try
            {
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] { UnlockPage(index, DICTIONARY_LOCK_BLOCK, mode); });
            }
            catch (const ZoltaPgServerFailure& e)
            {
                throw ZoltaPgIndexError("internal error: can not unlock the zolta dictionary: %s", e.message());
            }
        }

        // Holds the dictionary lock for one scope; the server releases it at the end of
        // the transaction should an error leave the scope first.
        class DictionaryLock
        {
        public:
            DictionaryLock(RelationData* index, int mode) : _index(index), _mode(mode)
            {
                // If this throws, the object was never constructed and its destructor does not
                // run, so a lock that was not obtained is not released.
                lockDictionary(index, mode);
            }
            ~DictionaryLock()
            {
                // A destructor may run while another exception is under way, and a second one
                // leaving it would end the process; a failure to unlock is therefore swallowed.
                try
                {
                    unlockDictionary(_index, _mode);
                }
                catch (...)
                {
                }
            }
            // A copy would release the same lock a second time.
            DictionaryLock(const DictionaryLock&) = delete;
            DictionaryLock& operator=(const DictionaryLock&) = delete;

        private:
            RelationData* _index;
            int _mode;
        };
    }

    ZoltaPgIndex::ZoltaPgIndex(RelationData* index) : _index(index)
    {
    }

    // The section is deleted without closing: nothing is written here.
    ZoltaPgIndex::~ZoltaPgIndex() = default;

    // Starts an empty index and leaves it with section 0 open. The in-memory fields are filled
    // before the fixed blocks are made, because making them writes the metapage. What changes
    // after that, such as the section count, reaches the metapage when the caller runs
    // writeMetaPage.
    void ZoltaPgIndex::openForBuild(int fingerprintBits, int indexType, const ZoltaPgConfig& config)
    {
        _state = BUILDING;
        _metaBuffer.setWalMode(false);
        _meta = ZoltaPgIndexMeta();
        _meta.mapBlocks = MAP_BLOCKS;
        _meta.fingerprintBlocks = fingerprintBits;
        _meta.indexType = indexType;
        _meta.formatVersion = FORMAT_VERSION;
        _meta.freeSection = -1;
        _meta.buildStamp = _newBuildStamp();
        _createFixedBlocks(config);
        // _addSection takes the count as the new section's number and raises it, so the first
        // section is 0 and the index has one section from here on.
        _meta.sectionCount = 0;
        _addSection();
    }

    // Opens an existing index for logged changes, starting at its last section, where rows go once
    // no freed slot is left.
    void ZoltaPgIndex::openForUpdate()
    {
        _state = UPDATING;
        _metaBuffer.setWalMode(true);
        readMetaPage();
        // Forgets the open section's number, so getSection opens the section anew with the state
        // and offsets of now rather than handing back one from before.
        _currentSectionNumber = -1;
        getSection(_meta.sectionCount - 1);
    }

    // Opens an existing index for a scan at its first section and returns that section's number,
    // 0; an index whose metapage counts no sections ends in an error.
    int ZoltaPgIndex::openForRead()
    {
        _state = READING;
        _metaBuffer.setWalMode(true);
        readMetaPage();
        getSection(0);
        return _currentSectionNumber;
    }

    // The fixed blocks are later found by their numbers alone, so a block that the relation placed
    // elsewhere must stop the build at once.
    void ZoltaPgIndex::_appendFixedBlock(uint32_t expected, int payload)
    {
        const uint32_t block = zoltaPgAppendBlock(_index, false, nullptr, payload);
        if (block != expected)
            throw Error("internal error: zolta index block %u was made where block %u belongs", block, expected);
    }

    uint64_t ZoltaPgIndex::_newBuildStamp()
    {
        uint64_t stamp = 0;
        // If no strong random bytes are to be had, the time is mixed with the process id shifted
        // up by 40 bits, so that two processes at the same instant still get different stamps.
        if (!pg_strong_random(&stamp, sizeof(stamp)))
            stamp = static_cast<uint64_t>(GetCurrentTimestamp()) ^ (static_cast<uint64_t>(MyProcPid) << 40);
        return stamp;
    }

    // The metapage is a page of its own kind: the fields follow the page header, which
    // counts them in, so that its changes are logged as the bytes that changed.
    void ZoltaPgIndex::_createFixedBlocks(const ZoltaPgConfig& config)
    {
        _metaBuffer.extendBuffer(_index, META_BLOCK);
        Page page = _metaBuffer.getIndexPage();
        _meta.write(PageGetContents(page));
        _shadowTables.write(PageGetContents(page) + ZoltaPgShadowTables::OFFSET);
        // The server treats the bytes between pd_lower and pd_upper as a page's free space, which
        // a logged page image may leave out. pd_lower is therefore moved past the index's fields.
        reinterpret_cast<PageHeader>(page)->pd_lower =
            static_cast<LocationIndex>(PageGetContents(page) + ZoltaPgIndexMeta::BYTES - page);
        _metaBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);

        velmor::Array<char> bytes;
        config.serialize(bytes);
        // The configuration must be appended straight after the metapage, before the offset
        // blocks, to land on the block where readConfigBlock looks for it.
        if (zoltaPgAppendBlock(_index, false, bytes.ptr(), bytes.size()) != CONFIG_BLOCK)
            throw Error("internal error: zolta configuration block is misplaced");
        for (int i = 0; i < OFFSET_BLOCKS; i++)
            _appendFixedBlock(FIRST_OFFSET_BLOCK + static_cast<uint32_t>(i), OFFSET_PAYLOAD);
        // Drops buffers kept from earlier use, so the next access reads the blocks just made.
        for (int i = 0; i < OFFSET_BLOCKS; i++)
            _offsetBuffers[i].reset();
        // Set after the metapage was written above, so the block on disk learns of the pending
        // area with the next writeMetaPage.
        _meta.pendingOffset = static_cast<int32_t>(FIRST_PENDING_BLOCK);
        for (int i = 0; i < ZoltaPgPendingAreaLayout::BLOCKS; i++)
            _appendFixedBlock(FIRST_PENDING_BLOCK + static_cast<uint32_t>(i), ZoltaPgPendingAreaLayout::PAYLOAD);
    }

    // Reads the metapage into a local copy and takes it over once its version and fields have
    // passed, so a refused metapage leaves the earlier _meta in place. The section offsets are
    // checked afterwards, because reading them needs the new section count.
    void ZoltaPgIndex::readMetaPage()
    {
        const uint32_t blocks = ZoltaPgBuffer::relationBlocks(_index);
        _metaPageBlocks = 0;
        if (blocks == 0)
            throw Error("internal error: zolta index relation has no metapage");
        _metaBuffer.readBuffer(_index, META_BLOCK, ZoltaPgBuffer::BUFFER_ACCESS_READ);
        Page page = _metaBuffer.getIndexPage();
        // A page that was added but never filled is all zeros. The buffer is let go before the
        // throw, so the error leaves no access to the metapage behind.
        if (PageIsNew(page))
        {
            _metaBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            throw Error("internal error: uninitialized zolta metapage");
        }
        ZoltaPgIndexMeta read;
        read.read(PageGetContents(page));
        _shadowTables.read(PageGetContents(page) + ZoltaPgShadowTables::OFFSET);
        _metaBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        // Checked before the other fields, which can be judged only when the format is the one
        // this code knows.
        if (read.formatVersion != FORMAT_VERSION)
            throw Error("index \"%s\" is stored in an older format: rebuild it with REINDEX",
                        RelationGetRelationName(_index));
        read.check(blocks);
        _meta = read;
        _metaPageBlocks = blocks;
        // The parked entries belong to the metapage read before; the next query that needs them
        // loads the area again.
        _parkedLoaded = false;

        for (int i = 0; i < OFFSET_BLOCKS; i++)
            _offsetBuffers[i].reset();
        // Sections are appended, so their start blocks must strictly ascend: 40, 90, 130 passes,
        // 40, 90, 90 does not. The start value -1 lets any block number pass as the first.
        int previous = -1;
        for (int i = 0; i < _meta.sectionCount; i++)
        {
            const int start = _getSectionOffset(i);
            if (start <= previous)
                throw Error("internal error: zolta section %d offset %d is not after previous offset %d", i, start,
                            previous);
            previous = start;
        }
        // The last start is kept in the offset block and in the metapage; a difference means that
        // the two do not belong to the same state of the index.
        if (previous != _meta.lastSectionOffset)
            throw Error("internal error: zolta final section offset %d does not match metadata offset %d", previous,
                        _meta.lastSectionOffset);
    }

    // The configuration is decoded while the buffer is still held, because data points into the
    // block.
    void ZoltaPgIndex::readConfigBlock(ZoltaPgConfig& config)
    {
        ZoltaPgBuffer buffer(_index, CONFIG_BLOCK, ZoltaPgBuffer::BUFFER_ACCESS_READ);
        int length = 0;
        const char* data = buffer.getIndexData(length);
        config.deserialize(data, length);
    }

    // Writes the index fields and the shadow tables' OIDs under one write access, so a reader of
    // the page sees both from the same moment.
    void ZoltaPgIndex::writeMetaPage()
    {
        _metaBuffer.readBuffer(_index, META_BLOCK, ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
        Page page = _metaBuffer.getIndexPage();
        _meta.write(PageGetContents(page));
        _shadowTables.write(PageGetContents(page) + ZoltaPgShadowTables::OFFSET);
        _metaBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
    }

    // Ends a build by closing the last section, without which that section's final writes would
    // not happen, and then reads the finished relation through once. No section is open
    // afterwards, and the metapage is not written here.
    void ZoltaPgIndex::finishBuild()
    {
        if (!_currentSection || _currentSectionNumber < 0)
            throw Error("internal error: no current zolta section to finish");
        _currentSection->close();
        _currentSection.reset();
        _currentSectionNumber = -1;
        const uint32_t blocks = ZoltaPgBuffer::relationBlocks(_index);
        // Block numbers start at 0: a last section at block 99 needs at least 100 blocks.
        if (blocks <= static_cast<uint32_t>(_meta.lastSectionOffset))
            throw Error("internal error: zolta index physical size %u does not reach its last section at %d", blocks,
                        _meta.lastSectionOffset);
        // Every block past the metapage carries its tuple.
        ZoltaPgBuffer buffer;
        buffer.setWalMode(false);
        for (uint32_t k = CONFIG_BLOCK; k < blocks; k++)
        {
            buffer.readBuffer(_index, k, ZoltaPgBuffer::BUFFER_ACCESS_READ);
            int length = 0;
            buffer.getIndexData(length);
            buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        }
    }

    // Reads an offset block on first use and keeps its buffer without access between calls; a
    // caller raises the access and lowers it again. The buffer is stored after the read succeeded,
    // so a failed read leaves the slot empty for another attempt.
    ZoltaPgBuffer& ZoltaPgIndex::_getSectionOffsetBuffer(int section)
    {
        const int slot = offsetBlockOf(section);
        if (!_offsetBuffers[slot])
        {
            std::unique_ptr<ZoltaPgBuffer> buffer(new ZoltaPgBuffer());
            buffer->setWalMode(_state != BUILDING);
            buffer->readBuffer(_index, FIRST_OFFSET_BLOCK + static_cast<uint32_t>(slot),
                               ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            _offsetBuffers[slot] = std::move(buffer);
        }
        return *_offsetBuffers[slot];
    }

    int ZoltaPgIndex::_getSectionOffset(int section)
    {
        if (section < 0 || section >= _meta.sectionCount)
            throw Error("internal error: zolta section index %d is out of bounds %d", section, _meta.sectionCount);
        ZoltaPgBuffer& buffer = _getSectionOffsetBuffer(section);
        buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_READ);
        int length = 0;
        const char* payload = buffer.getIndexData(length);
        // An offset takes 4 bytes: word 5 lies in bytes 20 to 23, so the payload must have at
        // least 24. Access is given up before the check that reports a short payload.
        if (length < 4 * (offsetWordOf(section) + 1))
        {
            buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            checkOffsetPayload(section, length);
        }
        const int start = readLe32(payload + 4 * offsetWordOf(section));
        buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        // A reader checks the offsets against the size that its metapage was checked
        // against: the sections it knows of lay within it, and asking the server again for
        // every section opened costs a system call each.
        const uint32_t blocks =
            _state == READING && _metaPageBlocks > 0 ? _metaPageBlocks : ZoltaPgBuffer::relationBlocks(_index);
        checkSectionStart(section, start, blocks);
        return start;
    }

    // Appends a section and makes it the current one. The order keeps the index readable: the
    // section's blocks come first, then its offset, then the raised count. A failure in between
    // leaves blocks that no count refers to, not a counted section without a start.
    void ZoltaPgIndex::_addSection()
    {
        if (_currentSection)
        {
            // The full section is closed, not merely dropped, because its destructor writes
            // nothing.
            _currentSection->close();
            _currentSection.reset();
            _currentSectionNumber = -1;
        }
        const int number = _meta.sectionCount;
        // The offset slot is checked first: a section beyond the limit creates no blocks.
        ZoltaPgBuffer& offsets = _getSectionOffsetBuffer(number);
        _currentSection = ZoltaPgSection::createNew(_index, _state, _meta.fingerprintBlocks);
        _currentSectionNumber = number;
        const int start = _currentSection->start();

        offsets.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
        int length = 0;
        char* payload = offsets.getIndexData(length);
        checkOffsetPayload(number, length);
        writeLe32(payload + 4 * offsetWordOf(number), start);
        offsets.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);

        _meta.sectionCount++;
        _meta.lastSectionOffset = start;
        // While building, the count and last offset stay in memory, which saves a metapage write
        // for each section.
        if (_state == UPDATING)
            writeMetaPage();
    }

    // Returns the open section if the number matches, else opens the asked one in its place.
    // Outside reading, a number past the end creates the sections up to it: with 3 sections,
    // asking for 4 adds 3 and 4.
    ZoltaPgSection& ZoltaPgIndex::getSection(int section)
    {
        if (section == _currentSectionNumber && _currentSection)
            return *_currentSection;
        if (section >= 0 && section < _meta.sectionCount)
        {
            // Looked up before the old section is dropped, so a bad offset leaves the current
            // section usable.
            const int start = _getSectionOffset(section);
            _currentSection.reset();
            // Reset before the constructor runs: should it throw, no number claims a section that
            // is not open.
            _currentSectionNumber = -1;
            _currentSection.reset(new ZoltaPgSection(_index, _state, start, _meta.fingerprintBlocks, _stripeTables,
                                                     _state == READING ? _metaPageBlocks : 0));
            _currentSectionNumber = section;
            return *_currentSection;
        }
        if (_state == READING)
            throw Error("could not get the buffer: section %d is out of bounds %d", section, _meta.sectionCount);
        while (section >= _meta.sectionCount)
            _addSection();
        return *_currentSection;
    }

    // Picks the section for the next row: while updating, the first one with a freed slot, then
    // the last section if it has room, else a new one.
    ZoltaPgSection& ZoltaPgIndex::_sectionForInsert()
    {
        if (_state == UPDATING)
        {
            bool moved = false;
            // freeSection is a lower bound: no section before it is known to have a free slot.
            // With freeSection 2 of 5 sections, 2, 3 and 4 are tried in turn, and -1 then says
            // that none is left, so later inserts skip the search.
            while (_meta.freeSection >= 0)
            {
                ZoltaPgSection& section = getSection(_meta.freeSection);
                if (section.hasFreeSlot())
                    break;
                // Its free slots are taken: the next section with one, if any.
                moved = true;
                _meta.freeSection = _meta.freeSection + 1 < _meta.sectionCount ? _meta.freeSection + 1 : -1;
            }
            // Written only when the bound moved, so that the next update does not walk through the
            // same full sections.
            if (moved)
                writeMetaPage();
            if (_meta.freeSection >= 0)
                return getSection(_meta.freeSection);
        }
        ZoltaPgSection& last = getSection(_meta.sectionCount - 1);
        if (last.canAddStructure())
            return last;
        _addSection();
        return *_currentSection;
    }

    // Stores a row together with its bits. The count grows after the section has taken the row, so
    // a failure leaves it uncounted; the record learns its section number here, which it needs for
    // its name in the shadow tables.
    void ZoltaPgIndex::insertStructure(ZoltaPgSectionRecord& record)
    {
        if (_state == READING)
            throw Error("can not insert a structure while reading");
        ZoltaPgSection& section = _sectionForInsert();
        zoltaPgReport(DEBUG1, "zolta: index: start adding a structure to the section %d", _currentSectionNumber);
        section.addStructure(record);
        zoltaPgReport(DEBUG1, "zolta: index: finish adding a structure to the section %d", _currentSectionNumber);
        record.setSectionNumber(_currentSectionNumber);
        _meta.structureCount++;
        if (_state == UPDATING)
            writeMetaPage();
        // A build's progress; inserts into an existing index pass the same counts one row
        // at a time, where a notice would only interrupt the user's statement.
        if (_meta.structureCount % 1000 == 0)
            zoltaPgReport(_state == UPDATING ? DEBUG1 : NOTICE, "zolta.index: %d structures processed",
                          _meta.structureCount);
    }

    // Stores a row whose bits are set later. The structure count stays as it is, and pending
    // identifies the row; the caller must keep it and pass it to setPendingStructures or
    // parkPendingStructures, which set the presence bit and count the row.
    void ZoltaPgIndex::insertStructureDeferred(ZoltaPgSectionRecord& record, ZoltaPgPendingStructure& pending)
    {
        if (_state != UPDATING)
            throw Error("can not defer the bits of a structure unless updating");
        ZoltaPgSection& section = _sectionForInsert();
        zoltaPgReport(DEBUG1, "zolta: index: start adding a structure to the section %d", _currentSectionNumber);
        section.addStructure(record, &pending);
        zoltaPgReport(DEBUG1, "zolta: index: finish adding a structure to the section %d", _currentSectionNumber);
        record.setSectionNumber(_currentSectionNumber);
        pending.section = _currentSectionNumber;
    }

    // Goes through the whole list before its callers change anything, so one bad entry does not
    // leave the others half done.
    void ZoltaPgIndex::_checkPending(const std::vector<ZoltaPgPendingStructure>& structures) const
    {
        if (_state != UPDATING)
            throw Error("can not set the bits of pending structures unless updating");
        for (const ZoltaPgPendingStructure& s : structures)
            if (s.section < 0 || s.section >= _meta.sectionCount)
                throw Error("internal error: pending zolta structure of section %d is out of bounds %d", s.section,
                            _meta.sectionCount);
    }

    // Sets the bits section by section: fingerprints chooses the fingerprint bits, present the bit
    // that makes a structure visible. It sorts pointers, so the caller's list keeps its order and
    // must outlive the call.
    void ZoltaPgIndex::_setBits(const std::vector<ZoltaPgPendingStructure>& structures, bool fingerprints,
                                bool present)
    {
        std::vector<const ZoltaPgPendingStructure*> ordered;
        ordered.reserve(structures.size());
        for (const ZoltaPgPendingStructure& s : structures)
            ordered.push_back(&s);
        // Ordering by section opens each section once: (2,5), (1,7), (2,1) become (1,7), (2,1),
        // (2,5) and take two calls instead of three.
        std::sort(ordered.begin(), ordered.end(), [](const ZoltaPgPendingStructure* a, const ZoltaPgPendingStructure* b) {
            return a->section != b->section ? a->section < b->section : a->structure < b->structure;
        });
        std::vector<const ZoltaPgPendingStructure*> ofSection;
        for (size_t i = 0; i < ordered.size();)
        {
            const int number = ordered[i]->section;
            ofSection.clear();
            // This inner loop is what advances i; its first test holds for the element that gave
            // the number, so the outer loop moves on each round.
            for (; i < ordered.size() && ordered[i]->section == number; i++)
                ofSection.push_back(ordered[i]);
            getSection(number).setDeferredBits(ofSection, fingerprints, present);
        }
    }

    // Leaves out structures removed since they were inserted. The generation tells them apart even
    // when the slot has been taken again: setting bits for the old one would give them to the new
    // row.
    std::vector<ZoltaPgPendingStructure> ZoltaPgIndex::_stillStored(const std::vector<ZoltaPgPendingStructure>& given)
    {
        std::vector<ZoltaPgPendingStructure> kept;
        kept.reserve(given.size());
        for (const ZoltaPgPendingStructure& s : given)
            if (getSection(s.section).isStructureCurrent(s.structure, s.generation))
                kept.push_back(s);
        return kept;
    }

    // Makes the given structures searchable with all their bits in place, and uses the occasion to
    // move the parked ones out of the pending area. A search no longer needs the area's entries
    // once their bits stand in the fingerprint blocks.
    void ZoltaPgIndex::setPendingStructures(const std::vector<ZoltaPgPendingStructure>& given)
    {
        _checkPending(given);
        const std::vector<ZoltaPgPendingStructure> structures = _stillStored(given);
        // The parked structures are present already: only their fingerprint bits are set,
        // and the area is emptied after them, so that a failure or a crash before leaves
        // them parked (setting a bit again sets nothing new).
        std::vector<ZoltaPgPendingStructure> parked;
        if (_meta.pendingOffset != 0)
            ZoltaPgPendingArea(_index, static_cast<uint32_t>(_meta.pendingOffset)).read(parked);
        _checkPending(parked);
        if (structures.empty() && parked.empty())
            return;
        if (!parked.empty())
            zoltaPgReport(DEBUG1, "zolta.index: the bits of %d parked structures are set",
                          static_cast<int>(parked.size()));
        // Fingerprint bits only: parkPendingStructures has already set the presence of these
        // structures and counted them, so they do not enter the count below either.
        _setBits(parked, true, false);
        _setBits(structures, true, true);
        if (!parked.empty())
            ZoltaPgPendingArea(_index, static_cast<uint32_t>(_meta.pendingOffset)).clear();
        // The count grows as the last step: another attempt after a failure finishes the work.
        if (structures.empty())
            return;
        // A batch can step over a multiple of 1000, so the thousands are compared: from 1998 with
        // 5 more the count is 2003, and 1 against 2 gives the message.
        const int before = _meta.structureCount;
        _meta.structureCount += static_cast<int>(structures.size());
        writeMetaPage();
        if (_meta.structureCount / 1000 != before / 1000)
            zoltaPgReport(DEBUG1, "zolta.index: %d structures processed", _meta.structureCount);
    }

    // The cheaper way to finish deferred rows: their fingerprints go to the pending area, and only
    // the presence bits are set in the sections. False means that nothing was parked and, unless
    // the list was empty, the caller still has to finish the rows by setPendingStructures.
    bool ZoltaPgIndex::parkPendingStructures(const std::vector<ZoltaPgPendingStructure>& given)
    {
        _checkPending(given);
        if (_meta.pendingOffset == 0 || given.empty())
            return false;
        const std::vector<ZoltaPgPendingStructure> structures = _stillStored(given);
        // The rows were all removed in the meantime, so nothing is left to do, and the answer is
        // true to spare the caller the other way.
        if (structures.empty())
            return true;
        // Parked before they are present: a reader that sees the structure bit has read
        // the area before (it reads the area first), or the row is newer than its snapshot.
        if (!ZoltaPgPendingArea(_index, static_cast<uint32_t>(_meta.pendingOffset)).park(structures))
            return false;
        _setBits(structures, false, true);
        const int before = _meta.structureCount;
        _meta.structureCount += static_cast<int>(structures.size());
        writeMetaPage();
        if (_meta.structureCount / 1000 != before / 1000)
            zoltaPgReport(DEBUG1, "zolta.index: %d structures processed", _meta.structureCount);
        return true;
    }

    // Reads the pending area once and keeps each entry's fingerprint as 64-bit words, whether the
    // area holds it as a list of bit numbers or as a bitmap. The entries stay until readMetaPage
    // runs again.
    void ZoltaPgIndex::_loadParked()
    {
        if (_parkedLoaded)
            return;
        // An earlier attempt may have failed halfway; the flag is set at the very end, so the load
        // starts over without duplicates.
        _parked.clear();
        if (_meta.pendingOffset != 0)
        {
            const int bits = _meta.fingerprintBlocks;
            ZoltaPgPendingArea(_index, static_cast<uint32_t>(_meta.pendingOffset))
                .visit([&](const ZoltaPgPendingAreaLayout::EntryView& view) {
                    Parked entry;
                    entry.section = view.section;
                    entry.structure = view.structure;
                    // One word more than the whole words: 100 bits get 2 words and 128 get 3, so
                    // the index bits / 64 used by the mask below exists in either case.
                    entry.bits.assign(static_cast<size_t>(bits) / 64 + 1, 0);
                    for (int i = 0; i < view.listCount; i++)
                    {
                        // The list holds 2-byte little-endian bit numbers; one beyond the
                        // fingerprint would fall outside the words and is skipped.
                        const int bit = ZoltaPgIndexLayout::readLe16(view.list + 2 * i);
                        if (bit < bits)
                            entry.bits[static_cast<size_t>(bit) / 64] |= uint64_t(1) << (bit % 64);
                    }
                    // Bytes past the fingerprint's bits would name bits no query has.
                    const int bytes = std::min(view.bitmapBytes, (bits + 7) / 8);
                    // Byte b goes into word b / 8, shifted by 8 times the remainder: byte 9 fills
                    // bits 8 to 15 of word 1. This keeps the bit numbering independent of the
                    // machine's byte order.
                    for (int b = 0; b < bytes; b++)
                        entry.bits[static_cast<size_t>(b) / 8] |= static_cast<uint64_t>(view.bitmap[b]) << (8 * (b % 8));
                    // The last byte may carry bits past the end. With 100 bits, 13 bytes are read,
                    // and the mask keeps the low 36 bits of word 1, since 64 + 36 = 100.
                    if (bits % 8 != 0 && bytes == (bits + 7) / 8)
                        entry.bits[static_cast<size_t>(bits) / 64] &= (uint64_t(1) << (bits % 64)) - 1;
                    _parked.push_back(std::move(entry));
                });
        }
        _parkedLoaded = true;
    }

    // Lets the fingerprint methods take their short way when a section has no parked structures;
    // it loads the area on first use.
    bool ZoltaPgIndex::_parkedIn(int section)
    {
        _loadParked();
        for (const Parked& p : _parked)
            if (p.section == section)
                return true;
        return false;
    }

    // Frees the given slots of one section and returns how many structures leave the count. The
    // changes to the index fields stay in memory until the caller writes the metapage, so one
    // write can serve many sections.
    int ZoltaPgIndex::removeStructure(int section, const ZoltaPgExternalBitset& slots, uint64_t safeXid)
    {
        if (_state != UPDATING)
            throw Error("can not remove structures unless updating");
        ZoltaPgSection& opened = getSection(section);
        const int before = opened.getFreeSlots();
        const int counted = opened.removeStructure(slots, safeXid);
        // No slot was freed, so neither the search for free slots nor the shadow tables need to
        // hear of it.
        if (opened.getFreeSlots() == before)
            return 0;
        _meta.structureCount = _meta.structureCount > counted ? _meta.structureCount - counted : 0;
        // Only ever lowered here, because _sectionForInsert searches upwards: if 4 was the first
        // section with a free slot and 2 now has one, the search has to start at 2.
        if (_meta.freeSection < 0 || section < _meta.freeSection)
            _meta.freeSection = section;
        // Notes that the shadow tables still have to be cleaned up; the note stays until
        // setShadowCleanup(false).
        _meta.shadowCleanup = 1;
        return counted;
    }

    // Writes the whole metapage at once, and with it any changes that removeStructure left in
    // memory.
    void ZoltaPgIndex::setShadowCleanup(bool pending)
    {
        _meta.shadowCleanup = pending ? 1 : 0;
        writeMetaPage();
    }

    // Finds a structure's record through its map entry, which holds one place for the compact
    // record and one for the coordinates.
    void ZoltaPgIndex::_readItem(int section, int structure, bool coordinates, velmor::Array<char>& out)
    {
        ZoltaPgSection& opened = getSection(section);
        const char* kind = coordinates ? "xyz" : "cmf";
        if (structure < 0 || structure >= opened.getStructuresNumber())
            throw Error("internal error: zolta structure %d is out of the %d slots of section %d", structure,
                        opened.getStructuresNumber(), section);
        ZoltaPgBufferCacheMap& map = opened.getMapBufferCache(ZoltaPgSectionLayout::mapBlockIndex(structure));
        zoltaPgReport(DEBUG1, "zolta: index: read %s: start read structure %d for section = %d", kind, structure,
                      section);
        ZoltaPgMapEntry entry;
        map.getEntry(ZoltaPgSectionLayout::mapEntry(structure), entry);
        const ZoltaPgItemPointer place = coordinates ? entry.xyz : entry.cmf;
        // A structure may lack the record, coordinates for instance; the caller then gets an empty
        // array rather than an error.
        if (place.block() == ZoltaPgSectionLayout::NO_RECORD_BLOCK)
        {
            out.clear();
            zoltaPgReport(DEBUG1, "zolta: index: read %s: %s is empty for structure %d for section = %d", kind, kind,
                          structure, section);
            return;
        }
        opened.readRecord(static_cast<int>(place.block()), place.offset, out);
        zoltaPgReport(DEBUG1, "zolta: index: read %s: successfully read %s of size %d for block %d offset %d", kind,
                      kind, out.size(), static_cast<int>(place.block()), place.offset);
    }

    void ZoltaPgIndex::readCmfItem(int section, int structure, velmor::Array<char>& out)
    {
        _readItem(section, structure, false, out);
    }

    void ZoltaPgIndex::readXyzItem(int section, int structure, velmor::Array<char>& out)
    {
        _readItem(section, structure, true, out);
    }

    void ZoltaPgIndex::readHeapTid(const ZoltaPgItemPointer& itemPointer, ZoltaPgItemPointer& out)
    {
        // A structure's name in the shadow tables is a block and an offset: the block holds
        // section and generation, the offset the structure number. The generation is not compared
        // here; isStructureRemoved does that.
        readHeapTid(ZoltaPgSectionLayout::sectionOfShadowBlock(itemPointer.block()), itemPointer.offset, out);
    }

    void ZoltaPgIndex::readHeapTid(int section, int structure, ZoltaPgItemPointer& out)
    {
        getSection(section)
            .getMapBufferCache(ZoltaPgSectionLayout::mapBlockIndex(structure))
            .getTidItem(ZoltaPgSectionLayout::mapEntry(structure), out);
    }

    // Looks up the heap rows of many structures with one access per map block instead of one per
    // structure. The results follow the structures in ascending order, so the nth set bit belongs
    // to the nth element.
    void ZoltaPgIndex::readHeapTids(int section, const ZoltaPgExternalBitset& structures,
                                    velmor::Array<ZoltaPgItemPointer>& out)
    {
        out.clear();
        ZoltaPgSection& opened = getSection(section);
        int entries[ZoltaPgSectionLayout::MAP_ENTRIES];
        for (int next = structures.nextSetBit(0); next >= 0;)
        {
            const int map = ZoltaPgSectionLayout::mapBlockIndex(next);
            int count = 0;
            // Gathers the structures that share a map block. A map block has MAP_ENTRIES entries
            // and a structure occurs once, so the array on the stack is large enough.
            for (; next >= 0 && ZoltaPgSectionLayout::mapBlockIndex(next) == map; next = structures.nextSetBit(next + 1))
                entries[count++] = ZoltaPgSectionLayout::mapEntry(next);
            const int first = out.size();
            out.resize(first + count);
            opened.getMapBufferCache(map).getTidItems(entries, count, out.ptr() + first);
        }
    }

    // True also for a slot that has been taken again: its generation has changed, so a name from
    // before no longer stands for the row there now. A section that the index does not have counts
    // as removed.
    bool ZoltaPgIndex::isStructureRemoved(const ZoltaPgItemPointer& itemPointer)
    {
        const int section = ZoltaPgSectionLayout::sectionOfShadowBlock(itemPointer.block());
        if (section >= _meta.sectionCount)
            return true;
        return !getSection(section).isStructureCurrent(
            itemPointer.offset, ZoltaPgSectionLayout::generationOfShadowBlock(itemPointer.block()));
    }

    // The pending area is read before the structure bitset and any fingerprint block.
    void ZoltaPgIndex::getSectionStructures(int section, ZoltaPgExternalBitset& bitset)
    {
        // setPendingStructures sets the fingerprint bits first and empties the area last. If the
        // area were read after a fingerprint block, both steps could fall in between, and a parked
        // structure would be found in neither place.
        _loadParked();
        getSection(section).getExistStructures(bitset);
    }

    void ZoltaPgIndex::getUsedSlots(int section, ZoltaPgExternalBitset& bitset)
    {
        getSection(section).getUsedSlots(bitset);
    }

    // A parked structure counts as having its own bits in the block.
    int ZoltaPgIndex::andWithFingerprint(int section, int bit, ZoltaPgExternalBitset& bitset)
    {
        ZoltaPgSectionFingerprints& fingerprints = getSection(section).fingerprints();
        if (!_parkedIn(section))
            return fingerprints.andWith(bit, bitset);
        // The candidates are noted before the AND, which clears them because their bits are not in
        // the block yet. With bitset {3, 8}, a block holding 3, and 8 parked with this bit, the
        // AND leaves {3}, and putting 8 back gives {3, 8} and the answer 2.
        std::vector<int> kept;
        for (const Parked& p : _parked)
            if (p.section == section && p.structure < bitset.bitCount() && p.has(bit) && bitset.get(p.structure))
                kept.push_back(p.structure);
        fingerprints.andWith(bit, bitset);
        for (const int structure : kept)
            bitset.set(structure, true);
        return bitset.bitsNumber();
    }

    void ZoltaPgIndex::prefetchFingerprint(int section, int bit, const ZoltaPgExternalBitset& bitset)
    {
        getSection(section).fingerprints().prefetch(bit, bitset);
    }

    void ZoltaPgIndex::countFingerprint(int section, int bit, ZoltaPgCommonBitCounter& counter)
    {
        countFingerprints(section, &bit, 1, counter);
    }

    void ZoltaPgIndex::countFingerprints(int section, const int* bits, int count, ZoltaPgCommonBitCounter& counter)
    {
        // The arrays below have room for GROUP views, which sets the limit.
        if (count < 1 || count > ZoltaPgCommonBitCounter::GROUP)
            throw Error("internal error: %d fingerprint blocks counted at once", count);
        ZoltaPgSectionFingerprints& fingerprints = getSection(section).fingerprints();
        const ZoltaPgExternalBitset* views[ZoltaPgCommonBitCounter::GROUP];
        // The views point into blocks that stay held until release, so each way out of this method
        // after this call has to release them once they are no longer needed.
        fingerprints.view(bits, count, views);
        if (!_parkedIn(section))
        {
            try
            {
                counter.add(views, count);
            }
            catch (...)
            {
                // The blocks must be let go before the error travels on, as nothing further up
                // knows of them.
                fingerprints.release();
                throw;
            }
            fingerprints.release();
            return;
        }
        // Copies of the slices with the parked structures' bits added.
        const ZoltaPgExternalBitset* blocks[ZoltaPgCommonBitCounter::GROUP];
        for (int i = 0; i < count; i++)
        {
            // The copies are made on first need and reused by later calls, since a scan counts
            // many groups.
            if (!_counted[i])
                _counted[i] = std::make_unique<ZoltaPgExternalBitset>(ZoltaPgExternalBitset::SECTION_BITS);
            ZoltaPgExternalBitset& copy = *_counted[i];
            // Clears what the previous call left, because orWords adds bits and removes none.
            copy.zeroFill();
            copy.orWords(0, views[i]->words(), static_cast<int>(views[i]->wordsInUse()));
            for (const Parked& p : _parked)
                if (p.section == section && p.structure < copy.bitCount() && p.has(bits[i]))
                    copy.set(p.structure, true);
            blocks[i] = &copy;
        }
        // The copies now hold what is counted, so the blocks are released before the counting
        // instead of after it.
        fingerprints.release();
        counter.add(blocks, count);
    }

    int ZoltaPgIndex::readBitCounts(int section, velmor::Array<int>& counts)
    {
        return getSection(section).readSectionBitsCount(counts);
    }

    bool ZoltaPgIndex::readDensities(int section, const int* bits, int count, std::vector<int>& out)
    {
        return getSection(section).readDensities(bits, count, out);
    }

    int ZoltaPgIndex::getSectionStructureCount(int section)
    {
        return getSection(section).getStructuresNumber();
    }

    // Stores the compression dictionary in pieces of at most DICTIONARY_CHUNK bytes, one to a
    // block, in the order of dictionaryList. The exclusive lock spans the blocks and, while
    // updating, the metapage that says how many of them count.
    void ZoltaPgIndex::writeDictionary(const char* data, int size)
    {
        if (_state == READING)
            throw Error("can not write dictionary while there is no building stage");
        zoltaPgReport(DEBUG1, "zolta: index: update dictionary with size = %d", size);
        const int chunks = dictionaryChunks(size);
        DictionaryLock lock(_index, ExclusiveLock);
        const bool wal = _state != BUILDING;
        velmor::Array<char> chunk;
        for (int k = 0; k < chunks; k++)
        {
            const int from = k * DICTIONARY_CHUNK;
            // For a size of two chunks and 10 bytes, the third round has 10 bytes left and takes
            // those.
            const int length = size - from < DICTIONARY_CHUNK ? size - from : DICTIONARY_CHUNK;
            chunk.copy(data + from, length);
            // The blocks of an earlier dictionary are written over; more are made as needed.
            if (_meta.dictionaryList[k] == 0)
                _meta.dictionaryList[k] =
                    static_cast<int32_t>(zoltaPgAppendBlock(_index, wal, nullptr, ZoltaPgBinLayout::PAYLOAD));
            ZoltaPgBufferCacheBin cache(_meta.dictionaryList[k], _index, false, wal, ZoltaPgBuffer::NO_REUSABLE_TAIL);
            cache.setBin(chunk);
        }
        // If the dictionary has become shorter, the blocks left over stay in the list, and a
        // later, longer one writes over them; readers go by this count and ignore them.
        _meta.dictionaryBlocks = chunks;
        _meta.dictionaryVersion++;
        // A rewrite while updating reaches the metapage before the lock is dropped, so a
        // scan sees the old dictionary or the new one whole.
        if (_state == UPDATING)
            writeMetaPage();
    }

    // Reads the index fields into a copy of their own. _meta is left alone, because it may hold
    // changes that have not been written yet.
    ZoltaPgIndexMeta ZoltaPgIndex::_readCurrentMeta()
    {
        _metaBuffer.readBuffer(_index, META_BLOCK, ZoltaPgBuffer::BUFFER_ACCESS_READ);
        ZoltaPgIndexMeta current;
        current.read(PageGetContents(_metaBuffer.getIndexPage()));
        _metaBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        current.check(ZoltaPgBuffer::relationBlocks(_index));
        return current;
    }

    // Puts the dictionary together again from its blocks. The share lock lets several readers work
    // at once and keeps a writer out until the last block is read.
    void ZoltaPgIndex::readDictionaryBlocks(velmor::Array<char>& out)
    {
        out.clear();
        DictionaryLock lock(_index, ShareLock);
        // The blocks read when the index was opened may predate a rewrite that finished
        // since: they are read again under the lock.
        if (_state != BUILDING)
        {
            // Only the dictionary's fields are taken over; the section count and the rest must
            // stay as they were checked at opening. While building, memory is ahead of the
            // metapage, so nothing is read again.
            const ZoltaPgIndexMeta current = _readCurrentMeta();
            _meta.dictionaryBlocks = current.dictionaryBlocks;
            _meta.dictionaryVersion = current.dictionaryVersion;
            std::memcpy(_meta.dictionaryList, current.dictionaryList, sizeof(_meta.dictionaryList));
        }
        // An upper bound, as writeDictionary puts no more than DICTIONARY_CHUNK bytes into a
        // block; concat then has no need to grow the array piece by piece.
        out.reserve(_meta.dictionaryBlocks * ZoltaPgIndexLayout::DICTIONARY_CHUNK);
        velmor::Array<char> record;
        for (int k = 0; k < _meta.dictionaryBlocks; k++)
        {
            ZoltaPgBufferCacheBin cache(_meta.dictionaryList[k], _index, false, true, ZoltaPgBuffer::NO_REUSABLE_TAIL);
            cache.readBin(0, record);
            if (record.size() > 0)
                out.concat(record);
        }
    }
}
