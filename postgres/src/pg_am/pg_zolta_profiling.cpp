// SQL functions about the cartridge itself rather than a structure: the profiling report
// of the calling thread's C API session, the build's version text, and the two functions
// that refuse mark and restore.
#include "pg_common/zolta_pg_common.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_report.h"
#include "pg_common/zolta_pg_server.h"
#include "pg_common/zolta_pg_text.h"
#include "zolta_server_face.h"

using zolta::ZoltaPgCommon;
using zolta::ZoltaPgText;

// Calls the C API inside zoltaPgErrorForm and turns the outcome into an SQL result after it, so
// that a failure of the library ends as a server error. The profiling functions work on one set of
// statistics kept by the library, not on anything stored here. No function reads an argument,
// hence the unused fcinfo.
extern "C"
{
    PG_FUNCTION_INFO_V1(_get_profiling_info);
    Datum _get_profiling_info(PG_FUNCTION_ARGS)
    {
        (void)fcinfo;
        const uintptr_t result = zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            // The whole run's labels, not only those of this session.
            return reinterpret_cast<uintptr_t>(ZoltaPgCommon::copyToServerMemory(zoltaProfilingGetStatistics(1)));
        });
        // Tested outside the body, because PG_RETURN_NULL has to return from the SQL function and
        // not from the lambda. A null pointer must not go out as a cstring, which the server would
        // read.
        if (result == 0)
            PG_RETURN_NULL();
        PG_RETURN_CSTRING(reinterpret_cast<char*>(result));
    }

    PG_FUNCTION_INFO_V1(_print_profiling_info);
    Datum _print_profiling_info(PG_FUNCTION_ARGS)
    {
        (void)fcinfo;
        zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            const char* statistics = zoltaProfilingGetStatistics(1);
            // A null text prints as an empty one, since %s needs a valid string. The leading
            // newline starts the report on a line of its own.
            zolta::zoltaPgReport(NOTICE, "\n%s", statistics == nullptr ? "" : statistics);
            return 0;
        });
        PG_RETURN_VOID();
    }

    PG_FUNCTION_INFO_V1(_reset_profiling_info);
    Datum _reset_profiling_info(PG_FUNCTION_ARGS)
    {
        (void)fcinfo;
        zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            zoltaProfilingReset(1);
            return 0;
        });
        PG_RETURN_VOID();
    }

    PG_FUNCTION_INFO_V1(zolta_markpos);
    Datum zolta_markpos(PG_FUNCTION_ARGS)
    {
        (void)fcinfo;
        // Needs no bridge, as no C++ object is alive here. ereport does not return at ERROR level,
        // so the line after it is never reached.
        ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED), errmsg("zolta does not support mark/restore")));
        PG_RETURN_VOID();
    }

    PG_FUNCTION_INFO_V1(zolta_restrpos);
    Datum zolta_restrpos(PG_FUNCTION_ARGS)
    {
        (void)fcinfo;
        ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED), errmsg("zolta does not support mark/restore")));
        PG_RETURN_VOID();
    }

    PG_FUNCTION_INFO_V1(getversion);
    Datum getversion(PG_FUNCTION_ARGS)
    {
        (void)fcinfo;
        const Datum result = zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            ZoltaPgText text;
            text.initFromString(zoltaGetVersion());
            return PointerGetDatum(text.release());
        });
        return result;
    }
}
