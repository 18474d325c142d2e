/*
 * Creates, names, indexes and drops the shadow tables of an index, and runs statements under the
 * role that owns them. create settles on a name no other build can take, makes the table in the
 * index's schema, has it moved and returns its OID with its new qualified name. dropOwned finds
 * the tables of earlier builds through selectOwned and drops each as its owner. Catalog lookups
 * run inside zoltaPgGuardedCall, which reports server errors as ZoltaPgError, and whoever changes
 * the current role restores it on both the normal and the exception path.
 */
#include "zolta_pg_shadow_table.h"

#include <cstring>

#include "base/array_output.h"
#include "pg_common/zolta_pg_common.h"
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_server.h"

extern "C"
{
#include "catalog/namespace.h"
#include "catalog/pg_class.h"
#include "catalog/pg_namespace.h"
#include "access/htup_details.h"
#include "commands/defrem.h"
#include "common/hashfn.h"
#include "storage/lock.h"
#include "utils/fmgrprotos.h"
#include "utils/inval.h"
#include "utils/syscache.h"
}

namespace zolta
{
    namespace
    {
        // More would mean tables this module never made; they are left alone.
        constexpr int MAX_OWNED = 8;

        // The length includes the terminating zero, so "abc" copies 4 characters and ptr() of the
        // result can be used as a C string.
        void copyServerText(const char* text, velmor::Array<char>& result)
        {
            const int length = static_cast<int>(std::strlen(text));
            result.copy(text, length + 1);
        }

