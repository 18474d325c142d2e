// The cost-estimate callback of the zolta access method, which the handler puts in its routine.
#pragma once

#include "pg_common/zolta_pg_server.h"

extern "C"
{
#include "access/amapi.h"
}

extern "C"
{
    void zolta_costestimate(PlannerInfo* root, IndexPath* path, double loopCount, Cost* startupCost,
                            Cost* totalCost, Selectivity* selectivity, double* correlation, double* pages);
}
