// The molecule match functions evaluated row by row, without the index, and the operand
// type of the mass comparisons, whose internal form is the zero-terminated text as typed.
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "pg_common/zolta_pg_common.h"
#include "pg_common/zolta_pg_config_cache.h"
#include "pg_common/zolta_pg_encoding.h"
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_mass_operand.h"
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
    constexpr int SKIPPED = zolta::ZOLTA_PG_SKIPPED;

    // The query of a gross-formula search is told as its two fields.
    std::string queryDetail(const zolta::_PexalContextHandler& handler, const char* query, const char* options)
    {
        if (handler.searchType != zolta::ZoltaPgMoleculeStrategy::GROSS || query == nullptr)
            return zolta::zoltaPgQueryDetail(query, options);
        const char* blank = std::strchr(query, ' ');
        return zolta::zoltaPgFormulaDetail(blank != nullptr ? std::string(query, blank) : std::string(query),
                                           blank != nullptr ? blank + 1 : "");
    }

    // The warning about a target, with its reason in the core's warning text and the
    // target quoted in the DETAIL line. The name is only decoration: a target whose name
    // cannot be read either is warned about without.
    void warnTarget(zolta::ZoltaServerFace& core, const char* typeName, const char* bytes, int size)
    {
        const std::string error(core.warningText());
        const std::string name = zolta::zoltaPgTargetName(core, bytes, size);
        const std::string detail = zolta::zoltaPgValueDetail("target", bytes, size);
        if (!name.empty())
            zolta::zoltaPgReportDetail(WARNING, detail.c_str(),
                                       "warning while zolta%s loading molecule with name ='%s': %s", typeName,
                                       name.c_str(), error.c_str());
        else
            zolta::zoltaPgReportDetail(WARNING, detail.c_str(), "warning while zolta%s loading molecule: %s", typeName,
                                       error.c_str());
    }

    // Prepares the target as the index build does; false, warned, when the build would
    // skip it. The prepared record then gives the gross formula and the mass that the index
    // stores, read with the build's leniency.
    bool prepareTarget(zolta::ZoltaServerFace& core, const char* typeName, const char* bytes, int size,
                       bool withFingerprint = true)
    {
        const bool prepared = zolta::zoltaPgCheckTarget(core, withFingerprint, [&] {
            return zolta::labelledCall("Unexpected error during match",
                                       [&] { return core.pexalIndexCheckRecord(bytes, size); }) > 0;
        });
        if (!prepared)
            warnTarget(core, typeName, bytes, size);
        return prepared;
    }

    const char* preparedGross(zolta::ZoltaServerFace& core)
    {
        const char* gross = nullptr;
        core.pexalIndexReadPreparedMolecule(nullptr, nullptr, nullptr, nullptr, nullptr, &gross, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        return gross != nullptr ? gross : "";
    }

    float preparedMass(zolta::ZoltaServerFace& core)
    {
        float mass = 0;
        core.pexalIndexReadPreparedMolecule(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, &mass, nullptr);
        return mass;
    }

    // The target as the index holds it: its compact form (left uncompressed, as the index's
    // expands), with coordinates when the query needs them. The text of the row is then
    // read once, by prepareTarget.
    int matchPrepared(zolta::ZoltaServerFace& core, bool needCoords)
    {
        return core.pexalMatchPreparedTarget(needCoords);
    }

    // 1 match, 0 no match, SKIPPED for a target the index would skip, -1 when the matcher
    // could not evaluate the target; both negative answers have been warned about. The
    // handler's matcher holds the query already.
    int matchTarget(zolta::_PexalContextHandler& handler, bool needCoords, uintptr_t targetDatum)
    {
        ZoltaPgText target(targetDatum);
        zolta::ZoltaServerFace& core = handler.core;
        const char* typeName = handler.searchTypeName.ptr();
        int size = 0;
        const char* bytes = target.getText(size);
        const int type = handler.searchType;
        // A similarity search scores the target as read from its text; the prepared record
        // tells only whether the index holds it, so a large one gives back its structure
        // before the target is read again.
        if (type == zolta::ZoltaPgMoleculeStrategy::SIM)
        {
            const int64_t takenBefore = velmor::ArrayMemory::taken();
            if (!prepareTarget(core, typeName, bytes, size))
                return SKIPPED;
            if (zolta::zoltaPgLargeTarget(takenBefore))
                core.releasePreparedStructures();
            const int rc = zolta::labelledCall("Unexpected error during match",
                                               [&] { return core.pexalMatchTarget(bytes, size); });
            if (rc < 0)
                warnTarget(core, typeName, bytes, size);
            return rc;
        }
        return zolta::zoltaPgMatchChecked(
            core,
            [&](bool withFingerprint) { return prepareTarget(core, typeName, bytes, size, withFingerprint); },
            [&] {
                // A gross-formula search matches the formula that the index stores for the target.
                if (type == zolta::ZoltaPgMoleculeStrategy::GROSS)
                {
                    const char* formula = preparedGross(core);
                    return core.pexalMatchTarget(formula, static_cast<int>(std::strlen(formula)));
                }
                return matchPrepared(core, needCoords);
            },
            [&] { warnTarget(core, typeName, bytes, size); });
    }

    using PreparedMatch = zolta::ZoltaPgPreparedMatch<zolta::_PexalContextHandler>;
    using PreparedQuery = PreparedMatch::Prepared;

    // The session of the call with its matcher set up for the query and the options: a
    // kept one when it was set up with the same texts and the configuration is still the
    // kept one, else a new one.
    PreparedQuery& preparedQuery(FunctionCallInfo fcinfo, PreparedMatch& kept, int type, ZoltaPgText& query,
                                 ZoltaPgText& options)
    {
        const char* queryText = query.getString();
        const char* optionsText = options.getString();
        return kept.session(type, fcinfo->flinfo->fn_oid, queryText, optionsText, [&](PreparedQuery& prepared) {
            zolta::_PexalContextHandler& handler = *prepared.handler;
            zolta::ZoltaServerFace& core = handler.core;
            zolta::withDetail([&] { return queryDetail(handler, queryText, optionsText); },
                              [&] {
                                  zolta::labelledCall(handler.errorPrefix.ptr(), [&] {
                                      core.pexalSetupMatch(handler.searchTypeName.ptr(), queryText, optionsText);
                                  });
                              },
                              type == zolta::ZoltaPgMoleculeStrategy::GROSS ? zolta::ZOLTA_PG_FORMULA_HINT : nullptr);
            prepared.needCoords = false;
            if (type != zolta::ZoltaPgMoleculeStrategy::GROSS && type != zolta::ZoltaPgMoleculeStrategy::SIM)
                prepared.needCoords = zolta::labelledCall("Unexpected error during match",
                                                          [&] { return core.pexalNeedCoords(); });
        });
    }

    // Matches the target with the call site's prepared matcher; then(handler, rc) reads
    // what else the caller needs of the session, which may be given back afterwards.
    template <typename Then>
    int matchInternal(FunctionCallInfo fcinfo, int type, uintptr_t queryDatum, uintptr_t targetDatum,
                      uintptr_t optionsDatum, Then then)
    {
        return zolta::zoltaPgKeptMatch<zolta::_PexalContextHandler>(fcinfo, [&](PreparedMatch& kept) {
            ZoltaPgText query(queryDatum);
            ZoltaPgText options(optionsDatum);
            PreparedQuery& prepared = preparedQuery(fcinfo, kept, type, query, options);
            zolta::_PexalContextHandler& handler = *prepared.handler;
            const int rc = matchTarget(handler, prepared.needCoords, targetDatum);
            then(handler, rc);
            return rc;
        });
    }

    int matchInternal(FunctionCallInfo fcinfo, int type, uintptr_t queryDatum, uintptr_t targetDatum,
                      uintptr_t optionsDatum)
    {
        return matchInternal(fcinfo, type, queryDatum, targetDatum, optionsDatum,
                             [](zolta::_PexalContextHandler&, int) {});
    }

    // The boolean match functions: query, target and options in the given argument slots.
    Datum match(FunctionCallInfo fcinfo, int type, int queryArgument, int targetArgument, int optionsArgument)
    {
        bool isNull = false;
        const Datum result = zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            const int rc = matchInternal(fcinfo, type, zolta::zoltaPgArgument(fcinfo, queryArgument),
                                         zolta::zoltaPgArgument(fcinfo, targetArgument),
                                         optionsArgument < 0 ? 0 : zolta::zoltaPgArgument(fcinfo, optionsArgument));
            isNull = rc == -1;
            return BoolGetDatum(rc > 0);
        });
        return zolta::zoltaPgMatchResult(fcinfo, result, isNull);
    }

    // The molecule operators' functions: the target, then the operand (query, options).
    Datum matchOperand(FunctionCallInfo fcinfo, int type)
    {
        bool isNull = false;
        const Datum result = zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            zolta::ZoltaPgOperandFields<2> operand;
            operand.read(fcinfo, 1, 0);
            const int rc = matchInternal(fcinfo, type, operand.values[0], zolta::zoltaPgArgument(fcinfo, 0),
                                         operand.values[1]);
            isNull = rc == -1;
            return BoolGetDatum(rc > 0);
        });
        return zolta::zoltaPgMatchResult(fcinfo, result, isNull);
    }

    // The score of a similarity search: 0 for no match, NULL (isNull) for an unreadable target
    // (skipped tells a target that the index would skip). emptyQuery tells whether the
    // query's similarity fingerprint has no set bit.
    float similarity(FunctionCallInfo fcinfo, uintptr_t query, uintptr_t target, uintptr_t options, bool& isNull,
                     bool& skipped, bool& emptyQuery)
    {
        float score = 0;
        zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            matchInternal(fcinfo, zolta::ZoltaPgMoleculeStrategy::SIM, query, target, options,
                          [&](zolta::_PexalContextHandler& handler, int rc) {
                isNull = rc < 0;
                skipped = rc == SKIPPED;
                if (rc > 0)
                    handler.core.pexalSimilarityGetScore(score);
                const char* bytes = nullptr;
                int length = 0;
                handler.core.pexalGetQueryFingerprint(bytes, length);
                emptyQuery = true;
                for (int i = 0; i < length && emptyQuery; i++)
                    emptyQuery = bytes[i] == 0;
            });
            return 0;
        });
        return score;
    }

    // The session of a mass comparison's call site, kept while the configuration it was set
    // up with is the kept one.
    struct KeptSession
    {
        std::unique_ptr<zolta::ZoltaPgCommon::ZoltaSessionHandler> handler;
        zolta::ZoltaPgConfigCache::Version version;
        int64_t heldBefore = 0;

        zolta::ZoltaPgCommon::ZoltaSessionHandler& session(unsigned int function, const char* name)
        {
            if (handler && version == zolta::ZoltaPgConfigCache::current(function))
                return *handler;
            handler.reset();
            heldBefore = velmor::ArrayMemory::held();
            auto made = std::make_unique<zolta::ZoltaPgCommon::ZoltaSessionHandler>(function);
            made->setFunctionName(name);
            version = zolta::ZoltaPgConfigCache::current(function);
            handler = std::move(made);
            return *handler;
        }
    };

    bool compareKeptMass(FunctionCallInfo fcinfo, zolta::ZoltaPgCommon::ZoltaSessionHandler& handler, bool less);

    // The operand is read as a number only now: leading blanks, then the longest number.
    bool compareMass(FunctionCallInfo fcinfo, const char* name, bool less)
    {
        bool result = false;
        zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            KeptSession& kept = zolta::zoltaPgCallSiteCache<KeptSession>(fcinfo->flinfo);
            try
            {
                result = compareKeptMass(fcinfo, kept.session(fcinfo->flinfo->fn_oid, name), less);
                if (zolta::zoltaPgHoldsTooMuchToKeep(kept.heldBefore))
                    kept.handler.reset();
            }
            catch (...)
            {
                kept.handler.reset();
                throw;
            }
            return 0;
        });
        return result;
    }

    bool compareKeptMass(FunctionCallInfo fcinfo, zolta::ZoltaPgCommon::ZoltaSessionHandler& handler, bool less)
    {
        const char* operand = DatumGetCString(PG_GETARG_DATUM(1));
        const float value = zolta::zoltaPgReadMass(operand);
        ZoltaPgText target(zolta::zoltaPgArgument(fcinfo, 0));
        int size = 0;
        const char* bytes = target.getText(size);
        // The mass that the index stores, so that both paths read the target alike.
        const bool prepared = zolta::labelledCall("mass matcher: error while calculating mass", [&] {
            return handler.core.pexalIndexCheckRecord(bytes, size) > 0;
        });
        if (!prepared)
        {
            warnTarget(handler.core, "MASS", bytes, size);
            return false;
        }
        const float mass = preparedMass(handler.core);
        return less ? mass < value : mass > value;
    }

    Datum similarityResult(FunctionCallInfo fcinfo, float lower, float upper, float score, bool isNull, bool skipped,
                           bool emptyQuery)
    {
        if (skipped)
            PG_RETURN_BOOL(false);
        if (isNull)
            PG_RETURN_NULL();
        // A query without similarity bits is similar to nothing, as in the index search.
        PG_RETURN_BOOL(!emptyQuery && lower <= score && score <= upper);
    }

    uintptr_t copyOperand(const char* text)
    {
        return zolta::zoltaPgErrorForm(
            [&]() -> uintptr_t { return PointerGetDatum(zolta::ZoltaPgCommon::copyToServerMemory(text)); });
    }

    // The query of a gross-formula search: the sign, one blank, the formula.
    uintptr_t grossQuery(uintptr_t signDatum, uintptr_t formulaDatum, ZoltaPgText& query)
    {
        ZoltaPgText sign(signDatum);
        ZoltaPgText formula(formulaDatum);
        std::string text(sign.getString() != nullptr ? sign.getString() : "");
        text.push_back(' ');
        text += formula.getString() != nullptr ? formula.getString() : "";
        query.initFromString(text.c_str());
        return query.datum();
    }
}

