#include "zolta_pg_config_cache.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "zolta_pg_common.h"
#include "zolta_pg_config.h"
#include "zolta_pg_error.h"
#include "zolta_pg_guard.h"
#include "zolta_pg_server.h"

extern "C"
{
#include "access/parallel.h"
#include "access/table.h"
#include "catalog/pg_trigger.h"
#include "commands/trigger.h"
#include "storage/proc.h"
#include "utils/inval.h"
#include "utils/rel.h"
#include "utils/snapmgr.h"

    PG_FUNCTION_INFO_V1(zolta_config_changed);
    Datum zolta_config_changed(PG_FUNCTION_ARGS);
}

namespace zolta
{
    namespace
    {
        // The transaction a kept configuration is bound to, 0 for none.
        uint32_t localTransaction()
        {
#if PG_VERSION_NUM >= 170000
            return MyProc->vxid.lxid;
#else
            return MyProc->lxid;
#endif
        }

        struct CachedConfig
        {
            ZoltaPgConfig::TableValues values;
            uint64_t generation = 0;
            // Read under a transaction snapshot (repeatable read, serializable): good only
            // inside that transaction.
            uint32_t transaction = 0;
        };

        struct CacheState
        {
            bool callbackRegistered = false;
            // Moves on with every invalidation of a kept table: an entry read under an
            // older value is stale, even when the message came while it was being read.
            uint64_t generation = 1;
            std::set<Oid> tables;
            // By schema and role: the tables are read with the caller's rights.
            std::map<std::pair<Oid, Oid>, CachedConfig> entries;
        };

        CacheState& cacheState()
        {
            static CacheState state;
            return state;
        }

        // Called by the server while it processes invalidation messages: it must neither
        // fail nor allocate.
        void relationChanged(Datum, Oid relation)
        {
            CacheState& state = cacheState();
            if (relation == InvalidOid || state.tables.count(relation) > 0)
                state.generation++;
        }