        // The schema and name of a relation, copied out of server memory.
        bool relationNames(unsigned int relation, velmor::Array<char>& schema, velmor::Array<char>& name)
        {
            // PostgreSQL raises errors by longjmp, after which a plain local changed since the
            // matching setjmp has no defined value. Volatile keeps such results reliable here and
            // in the functions below.
            char* volatile relationName = nullptr;
            char* volatile schemaName = nullptr;
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not look up a shadow table: %s", [&] {
                relationName = get_rel_name(relation);
                if (relationName != nullptr)
                    schemaName = get_namespace_name(get_rel_namespace(relation));
            });
            // A relation that no longer exists gives a null name, not an error. The caller gets
            // false with both arrays untouched and decides whether that matters: dropOwned skips
            // the table, while qualifiedName and create throw.
            if (relationName == nullptr || schemaName == nullptr)
                return false;
            copyServerText(schemaName, schema);
            copyServerText(relationName, name);
            pfree(relationName);
            pfree(schemaName);
            return true;
        }

        // Quotes each part on its own before joining them with a dot, so a dot or capital inside a
        // name stays part of that name. The result can be placed in SQL directly and must not be
        // quoted again.
        void joinQualified(const char* schema, const char* name, velmor::Array<char>& result)
        {
            velmor::Array<char> quotedSchema;
            velmor::Array<char> quotedName;
            ZoltaPgCommon::quoteIdentifier(schema, quotedSchema);
            ZoltaPgCommon::quoteIdentifier(name, quotedName);
            velmor::ArrayOutput output(result);
            output.printf("%s.%s", quotedSchema.ptr(), quotedName.ptr());
            // The terminator is written explicitly, because the callers read the array as a C
            // string.
            output.writeChar(0);
        }

        // The owner of a schema: the role that may create objects in it, whoever builds.
        Oid schemaOwner(Oid schema)
        {
            volatile Oid role = InvalidOid;
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not look up the owner of a schema: %s", [&] {
                HeapTuple tuple = SearchSysCache1(NAMESPACEOID, ObjectIdGetDatum(schema));
                if (!HeapTupleIsValid(tuple))
                    elog(ERROR, "cache lookup failed for schema %u", schema);
                // The tuple belongs to the system cache and may be read only until
                // ReleaseSysCache, so the owner is copied out first.
                role = reinterpret_cast<Form_pg_namespace>(GETSTRUCT(tuple))->nspowner;
                ReleaseSysCache(tuple);
            });
            return role;
        }

        // Raises an error for a schema that does not exist, since the false passed below means a
        // missing one is not accepted. Callers can therefore use the result without checking it.
        Oid schemaOid(const char* schema)
        {
            volatile Oid oid = InvalidOid;
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not look up a schema: %s", [&] {
                oid = get_namespace_oid(schema, false);
            });
            return oid;
        }

        // A name free in the index's schema, where the table is created, and in the
        // extension's schema, where it is kept. A build in another schema that tries the same
        // name at the same time cannot see this one's uncommitted table, so every candidate
        // is locked until the transaction ends: the other build waits, then sees the name
        // taken and goes on to the next.
        char* chooseName(const char* name1, const char* name2, const char* label, Oid indexSchema,
                         Oid extensionSchema)
        {
            // Advisory locks of SQL use the last tag field 1 and 2; 3 keeps these apart.
            constexpr uint16 NAME_LOCK_FIELD = 3;
            char* volatile chosen = nullptr;
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not name a shadow table: %s", [&] {
                // Goes on until a name is free in both schemas; the only other way out is an
                // error, such as a cancelled query at the interrupt check. Locks on rejected
                // candidates are also kept until the transaction ends.
                for (int pass = 0; chosen == nullptr; pass++)
                {
                    CHECK_FOR_INTERRUPTS();
                    char modifiedLabel[NAMEDATALEN];
                    // The first pass uses the label alone, later ones add the pass number: label
                    // "x" gives "x", "x1", "x2".
                    if (pass == 0)
                        strlcpy(modifiedLabel, label, sizeof(modifiedLabel));
                    else
                        snprintf(modifiedLabel, sizeof(modifiedLabel), "%s%d", label, pass);
                    // makeObjectName shortens name1 and name2 when the whole would exceed the
                    // server's limit, but never the label. The pass number therefore survives, and
                    // long index names still lead to different candidates.
                    char* candidate = makeObjectName(name1, name2, modifiedLabel);
                    LOCKTAG tag;
                    // The tag holds a hash of the name, not the name itself. Two names with the
                    // same hash merely make one build wait for the other; whether a name is taken
                    // is decided by the catalog lookups below.
                    SET_LOCKTAG_ADVISORY(tag, MyDatabaseId, extensionSchema,
                                         hash_bytes(reinterpret_cast<const unsigned char*>(candidate),
                                                    static_cast<int>(strlen(candidate))),
                                         NAME_LOCK_FIELD);
                    (void)LockAcquire(&tag, ExclusiveLock, false, false);
                    // What the other build committed while this one waited.
                    AcceptInvalidationMessages();
                    // Looked up only once the lock is held and invalidations are accepted. Done
                    // earlier, the lookup could miss a table that the other build committed during
                    // the wait.
                    if (!OidIsValid(get_relname_relid(candidate, indexSchema)) &&
                        !OidIsValid(get_relname_relid(candidate, extensionSchema)))
                        chosen = candidate;
                    else
                        pfree(candidate);
                }
            });
            // Allocated by the server; the caller copies it and releases it with pfree.
            return chosen;
        }

        // Runs a query that selects OIDs as role: the registry of the extension's schema is
        // readable by its owner only.
        int selectOids(Oid role, const char* text, unsigned int (&result)[MAX_OWNED])
        {
            Oid savedUser = InvalidOid;
            int savedContext = 0;
            GetUserIdAndSecContext(&savedUser, &savedContext);
            // The role changes for this query only. The flags are added to the saved context, so
            // restrictions already in force remain.
            SetUserIdAndSecContext(role, savedContext | SECURITY_LOCAL_USERID_CHANGE | SECURITY_RESTRICTED_OPERATION);
            volatile int count = 0;
            try
            {
                zoltaPgGuardedCall<ZoltaPgError>("internal error: can not execute query: %s", [&] {
                    SPI_connect();
                    // Runs read-only and stops after MAX_OWNED rows, which matches the size of the
                    // array. Null values are skipped, so the returned count can be lower than the
                    // number of rows.
                    const int status = SPI_execute(text, true, MAX_OWNED);
                    if (status < 0)
                        elog(ERROR, "error (%d) while executing query: %s res", status, text);
                    for (uint64 i = 0; i < SPI_processed && count < MAX_OWNED; i++)
                    {
                        bool isNull = false;
                        const Datum value = SPI_getbinval(SPI_tuptable->vals[i], SPI_tuptable->tupdesc, 1, &isNull);
                        if (!isNull)
                            result[count++] = DatumGetObjectId(value);
                    }
                    SPI_finish();
                });
            }
            catch (...)
            {
                SetUserIdAndSecContext(savedUser, savedContext);
                throw;
            }
            SetUserIdAndSecContext(savedUser, savedContext);
            return count;
        }

        // The tables of earlier builds of an index: those in the registry and, of an index
        // that an earlier version of the module built, those that depend on it in pg_depend.
        int selectOwned(unsigned int index, const char* extensionSchema, unsigned int (&owned)[MAX_OWNED])
        {
            velmor::Array<char> quotedSchema;
            ZoltaPgCommon::quoteIdentifier(extensionSchema, quotedSchema);
            // UNION drops duplicates, so a table found both in the registry and in pg_depend is
            // returned once. The join with pg_class leaves out registry entries whose table is
            // gone. Operators are written as OPERATOR(pg_catalog.=) so that the search path cannot
            // put another one in their place.
            velmor::Array<char> sql;
            {
                // The block ends the output object's life before the text is read through
                // sql.ptr().
                velmor::ArrayOutput output(sql);
                output.printf("SELECT d.objid FROM pg_catalog.pg_depend d JOIN pg_catalog.pg_class c "
                              "ON c.oid OPERATOR(pg_catalog.=) d.objid "
                              "WHERE d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_class'::pg_catalog.regclass "
                              "AND d.refclassid OPERATOR(pg_catalog.=) 'pg_catalog.pg_class'::pg_catalog.regclass "
                              "AND d.refobjid OPERATOR(pg_catalog.=) '%u'::pg_catalog.oid "
                              "AND d.objsubid OPERATOR(pg_catalog.=) 0 AND d.deptype OPERATOR(pg_catalog.=) 'a' "
                              "AND c.relkind OPERATOR(pg_catalog.=) 'r' "
                              "UNION SELECT s.shadow_table::pg_catalog.oid FROM %s.zolta_shadow_tables s "
                              "JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) s.shadow_table::pg_catalog.oid "
                              "WHERE s.index_relation::pg_catalog.oid OPERATOR(pg_catalog.=) '%u'::pg_catalog.oid "
                              "ORDER BY 1",
                              index, quotedSchema.ptr(), index);
                output.writeChar(0);
            }
            return selectOids(schemaOwner(schemaOid(extensionSchema)), sql.ptr(), owned);
        }
    }

    void ZoltaPgShadowTable::qualifiedName(unsigned int relation, velmor::Array<char>& result)
    {
        velmor::Array<char> schema;
        velmor::Array<char> name;
        // OID 0 means that no table is recorded and is treated like a dropped one.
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
        // Resolved before anything is created, so a missing extension schema stops the build here.
        const Oid keptIn = schemaOid(extensionSchema);
        const char* indexText = indexName.ptr();
        // The table takes over the index's persistence: an unlogged index gets unlogged shadow
        // tables, whose contents the server likewise empties after a crash.
        volatile bool unlogged = false;
        volatile Oid indexSchema = InvalidOid;
        zoltaPgGuardedCall<ZoltaPgError>("internal error: can not name a shadow table: %s", [&] {
            indexSchema = get_rel_namespace(index);
            unlogged = get_rel_persistence(index) == RELPERSISTENCE_UNLOGGED;
        });
        char* chosen = chooseName(indexText, name2, label, indexSchema, keptIn);
        velmor::Array<char> name;
        copyServerText(chosen, name);
        pfree(chosen);

        // Created by the builder in the index's schema, as that needs the right to create
        // there; the helper then moves it.
        velmor::Array<char> created;
        joinQualified(schema.ptr(), name.ptr(), created);
        // The columns text goes between the parentheses as it is, so it must be a valid list of
        // column definitions without parentheses of its own.
        ZoltaPgCommon::executeQueryFormat("CREATE %sTABLE %s (%s)", unlogged ? "UNLOGGED " : "", created.ptr(),
                                          columns);

        const char* nameText = name.ptr();
        volatile Oid table = InvalidOid;
        // Looked up by name in the index's schema, so this has to come before the move. The OID
        // stays the same when a table changes schema, which makes it the handle for everything
        // after.
        zoltaPgGuardedCall<ZoltaPgError>("internal error: can not look up a shadow table: %s", [&] {
            table = get_relname_relid(nameText, indexSchema);
            if (!OidIsValid(table))
                elog(ERROR, "table \"%s\" was not created", nameText);
        });

        ZoltaPgCommon::callInternalFunc011(extensionSchema, schema.ptr(), name.ptr(), indexName.ptr());
        // The name is read again from the OID because the schema part in created no longer holds
        // after the move. Callers must use this one.
        qualifiedName(table, qualified);
        return table;
    }

    void ZoltaPgShadowTable::dropOwned(unsigned int index, const char* extensionSchema)
    {
        unsigned int owned[MAX_OWNED] = {};
        const int count = selectOwned(index, extensionSchema, owned);
        for (int i = 0; i < count; i++)
        {
            velmor::Array<char> schema;
            velmor::Array<char> name;
            // A table that has disappeared by now, for instance along with an earlier one in this
            // loop, is passed over.
            if (!relationNames(owned[i], schema, name))
                continue;
            // This call comes before the DROP, while the table still exists under the schema and
            // name passed to it.
            ZoltaPgCommon::callInternalFunc012(extensionSchema, schema.ptr(), name.ptr());
            velmor::Array<char> qualified;
            joinQualified(schema.ptr(), name.ptr(), qualified);
            velmor::Array<char> sql;
            {
                velmor::ArrayOutput output(sql);
                output.printf("DROP TABLE %s", qualified.ptr());
                output.writeChar(0);
            }
            // Dropped as their owner, who may be the role the indexed table belonged to when
            // they were built.
            executeAs(owner(owned[i]), sql.ptr());
        }
    }

    // Unlike relationNames, this raises an error when the relation does not exist, so the result
    // can go straight to a role switch.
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

    // Runs one statement as the given role and then returns to the role that was current before,
    // also when the statement throws. SECURITY_RESTRICTED_OPERATION makes the server refuse
    // commands that would alter session state, so the statement must not rely on any.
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

    // The qualified name must be quoted already, and column is placed between the parentheses
    // unchanged. No index name is given, so the server picks a free one in the table's schema.
    void ZoltaPgShadowTable::createIndex(const char* qualified, const char* column)
    {
        // The table lies in the extension's schema, where only that schema's owner may
        // create; the index takes the table's owner all the same.
        volatile Oid schema = InvalidOid;
        zoltaPgGuardedCall<ZoltaPgError>("internal error: can not look up a shadow table: %s", [&] {
            // regclassin parses the quoted name as SQL would and raises an error if there is no
            // such table. The schema is thus taken from the table itself and need not be passed
            // in.
            const Oid table = DatumGetObjectId(DirectFunctionCall1(regclassin, CStringGetDatum(qualified)));
            schema = get_rel_namespace(table);
        });
        velmor::Array<char> sql;
        {
            velmor::ArrayOutput output(sql);
            output.printf("CREATE INDEX ON %s (%s)", qualified, column);
            output.writeChar(0);
        }
        executeAs(schemaOwner(schema), sql.ptr());
    }
}
