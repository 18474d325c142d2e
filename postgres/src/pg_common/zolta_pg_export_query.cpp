/*
 * Builds the SELECT of an export and the list of its data fields. The constructor checks the
 * names, has the further columns parsed and numbered, writes the SQL in that numbering, and only
 * then sorts the fields by name. Each field carries its select-list position, which links the two
 * orders.
 */
#include "zolta_pg_export_query.h"

#include <strings.h>

#include <algorithm>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "zolta_pg_error.h"
#include "zolta_pg_identifier.h"

namespace zolta
{
    namespace
    {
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
        ZoltaPgIdentifier::append(out, column, 1);
        // These pointers go into _fields, so they must be used up before _fields itself is sorted
        // below.
        std::vector<const Field*> listOrder;
        for (const Field& field : _fields)
            listOrder.push_back(&field);
        std::sort(listOrder.begin(), listOrder.end(),
                  [](const Field* a, const Field* b) { return a->column < b->column; });
        for (const Field* field : listOrder)
        {
            out.writeString(", ");
            ZoltaPgIdentifier::append(out, field->name.c_str(), 1);
        }
        out.writeString(" FROM ");
        ZoltaPgIdentifier::append(out, table, 3);
        // The closing zero lets sql() hand out the array as a C string.
        out.writeChar(0);

        // For the list "b, A" the SELECT has b as column 2 and A as column 3, while fields() gives
        // A (3) before b (2).
        std::sort(_fields.begin(), _fields.end(),
                  [](const Field& a, const Field& b) { return strcasecmp(a.name.c_str(), b.name.c_str()) < 0; });
    }

    void ZoltaPgExportQuery::_parseQueryFieldList(const char* further, const char* column)
    {
        velmor::BufferScanner scanner(further);
        scanner.skipSpace();
        // The structure column is number 1, so the first further column becomes 2.
        int count = 1;
        while (!scanner.isEOF())
        {
            std::string word;
            scanner.readWord(word, " \t\r\n,");
            scanner.skipSpace();
            // Names are compared without regard to case, against the structure column and all
            // earlier fields: "Name, NAME" is refused.
            bool present = strcasecmp(word.c_str(), column) == 0;
            for (const Field& field : _fields)
                present = present || strcasecmp(word.c_str(), field.name.c_str()) == 0;
            if (present)
                throw ZoltaPgError("parseQueryFieldList(): key %s is already presented in the query list", word.c_str());
            count++;
            _fields.push_back(Field{word, count});
            if (scanner.isEOF())
                break;
            // Two words with only a space between them end up here and are refused.
            if (scanner.readChar() != ',')
                throw ZoltaPgError("parseQueryFieldList(): comma expected");
            scanner.skipSpace();
        }
    }
}
