// What a row-by-row match function keeps at its call site (the function's cache,
// fn_extra) for the rows of a statement: the sessions with their matchers set up for the
// last few queries and options, each kept while the configuration it was set up with stays
// the same, and the reading of an operator's right operand (a record) into the query's fields.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/array_memory.h"
#include "base/profiling_system.h"
#include "pg_common/zolta_pg_common.h"
#include "pg_common/zolta_pg_config_cache.h"
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_server.h"
#include "pg_zolta_target_steps.h"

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

    // One query prepared at a call site: the session with its matcher set up for the texts
    // and the configuration version it was set up with.
    template <typename Handler>
    struct ZoltaPgPreparedQuery
    {
        std::unique_ptr<Handler> handler;
        bool queryNull = true;
        std::string query;
        bool optionsNull = true;
        std::string options;
        ZoltaPgConfigCache::Version version;
        // A molecule query that needs the target's coordinates.
        bool needCoords = false;
        // What the toolkit's memory grew by while the session was made and matched its rows.
        int64_t held = 0;

        bool preparedFor(const char* queryText, const char* optionsText) const
        {
            return sameText(queryNull, query, queryText) && sameText(optionsNull, options, optionsText);
        }

        static bool sameText(bool null, const std::string& kept, const char* text)
        {
            return text == nullptr ? null : !null && kept == text;
        }
    };

    // The queries prepared at one call site, the most recently used first. A join whose
    // queries come from another table changes the query from row to row; keeping the last
    // few prepares each of them once, not once a row.
    template <typename Handler>
    class ZoltaPgPreparedMatch
    {
    public:
        using Prepared = ZoltaPgPreparedQuery<Handler>;

        static constexpr size_t KEPT = 8;

        // The kept session set up with these texts when the configuration is still the one
        // it was set up with, else a new one that setup(prepared) prepares for them, with
        // its handler made. Sessions of an older configuration are given back.
        template <typename Setup>
        Prepared& session(int type, unsigned int function, const char* queryText, const char* optionsText,
                          Setup setup)
        {
            _current = false;
            const ZoltaPgConfigCache::Version version = ZoltaPgConfigCache::current(function);
            _kept.erase(std::remove_if(_kept.begin(), _kept.end(),
                                       [&](const Prepared& kept) { return !(kept.version == version); }),
                        _kept.end());
            const auto found = std::find_if(_kept.begin(), _kept.end(), [&](const Prepared& kept) {
                return kept.preparedFor(queryText, optionsText);
            });
            if (found != _kept.end())
            {
                std::rotate(_kept.begin(), found, found + 1);
                _rowStart = velmor::ArrayMemory::held();
                _current = true;
                return _kept.front();
            }
            // The least recently used goes first, so that what this row holds is its own.
            if (_kept.size() >= KEPT)
                _kept.pop_back();
            _rowStart = velmor::ArrayMemory::held();
            Prepared made;
            {
                VELMOR_PROFILING_TIMER(timer, "match.setup_match");
                made.handler = std::make_unique<Handler>(type, function);
                setup(made);
            }
            made.queryNull = queryText == nullptr;
            made.query = queryText != nullptr ? queryText : "";
            made.optionsNull = optionsText == nullptr;
            made.options = optionsText != nullptr ? optionsText : "";
            // What the session was just set up with, when that is kept.
            made.version = ZoltaPgConfigCache::current(function);
            _kept.insert(_kept.begin(), std::move(made));
            _current = true;
            return _kept.front();
        }

        // At the end of a row: the sessions kept hold together at most their share of the
        // bound (zoltaPgHoldsTooMuchToKeep). The one of this row goes first when they hold
        // more (a large target's buffers), then the least recently used.
        void giveBackLarge()
        {
            if (!_current)
                return;
            _kept.front().held = std::max<int64_t>(0, _kept.front().held + velmor::ArrayMemory::held() - _rowStart);
            _current = false;
            const int64_t bound = velmor::ArrayMemory::limit();
            if (bound <= 0 || _held() <= bound / 8)
                return;
            _kept.erase(_kept.begin());
            while (!_kept.empty() && _held() > bound / 8)
                _kept.pop_back();
        }

        // After a call that failed: its session is not kept, as the core may have stopped
        // anywhere.
        void giveBackCurrent()
        {
            if (_current)
                _kept.erase(_kept.begin());
            _current = false;
        }

    private:
        int64_t _held() const
        {
            int64_t held = 0;
            for (const Prepared& kept : _kept)
                held += kept.held;
            return held;
        }

        std::vector<Prepared> _kept;
        // The front session is the one of the row under way.
        bool _current = false;
        // The toolkit's memory held when the row's session was found or began to be made.
        int64_t _rowStart = 0;
    };

    // match(kept) with the call site's prepared queries, which must read all it needs of
    // the row's session before it returns. A call that fails does not keep its session: the
    // core may have stopped anywhere; nor does one that left the sessions holding much memory.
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
            prepared.giveBackCurrent();
            throw;
        }
    }

    // Prepares the target as the index build does, by check() (false, warned, when the
    // build would skip it), with the fingerprint or without (then the prepared record is
    // what the index matches, but a target whose fingerprint fails is not seen to be skipped).
    template <typename Check>
    bool zoltaPgCheckTarget(ZoltaServerFace& core, bool withFingerprint, Check check)
    {
        core.setSkipFingerprint(!withFingerprint);
        try
        {
            const bool prepared = check();
            core.setSkipFingerprint(false);
            return prepared;
        }
        catch (...)
        {
            core.setSkipFingerprint(false);
            throw;
        }
    }

    // The steps of one target (zoltaPgTargetSteps), the match's failures labelled.
    template <typename Check, typename Match, typename Warn>
    int zoltaPgMatchChecked(ZoltaServerFace& core, Check check, Match match, Warn warn)
    {
        return zoltaPgTargetSteps(
            core, check, [&] { return labelledCall("Unexpected error during match", match); }, warn);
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
