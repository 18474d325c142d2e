// ZoltaPgShadowBatch: rows for one shadow table, sent in batches. A build that has just
// created the table writes them straight into its heap, many tuples at a time as COPY
// does; otherwise (an insert into an existing index, whose tables carry their indexes)
// they go out through a prepared single-row INSERT, planned once for the life of the
// batch object (an update engine lives across statements) and run for each row with the
// values as they are, nothing to parse.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/array.h"

namespace zolta
{
    class ZoltaPgShadowBatch
    {
    public:
        ZoltaPgShadowBatch();
        ~ZoltaPgShadowBatch();

        ZoltaPgShadowBatch(const ZoltaPgShadowBatch&) = delete;
        ZoltaPgShadowBatch& operator=(const ZoltaPgShadowBatch&) = delete;

        // qualified: the table's "schema"."name"; columns: its column list in parentheses;
        // owner: the role the statements run as (the tables' owner). kinds: one letter per
        // listed column, the kind of its values: 't' tid, 'i' integer, 'f' real, 's' text.
        // direct: the table is the OID of a table this transaction has just created; its
        // rows are then written into its heap as long as nothing (an index, a trigger, a
        // rule, row security) would see the rows of an INSERT that a direct write skips.
        void open(const char* qualified, const char* columns, const char* kinds, unsigned int owner,
                  unsigned int direct = 0);

        // One row: the values of the listed columns in their order, then endRow.
        void beginRow();
        void addTid(uint32_t block, uint32_t offset);
        void addInt(int value);
        void addFloat(float value);
        void addText(const char* value);
        // Flushes once the batch holds ROWS_PER_BATCH rows.
        void endRow();
        void flush();
        // Flushes and lets go of the table; open may follow.
        void close();

    private:
        static constexpr int ROWS_PER_BATCH = 500;
        struct Direct;

        void _nextValue(char kind);
        void _executePlan();
        void _freePlan();

        // A value of a row waiting for the prepared statement, in the field of its kind.
        struct Value
        {
            uint32_t block = 0;
            uint32_t offset = 0;
            int number = 0;
            float real = 0;
            std::string text;
        };
        // The next value of the current row.
        Value& _nextPlanValue();

        // The prepared statement's text, and the plan (null until the first flush).
        velmor::Array<char> _sql;
        void* _plan = nullptr;
        velmor::Array<char> _kinds;
        // The waiting rows' values, row after row, listed columns in order.
        std::vector<Value> _values;
        int _rows = 0;
        int _column = 0;
        unsigned int _owner = 0;
        std::unique_ptr<Direct> _direct;
    };
}
