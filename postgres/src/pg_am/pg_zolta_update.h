// The update callbacks of the zolta access method, which the handler puts in its routine:
// insert, bulk delete and vacuum cleanup; and the server side of the backend's pending
// inserts (ZoltaPgPendingInserts): when the waiting screening bits of an index are set,
// and the hooks that make sure they are set before a statement's end, a scan, a vacuum, a
// commit or a prepare, or dropped when the transaction aborts or the index is built again.
#pragma once

#include <cstdint>

#include "pg_common/zolta_pg_server.h"

extern "C"
{
#include "access/amapi.h"
}

extern "C"
{
    bool zolta_insert(Relation index, Datum* values, bool* isnull, ItemPointer heapTid, Relation heap,
                      IndexUniqueCheck checkUnique, bool indexUnchanged, IndexInfo* indexInfo);
    IndexBulkDeleteResult* zolta_bulkdelete(IndexVacuumInfo* info, IndexBulkDeleteResult* stats,
                                            IndexBulkDeleteCallback callback, void* callbackState);
    IndexBulkDeleteResult* zolta_vacuumcleanup(IndexVacuumInfo* info, IndexBulkDeleteResult* stats);
}

namespace zolta
{
    // Inserts and bulk deletes of one index are serialised by a heavyweight lock on this
    // page number of the index, not by the relation-extension lock: they run SQL on the
    // shadow tables meanwhile. A scan never takes it. Released at the end of the
    // operation, or by the abort.
    constexpr uint32_t ZOLTA_WRITER_LOCK_BLOCK = 0;

    // Sets the waiting bits of the index, under its writer lock. Server errors are raised.
    void zoltaFlushPendingInserts(RelationData* index);
    // The same for every index with waiting bits (those dropped meanwhile are forgotten).
    void zoltaFlushAllPendingInserts();
    // The index is built anew: what waits for its old file is forgotten.
    void zoltaDiscardPendingInserts(RelationData* index);

    // While the module itself writes (an insert's shadow rows, a build's statements), the
    // ends of its own statements set nothing.
    void zoltaPendingEnterWrite();
    void zoltaPendingLeaveWrite();

    // _PG_init: the executor-end hook and the transaction callbacks.
    void zoltaInstallPendingHooks();
}
