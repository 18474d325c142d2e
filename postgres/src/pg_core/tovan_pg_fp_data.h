// TovanPgFpData: a prepared reaction: the record a section stores plus the exact-match
// hash that the reaction shadow table receives.
#pragma once

#include "zolta_pg_fp_data.h"

namespace zolta
{
    class TovanPgFpData : public ZoltaPgFpData
    {
    public:
        int hash = 0;
    };
}
