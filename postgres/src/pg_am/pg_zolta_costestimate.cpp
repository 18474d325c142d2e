// The cost-estimate callback of the zolta access method. It calls the server's planner
// helpers only and holds no C++ object.
#include "pg_zolta_costestimate.h"

extern "C"
{
#include "utils/selfuncs.h"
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