        bool isChangeFunction(Oid function)
        {
            volatile bool same = false;
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not look up a trigger function: %s", [&] {
                FmgrInfo info;
                fmgr_info(function, &info);
                same = info.fn_addr == zolta_config_changed;
            });
            return same;
        }

        // Whether the table carries a statement trigger of this module's change function
        // for every kind of change, firing whatever the replication role.
        bool announcesChanges(Oid relation)
        {
            constexpr int MAX_TRIGGERS = 16;
            Oid functions[MAX_TRIGGERS];
            volatile int count = 0;
            zoltaPgGuardedCall<ZoltaPgError>(
                "internal error: can not read the triggers of a configuration table: %s", [&] {
                Relation table = table_open(relation, AccessShareLock);
                const TriggerDesc* triggers = table->trigdesc;
                const int events = TRIGGER_TYPE_INSERT | TRIGGER_TYPE_UPDATE | TRIGGER_TYPE_DELETE |
                                   TRIGGER_TYPE_TRUNCATE;
                for (int i = 0; triggers != nullptr && i < triggers->numtriggers && count < MAX_TRIGGERS; i++)
                {
                    const Trigger& trigger = triggers->triggers[i];
                    if (trigger.tgenabled != TRIGGER_FIRES_ALWAYS || TRIGGER_FOR_ROW(trigger.tgtype) ||
                        !TRIGGER_FOR_AFTER(trigger.tgtype) || (trigger.tgtype & events) != events ||
                        trigger.tgqual != nullptr)
                        continue;
                    functions[count] = trigger.tgfoid;
                    count = count + 1;
                }
                table_close(table, AccessShareLock);
            });
            for (int i = 0; i < count; i++)
                if (isChangeFunction(functions[i]))
                    return true;
            return false;
        }

        struct TableIds
        {
            Oid parameters = InvalidOid;
            Oid rules = InvalidOid;
        };

        // Reads the tables with a snapshot taken now, after the pending invalidations were
        // taken in: whatever a processed message announced is then visible.
        void readWithLatestSnapshot(ZoltaPgConfig& config, const char* schema)
        {
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not take a snapshot: %s", [&] {
                PushActiveSnapshot(GetLatestSnapshot());
            });
            try
            {
                config.readDefaultConfig(schema);
            }
            catch (...)
            {
                PopActiveSnapshot();
                throw;
            }
            PopActiveSnapshot();
        }
    }

    namespace
    {
        struct CallKey
        {
            Oid schema = InvalidOid;
            Oid role = InvalidOid;
            bool transactionSnapshot = false;
            // A parallel query runs: no new snapshot may be taken, the tables are read
            // under the statement's.
            bool parallel = false;
            bool parallelWorker = false;
        };

        // Takes in the pending invalidation messages (of other sessions' commits, which the
        // server would otherwise take in only at its next lock), then says whose
        // configuration the call reads: that of the function's schema, or of the schema
        // named (functionOid 0).
        CallKey callKey(unsigned int functionOid, const char* schemaName)
        {
            CacheState& state = cacheState();
            volatile Oid schemaId = InvalidOid;
            volatile Oid role = InvalidOid;
            volatile bool transactionSnapshot = false;
            volatile bool parallel = false;
            volatile bool parallelWorker = false;
            zoltaPgGuardedCall<ZoltaPgCommon::Error>("internal error while trying get namespace name: %s", [&] {
                if (!state.callbackRegistered)
                {
                    CacheRegisterRelcacheCallback(relationChanged, 0);
                    state.callbackRegistered = true;
                }
                AcceptInvalidationMessages();
                schemaId =
                    schemaName != nullptr ? get_namespace_oid(schemaName, false) : get_func_namespace(functionOid);
                if (schemaId == InvalidOid)
                    elog(ERROR, "no schema for function %u", functionOid);
                role = GetUserId();
                transactionSnapshot = IsolationUsesXactSnapshot();
                parallel = IsInParallelMode();
                parallelWorker = IsParallelWorker();
            });
            CallKey key;
            key.schema = schemaId;
            key.role = role;
            key.transactionSnapshot = transactionSnapshot;
            key.parallel = parallel;
            key.parallelWorker = parallelWorker;
            return key;
        }

        bool isCurrent(const CachedConfig& entry)
        {
            return entry.generation == cacheState().generation &&
                   (entry.transaction == 0 || entry.transaction == localTransaction());
        }
    }

    ZoltaPgConfigCache::Version ZoltaPgConfigCache::current(unsigned int functionOid)
    {
        CacheState& state = cacheState();
        const CallKey call = callKey(functionOid, nullptr);
        Version version;
        auto found = state.entries.find(std::make_pair(call.schema, call.role));
        if (found == state.entries.end() || !isCurrent(found->second))
            return version;
        version.valid = true;
        version.schema = call.schema;
        version.role = call.role;
        version.generation = found->second.generation;
        version.transaction = found->second.transaction;
        return version;
    }

    void ZoltaPgConfigCache::read(unsigned int functionOid, ZoltaPgConfig& config)
    {
        _read(functionOid, nullptr, config);
    }

    void ZoltaPgConfigCache::readSchema(const char* schemaName, ZoltaPgConfig& config)
    {
        _read(0, schemaName, config);
    }

    void ZoltaPgConfigCache::_read(unsigned int functionOid, const char* schemaName, ZoltaPgConfig& config)
    {
        CacheState& state = cacheState();
        const CallKey call = callKey(functionOid, schemaName);
        const Oid schemaId = call.schema;
        const bool transactionSnapshot = call.transactionSnapshot;
        const std::pair<Oid, Oid> key(schemaId, call.role);
        auto found = state.entries.find(key);
        if (found != state.entries.end())
        {
            const CachedConfig& entry = found->second;
            if (isCurrent(entry))
            {
                config.importValues(entry.values);
                return;
            }
            state.entries.erase(found);
        }

        char* volatile schema = nullptr;
        TableIds ids;
        zoltaPgGuardedCall<ZoltaPgCommon::Error>("internal error while trying get namespace name: %s", [&] {
            schema = get_namespace_name(schemaId);
            if (schema == nullptr)
                elog(ERROR, "no schema for function %u", functionOid);
            ids.parameters = get_relname_relid("zolta_config", schemaId);
            ids.rules = get_relname_relid("zolta_tau_config", schemaId);
        });

        bool keep = false;
        const uint64_t generation = state.generation;
        try
        {
            keep = ids.parameters != InvalidOid && ids.rules != InvalidOid && announcesChanges(ids.parameters) &&
                   announcesChanges(ids.rules);
            if (!keep)
                config.readDefaultConfig(schema);
            else
            {
                // Known before the read, so that a message arriving during it counts.
                state.tables.insert(ids.parameters);
                state.tables.insert(ids.rules);
                if (transactionSnapshot || call.parallel)
                    config.readDefaultConfig(schema);
                else
                    readWithLatestSnapshot(config, schema);
            }
        }
        catch (...)
        {
            pfree(schema);
            throw;
        }
        pfree(schema);
        // The statement's snapshot may not show yet a change whose announcement has come
        // in, so a reading under it is not kept for later statements: a parallel worker
        // keeps it for its one statement, the leader not at all.
        if (!keep || (call.parallel && !call.parallelWorker))
            return;
        CachedConfig& entry = state.entries[key];
        config.exportValues(entry.values);
        entry.generation = generation;
        entry.transaction = transactionSnapshot || call.parallel ? localTransaction() : 0;
    }
}

// The statement trigger of the configuration tables: announces the change to every
// backend (this one at the end of the statement, the others at commit) through the
// table's relation-cache invalidation, which the cache listens to.
Datum zolta_config_changed(PG_FUNCTION_ARGS)
{
    if (!CALLED_AS_TRIGGER(fcinfo))
        elog(ERROR, "zolta_config_changed: not called as a trigger");
    TriggerData* data = reinterpret_cast<TriggerData*>(fcinfo->context);
    CacheInvalidateRelcacheByRelid(RelationGetRelid(data->tg_relation));
    return PointerGetDatum(nullptr);
}
