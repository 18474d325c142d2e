#include "zolta_pg_structure_check.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>

#include "base/array.h"
#include "pg_common/zolta_pg_buffer.h"
#include "pg_common/zolta_pg_buffer_cache_fp.h"
#include "pg_common/zolta_pg_ext_bitset.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_interrupt.h"
#include "pg_common/zolta_pg_section.h"
#include "pg_common/zolta_pg_server.h"
#include "zolta_pg_index.h"
#include "zolta_pg_pending_area.h"
#include "zolta_pg_shadow_table.h"

extern "C"
{
#include "access/table.h"
#include "access/tableam.h"
#include "executor/tuptable.h"
#include "storage/bufmgr.h"
#include "storage/itemptr.h"
#include "utils/rel.h"
#include "utils/snapmgr.h"
}

namespace zolta
{
    namespace layout = ZoltaPgSectionLayout;

    namespace
    {
        // A structure as the shadow tables name it.
        uint64_t shadowKey(uint32_t block, uint16_t offset)
        {
            return (static_cast<uint64_t>(block) << 16) | offset;
        }

        uint64_t tidKey(const ZoltaPgItemPointer& tid)
        {
            return shadowKey(tid.block(), tid.offset);
        }

        // The heap rows of the index's table as the snapshot of the statement sees them,
        // following HOT chains as an index scan does.
        class HeapRows
        {
        public:
            explicit HeapRows(RelationData* index)
            {
                const Oid heapOid = index->rd_index->indrelid;
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                    _heap = table_open(heapOid, AccessShareLock);
                    _blocks = RelationGetNumberOfBlocks(_heap);
                    _fetch = table_index_fetch_begin(_heap);
                    _slot = table_slot_create(_heap, NULL);
                });
            }
            ~HeapRows()
            {
                try
                {
                    zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                        if (_slot != NULL)
                            ExecDropSingleTupleTableSlot(_slot);
                        if (_fetch != NULL)
                            table_index_fetch_end(_fetch);
                        if (_heap != NULL)
                            table_close(_heap, AccessShareLock);
                    });
                }
                catch (...)
                {
                }
            }
            HeapRows(const HeapRows&) = delete;
            HeapRows& operator=(const HeapRows&) = delete;

            bool inTable(const ZoltaPgItemPointer& tid) const
            {
                return tid.offset != 0 && tid.block() < _blocks;
            }
            bool visible(const ZoltaPgItemPointer& tid)
            {
                bool found = false;
                const uint32_t block = tid.block();
                const uint16_t offset = tid.offset;
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                    ItemPointerData row;
                    ItemPointerSet(&row, block, offset);
                    bool callAgain = false;
                    bool allDead = false;
                    found = table_index_fetch_tuple(_fetch, &row, GetActiveSnapshot(), _slot, &callAgain, &allDead);
                    ExecClearTuple(_slot);
                });
                return found;
            }

        private:
            Relation _heap = NULL;
            BlockNumber _blocks = 0;
            IndexFetchTableData* _fetch = NULL;
            TupleTableSlot* _slot = NULL;
        };

        // Visits (first column, second column) of every row of a query of tid columns (the
        // second may be left out), under the statement's snapshot. The rows are held at once:
        // the check keeps as much of them anyway.
        // A failure on the way leaves the connection to the abort of the (sub)transaction
        // that the failure causes, which closes it.
        template <typename Visit>
        void scanTids(const std::string& sql, Visit&& visit)
        {
            uint64 rows = 0;
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                if (SPI_connect() != SPI_OK_CONNECT)
                    elog(ERROR, "could not connect to SPI");
                if (SPI_execute(sql.c_str(), true, 0) != SPI_OK_SELECT)
                    elog(ERROR, "could not run %s", sql.c_str());
                rows = SPI_processed;
            });
            for (uint64 r = 0; r < rows; r++)
            {
                zoltaPgCheckInterrupts();
                ItemPointerData values[2];
                bool nulls[2] = {true, true};
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                    HeapTuple tuple = SPI_tuptable->vals[r];
                    for (int c = 0; c < SPI_tuptable->tupdesc->natts && c < 2; c++)
                    {
                        const Datum value = SPI_getbinval(tuple, SPI_tuptable->tupdesc, c + 1, &nulls[c]);
                        if (!nulls[c])
                            values[c] = *reinterpret_cast<ItemPointer>(DatumGetPointer(value));
                    }
                });
                ZoltaPgItemPointer tids[2];
                for (int c = 0; c < 2; c++)
                    if (!nulls[c])
                        tids[c] = ZoltaPgItemPointer::make(ItemPointerGetBlockNumberNoCheck(&values[c]),
                                                           ItemPointerGetOffsetNumberNoCheck(&values[c]));
                visit(nulls[0], tids[0], nulls[1], tids[1]);
            }
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] { SPI_finish(); });
        }
    }

    ZoltaPgStructureCheck::ZoltaPgStructureCheck(RelationData* index) : _index(index)
    {
    }

    void ZoltaPgStructureCheck::_report(const char* format, ...)
    {
        if (static_cast<int>(_findings.size()) >= MAX_FINDINGS)
        {
            _dropped++;
            return;
        }
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        _findings.emplace_back(text);
    }

    void ZoltaPgStructureCheck::run()
    {
        _findings.clear();
        _present.clear();
        _dropped = 0;
        ZoltaPgIndex index(_index);
        index.openForRead();
        const ZoltaPgIndexMeta meta = index.meta();
        // The pending area's entries are checked as it is read; a parked structure may name
        // a slot a vacuum has freed since, which the insert that parked it skips.
        if (meta.pendingOffset != 0)
        {
            std::vector<ZoltaPgPendingStructure> parked;
            ZoltaPgPendingArea(_index, static_cast<uint32_t>(meta.pendingOffset)).read(parked);
            for (const ZoltaPgPendingStructure& p : parked)
                if (p.section < 0 || p.section >= meta.sectionCount)
                    _report("the pending area parks a structure of section %d, of %d sections", p.section,
                            meta.sectionCount);
        }
        for (int s = 0; s < meta.sectionCount; s++)
            _checkSection(index, s);
        _checkShadowTables(index);
        if (_dropped > 0)
            _findings.push_back("and " + std::to_string(_dropped) + " more");
    }

    void ZoltaPgStructureCheck::_checkSection(ZoltaPgIndex& index, int number)
    {
        ZoltaPgSection& section = index.getSection(number);
        const ZoltaPgSectionMeta& meta = section.meta();
        // Read whole: the section's own readers leave out the slots at and above the count.
        ZoltaPgExternalBitset present(ZoltaPgExternalBitset::SECTION_BITS);
        ZoltaPgExternalBitset used(ZoltaPgExternalBitset::SECTION_BITS);
        ZoltaPgBufferCacheFp(meta.existBlock, _index, false, false, ZoltaPgBuffer::NO_REUSABLE_TAIL).getCopy(present);
        ZoltaPgBufferCacheFp(meta.slotBlock, _index, false, false, ZoltaPgBuffer::NO_REUSABLE_TAIL).getCopy(used);
        _checkSlots(meta, number, present, used);
        _checkStripes(section, number);
        _checkFingerprints(section, number, used);
        _checkMapEntries(section, number, present, used);
    }

    void ZoltaPgStructureCheck::_checkSlots(const ZoltaPgSectionMeta& meta, int number,
                                            const ZoltaPgExternalBitset& present, const ZoltaPgExternalBitset& used)
    {
        const int count = meta.structureCount;
        // A structure is made present last and taken out first, and its slot is taken
        // before and freed after: present slots are taken slots below the count.
        for (int slot = present.nextSetBit(0); slot >= 0; slot = present.nextSetBit(slot + 1))
        {
            zoltaPgCheckInterrupts();
            if (slot >= count)
                _report("section %d: structure %d is present at or above the slot count %d", number, slot, count);
            else if (!used.get(slot))
                _report("section %d: structure %d is present in a free slot", number, slot);
        }
        int taken = 0;
        for (int slot = used.nextSetBit(0); slot >= 0 && slot < count; slot = used.nextSetBit(slot + 1))
            taken++;
        // A crash between freeing slots and counting them, or between counting a reused slot
        // out and taking it, leaves fewer counted: the next reuse counts them again. More
        // counted than free is a breach, which the next insert into the section recounts.
        if (meta.freeCount > count - taken)
            _report("section %d counts %d free slots, %d are free", number, meta.freeCount, count - taken);
    }

    void ZoltaPgStructureCheck::_checkFingerprints(ZoltaPgSection& section, int number,
                                                   const ZoltaPgExternalBitset& used)
    {
        // Fingerprint bits are set after the slot is taken and cleared before it is freed.
        const ZoltaPgSectionMeta& meta = section.meta();
        const int capacity = meta.capacity();
        ZoltaPgExternalBitset freeSlots(ZoltaPgExternalBitset::SECTION_BITS);
        for (int slot = 0; slot < capacity; slot++)
            if (!used.get(slot))
                freeSlots.set(slot, true);
        if (!freeSlots.hasBits())
            return;
        ZoltaPgExternalBitset target(ZoltaPgExternalBitset::SECTION_BITS);
        for (int bit = 0; bit < meta.fingerprintBits; bit++)
        {
            zoltaPgCheckInterrupts();
            target.copy(freeSlots);
            const int left = section.fingerprints().andWith(bit, target);
            if (left > 0)
                _report("section %d: fingerprint bit %d is set for %d free slots, the first %d", number, bit, left,
                        target.nextSetBit(0));
        }
    }

    void ZoltaPgStructureCheck::_checkMapEntries(ZoltaPgSection& section, int number,
                                                 const ZoltaPgExternalBitset& present, const ZoltaPgExternalBitset& used)
    {
        const ZoltaPgSectionMeta& meta = section.meta();
        const int count = meta.structureCount;
        // The entries of the taken slots, one map block at a time.
        int entries[layout::MAP_ENTRIES];
        int slots[layout::MAP_ENTRIES];
        ZoltaPgMapEntry values[layout::MAP_ENTRIES];
        for (int next = used.nextSetBit(0); next >= 0 && next < count;)
        {
            zoltaPgCheckInterrupts();
            const int map = layout::mapBlockIndex(next);
            int n = 0;
            for (; next >= 0 && next < count && layout::mapBlockIndex(next) == map; next = used.nextSetBit(next + 1))
            {
                slots[n] = next;
                entries[n++] = layout::mapEntry(next);
            }
            section.getMapBufferCache(map).getEntries(entries, n, values);
            for (int i = 0; i < n; i++)
            {
                const int slot = slots[i];
                const ZoltaPgMapEntry& entry = values[i];
                if (meta.removed == 0 && entry.generation != 0)
                    _report("section %d: structure %d has generation %d in a section no vacuum freed a slot of", number,
                            slot, entry.generation);
                _checkPlace(section, number, slot, "compact", entry.cmf);
                _checkPlace(section, number, slot, "coordinate", entry.xyz);
                if (present.get(slot))
                {
                    Present p;
                    p.section = number;
                    p.slot = slot;
                    p.generation = entry.generation;
                    p.tid = entry.tid;
                    _present.push_back(p);
                }
            }
        }
    }

    void ZoltaPgStructureCheck::_checkPlace(ZoltaPgSection& section, int number, int slot, const char* kind,
                                            const ZoltaPgItemPointer& place)
    {
        if (place.block() == layout::NO_RECORD_BLOCK)
            return;
        const ZoltaPgBinDirectory& bins = section.binDirectory();
        const int bin = static_cast<int>(place.block());
        if (place.block() >= static_cast<uint32_t>(bins.size()))
            _report("section %d: structure %d has its %s record in bin %d of %d", number, slot, kind, bin, bins.size());
        else if (bins.at(bin).state == ZoltaPgBinDirectory::FREED)
            _report("section %d: structure %d has its %s record in the freed bin %d", number, slot, kind, bin);
        else
        {
            section.readRecord(bin, place.offset, _record);
            if (_record.size() == 0)
                _report("section %d: structure %d: no %s record at offset %d of bin %d", number, slot, kind,
                        place.offset, bin);
        }
    }

    void ZoltaPgStructureCheck::_checkStripes(ZoltaPgSection& section, int number)
    {
        const ZoltaPgSectionMeta& meta = section.meta();
        std::vector<int> owner;
        for (int s = 0; s < meta.stripeCount; s++)
        {
            const ZoltaPgStripe& stripe = meta.stripes[s];
            const ZoltaPgStripeTables::Table& table = section.fingerprints().table(s);
            // A slice handed out belongs to one bit; a directory entry past the slices
            // handed out is one a writer has not counted yet, and readers skip it.
            owner.assign(static_cast<size_t>(stripe.sliceCount), -1);
            for (int bit = 0; bit < static_cast<int>(table.directory.size()); bit++)
            {
                const int slice = table.directory[static_cast<size_t>(bit)];
                if (slice == layout::NO_SLICE || slice >= stripe.sliceCount)
                    continue;
                if (owner[static_cast<size_t>(slice)] >= 0)
                    _report("section %d stripe %d: fingerprint bits %d and %d share slice %d", number, s,
                            owner[static_cast<size_t>(slice)], bit, slice);
                else
                    owner[static_cast<size_t>(slice)] = bit;
            }
            std::set<uint32_t> pages(table.pages.begin(), table.pages.end());
            if (pages.size() != table.pages.size())
                _report("section %d stripe %d lists a slice page twice", number, s);
        }
    }

    void ZoltaPgStructureCheck::_checkShadowTables(ZoltaPgIndex& index)
    {
        const ZoltaPgShadowTables tables = index.shadowTables();
        if (tables.shadow == 0)
        {
            _report("the index has no shadow table");
            return;
        }
        velmor::Array<char> qualified;
        ZoltaPgShadowTable::qualifiedName(tables.shadow, qualified);
        // Visible shadow rows by the structure they name: their heap rows.
        std::map<uint64_t, std::vector<ZoltaPgItemPointer>> rows;
        scanTids(std::string("SELECT b_id, tid_map FROM ") + qualified.ptr(),
                 [&](bool nullName, const ZoltaPgItemPointer& name, bool nullRow, const ZoltaPgItemPointer& row) {
                     if (nullName || nullRow)
                         _report("a shadow row of %s has no structure or no heap row", qualified.ptr());
                     else
                         rows[tidKey(name)].push_back(row);
                 });
        if (tables.hash != 0)
        {
            velmor::Array<char> hash;
            ZoltaPgShadowTable::qualifiedName(tables.hash, hash);
            // A structure's hash rows are written and deleted with its shadow row.
            scanTids(std::string("SELECT DISTINCT b_id FROM ") + hash.ptr(),
                     [&](bool nullName, const ZoltaPgItemPointer& name, bool, const ZoltaPgItemPointer&) {
                         if (nullName)
                             _report("a hash row of %s names no structure", hash.ptr());
                         else if (rows.find(tidKey(name)) == rows.end())
                             _report("hash rows name the structure (%u,%u), which has no shadow row", name.block(),
                                     name.offset);
                     });
        }

        // Every present structure whose heap row the statement sees has its one shadow row
        // (written in the same transaction), naming the heap row its map entry names. A
        // structure of a transaction that did not commit has a heap row and a shadow row
        // that nobody sees; rows of structures no longer present wait for the cleanup.
        HeapRows heap(_index);
        for (const Present& p : _present)
        {
            zoltaPgCheckInterrupts();
            const auto found = rows.find(shadowKey(layout::shadowBlock(p.section, p.generation),
                                                   static_cast<uint16_t>(p.slot)));
            const size_t named = found == rows.end() ? 0 : found->second.size();
            if (named > 1)
                _report("section %d: structure %d has %d shadow rows", p.section, p.slot, static_cast<int>(named));
            if (!heap.inTable(p.tid))
            {
                _report("section %d: structure %d names the heap row (%u,%u), outside the table", p.section, p.slot,
                        p.tid.block(), p.tid.offset);
                continue;
            }
            if (named == 1 && tidKey(found->second[0]) != tidKey(p.tid))
                _report("section %d: structure %d: its shadow row names the heap row (%u,%u), its map entry (%u,%u)",
                        p.section, p.slot, found->second[0].block(), found->second[0].offset, p.tid.block(),
                        p.tid.offset);
            else if (named == 0 && heap.visible(p.tid))
                _report("section %d: structure %d (heap row (%u,%u)) has no shadow row", p.section, p.slot,
                        p.tid.block(), p.tid.offset);
        }
    }
}
