// The update callbacks of the zolta access method: an insert stores the structure in a
// free slot of the index and leaves its screening bits waiting (ZoltaPgPendingInserts); a
// bulk delete frees the slot of every row the server names dead, for inserts to take
// again; the vacuum cleanup makes the space of the shadow rows deleted since reusable
// (ZoltaPgShadowVacuum). Inserts and bulk deletes of one index are serialised by its
// writer lock. Each C++ body runs inside the error bridge.
#include "pg_zolta_update.h"

#include <utility>
#include <vector>

#include "pg_common/zolta_pg_ext_bitset.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_interrupt.h"
#include "pg_common/zolta_pg_report.h"
#include "pg_core/zolta_pg_build.h"
#include "pg_core/zolta_pg_index.h"
#include "pg_core/zolta_pg_pending_inserts.h"
#include "pg_core/zolta_pg_shadow_vacuum.h"
#include "pg_zolta_build.h"

extern "C"
{
#include "access/amapi.h"
#include "access/relation.h"
#include "access/transam.h"
#include "access/xact.h"
#include "catalog/pg_class.h"
#include "executor/executor.h"
#include "storage/lmgr.h"
#include "storage/lockdefs.h"
#include "utils/rel.h"
}

namespace zolta
{
    namespace
    {
        // The hooks' state of the backend.
        struct PendingHooks
        {
            ExecutorEnd_hook_type previousExecutorEnd = nullptr;
            int ownWrites = 0;
            bool installed = false;
        };

        PendingHooks& hooks()
        {
            static PendingHooks state;
            return state;
        }

        // A statement that may have inserted rows. Selects run on every nested call of a
        // function too, and insert nothing unless through a data-modifying WITH.
        bool mayHaveWritten(QueryDesc* query)
        {
            return query->operation != CMD_SELECT ||
                   (query->plannedstmt != nullptr && query->plannedstmt->hasModifyingCTE);
        }

        void zoltaExecutorEnd(QueryDesc* query)
        {
            if (hooks().ownWrites == 0 && !ZoltaPgPendingInserts::empty() && mayHaveWritten(query))
                zoltaFlushAllPendingInserts();
            if (hooks().previousExecutorEnd != nullptr)
                hooks().previousExecutorEnd(query);
            else
                standard_ExecutorEnd(query);
        }

        void zoltaXactCallback(XactEvent event, void*)
        {
            switch (event)
            {
            case XACT_EVENT_PRE_COMMIT:
            case XACT_EVENT_PRE_PREPARE:
                hooks().ownWrites = 0;
                zoltaFlushAllPendingInserts();
                break;
            case XACT_EVENT_ABORT:
            case XACT_EVENT_PARALLEL_ABORT:
            case XACT_EVENT_COMMIT:
            case XACT_EVENT_PARALLEL_COMMIT:
            case XACT_EVENT_PREPARE:
                // Nothing is left after a commit or a prepare; after an abort the stored
                // structures stay unseen, like those whose storing failed part-way.
                hooks().ownWrites = 0;
                ZoltaPgPendingInserts::discardAll();
                break;
            default:
                break;
            }
        }

        // A rolled-back subtransaction keeps what waits: the bits of its own rows are
        // harmless (their heap rows are dead), and those of the rows before it are needed.
        void zoltaSubXactCallback(SubXactEvent event, SubTransactionId, SubTransactionId, void*)
        {
            if (event == SUBXACT_EVENT_ABORT_SUB)
                hooks().ownWrites = 0;
        }

        void flushLocked(Relation index)
        {
            const unsigned int oid = RelationGetRelid(index);
            zoltaPgErrorForm([&]() -> uintptr_t {
                std::vector<ZoltaPgPendingStructure> structures = ZoltaPgPendingInserts::take(oid);
                try
                {
                    ZoltaPgIndex opened(index);
                    opened.openForUpdate();
                    // A few structures wait in the index's pending area; many (or a full
                    // area) get their fingerprint bits at once, with those parked before.
                    if (!opened.parkPendingStructures(structures))
                        opened.setPendingStructures(structures);
                }
                catch (...)
                {
                    // Setting a bit again sets nothing new, and the metapage count grows
                    // only as the last step: another attempt finishes the work.
                    ZoltaPgPendingInserts::putBack(oid, std::move(structures));
                    throw;
                }
                return 0;
            });
        }
    }

    void zoltaFlushPendingInserts(Relation index)
    {
        if (ZoltaPgPendingInserts::count(RelationGetRelid(index)) == 0)
            return;
        LockPage(index, ZOLTA_WRITER_LOCK_BLOCK, ExclusiveLock);
        flushLocked(index);
        UnlockPage(index, ZOLTA_WRITER_LOCK_BLOCK, ExclusiveLock);
    }

    void zoltaFlushAllPendingInserts()
    {
        for (const unsigned int oid : ZoltaPgPendingInserts::indexes())
        {
            // The insert holds its lock on the index until the transaction ends; a
            // relation gone in this transaction (DROP INDEX) has nothing to receive.
            Relation index = try_relation_open(oid, RowExclusiveLock);
            if (index == nullptr)
            {
                ZoltaPgPendingInserts::discard(oid);
                continue;
            }
            if (index->rd_rel->relkind != RELKIND_INDEX || index->rd_indam == nullptr ||
                index->rd_indam->aminsert != zolta_insert)
                ZoltaPgPendingInserts::discard(oid);
            else
                zoltaFlushPendingInserts(index);
            relation_close(index, NoLock);
        }
    }

    void zoltaDiscardPendingInserts(Relation index)
    {
        ZoltaPgPendingInserts::discard(RelationGetRelid(index));
    }

