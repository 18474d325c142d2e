// The scan callbacks of the zolta access method. Until the scan driver is in, every scan
// ends with a clear error instead of returning no rows.
#include "pg_zolta_search.h"

extern "C"
{
#include "access/genam.h"
}

IndexScanDesc zolta_beginscan(Relation index, int nkeys, int norderbys)
{
    return RelationGetIndexScan(index, nkeys, norderbys);
}

void zolta_rescan(IndexScanDesc, ScanKey, int, ScanKey, int)
{
}

bool zolta_gettuple(IndexScanDesc, ScanDirection)
{
    ereport(ERROR, (errmsg("zolta: search error: index scans are not available")));
    return false;
}

void zolta_endscan(IndexScanDesc)
{
}
