// ZoltaPgExportQuery: the SELECT of an export (structure column first, then the further
// columns in list order) with every table and column name requoted by the server's
// identifier rules, and the data fields in the order they are written to the file.
#pragma once

#include <string>
#include <vector>

#include "base/array.h"

namespace zolta
{
    class ZoltaPgExportQuery
    {
    public:
        struct Field
        {
            std::string name; // as written in the list
            int column;       // in the select list, from 1
        };

        ZoltaPgExportQuery(const char* table, const char* column, const char* further);

        const char* sql() const
        {
            return _sql.ptr();
        }
        // Ascending case-insensitive name order; the structure column is not among them.
        const std::vector<Field>& fields() const
        {
            return _fields;
        }

    private:
        void _parseQueryFieldList(const char* further, const char* column);

        velmor::Array<char> _sql;
        std::vector<Field> _fields;
    };
}
