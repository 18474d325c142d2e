#include "zolta_pg_export_query.h"

#include <strings.h>

#include <algorithm>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "zolta_pg_error.h"
#include "zolta_pg_guard.h"
#include "zolta_pg_server.h"

namespace zolta
{
    namespace
    {
        const char* quotedPart(const char* part)
        {
            const char* volatile quoted = nullptr;
            ZOLTA_GUARD_BEGIN
            {
                quoted = quote_identifier(part);
            }
            ZOLTA_GUARD_END(ZoltaPgError, "can not export structures: %s");
            return quoted;
        }

        // The server reads the name (dotted parts, unquoted ones folded to lower case) and
        // each part is written back as its quoting rules require, so the text can only
        // name an object; more than maxParts parts fail as the server's bad-name error does.
        void appendName(velmor::Output& out, const char* name, int maxParts)
        {
            List* volatile parts = nullptr;
            ZOLTA_GUARD_BEGIN
            {
#if PG_VERSION_NUM >= 160000
                parts = stringToQualifiedNameList(name, nullptr);
#else
                parts = stringToQualifiedNameList(name);
#endif
                if (list_length(parts) > maxParts)
                    ereport(ERROR, (errcode(ERRCODE_INVALID_NAME), errmsg("improper qualified name: %s", name)));
            }
            ZOLTA_GUARD_END(ZoltaPgError, "can not export structures: %s");
            ListCell* cell = nullptr;
            bool first = true;
            foreach (cell, parts)
            {
                if (!first)
                    out.writeChar('.');
                out.writeString(quotedPart(strVal(lfirst(cell))));
                first = false;
            }
        }

        bool isEmpty(const char* text)
        {
            return text == nullptr || text[0] == 0;
        }
    }

    ZoltaPgExportQuery::ZoltaPgExportQuery(const char* table, const char* column, const char* further)
    {
        if (isEmpty(table))
            throw ZoltaPgError("can not export structures: %s is empty", "table name");
        if (isEmpty(column))
            throw ZoltaPgError("can not export structures: %s is empty", "column name");
        if (!isEmpty(further))
            _parseQueryFieldList(further, column);

        velmor::ArrayOutput out(_sql);
        out.writeString("SELECT ");
        appendName(out, column, 1);
        std::vector<const Field*> listOrder;
        for (const Field& field : _fields)
            listOrder.push_back(&field);
        std::sort(listOrder.begin(), listOrder.end(),
                  [](const Field* a, const Field* b) { return a->column < b->column; });
        for (const Field* field : listOrder)
        {
            out.writeString(", ");
            appendName(out, field->name.c_str(), 1);
        }
        out.writeString(" FROM ");
        appendName(out, table, 3);
        out.writeChar(0);

        std::sort(_fields.begin(), _fields.end(),
                  [](const Field& a, const Field& b) { return strcasecmp(a.name.c_str(), b.name.c_str()) < 0; });
    }

    void ZoltaPgExportQuery::_parseQueryFieldList(const char* further, const char* column)
    {
        velmor::BufferScanner scanner(further);
        scanner.skipSpace();
        int count = 1;
        while (!scanner.isEOF())
        {
            std::string word;
            scanner.readWord(word, " \t\r\n,");
            scanner.skipSpace();
            bool present = strcasecmp(word.c_str(), column) == 0;
            for (const Field& field : _fields)
                present = present || strcasecmp(word.c_str(), field.name.c_str()) == 0;
            if (present)
                throw ZoltaPgError("parseQueryFieldList(): key %s is already presented in the query list", word.c_str());
            count++;
            _fields.push_back(Field{word, count});
            if (scanner.isEOF())
                break;
            if (scanner.readChar() != ',')
                throw ZoltaPgError("parseQueryFieldList(): comma expected");
            scanner.skipSpace();
        }
    }
}
