#include "zolta_pg_shadow_vacuum.h"

#include <algorithm>
#include <vector>

#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_interrupt.h"
#include "pg_common/zolta_pg_server.h"
#include "zolta_pg_index.h"

extern "C"
{
#include "access/genam.h"
#include "access/heapam.h"
#include "access/heapam_xlog.h"
#include "access/tableam.h"
#include "access/visibilitymap.h"
#include "access/xloginsert.h"
#include "catalog/pg_class.h"
#include "commands/vacuum.h"
#include "miscadmin.h"
#include "storage/bufmgr.h"
#include "storage/freespace.h"
#include "storage/lmgr.h"
#include "utils/rel.h"
}

namespace zolta
{
    namespace
    {
        // Line pointers left dead by pruning, ascending by block and offset: what the
        // index callback looks up.
        using DeadItems = std::vector<ItemPointerData>;

        bool itemBefore(const ItemPointerData& a, const ItemPointerData& b)
        {
            const BlockNumber blockA = ItemPointerGetBlockNumberNoCheck(&a);
            const BlockNumber blockB = ItemPointerGetBlockNumberNoCheck(&b);
            if (blockA != blockB)
                return blockA < blockB;
            return ItemPointerGetOffsetNumberNoCheck(&a) < ItemPointerGetOffsetNumberNoCheck(&b);
        }

        // Called by the index access methods, inside their guarded bulk delete.
        bool isDeadItem(ItemPointer item, void* state)
        {
            const DeadItems& dead = *static_cast<const DeadItems*>(state);
            return std::binary_search(dead.begin(), dead.end(), *item, itemBefore);
        }

        struct ShadowTable
        {
            Relation heap = nullptr;
            Relation* indexes = nullptr;
            int indexCount = 0;
            BufferAccessStrategy strategy = nullptr;
        };

