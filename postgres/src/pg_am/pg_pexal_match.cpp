// The molecule match functions evaluated row by row, and the operand type of the mass
// comparisons, whose internal form is the zero-terminated text as typed.
#include <cstring>

#include "pg_common/zolta_pg_common.h"
#include "pg_common/zolta_pg_report.h"
#include "pg_common/zolta_pg_server.h"

namespace
{
    uintptr_t copyOperand(const char* text)
    {
        return zolta::zoltaPgErrorForm(
            [&]() -> uintptr_t { return PointerGetDatum(zolta::ZoltaPgCommon::copyToServerMemory(text)); });
    }
}

extern "C"
{
    PG_FUNCTION_INFO_V1(_mass_in);
    Datum _mass_in(PG_FUNCTION_ARGS)
    {
        return copyOperand(PG_GETARG_CSTRING(0));
    }

    PG_FUNCTION_INFO_V1(_mass_out);
    Datum _mass_out(PG_FUNCTION_ARGS)
    {
        return copyOperand(DatumGetCString(PG_GETARG_DATUM(0)));
    }
}
