// The calls of the install script's shadow-table helpers and the check those helpers make.
// The key never appears in SQL text: it travels as a statement parameter, and the check
// also requires the backend-local flag that is raised only around the module's own call,
// so a caller guessing keys from SQL is refused even on a lucky guess.
#include <cstring>

#include "base/array_output.h"
#include "zolta_pg_common.h"
#include "zolta_pg_error.h"
#include "zolta_pg_guard.h"
#include "zolta_pg_report.h"
#include "zolta_pg_server.h"

namespace zolta
{
    namespace
    {
        // Both variables belong to one backend process and link runHelper, which sets them, to
        // checkInternalFuncKey, which the SQL helper reaches while the statement is still running.
        int32 internalFuncKey = 0;
        bool internalCallActive = false;

        // A failed draw throws before the assignment, so the previous key stays in place.
        void drawKey()
        {
            int32 key = 0;
            if (!pg_strong_random(&key, sizeof(key)))
                throw ZoltaPgError("internal error: can not draw a random key");
            internalFuncKey = key;
        }

        // Each part is quoted before the dot is added, so schema a.b and table T give "a.b"."T",
        // which parses back into exactly two parts.
        void qualifiedName(const char* schema, const char* name, velmor::Array<char>& result)
        {
            velmor::Array<char> quotedSchema;
            velmor::Array<char> quotedName;
            ZoltaPgCommon::quoteIdentifier(schema, quotedSchema);
            ZoltaPgCommon::quoteIdentifier(name, quotedName);
            velmor::ArrayOutput output(result);
            output.printf("%s.%s", quotedSchema.ptr(), quotedName.ptr());
            output.writeChar(0);
        }

        // A null second means that the statement has only $1 and $2: count becomes 2 and the third
        // type and value are not read.
        void executeWithKey(const char* sql, const char* first, const char* second)
        {
            Oid types[3] = {INT4OID, TEXTOID, TEXTOID};
            const int count = second != nullptr ? 3 : 2;
            Datum values[3] = {Int32GetDatum(internalFuncKey), 0, 0};
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not execute query: %s", [&] {
                // The text values are allocated inside the guard because an allocation can raise a
                // server error, and before SPI_connect, which switches to a memory context of its
                // own.
                values[1] = CStringGetTextDatum(first);
                if (second != nullptr)
                    values[2] = CStringGetTextDatum(second);
                SPI_connect();
                // The null array pointer declares that no parameter is NULL, false allows the
                // statement to write, and 1 limits the result to one row.
                const int result = SPI_execute_with_args(sql, count, types, values, nullptr, false, 1);
                SPI_finish();
                // SPI reports some failures as a negative code instead of raising them; this turns
                // such a code into an ERROR, which the guard rethrows as ZoltaPgError like the
                // others.
                if (result < 0)
                    elog(ERROR, "error (%d) while executing query: %s res", result, sql);
            });
        }

        // The key goes as $1 and the names as $2 and $3; the flag is up only meanwhile.
        void runHelper(const char* sql, const char* first, const char* second)
        {
            // The draw comes before the flag is raised, so a draw that throws leaves the flag
            // down.
            drawKey();
            internalCallActive = true;
            try
            {
                executeWithKey(sql, first, second);
            }
            catch (...)
            {
                // An error in the statement must lower the flag as well, otherwise it would stay
                // up for later statements of this backend.
                internalCallActive = false;
                throw;
            }
            internalCallActive = false;
        }
    }

    void ZoltaPgCommon::callInternalFunc011(const char* extensionSchema, const char* tableSchema, const char* table,
                                            const char* index)
    {
        velmor::Array<char> function;
        // Despite its name, function holds only the quoted schema; the function's own name is
        // fixed in the format below.
        quoteIdentifier(extensionSchema, function);
        velmor::Array<char> tableName;
        velmor::Array<char> indexName;
        qualifiedName(tableSchema, table, tableName);
        qualifiedName(tableSchema, index, indexName);
        velmor::Array<char> sql;
        {
            velmor::ArrayOutput output(sql);
            output.printf("SELECT %s._internal_func_011($1, $2::pg_catalog.regclass, $3::pg_catalog.regclass)",
                          function.ptr());
            output.writeChar(0);
        }
        // The names are quoted although they travel as parameters, because the regclass cast
        // parses its text as an identifier and would fold an unquoted MyTable to mytable.
        runHelper(sql.ptr(), tableName.ptr(), indexName.ptr());
    }

    void ZoltaPgCommon::callInternalFunc012(const char* extensionSchema, const char* tableSchema, const char* table)
    {
        velmor::Array<char> function;
        quoteIdentifier(extensionSchema, function);
        velmor::Array<char> tableName;
        qualifiedName(tableSchema, table, tableName);
        velmor::Array<char> sql;
        {
            velmor::ArrayOutput output(sql);
            output.printf("SELECT %s._internal_func_012($1, $2::pg_catalog.regclass)", function.ptr());
            output.writeChar(0);
        }
        // The null matches the two-parameter statement above, so no third value is bound.
        runHelper(sql.ptr(), tableName.ptr(), nullptr);
    }

    bool ZoltaPgCommon::checkInternalFuncKey(int key)
    {
        // The comparison must come before the new draw, which overwrites the key. Since a draw
        // follows every check, matched or not, a key serves for one check: a helper that checked
        // the same key twice in one call would be refused the second time, barring an equal draw.
        const bool good = internalCallActive && key == internalFuncKey;
        drawKey();
        return good;
    }
}

extern "C"
{
    PG_FUNCTION_INFO_V1(_internal_func_check);
    Datum _internal_func_check(PG_FUNCTION_ARGS)
    {
        const int key = PG_GETARG_INT32(0);
        // A mismatch comes back as false and raises nothing here, so the calling SQL helper has to
        // act on the result.
        return zolta::zoltaPgErrorForm([&]() -> uintptr_t {
            return BoolGetDatum(zolta::ZoltaPgCommon::checkInternalFuncKey(key));
        });
    }
}
