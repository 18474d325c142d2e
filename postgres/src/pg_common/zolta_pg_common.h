// ZoltaPgCommon: what the server side shares: the per-call core session handler of every
// chemistry SQL function, build and scan, single SQL statements through SPI, search-path
// and table lookups, name lookups and the calls of the install script's helper functions.
#pragma once

#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "zolta_server_face.h"

namespace zolta
{
    class ZoltaContext;
    class PexalContext;
    class TovanContext;

    class ZoltaPgCommon
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "zolta postgres: ");

        // A configured core session for one call: its options come from the configuration
        // tables of the schema that the called function belongs to.
        class ZoltaSessionHandler
        {
        public:
            explicit ZoltaSessionHandler(unsigned int functionOid);
            virtual ~ZoltaSessionHandler();

            ZoltaSessionHandler(const ZoltaSessionHandler&) = delete;
            ZoltaSessionHandler& operator=(const ZoltaSessionHandler&) = delete;

            void setFunctionName(const char* name);

            ZoltaServerFace core;
            velmor::Array<char> functionName;
            ZoltaBoundContexts contexts;
        };

        // One server-allocated name; a new lookup frees the one held.
        class PgName
        {
        public:
            PgName() = default;
            ~PgName();
            PgName(const PgName&) = delete;
            PgName& operator=(const PgName&) = delete;

            const char* getFunctionName(unsigned int oid);
            const char* getRelationName(unsigned int oid);
            const char* getRelationSchemaName(unsigned int oid);

        private:
            void _free();
            char* _name = nullptr;
        };

        // Rows processed, with a row limit of 1.
        static int executeQuery(const char* sql);
        static int executeQueryFormat(const char* format, ...) VELMOR_PRINTF(1, 2);

        // Appends the schema to search_path for the current transaction only.
        static void appendPath(const char* schema);
        static bool tableExists(const char* schema, const char* table);

        // The core's name of search type number type; empty for a number it has none for.
        static void getSearchTypeString(int type, velmor::Array<char>& result, bool molecule);
        static char* copyToServerMemory(const char* text);

        // The server's quoting of a name as an identifier and of a text as a literal.
        static void quoteIdentifier(const char* name, velmor::Array<char>& result);
        static void quoteLiteral(const char* text, velmor::Array<char>& result);

        static void callInternalFunc011(const char* extensionSchema, const char* tableSchema, const char* table,
                                        const char* index);
        static void callInternalFunc012(const char* extensionSchema, const char* tableSchema, const char* table);
        // Whether key is the one the module last handed to a helper call; either way a new
        // key is drawn, so a key passes one check at most.
        static bool checkInternalFuncKey(int key);
    };
}
