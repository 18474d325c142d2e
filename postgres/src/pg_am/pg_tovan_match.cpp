// The reaction match functions evaluated row by row, without the index.
#include <string>

#include "pg_common/zolta_pg_encoding.h"
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_report.h"
#include "pg_common/zolta_pg_strategy.h"
#include "pg_zolta_arguments.h"
#include "pg_zolta_call_site.h"
#include "pg_zolta_context_handler.h"

using zolta::ZoltaPgCanceled;
using zolta::ZoltaPgError;
using zolta::ZoltaPgText;

namespace
{
    // The warning about a target, with its reason in the core's warning text and the
    // target quoted in the DETAIL line; a name that cannot be read is left out.
    void warnTarget(zolta::_TovanContextHandler& handler, const char* bytes, int size)
    {
        zolta::ZoltaServerFace& core = handler.core;
        const std::string error(core.warningText());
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

    using PreparedMatch = zolta::ZoltaPgPreparedMatch<zolta::_TovanContextHandler>;

    // The target as the index holds it: its compact form, so that the text of the row is
    // read once, by the check.
    int matchPrepared(zolta::ZoltaServerFace& core)
    {
        const char* crf = nullptr;
        int crfLength = 0;
        core.tovanIndexReadPreparedReaction(nullptr, &crf, &crfLength, nullptr, nullptr);
        return core.tovanMatchTargetBinary(crf, crfLength);
    }

    // 1 match, 0 no match, ZOLTA_PG_SKIPPED for a target the index would skip, -1 when the
    // matcher could not evaluate the target; both negative answers have been warned about.
    // A matcher of the call site set up for the query and the options is kept, or one is set
    // up first.
    int matchInternal(FunctionCallInfo fcinfo, int type, uintptr_t queryDatum, uintptr_t targetDatum,
                      uintptr_t optionsDatum)
    {
        return zolta::zoltaPgKeptMatch<zolta::_TovanContextHandler>(fcinfo, [&](PreparedMatch& kept) {
            ZoltaPgText query(queryDatum);
            ZoltaPgText options(optionsDatum);
            const char* queryText = query.getString();
            const char* optionsText = options.getString();
            PreparedMatch::Prepared& prepared = kept.session(
                type, fcinfo->flinfo->fn_oid, queryText, optionsText, [&](PreparedMatch::Prepared& setUp) {
                    zolta::_TovanContextHandler& made = *setUp.handler;
                    zolta::withDetail([&] { return zolta::zoltaPgQueryDetail(queryText, optionsText); },
                                      [&] {
                                          zolta::labelledCall(made.errorPrefix.ptr(), [&] {
                                              made.core.tovanSetupMatch(made.searchTypeName.ptr(), queryText,
                                                                        optionsText);
                                          });
                                      });
                });
            zolta::_TovanContextHandler& handler = *prepared.handler;
            ZoltaPgText target(targetDatum);
            zolta::ZoltaServerFace& core = handler.core;
            int size = 0;
            const char* bytes = target.getText(size);
            return zolta::zoltaPgMatchChecked(
                core,
                [&](bool withFingerprint) {
                    const bool prepared = zolta::zoltaPgCheckTarget(core, withFingerprint, [&] {
                        return zolta::labelledCall("Unexpected error during match",
                                                   [&] { return core.tovanIndexCheckRecord(bytes, size); }) > 0;
                    });
                    if (!prepared)
                        warnTarget(handler, bytes, size);
                    return prepared;
                },
                [&] { return matchPrepared(core); }, [&] { warnTarget(handler, bytes, size); });
        });
    }

    // The boolean match functions: query, target and options in the given argument slots.
    Datum match(FunctionCallInfo fcinfo, int type, uintptr_t query, uintptr_t target, uintptr_t options)
    {
        bool isNull = false;
        const Datum result = zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            const int rc = matchInternal(fcinfo, type, query, target, options);
            isNull = rc == -1;
            return BoolGetDatum(rc > 0);
        });
        return zolta::zoltaPgMatchResult(fcinfo, result, isNull);
    }

    Datum matchArguments(FunctionCallInfo fcinfo, int type)
    {
        return match(fcinfo, type, zolta::zoltaPgArgument(fcinfo, 0), zolta::zoltaPgArgument(fcinfo, 1),
                     zolta::zoltaPgArgument(fcinfo, 2));
    }

    // The reaction operators' functions: the target, then the operand (query, options).
    Datum matchOperand(FunctionCallInfo fcinfo, int type)
    {
        zolta::ZoltaPgOperandFields<2> operand;
        zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            operand.read(fcinfo, 1, 0);
            return 0;
        });
        return match(fcinfo, type, operand.values[0], zolta::zoltaPgArgument(fcinfo, 0), operand.values[1]);
    }
}

// The two entry points of a reaction search type: the match with the query and the options
// apart, and the operator's function.
#define ZOLTA_REACTION_MATCH(internal, operand, TYPE)                                                                  \
    PG_FUNCTION_INFO_V1(internal);                                                                                     \
    Datum internal(PG_FUNCTION_ARGS)                                                                                   \
    {                                                                                                                  \
        return matchArguments(fcinfo, zolta::ZoltaPgReactionStrategy::TYPE);                                           \
    }                                                                                                                  \
    PG_FUNCTION_INFO_V1(operand);                                                                                      \
    Datum operand(PG_FUNCTION_ARGS)                                                                                    \
    {                                                                                                                  \
        return matchOperand(fcinfo, zolta::ZoltaPgReactionStrategy::TYPE);                                             \
    }

extern "C"
{
    ZOLTA_REACTION_MATCH(_rsub_internal, matchrsub, SUB)
    ZOLTA_REACTION_MATCH(_rexact_internal, matchrexact, EXACT)
    ZOLTA_REACTION_MATCH(_rsmarts_internal, matchrsmarts, SMARTS)
}
