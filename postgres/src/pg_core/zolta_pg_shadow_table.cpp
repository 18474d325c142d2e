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
#include "commands/defrem.h"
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
            ZOLTA_GUARD_BEGIN
            {
                relationName = get_rel_name(relation);
                if (relationName != nullptr)
                    schemaName = get_namespace_name(get_rel_namespace(relation));
            }
            ZOLTA_GUARD_END(ZoltaPgError, "internal error: can not look up a shadow table: %s");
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
            ZOLTA_GUARD_BEGIN
            {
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
            }
            ZOLTA_GUARD_END(ZoltaPgError, "internal error: can not execute query: %s");
            return count;
        }
    }

    void ZoltaPgShadowTable::qualifiedName(unsigned int relation, velmor::Array<char>& result)
    {
        velmor::Array<char> schema;
        velmor::Array<char> name;
        if (relation == 0 || !relationNames(relation, schema, name))
            throw ZoltaPgError("shadow table with OID %u of the zolta index does not exist", relation);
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
        ZOLTA_GUARD_BEGIN
        {
            schemaOid = get_rel_namespace(index);
            unlogged = get_rel_persistence(index) == RELPERSISTENCE_UNLOGGED;
            chosen = ChooseRelationName(indexText, name2, label, schemaOid, false);
        }
        ZOLTA_GUARD_END(ZoltaPgError, "internal error: can not name a shadow table: %s");
        velmor::Array<char> name;
        copyServerText(chosen, name);
        pfree(chosen);

        joinQualified(schema.ptr(), name.ptr(), qualified);
        ZoltaPgCommon::executeQueryFormat("CREATE %sTABLE %s (%s)", unlogged ? "UNLOGGED " : "", qualified.ptr(),
                                          columns);

        const char* nameText = name.ptr();
        volatile Oid table = InvalidOid;
        ZOLTA_GUARD_BEGIN
        {
            table = get_relname_relid(nameText, schemaOid);
            if (!OidIsValid(table))
                elog(ERROR, "table \"%s\" was not created", nameText);
            ObjectAddress depender;
            ObjectAddress referenced;
            ObjectAddressSet(depender, RelationRelationId, table);
            ObjectAddressSet(referenced, RelationRelationId, index);
            recordDependencyOn(&depender, &referenced, DEPENDENCY_AUTO);
            CommandCounterIncrement();
        }
        ZOLTA_GUARD_END(ZoltaPgError, "internal error: can not attach a shadow table to its index: %s");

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
            ZoltaPgCommon::executeQueryFormat("DROP TABLE %s", qualified.ptr());
        }
    }

    void ZoltaPgShadowTable::createIndex(const char* qualified, const char* column)
    {
        ZoltaPgCommon::executeQueryFormat("CREATE INDEX ON %s (%s)", qualified, column);
    }
}
