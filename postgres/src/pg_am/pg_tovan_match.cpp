// The reaction match functions evaluated row by row, without the index.
#include <string>

#include "pg_common/zolta_pg_encoding.h"
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_report.h"
#include "pg_common/zolta_pg_strategy.h"
#include "pg_zolta_arguments.h"
#include "pg_zolta_context_handler.h"

using zolta::ZoltaPgCanceled;
using zolta::ZoltaPgError;
using zolta::ZoltaPgText;

namespace
{
    // matchInternal's answer for a target that the index build would skip: such a row
    // matches nothing, through the index or row by row.
    constexpr int SKIPPED = -2;

    // The warning about a target, with its reason in the core's warning text and the
    // target quoted in the DETAIL line; a name that cannot be read is left out.
    void warnTarget(zolta::_TovanContextHandler& handler, const char* bytes, int size)
    {
        zolta::ZoltaCore& core = handler.core;
        const std::string error(core.warning.size() > 0 ? core.warning.ptr() : "");
        const std::string name = zolta::zoltaPgTargetName(core, bytes, size);
        const std::string detail = zolta::zoltaPgValueDetail("target", bytes, size);
        if (!name.empty())
            zolta::zoltaPgReportDetail(WARNING, detail.c_str(),
                                       "warning while zolta%s loading a reaction with name='%s': %s",
                                       handler.searchTypeName.ptr(), name.c_str(), error.c_str());
        else
            zolta::zoltaPgReportDetail(WARNING, detail.c_str(), "warning while zolta%s loading a reaction: %s",
                                       handler.searchTypeName.ptr(), error.c_str());
    }

    // 1 match, 0 no match, SKIPPED for a target the index would skip, -1 when the matcher
    // could not evaluate the target; both negative answers have been warned about.
    int matchInternal(zolta::_TovanContextHandler& handler, uintptr_t queryDatum, uintptr_t targetDatum,
                      uintptr_t optionsDatum)
    {
        ZoltaPgText query(queryDatum);
        ZoltaPgText target(targetDatum);
        ZoltaPgText options(optionsDatum);
        zolta::ZoltaCore& core = handler.core;
        zolta::withDetail([&] { return zolta::zoltaPgQueryDetail(query.getString(), options.getString()); },
                          [&] {
                              zolta::labelledCall(handler.errorPrefix.ptr(), [&] {
                                  core.tovanSetupMatch(handler.searchTypeName.ptr(), query.getString(),
                                                       options.getString());
                              });
                          });

        int size = 0;
        const char* bytes = target.getText(size);
        const int prepared = zolta::labelledCall("Unexpected error during match",
                                                 [&] { return core.tovanIndexCheckRecord(bytes, size); });
        if (prepared <= 0)
        {
            warnTarget(handler, bytes, size);
            return SKIPPED;
        }
        const int rc = zolta::labelledCall("Unexpected error during match",
                                           [&] { return core.tovanMatchTarget(bytes, size); });
        if (rc < 0)
            warnTarget(handler, bytes, size);
        return rc;
    }

    Datum match(FunctionCallInfo fcinfo, int type)
    {
        bool isNull = false;
        const Datum result = zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            zolta::_TovanContextHandler handler(type, fcinfo->flinfo->fn_oid);
            const int rc = matchInternal(handler, zolta::zoltaPgArgument(fcinfo, 0), zolta::zoltaPgArgument(fcinfo, 1),
                                         zolta::zoltaPgArgument(fcinfo, 2));
            isNull = rc == -1;
            return BoolGetDatum(rc > 0);
        });
        if (isNull)
            PG_RETURN_NULL();
        return result;
    }
}

extern "C"
{
    PG_FUNCTION_INFO_V1(_rsub_internal);
    Datum _rsub_internal(PG_FUNCTION_ARGS)
    {
        return match(fcinfo, zolta::ZoltaPgReactionStrategy::SUB);
    }

    PG_FUNCTION_INFO_V1(_rexact_internal);
    Datum _rexact_internal(PG_FUNCTION_ARGS)
    {
        return match(fcinfo, zolta::ZoltaPgReactionStrategy::EXACT);
    }

    PG_FUNCTION_INFO_V1(_rsmarts_internal);
    Datum _rsmarts_internal(PG_FUNCTION_ARGS)
    {
        return match(fcinfo, zolta::ZoltaPgReactionStrategy::SMARTS);
    }
}
