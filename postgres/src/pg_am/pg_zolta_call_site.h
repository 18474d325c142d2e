// What a row-by-row match function keeps at its call site (the function's cache,
// fn_extra) for the rows of a statement: the session with its matcher set up for a query
// and options, kept while the texts and the configuration it was set up with stay the same,
// and the reading of an operator's right operand (a record) into the query's fields.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/array_memory.h"
#include "pg_common/zolta_pg_common.h"
#include "pg_common/zolta_pg_config_cache.h"
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_server.h"

namespace zolta
{
    // Whether a session kept between rows, made when the toolkit held heldBefore bytes,
    // now holds more than its share of the bound on a call's memory: an eighth. Its buffers
    // are reused by the next row, which has the whole bound beyond them, so a backend holds
    // at most that share more than the bound.
    inline bool zoltaPgHoldsTooMuchToKeep(int64_t heldBefore)
    {
        const int64_t bound = velmor::ArrayMemory::limit();
        return bound > 0 && velmor::ArrayMemory::held() - heldBefore > bound / 8;
    }

    // Frees kept (by release) when the function's memory goes; fn_extra then holds kept.
    void zoltaPgKeepAtCallSite(FmgrInfo* info, void (*release)(void*), void* kept);

    template <typename Kept>
    void zoltaPgReleaseKept(void* kept)
    {
        delete static_cast<Kept*>(kept);
    }

    // The call site's cache, made at its first call and freed with the function's memory.
    template <typename Kept>
    Kept& zoltaPgCallSiteCache(FmgrInfo* info)
    {
        if (info->fn_extra == nullptr)
        {
            std::unique_ptr<Kept> kept = std::make_unique<Kept>();
            zoltaPgKeepAtCallSite(info, zoltaPgReleaseKept<Kept>, kept.get());
            kept.release();
        }
        return *static_cast<Kept*>(info->fn_extra);
    }

    // The session and prepared matcher of one call site, with the texts and the
    // configuration version it was set up with.
    template <typename Handler>
    struct ZoltaPgPreparedMatch
    {
        std::unique_ptr<Handler> handler;
        bool queryNull = true;
        std::string query;
        bool optionsNull = true;
        std::string options;
        ZoltaPgConfigCache::Version version;
        // A molecule query that needs the target's coordinates.
        bool needCoords = false;
        // The toolkit's memory held before the kept session was made.
        int64_t heldBefore = 0;

        // The kept session when it was set up with these texts and the configuration is
        // still the kept one, else a new one that setup(handler) prepares for them.
        template <typename Setup>
        Handler& session(int type, unsigned int function, const char* queryText, const char* optionsText,
                         Setup setup)
        {
            if (handler && sameText(queryNull, query, queryText) && sameText(optionsNull, options, optionsText) &&
                version == ZoltaPgConfigCache::current(function))
                return *handler;
            handler.reset();
            heldBefore = velmor::ArrayMemory::held();
            auto made = std::make_unique<Handler>(type, function);
            setup(*made);
            queryNull = queryText == nullptr;
            query = queryText != nullptr ? queryText : "";
            optionsNull = optionsText == nullptr;
            options = optionsText != nullptr ? optionsText : "";
            // What the session was just set up with, when that is kept.
            version = ZoltaPgConfigCache::current(function);
            handler = std::move(made);
            return *handler;
        }

        static bool sameText(bool null, const std::string& kept, const char* text)
        {
            return text == nullptr ? null : !null && kept == text;
        }

        // At the end of a row: a session that holds more than its share of the bound (a
        // large target's buffers) is given back rather than kept for the next row.
        void giveBackLarge()
        {
            if (zoltaPgHoldsTooMuchToKeep(heldBefore))
                handler.reset();
        }
    };

