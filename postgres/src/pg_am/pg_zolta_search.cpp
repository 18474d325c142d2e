// The scan callbacks of the zolta access method. Each runs its work through one bridge:
// a failure drops the scan's search object, so that a later call on the same scan says
// so instead of reading half-built state, and ends the statement with an ERROR.
//
// The search lives in C++ memory, which the server does not know: the server skips the
// end callback of a scan whose statement an error or a cancel ended elsewhere in the
// plan, so the search is also tied to the memory context of the scan descriptor, whose
// end frees it then.
//
// The scan never moves backward (the handler says so): a SCROLL cursor gets its rows
// through the executor's materialisation, and the direction is not looked at here.
#include "pg_zolta_search.h"

#include <memory>

#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_released_scope.h"
#include "pg_common/zolta_pg_report.h"
#include "pg_core/zolta_pg_search.h"
#include "pg_zolta_update.h"

extern "C"
{
#include "access/genam.h"
#include "storage/itemptr.h"
#include "utils/memutils.h"
}

using zolta::ZoltaPgSearch;

namespace
{
    // The scan descriptor's private state, in the descriptor's memory context: the search,
    // null once it is dropped, and the context's reset callback that frees a search the
    // end callback never got to. The descriptor itself is freed before its context, so
    // the callback knows the state only.
    struct SearchHolder
    {
        MemoryContextCallback callback;
        ZoltaPgSearch* search;
    };

    ZoltaPgSearch* searchOf(IndexScanDesc scan)
    {
        return static_cast<SearchHolder*>(scan->opaque)->search;
    }

    // The statement ended without the end callback: the server releases the search's
    // buffer pins and its cursor's portal by itself.
    void abandonSearch(void* argument)
    {
        SearchHolder* state = static_cast<SearchHolder*>(argument);
        ZoltaPgSearch* search = state->search;
        state->search = nullptr;
        if (search == nullptr)
            return;
        zolta::ZoltaPgReleasedScope released;
        try
        {
            delete search;
        }
        catch (...)
        {
        }
    }

    void dropSearch(IndexScanDesc scan)
    {
        SearchHolder* state = static_cast<SearchHolder*>(scan->opaque);
        ZoltaPgSearch* search = state->search;
        state->search = nullptr;
        try
        {
            delete search;
        }
        catch (...)
        {
        }
    }

    // The bridge of every scan callback; a failure also drops the scan's search object.
    template <typename Body>
    bool scanCall(IndexScanDesc scan, Body&& body)
    {
        return zolta::zoltaPgErrorForm([&]() -> uintptr_t {
                   try
                   {
                       return body() ? 1 : 0;
                   }
                   catch (...)
                   {
                       dropSearch(scan);
                       throw;
                   }
               }) != 0;
    }
}

IndexScanDesc zolta_beginscan(Relation index, int nkeys, int norderbys)
{
    // The scan sees the rows that this transaction inserted before it.
    zolta::zoltaFlushPendingInserts(index);
    IndexScanDesc scan = RelationGetIndexScan(index, nkeys, norderbys);
    SearchHolder* state = static_cast<SearchHolder*>(palloc0(sizeof(SearchHolder)));
    state->callback.func = abandonSearch;
    state->callback.arg = state;
    MemoryContextRegisterResetCallback(CurrentMemoryContext, &state->callback);
    scan->opaque = state;
    scanCall(scan, [&] {
        state->search = new ZoltaPgSearch(index);
        return true;
    });
    return scan;
}

void zolta_rescan(IndexScanDesc scan, ScanKey keys, int, ScanKey, int)
{
    if (keys != nullptr && scan->numberOfKeys > 0)
        memmove(scan->keyData, keys, scan->numberOfKeys * sizeof(ScanKeyData));
    if (searchOf(scan) == nullptr)
        return;
    scanCall(scan, [&] {
        searchOf(scan)->rescan(scan);
        return true;
    });
}

bool zolta_gettuple(IndexScanDesc scan, ScanDirection)
{
    if (searchOf(scan) == nullptr)
        ereport(ERROR, (errmsg("zolta: search error: search context was deleted")));
    scan->xs_recheck = false;
    zolta::ZoltaPgItemPointer heapTid;
    // Rows that the search has at hand go without the bridge: a similarity search reads a
    // section's rows at once, and the bridge cost more per row than the row itself.
    if (searchOf(scan)->nextKnown(heapTid))
    {
        ItemPointerSet(&scan->xs_heaptid, heapTid.block(), heapTid.offset);
        return true;
    }
    const bool found =
        scanCall(scan, [&] { return searchOf(scan)->next(scan, heapTid); });
    if (found)
        ItemPointerSet(&scan->xs_heaptid, heapTid.block(), heapTid.offset);
    return found;
}

void zolta_endscan(IndexScanDesc scan)
{
    zolta::zoltaPgErrorForm([&]() -> uintptr_t {
        zolta::zoltaPgReport(DEBUG1, "zolta: search: finish searching");
        SearchHolder* state = static_cast<SearchHolder*>(scan->opaque);
        std::unique_ptr<ZoltaPgSearch> owned(state->search);
        state->search = nullptr;
        if (owned)
            owned->finish();
        return 0;
    });
}
