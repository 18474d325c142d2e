// The zolta access method: the magic block and _PG_init, which registers the relation
// options and sets the C library's heap thresholds; the handler with its routine table;
// the options, cost and validate callbacks; and the build, empty-build, insert,
// bulk-delete and vacuum-cleanup callbacks, which run the build driver. No C++ object with
// a destructor lives in a frame that a server error can leave: each C++ body runs inside
// the error bridge, which reports only once every destructor has run.
#include "pg_zolta_build.h"

#include <cstddef>
#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/array_memory.h"
#include "pg_common/zolta_pg_relation_options.h"
#include "pg_common/zolta_pg_report.h"
#include "pg_common/zolta_pg_server.h"
#include "pg_core/zolta_pg_build.h"
#include "pg_core/zolta_pg_pending_inserts.h"
#include "pg_zolta_pending.h"
#include "pg_zolta_search.h"
#include "zolta_context.h"
#include "zolta_ext_bitset.h"
#include "zolta_index_meta.h"
#include "zolta_pg_buffer_call.h"

extern "C"
{
#include "access/amapi.h"
#include "access/generic_xlog.h"
#include "access/reloptions.h"
#include "access/tableam.h"
#include "access/xloginsert.h"
#include "catalog/index.h"
#include "catalog/pg_class.h"
#include "storage/bufmgr.h"
#include "storage/lmgr.h"
#include "storage/lockdefs.h"
#include "utils/rel.h"
#include "utils/guc.h"
#include "utils/selfuncs.h"
}

extern "C"
{
    PG_MODULE_MAGIC;
}

namespace zolta
{
    namespace
    {
        // One per backend; the server hands it out when the library is loaded.
        relopt_kind relationOptionKind = RELOPT_KIND_LOCAL;

        // Where the configuration tables and the helper functions of the install script live.
        constexpr const char* EXTENSION_SCHEMA = "zolta";
    }

    uint32_t zoltaPgRelationOptionKind()
    {
        return static_cast<uint32_t>(relationOptionKind);
    }
}

extern "C"
{
    void _PG_init(void);
    void _PG_init(void)
    {
        using zolta::ZoltaPgRelationOptions;
        zolta::relationOptionKind = add_reloption_kind();
        for (int i = 0; i < ZoltaPgRelationOptions::COUNT; i++)
            add_int_reloption(zolta::relationOptionKind, ZoltaPgRelationOptions::name(i), "",
                              ZoltaPgRelationOptions::notGiven(i), ZoltaPgRelationOptions::minimum(i),
                              ZoltaPgRelationOptions::maximum(i), AccessExclusiveLock);
#if defined(__GLIBC__)
        // Every index scan loads the index's compression dictionary into a session of its
        // own and frees it at the end: about a megabyte of arrays. With its starting
        // thresholds the C library maps blocks of that size afresh and gives the top of the
        // heap back to the system, so each scan faulted the same pages in again, which cost
        // more than the search. The thresholds are set where the library's own adjustment
        // ends (mapping from 32 MB, trimming above twice that), so that only the first
        // scans of a backend pay for their memory.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
        zolta::zoltaInstallPendingHooks();
        // Until a call's configuration says otherwise, the toolkit's arrays are bounded
        // by the default of max_call_memory.
        velmor::ArrayMemory::setLimit(static_cast<int64_t>(zolta::ZoltaContext::DEFAULT_MAX_CALL_MEMORY) << 20);
        // The module's options live in zolta.zolta_config, not in server settings: a
        // setting named zolta.anything is a mistake, which the server then refuses
        // instead of keeping as a placeholder.
        MarkGUCPrefixReserved("zolta");
    }
}

namespace
{
    using zolta::ZoltaPgBuild;

    constexpr BlockNumber WRITER_LOCK_BLOCK = zolta::ZOLTA_WRITER_LOCK_BLOCK;