    void zoltaPendingEnterWrite()
    {
        hooks().ownWrites++;
    }

    void zoltaPendingLeaveWrite()
    {
        if (hooks().ownWrites > 0)
            hooks().ownWrites--;
    }

    void zoltaInstallPendingHooks()
    {
        PendingHooks& state = hooks();
        if (state.installed)
            return;
        state.installed = true;
        state.previousExecutorEnd = ExecutorEnd_hook;
        ExecutorEnd_hook = zoltaExecutorEnd;
        RegisterXactCallback(zoltaXactCallback, nullptr);
        RegisterSubXactCallback(zoltaSubXactCallback, nullptr);
    }
}

namespace
{
    using zolta::ZoltaPgBuild;

    constexpr BlockNumber WRITER_LOCK_BLOCK = zolta::ZOLTA_WRITER_LOCK_BLOCK;

    bool zoltaInsertStructureLocked(Relation index, Relation heap, ItemPointer heapTid, Datum datum)
    {
        const uint32_t block = ItemPointerGetBlockNumber(heapTid);
        const uint16_t offset = ItemPointerGetOffsetNumber(heapTid);
        return zolta::zoltaPgErrorForm([&]() -> uintptr_t {
                   ZoltaPgBuild build(index, zolta::EXTENSION_SCHEMA, false);
                   build.setHeap(heap);
                   return build.insertStructureSingle(block, offset, static_cast<uintptr_t>(datum)) ? 1 : 0;
               }) != 0;
    }

    // The parked structures' bits go to their slices first, so that freeing a slot
    // clears every bit it had; the slots of each section whose heap rows the server
    // names dead are then freed together.
    void zoltaBulkDeleteLocked(Relation index, IndexBulkDeleteCallback callback, void* callbackState)
    {
        zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            zolta::ZoltaPgIndex opened(index);
            opened.openForUpdate();
            opened.setPendingStructures({});
            uint64_t safeXid = 0;
            zolta::zoltaPgGuardedCall<zolta::ZoltaPgServerFailure>("%s", [&] {
                safeXid = U64FromFullTransactionId(ReadNextFullTransactionId());
            });
            zolta::ZoltaPgExternalBitset used(zolta::ZoltaPgIndexLayout::STRUCTURES_PER_SECTION);
            zolta::ZoltaPgExternalBitset dead(zolta::ZoltaPgIndexLayout::STRUCTURES_PER_SECTION);
            velmor::Array<zolta::ZoltaPgItemPointer> tids;
            bool removed = false;
            for (int section = 0; section < opened.getSectionsCount(); section++)
            {
                opened.getUsedSlots(section, used);
                opened.readHeapTids(section, used, tids);
                dead.clear();
                int k = 0;
                bool any = false;
                for (int slot = used.nextSetBit(0); slot >= 0; slot = used.nextSetBit(slot + 1), k++)
                {
                    if (k % 1024 == 0)
                        zolta::zoltaPgCheckInterrupts();
                    ItemPointerData heapTid;
                    ItemPointerSet(&heapTid, tids[k].block(), tids[k].offset);
                    bool gone = false;
                    zolta::zoltaPgGuardedCall<zolta::ZoltaPgServerFailure>("%s", [&] {
                        gone = callback(&heapTid, callbackState);
                    });
                    if (gone)
                    {
                        dead.set(slot, true);
                        any = true;
                    }
                }
                if (any)
                {
                    opened.removeStructure(section, dead, safeXid);
                    removed = true;
                }
            }
            if (removed)
                opened.writeMetaPage();
            return 0;
        });
    }
}

extern "C"
{
    bool zolta_insert(Relation index, Datum* values, bool* isnull, ItemPointer heapTid, Relation heap, IndexUniqueCheck,
                      bool, IndexInfo*)
    {
        if (isnull[0])
            return false;
        zolta::zoltaPendingEnterWrite();
        LockPage(index, WRITER_LOCK_BLOCK, ExclusiveLock);
        const bool inserted = zoltaInsertStructureLocked(index, heap, heapTid, values[0]);
        UnlockPage(index, WRITER_LOCK_BLOCK, ExclusiveLock);
        zolta::zoltaPendingLeaveWrite();
        if (zolta::ZoltaPgPendingInserts::count(RelationGetRelid(index)) >= zolta::ZoltaPgPendingInserts::LIMIT)
            zolta::zoltaFlushPendingInserts(index);
        return inserted;
    }

    IndexBulkDeleteResult* zolta_bulkdelete(IndexVacuumInfo* info, IndexBulkDeleteResult*,
                                            IndexBulkDeleteCallback callback, void* callbackState)
    {
        ereport(NOTICE, (errmsg("zolta.index: start bulk delete")));
        zolta::zoltaFlushPendingInserts(info->index);
        LockPage(info->index, WRITER_LOCK_BLOCK, ExclusiveLock);
        zoltaBulkDeleteLocked(info->index, callback, callbackState);
        UnlockPage(info->index, WRITER_LOCK_BLOCK, ExclusiveLock);
        return NULL;
    }

    IndexBulkDeleteResult* zolta_vacuumcleanup(IndexVacuumInfo* info, IndexBulkDeleteResult*)
    {
        ereport(NOTICE, (errmsg("zolta.index: start post-vacuum")));
        if (!info->analyze_only)
            zolta::zoltaPgErrorForm([&]() -> uintptr_t {
                zolta::ZoltaPgShadowVacuum::run(info->index, info->strategy);
                return 0;
            });
        return NULL;
    }
}
