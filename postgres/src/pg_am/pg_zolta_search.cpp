// The scan callbacks of the zolta access method. Each runs its work through one bridge:
// a failure drops the scan's search object, so that a later call on the same scan says
// so instead of reading half-built state, and ends the statement with an ERROR.
//
// The scan never moves backward (the handler says so): a SCROLL cursor gets its rows
// through the executor's materialisation, and the direction is not looked at here.
#include "pg_zolta_search.h"

#include <memory>

#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_report.h"
#include "pg_core/zolta_pg_search.h"
#include "pg_zolta_update.h"

extern "C"
{
#include "access/genam.h"
#include "storage/itemptr.h"
}

using zolta::ZoltaPgSearch;

namespace
{
    void dropSearch(IndexScanDesc scan)
    {
        ZoltaPgSearch* search = static_cast<ZoltaPgSearch*>(scan->opaque);
        scan->opaque = nullptr;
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
    scanCall(scan, [&] {
        scan->opaque = new ZoltaPgSearch(index);
        return true;
    });
    return scan;
}

void zolta_rescan(IndexScanDesc scan, ScanKey keys, int, ScanKey, int)
{
    if (keys != nullptr && scan->numberOfKeys > 0)
        memmove(scan->keyData, keys, scan->numberOfKeys * sizeof(ScanKeyData));
    if (scan->opaque == nullptr)
        return;
    scanCall(scan, [&] {
        static_cast<ZoltaPgSearch*>(scan->opaque)->rescan(scan);
        return true;
    });
}

bool zolta_gettuple(IndexScanDesc scan, ScanDirection)
{
    if (scan->opaque == nullptr)
        ereport(ERROR, (errmsg("zolta: search error: search context was deleted")));
    scan->xs_recheck = false;
    zolta::ZoltaPgItemPointer heapTid;
    // Rows that the search has at hand go without the bridge: a similarity search reads a
    // section's rows at once, and the bridge cost more per row than the row itself.
    if (static_cast<ZoltaPgSearch*>(scan->opaque)->nextKnown(heapTid))
    {
        ItemPointerSet(&scan->xs_heaptid, heapTid.block(), heapTid.offset);
        return true;
    }
    const bool found =
        scanCall(scan, [&] { return static_cast<ZoltaPgSearch*>(scan->opaque)->next(scan, heapTid); });
    if (found)
        ItemPointerSet(&scan->xs_heaptid, heapTid.block(), heapTid.offset);
    return found;
}

void zolta_endscan(IndexScanDesc scan)
{
    zolta::zoltaPgErrorForm([&]() -> uintptr_t {
        zolta::zoltaPgReport(DEBUG1, "zolta: search: finish searching");
        ZoltaPgSearch* search = static_cast<ZoltaPgSearch*>(scan->opaque);
        scan->opaque = nullptr;
        std::unique_ptr<ZoltaPgSearch> owned(search);
        if (owned)
            owned->finish();
        return 0;
    });
}