    // The shadow tables of a temporary table's index would have to live in the session's
    // temporary schema, which the index's scans do not search.
    void refuseUnsupported(Relation index)
    {
        if (index->rd_rel->relpersistence == RELPERSISTENCE_TEMP)
            ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                            errmsg("zolta indexes on temporary tables are not supported")));
    }

    void refuseNonEmpty(Relation index)
    {
        if (RelationGetNumberOfBlocks(index) != 0)
            elog(ERROR, "index \"%s\" already contains data", RelationGetRelationName(index));
    }

    void zoltaIndexCallbackImpl(Relation, ItemPointer heapTid, Datum* values, bool* isnull, bool, void* state)
    {
        if (isnull[0])
            return;
        ZoltaPgBuild* build = static_cast<ZoltaPgBuild*>(state);
        const uint32_t block = ItemPointerGetBlockNumber(heapTid);
        const uint16_t offset = ItemPointerGetOffsetNumber(heapTid);
        const uintptr_t datum = static_cast<uintptr_t>(values[0]);
        zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            build->insertStructure(block, offset, datum);
            return 0;
        });
    }

    void zoltaIndexCallback(Relation index, ItemPointer heapTid, Datum* values, bool* isnull, bool tupleIsAlive,
                            void* state)
    {
        zoltaIndexCallbackImpl(index, heapTid, values, isnull, tupleIsAlive, state);
    }

    // The heap's build scan, whose server errors are caught here and handed back, so that
    // the driver can be destroyed before they are raised again.
    ErrorData* runBuildScan(Relation heap, Relation index, IndexInfo* indexInfo, ZoltaPgBuild* build,
                            double* tuples)
    {
        MemoryContext caller = CurrentMemoryContext;
        ErrorData* volatile error = nullptr;
        PG_TRY();
        {
            *tuples = table_index_build_scan(heap, index, indexInfo, true, true, zoltaIndexCallback, build, NULL);
        }
        PG_CATCH();
        {
            MemoryContextSwitchTo(caller);
            error = CopyErrorData();
            FlushErrorState();
        }
        PG_END_TRY();
        return error;
    }

    // Block 0 as a whole non-standard image (its fields lie over the line pointers), the
    // rest as standard pages. The initialisation fork of an unlogged index is logged
    // always: it is what recovery puts in place of the main fork.
    void zoltaLogIndexPages(Relation index, ForkNumber fork)
    {
        if (fork == MAIN_FORKNUM && !RelationNeedsWAL(index))
            return;
        const BlockNumber blocks = RelationGetNumberOfBlocksInFork(index, fork);
        if (blocks == 0)
            return;
        log_newpage_range(index, fork, 0, 1, false);
        if (blocks > 1)
            log_newpage_range(index, fork, 1, blocks, true);
    }

    void deleteQuietly(ZoltaPgBuild* build)
    {
        try
        {
            delete build;
        }
        catch (...)
        {
        }
    }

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
}

namespace
{
    void zoltaBulkDeleteLocked(Relation index, IndexBulkDeleteCallback callback, void* callbackState)
    {
        zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            zolta::ZoltaPgExternalBitset present(zolta::ZoltaPgIndexLayout::STRUCTURES_PER_SECTION);
            zolta::ZoltaPgIndex opened(index);
            opened.openForUpdate();
            for (int section = 0; section < opened.getSectionsCount(); section++)
            {
                opened.getSectionStructures(section, present);
                for (int structure = present.nextSetBit(0); structure >= 0;
                     structure = present.nextSetBit(structure + 1))
                {
                    zolta::ZoltaPgItemPointer stored;
                    opened.readHeapTid(section, structure, stored);
                    ItemPointerData heapTid;
                    ItemPointerSet(&heapTid, stored.block(), stored.offset);
                    bool dead = false;
                    zolta::zoltaPgServerCall([&] { dead = callback(&heapTid, callbackState); });
                    if (dead)
                        opened.removeStructure(section, structure);
                }
            }
            return 0;
        });
    }
}

