#include "zolta_pg_shadow_table.h"

#include <cstring>

#include "base/array_output.h"
#include "pg_common/zolta_pg_common.h"
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_server.h"

extern "C"
{
#include "catalog/dependency.h"
#include "catalog/objectaddress.h"
#include "catalog/pg_class.h"
#include "access/htup_details.h"
#include "commands/defrem.h"
#include "commands/progress.h"
#include "utils/backend_status.h"
#include "utils/syscache.h"
}

namespace zolta
{
    namespace
    {
        // More would mean tables this module never made; they are left alone.
        constexpr int MAX_OWNED = 8;

        void copyServerText(const char* text, velmor::Array<char>& result)
        {
            const int length = static_cast<int>(std::strlen(text));
            result.copy(text, length + 1);
        }

        // The schema and name of a relation, copied out of server memory.
        bool relationNames(unsigned int relation, velmor::Array<char>& schema, velmor::Array<char>& name)
        {
            char* volatile relationName = nullptr;
            char* volatile schemaName = nullptr;
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not look up a shadow table: %s", [&] {
                relationName = get_rel_name(relation);
                if (relationName != nullptr)
                    schemaName = get_namespace_name(get_rel_namespace(relation));
            });
            if (relationName == nullptr || schemaName == nullptr)
                return false;
            copyServerText(schemaName, schema);
            copyServerText(relationName, name);
            pfree(relationName);
            pfree(schemaName);
            return true;
        }

        void joinQualified(const char* schema, const char* name, velmor::Array<char>& result)
        {
            velmor::Array<char> quotedSchema;
            velmor::Array<char> quotedName;
            ZoltaPgCommon::quoteIdentifier(schema, quotedSchema);
            ZoltaPgCommon::quoteIdentifier(name, quotedName);
            velmor::ArrayOutput output(result);
            output.printf("%s.%s", quotedSchema.ptr(), quotedName.ptr());
            output.writeChar(0);
        }

        int64 createIndexCommand()
        {
            volatile int64 command = 0;
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not read the command in progress: %s", [&] {
                if (MyBEEntry != nullptr && MyBEEntry->st_progress_command == PROGRESS_COMMAND_CREATE_INDEX)
                    command = MyBEEntry->st_progress_param[PROGRESS_CREATEIDX_COMMAND];
            });
            return command;
        }

        // Valid indexes of the same kind on the same columns as one index, and its name.
        struct Twins
        {
            Oid candidates[MAX_OWNED] = {};
            char names[MAX_OWNED][NAMEDATALEN] = {};
            char own[NAMEDATALEN] = {};
        };

        int selectTwins(const char* text, Twins& twins)
        {
            volatile int count = 0;
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not execute query: %s", [&] {
                SPI_connect();
                const int result = SPI_execute(text, true, MAX_OWNED);
                if (result < 0)
                    elog(ERROR, "error (%d) while executing query: %s res", result, text);
                for (uint64 i = 0; i < SPI_processed && count < MAX_OWNED; i++)
                {
                    HeapTuple row = SPI_tuptable->vals[i];
                    TupleDesc description = SPI_tuptable->tupdesc;
                    bool isNull = false;
                    twins.candidates[count] = DatumGetObjectId(SPI_getbinval(row, description, 1, &isNull));
                    strlcpy(twins.names[count], SPI_getvalue(row, description, 2), NAMEDATALEN);
                    strlcpy(twins.own, SPI_getvalue(row, description, 3), NAMEDATALEN);
                    count++;
                }
                SPI_finish();
            });
            return count;
        }

        int selectOwned(unsigned int index, unsigned int (&owned)[MAX_OWNED])
        {
            velmor::Array<char> sql;
            {
                velmor::ArrayOutput output(sql);
                output.printf("SELECT d.objid FROM pg_catalog.pg_depend d JOIN pg_catalog.pg_class c "
                              "ON c.oid OPERATOR(pg_catalog.=) d.objid "
                              "WHERE d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_class'::pg_catalog.regclass "
                              "AND d.refclassid OPERATOR(pg_catalog.=) 'pg_catalog.pg_class'::pg_catalog.regclass "
                              "AND d.refobjid OPERATOR(pg_catalog.=) '%u'::pg_catalog.oid "
                              "AND d.objsubid OPERATOR(pg_catalog.=) 0 AND d.deptype OPERATOR(pg_catalog.=) 'a' "
                              "AND c.relkind OPERATOR(pg_catalog.=) 'r' ORDER BY d.objid",
                              index);
                output.writeChar(0);
            }
            const char* text = sql.ptr();
            volatile int count = 0;
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not execute query: %s", [&] {
                SPI_connect();
                const int result = SPI_execute(text, true, MAX_OWNED);
                if (result < 0)
                    elog(ERROR, "error (%d) while executing query: %s res", result, text);
                for (uint64 i = 0; i < SPI_processed && count < MAX_OWNED; i++)
                {
                    bool isNull = false;
                    const Datum value = SPI_getbinval(SPI_tuptable->vals[i], SPI_tuptable->tupdesc, 1, &isNull);
                    if (!isNull)
                        owned[count++] = DatumGetObjectId(value);
                }
                SPI_finish();
            });
            return count;
        }
    }

    // REINDEX CONCURRENTLY builds a copy of the index and then swaps every dependency on
    // the copy with those on the original, which it drops. Tables of the copy recorded
    // as dependents of the original therefore end up with the copy that survives; should
    // the command fail before the swap, they stay with the original and go with it.
    unsigned int ZoltaPgShadowTable::_dependencyTarget(unsigned int index)
    {
        if (createIndexCommand() != PROGRESS_CREATEIDX_COMMAND_REINDEX_CONCURRENTLY)
            return index;

        velmor::Array<char> sql;
        {
            velmor::ArrayOutput output(sql);
            output.printf("SELECT o.indexrelid, oc.relname::pg_catalog.text, mc.relname::pg_catalog.text "
                          "FROM pg_catalog.pg_index me "
                          "JOIN pg_catalog.pg_class mc ON mc.oid OPERATOR(pg_catalog.=) me.indexrelid "
                          "JOIN pg_catalog.pg_index o ON o.indrelid OPERATOR(pg_catalog.=) me.indrelid "
                          "AND o.indexrelid OPERATOR(pg_catalog.<>) me.indexrelid "
                          "JOIN pg_catalog.pg_class oc ON oc.oid OPERATOR(pg_catalog.=) o.indexrelid "
                          "WHERE me.indexrelid OPERATOR(pg_catalog.=) '%u'::pg_catalog.oid AND o.indisvalid "
                          "AND oc.relam OPERATOR(pg_catalog.=) mc.relam "
                          "AND o.indkey::pg_catalog.text OPERATOR(pg_catalog.=) me.indkey::pg_catalog.text "
                          "AND o.indclass::pg_catalog.text OPERATOR(pg_catalog.=) me.indclass::pg_catalog.text "
                          "ORDER BY o.indexrelid",
                          index);
            output.writeChar(0);
        }
        Twins twins;
        const int count = selectTwins(sql.ptr(), twins);
        const char* own = twins.own;
        const Oid* candidates = twins.candidates;
        const auto& names = twins.names;

        // The copy is named <original, cut to fit>_ccnew, with a number when that is taken.
        const char* marker = std::strstr(own, "_ccnew");
        for (const char* next = marker; next != nullptr; next = std::strstr(next + 1, "_ccnew"))
            marker = next;
        if (marker == nullptr || marker == own)
            return index;
        for (const char* p = marker + 6; *p != 0; p++)
            if (*p < '0' || *p > '9')
                return index;
        const size_t prefix = static_cast<size_t>(marker - own);
        for (int i = 0; i < count; i++)
            if (std::strlen(names[i]) >= prefix && std::strncmp(names[i], own, prefix) == 0)
                return candidates[i];
        return index;
    }

    void ZoltaPgShadowTable::qualifiedName(unsigned int relation, velmor::Array<char>& result)
    {
        velmor::Array<char> schema;
        velmor::Array<char> name;
        if (relation == 0 || !relationNames(relation, schema, name))
            throw ZoltaPgError("%s", "a shadow table of the zolta index was dropped: REINDEX the index");
        joinQualified(schema.ptr(), name.ptr(), result);
    }

    unsigned int ZoltaPgShadowTable::create(unsigned int index, const char* extensionSchema, const char* name2,
                                            const char* label, const char* columns, velmor::Array<char>& qualified)
    {
        velmor::Array<char> schema;
        velmor::Array<char> indexName;
        if (!relationNames(index, schema, indexName))
            throw ZoltaPgError("internal error: zolta index with OID %u does not exist", index);
        const char* indexText = indexName.ptr();
        char* volatile chosen = nullptr;
        volatile bool unlogged = false;
        volatile Oid schemaOid = InvalidOid;
        zoltaPgGuardedCall<ZoltaPgError>("internal error: can not name a shadow table: %s", [&] {
            schemaOid = get_rel_namespace(index);
            unlogged = get_rel_persistence(index) == RELPERSISTENCE_UNLOGGED;
            chosen = ChooseRelationName(indexText, name2, label, schemaOid, false);
        });
        velmor::Array<char> name;
        copyServerText(chosen, name);
        pfree(chosen);

        joinQualified(schema.ptr(), name.ptr(), qualified);
        ZoltaPgCommon::executeQueryFormat("CREATE %sTABLE %s (%s)", unlogged ? "UNLOGGED " : "", qualified.ptr(),
                                          columns);

        const char* nameText = name.ptr();
        const Oid owner = _dependencyTarget(index);
        volatile Oid table = InvalidOid;
        zoltaPgGuardedCall<ZoltaPgError>("internal error: can not attach a shadow table to its index: %s", [&] {
            table = get_relname_relid(nameText, schemaOid);
            if (!OidIsValid(table))
                elog(ERROR, "table \"%s\" was not created", nameText);
            ObjectAddress depender;
            ObjectAddress referenced;
            ObjectAddressSet(depender, RelationRelationId, table);
            ObjectAddressSet(referenced, RelationRelationId, owner);
            recordDependencyOn(&depender, &referenced, DEPENDENCY_AUTO);
            CommandCounterIncrement();
        });

        ZoltaPgCommon::callInternalFunc011(extensionSchema, schema.ptr(), name.ptr(), indexName.ptr());
        return table;
    }

    void ZoltaPgShadowTable::dropOwned(unsigned int index, const char* extensionSchema)
    {
        unsigned int owned[MAX_OWNED] = {};
        const int count = selectOwned(index, owned);
        for (int i = 0; i < count; i++)
        {
            velmor::Array<char> schema;
            velmor::Array<char> name;
            if (!relationNames(owned[i], schema, name))
                continue;
            ZoltaPgCommon::callInternalFunc012(extensionSchema, schema.ptr(), name.ptr());
            velmor::Array<char> qualified;
            joinQualified(schema.ptr(), name.ptr(), qualified);
            velmor::Array<char> sql;
            {
                velmor::ArrayOutput output(sql);
                output.printf("DROP TABLE %s", qualified.ptr());
                output.writeChar(0);
            }
            // The index's own dependents: dropped as their owner, who may be the role the
            // indexed table belonged to when they were built.
            executeAs(owner(owned[i]), sql.ptr());
        }
    }

    unsigned int ZoltaPgShadowTable::owner(unsigned int relation)
    {
        volatile Oid role = InvalidOid;
        zoltaPgGuardedCall<ZoltaPgError>("internal error: can not look up a shadow table: %s", [&] {
            HeapTuple tuple = SearchSysCache1(RELOID, ObjectIdGetDatum(relation));
            if (!HeapTupleIsValid(tuple))
                elog(ERROR, "cache lookup failed for relation %u", relation);
            role = reinterpret_cast<Form_pg_class>(GETSTRUCT(tuple))->relowner;
            ReleaseSysCache(tuple);
        });
        return role;
    }

    void ZoltaPgShadowTable::executeAs(unsigned int owner, const char* sql)
    {
        Oid savedUser = InvalidOid;
        int savedContext = 0;
        GetUserIdAndSecContext(&savedUser, &savedContext);
        SetUserIdAndSecContext(owner, savedContext | SECURITY_LOCAL_USERID_CHANGE | SECURITY_RESTRICTED_OPERATION);
        try
        {
            ZoltaPgCommon::executeQuery(sql);
        }
        catch (...)
        {
            SetUserIdAndSecContext(savedUser, savedContext);
            throw;
        }
        SetUserIdAndSecContext(savedUser, savedContext);
    }

    void ZoltaPgShadowTable::createIndex(const char* qualified, const char* column)
    {
        ZoltaPgCommon::executeQueryFormat("CREATE INDEX ON %s (%s)", qualified, column);
    }
}
