// The zolta access method: the magic block and _PG_init, which registers the relation
// options and sets the C library's heap thresholds; the handler with its routine table;
// the options callback; and the build and empty-build callbacks, which run the build
// driver. The update, scan, cost-estimate and validate callbacks live in files of their
// own. No C++ object with a destructor lives in a frame that a server error can leave:
// each C++ body runs inside the error bridge, which reports only once every destructor
// has run.
#include "pg_zolta_build.h"

#include <cstddef>
#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/array_memory.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_relation_options.h"
#include "pg_common/zolta_pg_report.h"
#include "pg_common/zolta_pg_server.h"
#include "pg_common/zolta_pg_strategy.h"
#include "zolta_server_face.h"
#include "pg_core/zolta_pg_build.h"
#include "pg_zolta_costestimate.h"
#include "pg_zolta_search.h"
#include "pg_zolta_update.h"
#include "pg_zolta_validate.h"

extern "C"
{
#include "access/amapi.h"
#include "access/generic_xlog.h"
#include "access/reloptions.h"
#include "access/tableam.h"
#include "access/xloginsert.h"
#include "catalog/index.h"
#include "catalog/pg_class.h"
#include "commands/progress.h"
#include "optimizer/plancat.h"
#include "pgstat.h"
#include "storage/bufmgr.h"
#include "utils/rel.h"
#include "utils/guc.h"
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
        velmor::ArrayMemory::setLimit(zolta::zoltaDefaultCallMemoryBytes());
        // The module's options live in zolta.zolta_config, not in server settings: a
        // setting named zolta.anything is a mistake, which the server then refuses
        // instead of keeping as a placeholder.
        MarkGUCPrefixReserved("zolta");
    }
}

namespace
{
    using zolta::ZoltaPgBuild;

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

    // What the build scan's callback works with: the driver, and the rows handed to it so
    // far, which pg_stat_progress_create_index shows as tuples done.
    struct BuildScanState
    {
        ZoltaPgBuild* build;
        int64 rows;
    };

    void zoltaIndexCallbackImpl(Relation, ItemPointer heapTid, Datum* values, bool* isnull, bool, void* state)
    {
        BuildScanState* scan = static_cast<BuildScanState*>(state);
        if (!isnull[0])
        {
            ZoltaPgBuild* build = scan->build;
            const uint32_t block = ItemPointerGetBlockNumber(heapTid);
            const uint16_t offset = ItemPointerGetOffsetNumber(heapTid);
            const uintptr_t datum = static_cast<uintptr_t>(values[0]);
            zolta::zoltaPgErrorForm([&]() -> uintptr_t {
                build->insertStructure(block, offset, datum);
                return 0;
            });
        }
        pgstat_progress_update_param(PROGRESS_CREATEIDX_TUPLES_DONE, ++scan->rows);
    }

    void zoltaIndexCallback(Relation index, ItemPointer heapTid, Datum* values, bool* isnull, bool tupleIsAlive,
                            void* state)
    {
        zoltaIndexCallbackImpl(index, heapTid, values, isnull, tupleIsAlive, state);
    }

    // The table's estimated rows until the scan has counted them, as a hash index's build
    // reports them. Reported first thing and again before the scan: making the shadow
    // tables builds their toast indexes, and each index build starts its report from zero.
    void reportEstimatedRows(Relation heap)
    {
        BlockNumber pages = 0;
        double estimate = 0;
        double visible = 0;
        estimate_rel_size(heap, nullptr, &pages, &estimate, &visible);
        pgstat_progress_update_param(PROGRESS_CREATEIDX_TUPLES_TOTAL, static_cast<int64>(estimate));
    }

    // The heap's build scan, whose server errors are caught here and handed back, so that
    // the driver can be destroyed before they are raised again.
    ErrorData* runBuildScan(Relation heap, Relation index, IndexInfo* indexInfo, ZoltaPgBuild* build,
                            double* tuples)
    {
        BuildScanState scan = {build, 0};
        return zolta::zoltaPgGuardedCallKeepingError([&] {
            reportEstimatedRows(heap);
            *tuples = table_index_build_scan(heap, index, indexInfo, true, true, zoltaIndexCallback, &scan, NULL);
            pgstat_progress_update_param(PROGRESS_CREATEIDX_TUPLES_TOTAL, scan.rows);
        });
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

}

extern "C"
{
    IndexBuildResult* zolta_build(Relation heap, Relation index, IndexInfo* indexInfo);
    void zolta_buildempty(Relation index);
    bytea* zolta_options(Datum reloptions, bool validate);

    IndexBuildResult* zolta_build(Relation heap, Relation index, IndexInfo* indexInfo)
    {
        ereport(DEBUG1, (errmsg("zolta: build: start building index")));
        refuseUnsupported(index);
        refuseNonEmpty(index);
        reportEstimatedRows(heap);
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

    PG_FUNCTION_INFO_V1(zolta_handler);
    Datum zolta_handler(PG_FUNCTION_ARGS)
    {
        IndexAmRoutine* routine = makeNode(IndexAmRoutine);
        routine->amstrategies = zolta::ZOLTA_PG_STRATEGY_NUMBERS;
        routine->amsupport = zolta::ZOLTA_PG_SUPPORT_NUMBERS;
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