extern "C"
{
    IndexBuildResult* zolta_build(Relation heap, Relation index, IndexInfo* indexInfo);
    void zolta_buildempty(Relation index);
    bool zolta_insert(Relation index, Datum* values, bool* isnull, ItemPointer heapTid, Relation heap,
                      IndexUniqueCheck checkUnique, bool indexUnchanged, IndexInfo* indexInfo);
    IndexBulkDeleteResult* zolta_bulkdelete(IndexVacuumInfo* info, IndexBulkDeleteResult* stats,
                                            IndexBulkDeleteCallback callback, void* callbackState);
    IndexBulkDeleteResult* zolta_vacuumcleanup(IndexVacuumInfo* info, IndexBulkDeleteResult* stats);
    void zolta_costestimate(PlannerInfo* root, IndexPath* path, double loopCount, Cost* startupCost,
                            Cost* totalCost, Selectivity* selectivity, double* correlation, double* pages);
    bytea* zolta_options(Datum reloptions, bool validate);
    bool zolta_validate(Oid opclass);

    IndexBuildResult* zolta_build(Relation heap, Relation index, IndexInfo* indexInfo)
    {
        ereport(DEBUG1, (errmsg("zolta: build: start building index")));
        refuseUnsupported(index);
        refuseNonEmpty(index);
        // A REINDEX or a TRUNCATE: the build reads every row of the table, this
        // transaction's too, and the structures waiting for the old file are no more.
        zolta::zoltaDiscardPendingInserts(index);
        zolta::zoltaPendingEnterWrite();

        ZoltaPgBuild* build = nullptr;
        zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            build = new ZoltaPgBuild(index, zolta::EXTENSION_SCHEMA, true);
            build->setHeap(heap);
            return 0;
        });
        double tuples = 0;
        ErrorData* error = runBuildScan(heap, index, indexInfo, build, &tuples);
        if (error != nullptr)
        {
            deleteQuietly(build);
            ReThrowError(error);
        }
        zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            std::unique_ptr<ZoltaPgBuild> owned(build);
            owned->finish();
            return 0;
        });
        zoltaLogIndexPages(index, MAIN_FORKNUM);
        zolta::zoltaPendingLeaveWrite();

        IndexBuildResult* result = static_cast<IndexBuildResult*>(palloc0(sizeof(IndexBuildResult)));
        result->heap_tuples = tuples;
        // Structures are not index tuples: the index holds one per block.
        result->index_tuples = 1.0;
        return result;
    }

    // Only an unlogged index gets here, once its build has filled the main fork.
    void zolta_buildempty(Relation index)
    {
        ereport(NOTICE, (errmsg("start zolta empty build ")));
        refuseUnsupported(index);
        zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            ZoltaPgBuild::writeEmpty(index);
            return 0;
        });
        zoltaLogIndexPages(index, INIT_FORKNUM);
    }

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

    IndexBulkDeleteResult* zolta_vacuumcleanup(IndexVacuumInfo*, IndexBulkDeleteResult*)
    {
        ereport(NOTICE, (errmsg("zolta.index: start post-vacuum")));
        return NULL;
    }

    // A fixed total cost: the index is the way whatever the size of the table.
    void zolta_costestimate(PlannerInfo* root, IndexPath* path, double loopCount, Cost* startupCost,
                            Cost* totalCost, Selectivity* selectivity, double* correlation, double* pages)
    {
        GenericCosts costs;
        MemSet(&costs, 0, sizeof(costs));
        costs.numIndexPages = 1.0;
        costs.numIndexTuples = 1.0;
        genericcostestimate(root, path, loopCount, &costs);
        *startupCost = costs.indexStartupCost;
        *totalCost = 1.0;
        *selectivity = costs.indexSelectivity;
        *correlation = -1.0;
        *pages = 1.0;
    }

    bytea* zolta_options(Datum reloptions, bool validate)
    {
        using zolta::ZoltaPgRelationOptions;
        relopt_parse_elt table[ZoltaPgRelationOptions::COUNT];
        for (int i = 0; i < ZoltaPgRelationOptions::COUNT; i++)
        {
            table[i].optname = ZoltaPgRelationOptions::name(i);
            table[i].opttype = RELOPT_TYPE_INT;
            table[i].offset = static_cast<int>(offsetof(ZoltaPgRelationOptions, values) + i * sizeof(int32_t));
        }
        return static_cast<bytea*>(build_reloptions(reloptions, validate, zolta::relationOptionKind,
                                                    sizeof(ZoltaPgRelationOptions), table,
                                                    ZoltaPgRelationOptions::COUNT));
    }

    bool zolta_validate(Oid)
    {
        return true;
    }

    PG_FUNCTION_INFO_V1(zolta_handler);
    Datum zolta_handler(PG_FUNCTION_ARGS)
    {
        IndexAmRoutine* routine = makeNode(IndexAmRoutine);
        routine->amstrategies = 7;
        routine->amsupport = 7;
        routine->amoptsprocnum = 0;
        routine->amcanorder = false;
        routine->amcanorderbyop = false;
        // The scan always moves forward.
        routine->amcanbackward = false;
        routine->amcanunique = false;
        routine->amcanmulticol = false;
        routine->amoptionalkey = false;
        routine->amsearcharray = false;
        routine->amsearchnulls = false;
        routine->amstorage = false;
        routine->amclusterable = false;
        routine->ampredlocks = false;
        routine->amcanparallel = false;
        routine->amcaninclude = false;
        routine->amusemaintenanceworkmem = false;
#if PG_VERSION_NUM >= 160000
        routine->amsummarizing = false;
#endif
        routine->amparallelvacuumoptions = 0;
        routine->amkeytype = INT4OID;

        routine->ambuild = zolta_build;
        routine->ambuildempty = zolta_buildempty;
        routine->aminsert = zolta_insert;
        routine->ambulkdelete = zolta_bulkdelete;
        routine->amvacuumcleanup = zolta_vacuumcleanup;
        routine->amcanreturn = NULL;
        routine->amcostestimate = zolta_costestimate;
        routine->amoptions = zolta_options;
        routine->amproperty = NULL;
        routine->ambuildphasename = NULL;
        routine->amvalidate = zolta_validate;
        routine->amadjustmembers = NULL;
        routine->ambeginscan = zolta_beginscan;
        routine->amrescan = zolta_rescan;
        routine->amgettuple = zolta_gettuple;
        routine->amgetbitmap = NULL;
        routine->amendscan = zolta_endscan;
        routine->ammarkpos = NULL;
        routine->amrestrpos = NULL;
        routine->amestimateparallelscan = NULL;
        routine->aminitparallelscan = NULL;
        routine->amparallelrescan = NULL;
        PG_RETURN_POINTER(routine);
    }
}