        // Every index of the table loses its entries of the dead items, through its own
        // access method, as the table's vacuum does it.
        void removeIndexEntries(ShadowTable& table, DeadItems& dead)
        {
            for (int i = 0; i < table.indexCount; i++)
            {
                zoltaPgCheckInterrupts();
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                    IndexVacuumInfo info;
                    info.index = table.indexes[i];
                    info.analyze_only = false;
                    info.report_progress = false;
                    info.estimated_count = true;
                    info.message_level = DEBUG2;
                    info.num_heap_tuples = table.heap->rd_rel->reltuples;
                    info.strategy = table.strategy;
                    IndexBulkDeleteResult* stats = index_bulk_delete(&info, NULL, isDeadItem, &dead);
                    stats = index_vacuum_cleanup(&info, stats);
                    if (stats != NULL)
                        pfree(stats);
                });
            }
        }

        // With no index entry left to name them, the dead items become unused, a page at a
        // time, logged as the table's vacuum logs it (replayed by the server itself), and
        // the page's space goes to the free space map.
        void freeDeadItems(ShadowTable& table, const DeadItems& dead)
        {
            for (size_t first = 0; first < dead.size();)
            {
                zoltaPgCheckInterrupts();
                const BlockNumber block = ItemPointerGetBlockNumberNoCheck(&dead[first]);
                size_t end = first;
                while (end < dead.size() && ItemPointerGetBlockNumberNoCheck(&dead[end]) == block)
                    end++;
                const ItemPointerData* items = dead.data() + first;
                const int count = static_cast<int>(end - first);
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                    Buffer buffer = ReadBufferExtended(table.heap, MAIN_FORKNUM, block, RBM_NORMAL, table.strategy);
                    // No storage behind a dead item: an exclusive lock suffices, as for the
                    // table's own vacuum.
                    LockBuffer(buffer, BUFFER_LOCK_EXCLUSIVE);
                    Page page = BufferGetPage(buffer);
                    const OffsetNumber last = PageGetMaxOffsetNumber(page);
                    OffsetNumber unused[MaxHeapTuplesPerPage];
                    int unusedCount = 0;
                    for (int k = 0; k < count && unusedCount < MaxHeapTuplesPerPage; k++)
                    {
                        const OffsetNumber offset = ItemPointerGetOffsetNumberNoCheck(&items[k]);
                        if (offset < FirstOffsetNumber || offset > last)
                            continue;
                        ItemId item = PageGetItemId(page, offset);
                        if (ItemIdIsDead(item) && !ItemIdHasStorage(item))
                            unused[unusedCount++] = offset;
                    }
                    if (unusedCount > 0)
                    {
                        START_CRIT_SECTION();
                        for (int k = 0; k < unusedCount; k++)
                            ItemIdSetUnused(PageGetItemId(page, unused[k]));
                        PageTruncateLinePointerArray(page);
                        MarkBufferDirty(buffer);
                        if (RelationNeedsWAL(table.heap))
                        {
                            xl_heap_vacuum record;
                            record.nunused = static_cast<uint16>(unusedCount);
                            XLogBeginInsert();
                            XLogRegisterData(reinterpret_cast<char*>(&record), SizeOfHeapVacuum);
                            XLogRegisterBuffer(0, buffer, REGBUF_STANDARD);
                            XLogRegisterBufData(0, reinterpret_cast<char*>(unused),
                                                static_cast<uint32>(unusedCount * sizeof(OffsetNumber)));
                            const XLogRecPtr lsn = XLogInsert(RM_HEAP2_ID, XLOG_HEAP2_VACUUM);
                            PageSetLSN(page, lsn);
                        }
                        END_CRIT_SECTION();
                    }
                    const Size space = PageGetHeapFreeSpace(page);
                    UnlockReleaseBuffer(buffer);
                    RecordPageWithFreeSpace(table.heap, block, space);
                });
                first = end;
            }
        }

        void reclaim(ShadowTable& table, DeadItems& dead)
        {
            if (dead.empty())
                return;
            removeIndexEntries(table, dead);
            freeDeadItems(table, dead);
            dead.clear();
        }

        // Each page is pruned where the server allows it (rows dead to every transaction
        // lose their storage and leave dead items), and its dead items are gathered; as
        // many as maintenance_work_mem holds are reclaimed at a time. The free space of a
        // page without dead items is left as the free space map has it: the first insert
        // after a vacuum records it (ZoltaPgShadowCleanup). A page the visibility map
        // calls all-visible holds neither dead rows nor dead items and is not read, as the
        // table's own vacuum skips it.
        void vacuumPages(ShadowTable& table)
        {
            BlockNumber blocks = 0;
            size_t limit = 0;
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                blocks = RelationGetNumberOfBlocks(table.heap);
                limit = static_cast<size_t>(maintenance_work_mem) * 1024 / sizeof(ItemPointerData);
            });
            limit = std::max(limit, static_cast<size_t>(MaxHeapTuplesPerPage));
            DeadItems dead;
            bool flushed = false;
            OffsetNumber found[MaxHeapTuplesPerPage];
            // Pinned from page to page; an error leaves the pin to the server's cleanup.
            Buffer visibility = InvalidBuffer;
            for (BlockNumber block = 0; block < blocks; block++)
            {
                zoltaPgCheckInterrupts();
                int foundCount = 0;
                zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                    if (VM_ALL_VISIBLE(table.heap, block, &visibility))
                        return;
                    Buffer buffer = ReadBufferExtended(table.heap, MAIN_FORKNUM, block, RBM_NORMAL, table.strategy);
                    heap_page_prune_opt(table.heap, buffer);
                    LockBuffer(buffer, BUFFER_LOCK_SHARE);
                    Page page = BufferGetPage(buffer);
                    const OffsetNumber last = PageIsNew(page) ? InvalidOffsetNumber : PageGetMaxOffsetNumber(page);
                    for (OffsetNumber offset = FirstOffsetNumber; offset <= last && foundCount < MaxHeapTuplesPerPage;
                         offset++)
                    {
                        ItemId item = PageGetItemId(page, offset);
                        if (ItemIdIsDead(item) && !ItemIdHasStorage(item))
                            found[foundCount++] = offset;
                    }
                    UnlockReleaseBuffer(buffer);
                });
                if (foundCount == 0)
                    continue;
                if (dead.size() + static_cast<size_t>(foundCount) > limit)
                {
                    reclaim(table, dead);
                    flushed = true;
                }
                for (int k = 0; k < foundCount; k++)
                {
                    ItemPointerData item;
                    ItemPointerSet(&item, block, found[k]);
                    dead.push_back(item);
                }
            }
            const bool reclaimed = !dead.empty() || flushed;
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                if (BufferIsValid(visibility))
                    ReleaseBuffer(visibility);
            });
            reclaim(table, dead);
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                if (reclaimed)
                    FreeSpaceMapVacuum(table.heap);
            });
        }

        // The lock of the table's own vacuum keeps any other from gathering dead items
        // that this one frees (or the other way round) and from vacuuming the same index
        // at once; a table that one holds is left to it.
        void vacuumTable(unsigned int oid, BufferAccessStrategy strategy)
        {
            if (oid == 0)
                return;
            ShadowTable table;
            table.strategy = strategy;
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                if (!ConditionalLockRelationOid(oid, ShareUpdateExclusiveLock))
                    return;
                Relation heap = try_relation_open(oid, NoLock);
                if (heap == NULL)
                {
                    UnlockRelationOid(oid, ShareUpdateExclusiveLock);
                    return;
                }
                // Pages are read as heap pages: a table of another access method, or another
                // session's temporary table, is left to its own vacuum.
                if (heap->rd_rel->relkind != RELKIND_RELATION || heap->rd_tableam != GetHeapamTableAmRoutine() ||
                    RELATION_IS_OTHER_TEMP(heap))
                {
                    relation_close(heap, NoLock);
                    return;
                }
                table.heap = heap;
                vac_open_indexes(heap, RowExclusiveLock, &table.indexCount, &table.indexes);
            });
            if (table.heap == nullptr)
                return;
            vacuumPages(table);
            // The locks stay until the vacuum's transaction ends.
            zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
                vac_close_indexes(table.indexCount, table.indexes, NoLock);
                relation_close(table.heap, NoLock);
            });
        }
    }

    void ZoltaPgShadowVacuum::run(RelationData* index, BufferAccessStrategyData* strategy)
    {
        ZoltaPgIndex opened(index);
        opened.readMetaPage();
        const ZoltaPgShadowTables tables = opened.shadowTables();
        vacuumTable(tables.shadow, strategy);
        vacuumTable(tables.hash, strategy);
    }
}