extern "C"
{
    PG_FUNCTION_INFO_V1(_sub_internal);
    Datum _sub_internal(PG_FUNCTION_ARGS)
    {
        return match(fcinfo, zolta::ZoltaPgMoleculeStrategy::SUB, 0, 1, 2);
    }

    // The functions of the operators, called with the operator's operands.
    PG_FUNCTION_INFO_V1(matchsub);
    Datum matchsub(PG_FUNCTION_ARGS)
    {
        return matchOperand(fcinfo, zolta::ZoltaPgMoleculeStrategy::SUB);
    }

    PG_FUNCTION_INFO_V1(matchexact);
    Datum matchexact(PG_FUNCTION_ARGS)
    {
        return matchOperand(fcinfo, zolta::ZoltaPgMoleculeStrategy::EXACT);
    }

    PG_FUNCTION_INFO_V1(matchsmarts);
    Datum matchsmarts(PG_FUNCTION_ARGS)
    {
        return matchOperand(fcinfo, zolta::ZoltaPgMoleculeStrategy::SMARTS);
    }

    PG_FUNCTION_INFO_V1(_exact_internal);
    Datum _exact_internal(PG_FUNCTION_ARGS)
    {
        return match(fcinfo, zolta::ZoltaPgMoleculeStrategy::EXACT, 0, 1, 2);
    }

    PG_FUNCTION_INFO_V1(_smarts_internal);
    Datum _smarts_internal(PG_FUNCTION_ARGS)
    {
        return match(fcinfo, zolta::ZoltaPgMoleculeStrategy::SMARTS, 0, 1, 2);
    }

    PG_FUNCTION_INFO_V1(_gross_internal);
    Datum _gross_internal(PG_FUNCTION_ARGS)
    {
        bool isNull = false;
        const Datum result = zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            ZoltaPgText query;
            const int rc = matchInternal(
                fcinfo, zolta::ZoltaPgMoleculeStrategy::GROSS,
                grossQuery(zolta::zoltaPgArgument(fcinfo, 0), zolta::zoltaPgArgument(fcinfo, 1), query),
                zolta::zoltaPgArgument(fcinfo, 2), 0);
            isNull = rc == -1;
            return BoolGetDatum(rc > 0);
        });
        return zolta::zoltaPgMatchResult(fcinfo, result, isNull);
    }

    PG_FUNCTION_INFO_V1(matchgross);
    Datum matchgross(PG_FUNCTION_ARGS)
    {
        bool isNull = false;
        const Datum result = zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            zolta::ZoltaPgOperandFields<2> operand;
            operand.read(fcinfo, 1, 0);
            ZoltaPgText query;
            const int rc = matchInternal(fcinfo, zolta::ZoltaPgMoleculeStrategy::GROSS,
                                         grossQuery(operand.values[0], operand.values[1], query),
                                         zolta::zoltaPgArgument(fcinfo, 0), 0);
            isNull = rc == -1;
            return BoolGetDatum(rc > 0);
        });
        return zolta::zoltaPgMatchResult(fcinfo, result, isNull);
    }

    PG_FUNCTION_INFO_V1(_sim_internal);
    Datum _sim_internal(PG_FUNCTION_ARGS)
    {
        const float lower = PG_GETARG_FLOAT4(0);
        const float upper = PG_GETARG_FLOAT4(1);
        bool isNull = false;
        bool skipped = false;
        bool emptyQuery = false;
        const float score =
            similarity(fcinfo, zolta::zoltaPgArgument(fcinfo, 2), zolta::zoltaPgArgument(fcinfo, 3),
                       zolta::zoltaPgArgument(fcinfo, 4), isNull, skipped, emptyQuery);
        return similarityResult(fcinfo, lower, upper, score, isNull, skipped, emptyQuery);
    }

    PG_FUNCTION_INFO_V1(matchsim);
    Datum matchsim(PG_FUNCTION_ARGS)
    {
        zolta::ZoltaPgOperandFields<4> operand;
        zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            operand.read(fcinfo, 1, 2);
            return 0;
        });
        // Unbounded is unknown, as in the wrapper's strict call.
        if (operand.nulls[0] || operand.nulls[1])
            PG_RETURN_NULL();
        bool isNull = false;
        bool skipped = false;
        bool emptyQuery = false;
        const float score = similarity(fcinfo, operand.values[2], zolta::zoltaPgArgument(fcinfo, 0),
                                       operand.values[3], isNull, skipped, emptyQuery);
        return similarityResult(fcinfo, DatumGetFloat4(operand.values[0]), DatumGetFloat4(operand.values[1]), score,
                                isNull, skipped, emptyQuery);
    }

    PG_FUNCTION_INFO_V1(getsimilarity);
    Datum getsimilarity(PG_FUNCTION_ARGS)
    {
        bool isNull = false;
        bool skipped = false;
        bool emptyQuery = false;
        const float score =
            similarity(fcinfo, zolta::zoltaPgArgument(fcinfo, 1), zolta::zoltaPgArgument(fcinfo, 0),
                       zolta::zoltaPgArgument(fcinfo, 2), isNull, skipped, emptyQuery);
        if (isNull)
            PG_RETURN_NULL();
        PG_RETURN_FLOAT4(score);
    }

    PG_FUNCTION_INFO_V1(_match_mass_less);
    Datum _match_mass_less(PG_FUNCTION_ARGS)
    {
        PG_RETURN_BOOL(compareMass(fcinfo, "mass less", true));
    }

    PG_FUNCTION_INFO_V1(_match_mass_great);
    Datum _match_mass_great(PG_FUNCTION_ARGS)
    {
        PG_RETURN_BOOL(compareMass(fcinfo, "mass great", false));
    }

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
