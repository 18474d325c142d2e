// ZoltaPgShadowBatch: rows for one shadow table, gathered into multi-row INSERT
// statements, so that a build runs one statement per few hundred structures instead of
// one per row.
#pragma once

#include "base/array.h"
#include "base/array_output.h"

namespace zolta
{
    class ZoltaPgShadowBatch
    {
    public:
        // qualified: the table's "schema"."name"; columns: its column list in parentheses;
        // owner: the role the statements run as (the tables' owner).
        void open(const char* qualified, const char* columns, unsigned int owner);

        // The row's values, comma-separated, without the parentheses.
        velmor::ArrayOutput& beginRow();
        // Flushes once the statement holds ROWS_PER_STATEMENT rows.
        void endRow();
        void flush();

    private:
        static constexpr int ROWS_PER_STATEMENT = 500;

        velmor::Array<char> _prefix;
        velmor::Array<char> _sql;
        velmor::ArrayOutput _output{_sql};
        int _rows = 0;
        unsigned int _owner = 0;
    };
}