    // match(prepared) with the call site's prepared match, which must read all it needs of
    // the session before it returns. A call that fails leaves nothing kept: the core may
    // have stopped anywhere; nor does one that left the session holding much memory.
    template <typename Handler, typename Match>
    int zoltaPgKeptMatch(FunctionCallInfo fcinfo, Match match)
    {
        ZoltaPgPreparedMatch<Handler>& prepared = zoltaPgCallSiteCache<ZoltaPgPreparedMatch<Handler>>(fcinfo->flinfo);
        try
        {
            const int rc = match(prepared);
            prepared.giveBackLarge();
            return rc;
        }
        catch (...)
        {
            prepared.handler.reset();
            throw;
        }
    }

    // The answer of a row-by-row match for a target that the index build would skip: such a
    // row matches nothing, through the index or row by row.
    constexpr int ZOLTA_PG_SKIPPED = -2;

    // Prepares the target as the index build does, by check() (false, warned, when the
    // build would skip it), with the fingerprint or without (then the prepared record is
    // what the index matches, but a target whose fingerprint fails is not seen to be skipped).
    template <typename Check>
    bool zoltaPgCheckTarget(ZoltaCore& core, bool withFingerprint, Check check)
    {
        core.skip_fingerprint = !withFingerprint;
        try
        {
            const bool prepared = check();
            core.skip_fingerprint = false;
            return prepared;
        }
        catch (...)
        {
            core.skip_fingerprint = false;
            throw;
        }
    }

    // 1 match, 0 no match, ZOLTA_PG_SKIPPED for a target the index would skip, -1 when the
    // matcher could not evaluate the target; both negative answers have been warned about
    // (by warn). check(withFingerprint) prepares the target as zoltaPgCheckTarget, match()
    // matches the prepared record. The fingerprint, which only the index needs, is made only
    // for a target that is not answered with no: then it may still show that the index
    // skips the target.
    template <typename Check, typename Match, typename Warn>
    int zoltaPgMatchChecked(ZoltaCore& core, Check check, Match match, Warn warn)
    {
        if (!check(false))
            return ZOLTA_PG_SKIPPED;
        const int rc = labelledCall("Unexpected error during match", match);
        if (rc == 0)
            return 0;
        const std::string matchWarning(core.warning.size() > 0 ? core.warning.ptr() : "");
        bool prepared = false;
        {
            // The index prepares a target (with its fingerprint) in one call and matches it
            // in another, each under the whole bound; here the matcher's buffers for the
            // target are still held. The second preparation reads the same target into the
            // buffers of the first and adds the fingerprint's, so it is counted on its own.
            velmor::ArrayMemory::CallScope fingerprintStep;
            prepared = check(true);
        }
        if (!prepared)
            return ZOLTA_PG_SKIPPED;
        if (rc < 0)
        {
            core.warning.copy(matchWarning.c_str(), static_cast<int>(matchWarning.size()) + 1);
            warn();
        }
        return rc;
    }

    // The empty text, made once, for a NULL text field of an operand.
    uintptr_t zoltaPgEmptyText();

    // Reads the count fields of the record in the argument into values and nulls.
    void zoltaPgReadFields(FunctionCallInfo fcinfo, int argument, int count, Datum* values, bool* nulls);

    // The fields of an operator's right operand, read as the install script's wrappers read
    // them: a NULL text field is the empty text, other NULL fields are told in nulls.
    template <int COUNT>
    struct ZoltaPgOperandFields
    {
        Datum values[COUNT] = {};
        bool nulls[COUNT] = {};

        // firstText: the number of the first text field; the fields from it on are texts.
        void read(FunctionCallInfo fcinfo, int argument, int firstText)
        {
            zoltaPgReadFields(fcinfo, argument, COUNT, values, nulls);
            for (int i = firstText; i < COUNT; i++)
                if (nulls[i])
                    values[i] = zoltaPgEmptyText();
        }
    };

    // The answer of a boolean match function: NULL when the matcher could not evaluate the
    // target.
    inline Datum zoltaPgMatchResult(FunctionCallInfo fcinfo, Datum result, bool isNull)
    {
        if (isNull)
            PG_RETURN_NULL();
        return result;
    }
}
