/*
 * Gives the C++ code its way into the server: a configured core session per call, single SQL
 * statements through SPI, and name lookups and quoting. Statements built here pass their variable
 * parts through quoteIdentifier or quoteLiteral, then go by executeQueryFormat to executeQuery,
 * which hands back only a row count. Results of guarded server calls leave the lambda in volatile
 * locals, since a server error may jump out of it, and are copied into C++ arrays afterwards.
 */
#include "zolta_pg_common.h"

#include <cstdarg>
#include <cstring>

#include "base/array_output.h"
#include "zolta_pg_config.h"
#include "zolta_pg_config_cache.h"
#include "zolta_pg_error.h"
#include "zolta_pg_guard.h"
#include "zolta_pg_server.h"
#include "zolta_pg_strategy.h"

namespace zolta
{
    namespace
    {
        void copyText(const char* text, velmor::Array<char>& result)
        {
            // The terminating zero is copied too: "abc" fills 4 elements, and result.ptr() can be
            // used as a C string.
            const int length = static_cast<int>(std::strlen(text));
            result.resize(length + 1);
            std::memcpy(result.ptr(), text, length + 1);
        }
    }

    // contexts is declared after core, so the core it is bound to already exists here; keep that
    // member order.
    ZoltaPgCommon::ZoltaSessionHandler::ZoltaSessionHandler(unsigned int functionOid) : contexts(core)
    {
        // Only a carrier: setUpConfiguration pushes its values into core before it goes out of
        // scope.
        ZoltaPgConfig config(core);
        ZoltaPgConfigCache::read(functionOid, config);
        config.setUpConfiguration();
        core.tautomerRulesReady();
    }

    // The core only points at the contexts; they go before it, molecule and reaction first.
    ZoltaPgCommon::ZoltaSessionHandler::~ZoltaSessionHandler()
    {
        contexts.unbind();
    }

    void ZoltaPgCommon::ZoltaSessionHandler::setFunctionName(const char* name)
    {
        copyText(name, functionName);
    }

    ZoltaPgCommon::PgName::~PgName()
    {
        _free();
    }

    void ZoltaPgCommon::PgName::_free()
    {
        if (_name != nullptr)
            pfree(_name);
        // Keeps a second _free, such as the destructor's, from freeing the same name twice.
        _name = nullptr;
    }

    // The name belongs to this object and lasts until the next lookup of whichever kind, or its
    // destruction; null if the oid is unknown.
    const char* ZoltaPgCommon::PgName::getFunctionName(unsigned int oid)
    {
        _free();
        _name = get_func_name(oid);
        return _name;
    }

    const char* ZoltaPgCommon::PgName::getRelationName(unsigned int oid)
    {
        _free();
        _name = get_rel_name(oid);
        return _name;
    }

    const char* ZoltaPgCommon::PgName::getRelationSchemaName(unsigned int oid)
    {
        _free();
        _name = get_namespace_name(get_rel_namespace(oid));
        return _name;
    }

    // With the row limit of 1, a SELECT yields 0 or 1 here, so the result tells whether a row
    // exists, not how many.
    int ZoltaPgCommon::executeQuery(const char* sql)
    {
        volatile int processed = 0;
        zoltaPgGuardedCall<ZoltaPgError>("internal error: can not execute query: %s", [&] {
            SPI_connect();
            const int result = SPI_exec(sql, 1);
            // Taken before SPI_finish closes the connection that the count belongs to.
            processed = static_cast<int>(SPI_processed);
            SPI_finish();
            if (result < 0)
                elog(ERROR, "error (%d) while executing query: %s res", result, sql);
        });
        return processed;
    }

    int ZoltaPgCommon::executeQueryFormat(const char* format, ...)
    {
        velmor::Array<char> sql;
        {
            velmor::ArrayOutput output(sql);
            va_list args;
            va_start(args, format);
            output.vprintf(format, args);
            va_end(args);
            // executeQuery reads a C string, so the text needs its zero.
            output.writeChar(0);
        }
        return executeQuery(sql.ptr());
    }

    void ZoltaPgCommon::quoteIdentifier(const char* name, velmor::Array<char>& result)
    {
        const char* volatile quoted = nullptr;
        zoltaPgGuardedCall<ZoltaPgError>("internal error: can not quote a name: %s", [&] {
            quoted = quote_identifier(name);
        });
        // quote_identifier may return name itself when no quotes are needed, so the result is
        // copied and never freed here, unlike quoteLiteral's.
        copyText(quoted, result);
    }

    void ZoltaPgCommon::quoteLiteral(const char* text, velmor::Array<char>& result)
    {
        char* volatile quoted = nullptr;
        zoltaPgGuardedCall<ZoltaPgError>("internal error: can not quote a text: %s", [&] {
            quoted = quote_literal_cstr(text);
        });
        copyText(quoted, result);
        pfree(quoted);
    }

    // Quotes twice: My Schema becomes "My Schema" as an identifier, then ',"My Schema"' as a
    // literal, which the statement joins to the current path.
    void ZoltaPgCommon::appendPath(const char* schema)
    {
        velmor::Array<char> identifier;
        quoteIdentifier(schema, identifier);
        velmor::Array<char> element;
        {
            velmor::ArrayOutput output(element);
            output.printf(",%s", identifier.ptr());
            output.writeChar(0);
        }
        velmor::Array<char> literal;
        quoteLiteral(element.ptr(), literal);
        executeQueryFormat("SELECT pg_catalog.set_config('search_path', "
                           "pg_catalog.current_setting('search_path') OPERATOR(pg_catalog.||) %s, true)",
                           literal.ptr());
    }

    bool ZoltaPgCommon::tableExists(const char* schema, const char* table)
    {
        velmor::Array<char> schemaLiteral;
        velmor::Array<char> tableLiteral;
        quoteLiteral(schema, schemaLiteral);
        quoteLiteral(table, tableLiteral);
        // Names are compared as text, so case matters: Mols does not find mols.
        return executeQueryFormat("SELECT 1 FROM information_schema.tables WHERE "
                                  "table_catalog OPERATOR(pg_catalog.=) pg_catalog.current_database() AND "
                                  "table_schema OPERATOR(pg_catalog.=) %s AND table_name OPERATOR(pg_catalog.=) %s",
                                  schemaLiteral.ptr(), tableLiteral.ptr()) > 0;
    }

    void ZoltaPgCommon::getSearchTypeString(int type, velmor::Array<char>& result, bool molecule)
    {
        const char* name = zoltaPgCoreSearchName(type, molecule);
        if (name == nullptr)
        {
            // Leaves no terminating zero either, so callers must check the size before reading a
            // string.
            result.clear();
            return;
        }
        copyText(name, result);
    }

    // The copy lives in the server's current memory context, until pfree or that context's reset.
    char* ZoltaPgCommon::copyToServerMemory(const char* text)
    {
        if (text == nullptr)
            return nullptr;
        const size_t length = std::strlen(text);
        char* volatile copy = nullptr;
        zoltaPgGuardedCall<ZoltaPgError>("internal error: can not allocate memory: %s", [&] {
            copy = static_cast<char*>(palloc(length + 1));
        });
        std::memcpy(copy, text, length + 1);
        return copy;
    }
}
