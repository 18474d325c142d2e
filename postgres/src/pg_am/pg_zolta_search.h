// The scan callbacks of the zolta access method, which the handler puts in its routine.
#pragma once

#include "pg_common/zolta_pg_server.h"

extern "C"
{
#include "access/amapi.h"
#include "access/relscan.h"
}

extern "C"
{
    IndexScanDesc zolta_beginscan(Relation index, int nkeys, int norderbys);
    void zolta_rescan(IndexScanDesc scan, ScanKey keys, int nkeys, ScanKey orderbys, int norderbys);
    bool zolta_gettuple(IndexScanDesc scan, ScanDirection direction);
    void zolta_endscan(IndexScanDesc scan);
}
