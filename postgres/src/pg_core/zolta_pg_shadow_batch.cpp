/*
 * Writes rows to a shadow table in batches, by one of two paths that open chooses between. The
 * direct path fills tuple slots and hands them to table_multi_insert; the other collects values
 * and runs a prepared INSERT once per row through SPI, as the given owner. Callers go open, then
 * for each row beginRow, one add call per column in the order of the kinds string, and endRow,
 * then close. A full batch is flushed by endRow, a partial one by flush or close. Server calls run
 * inside guards that turn a server error into ZoltaPgError, or into a warning where resources are
 * released.
 */
#include "zolta_pg_shadow_batch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_server.h"
#include "zolta_pg_shadow_table.h"

// The server's headers are C and need C linkage. They also replace names such as snprintf by
// macros, which would break std::snprintf below; hence the #undef lines after them.
extern "C"
{
#include "access/heapam.h"
#include "access/table.h"
#include "access/tableam.h"
#include "catalog/pg_class.h"
#include "executor/tuptable.h"
#include "storage/itemptr.h"
#include "utils/rel.h"
}

#undef printf
#undef snprintf
#undef strtof

namespace zolta
{
    // State of the direct path. It is kept only while the table accepts direct rows, and the other
    // methods choose their path by whether _direct is set.
    struct ZoltaPgShadowBatch::Direct
    {
        // Opened under RowExclusiveLock, the lock an INSERT takes.
        Relation relation = nullptr;
        // Lets successive batches go on filling the same page, which it keeps pinned between the
        // calls.
        BulkInsertState bulk = nullptr;
        // The values of the rows of one batch.
        MemoryContext rows = nullptr;
        // Slot i holds row i of the batch. Slots are made at first use and reused by later batches
        // until close drops them.
        TupleTableSlot* slots[ROWS_PER_BATCH] = {};
        // The slot being filled; it points into slots and is not released by itself.
        TupleTableSlot* row = nullptr;
    };

    namespace
    {
        // Gives the parameter types of the prepared statement as well as the column types a direct
        // write demands, so both paths agree on what a kind means. Text is the default, not only
        // for 's'.
        Oid kindType(char kind)
        {
            switch (kind)
            {
            case 't':
                return TIDOID;
            case 'i':
                return INT4OID;
            case 'f':
                return FLOAT4OID;
            default:
                return TEXTOID;
            }
        }

        // Whether an INSERT of the listed columns would store exactly the tuples that a
        // direct write stores, and nothing else would see them on their way in.
        bool takesDirectRows(Relation relation, const char* kinds)
        {
            // table_multi_insert stores tuples and nothing more: it maintains no index, fires no
            // trigger, applies no rule and checks no row policy. A table with one of these must
            // take the INSERT path.
            if (relation->rd_rel->relkind != RELKIND_RELATION || relation->rd_rel->relhasindex ||
                relation->trigdesc != nullptr || relation->rd_rules != nullptr || relation->rd_rel->relrowsecurity)
                return false;
            // Constraints include defaults and NOT NULL, which a direct write would not apply.
            // Columns beyond the listed ones are allowed, as beginRow leaves them NULL, just as an
            // INSERT does for a column without default.
            TupleDesc description = RelationGetDescr(relation);
            const int listed = static_cast<int>(std::strlen(kinds));
            if (description->natts < listed || description->constr != nullptr)
                return false;
            // Values are stored by position: kind i goes to column i of the table. With kinds "ti"
            // the first column must be a tid and the second an int4. Names are not compared, so
            // the column list given to open has to name the leading columns in table order.
            for (int i = 0; i < description->natts; i++)
            {
                Form_pg_attribute attribute = TupleDescAttr(description, i);
                if (attribute->attisdropped || attribute->attgenerated != '\0')
                    return false;
                if (i < listed && attribute->atttypid != kindType(kinds[i]))
                    return false;
            }
            return true;
        }
    }

    ZoltaPgShadowBatch::ZoltaPgShadowBatch() = default;

    namespace
    {
        void appendText(velmor::Array<char>& out, const char* text)
        {
            out.appendString(text, false);
        }
    }

    // Reached with the table still held only when the build failed: the server's abort
    // would release the same, but the slots and the pin of the bulk state go back now.
    ZoltaPgShadowBatch::~ZoltaPgShadowBatch()
    {
        // Rows still buffered are not written here; only flush and close do that.
        _freePlan();
        if (!_direct)
            return;
        Direct* direct = _direct.get();
        // Each handle is tested because a failure part-way through open or close leaves some of
        // them null. Errors become warnings, since a destructor must not throw.
        zoltaPgGuardedCallOrWarn("internal error while releasing a shadow table: %s", [&] {
            for (TupleTableSlot* slot : direct->slots)
                if (slot != nullptr)
                    ExecDropSingleTupleTableSlot(slot);
            if (direct->bulk != nullptr)
                FreeBulkInsertState(direct->bulk);
            if (direct->rows != nullptr)
                MemoryContextDelete(direct->rows);
            if (direct->relation != nullptr)
                table_close(direct->relation, NoLock);
        });
    }

    // The column list brings its own parentheses: "s.t", "(a, b)" and kinds "ti" give INSERT INTO
    // s.t (a, b) VALUES ($1, $2). A nonzero direct is the table's OID and asks for the direct
    // path; zero asks for the prepared statement.
    void ZoltaPgShadowBatch::open(const char* qualified, const char* columns, const char* kinds, unsigned int owner,
                                  unsigned int direct)
    {
        // Rows of the previous table go out first, while _sql, _kinds and _owner still describe
        // them.
        close();
        const int listed = static_cast<int>(std::strlen(kinds));
        velmor::Array<char> sql;
        appendText(sql, "INSERT INTO ");
        appendText(sql, qualified);
        appendText(sql, " ");
        appendText(sql, columns);
        appendText(sql, " VALUES (");
        for (int i = 0; i < listed; i++)
        {
            char parameter[16];
            std::snprintf(parameter, sizeof(parameter), "%s$%d", i > 0 ? ", " : "", i + 1);
            appendText(sql, parameter);
        }
        appendText(sql, ")");
        // One zero ends the whole statement, which SPI_prepare reads as a C string.
        sql.push(0);
        // An update engine opens its tables again for every insert: the statement planned
        // for the same text, columns and role stays (the server replans it by itself when
        // the table changes).
        const bool samePlan = direct == 0 && _plan != nullptr && owner == _owner && sql.size() == _sql.size() &&
                              std::memcmp(sql.ptr(), _sql.ptr(), static_cast<size_t>(sql.size())) == 0 &&
                              _kinds.size() == listed + 1 && std::memcmp(_kinds.ptr(), kinds, listed) == 0;
        // Must happen before _sql changes: _executePlan prepares only when _plan is null, so a
        // plan left here would run the old statement.
        if (!samePlan)
            _freePlan();
        _owner = owner;
        // The terminating zero is copied too, which is why the number of columns is _kinds.size()
        // - 1 throughout.
        _kinds.copy(kinds, listed + 1);
        _sql.copy(sql);
        _values.clear();
        _rows = 0;
        if (direct == 0)
            return;

        _direct.reset(new Direct());
        Direct* state = _direct.get();
        volatile bool taken = false;
        zoltaPgGuardedCall<ZoltaPgError>("internal error: can not open a shadow table: %s", [&] {
            state->relation = table_open(direct, RowExclusiveLock);
            if (takesDirectRows(state->relation, kinds))
            {
                state->bulk = GetBulkInsertState();
                state->rows = AllocSetContextCreate(CurrentMemoryContext, "zolta shadow rows", ALLOCSET_DEFAULT_SIZES);
                taken = true;
            }
            else
            {
                // NoLock keeps the lock until the transaction ends. The table is refused for
                // direct rows, so _direct is dropped below and the rows go through the INSERT.
                table_close(state->relation, NoLock);
                state->relation = nullptr;
            }
        });
        if (!taken)
            _direct.reset();
    }

    // Starts a row at column 0. On the direct path all columns are first set to NULL, so those not
    // listed in kinds stay NULL, and whatever an abandoned row left in the slot is cleared.
    void ZoltaPgShadowBatch::beginRow()
    {
        _column = 0;
        if (_direct)
        {
            Direct* state = _direct.get();
            TupleTableSlot** slot = &state->slots[_rows];
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not prepare a shadow table row: %s", [&] {
                if (*slot == nullptr)
                    *slot = MakeSingleTupleTableSlot(RelationGetDescr(state->relation),
                                                     table_slot_callbacks(state->relation));
                ExecClearTuple(*slot);
                for (int i = 0; i < (*slot)->tts_tupleDescriptor->natts; i++)
                {
                    (*slot)->tts_values[i] = 0;
                    (*slot)->tts_isnull[i] = true;
                }
            });
            state->row = *slot;
            return;
        }
        // A row left half-way (its values failed) is dropped.
        _values.resize(static_cast<size_t>(_rows) * static_cast<size_t>(_kinds.size() - 1));
    }

    // Checks that a column is left and that its kind is the one being added. It does not advance:
    // each add method increments _column last, so a value that failed is not counted.
    void ZoltaPgShadowBatch::_nextValue(char kind)
    {
        if (_column >= _kinds.size() - 1 || _kinds[_column] != kind)
            throw ZoltaPgError("internal error: shadow table value %d is not of kind '%c'", _column, kind);
    }

    ZoltaPgShadowBatch::Value& ZoltaPgShadowBatch::_nextPlanValue()
    {
        _values.emplace_back();
        return _values.back();
    }

    // On the direct path the tid is allocated in the batch's memory, because the slot holds only a
    // pointer to it until the flush. An offset must fit in 16 bits: 65535 passes and 65536 is an
    // error, raised here for direct rows but only at the flush for the others.
    void ZoltaPgShadowBatch::addTid(uint32_t block, uint32_t offset)
    {
        _nextValue('t');
        if (!_direct)
        {
            Value& next = _nextPlanValue();
            next.block = block;
            next.offset = offset;
        }
        else
        {
            Direct* state = _direct.get();
            const int column = _column;
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not form a shadow table row: %s", [&] {
                if (offset > 0xFFFF)
                    elog(ERROR, "invalid tid offset %u", offset);
                ItemPointer tid = static_cast<ItemPointer>(MemoryContextAlloc(state->rows, sizeof(ItemPointerData)));
                ItemPointerSet(tid, block, static_cast<OffsetNumber>(offset));
                state->row->tts_values[column] = PointerGetDatum(tid);
                state->row->tts_isnull[column] = false;
            });
        }
        _column++;
    }

    // An int4 is held in the Datum itself, so it needs no allocation and no guarded call.
    void ZoltaPgShadowBatch::addInt(int value)
    {
        _nextValue('i');
        if (!_direct)
            _nextPlanValue().number = value;
        else
        {
            _direct->row->tts_values[_column] = Int32GetDatum(value);
            _direct->row->tts_isnull[_column] = false;
        }
        _column++;
    }

    // A real travels as the six-decimal text that the statements carry, and is read back
    // the way the server reads a real, so both paths store the same value.
    void ZoltaPgShadowBatch::addFloat(float value)
    {
        _nextValue('f');
        // Room for the longest float, 39 digits before the point. As an example of the rounding,
        // 0.0000004 becomes "0.000000" and is stored as 0.
        char text[512];
        std::snprintf(text, sizeof(text), "%.6f", static_cast<double>(value));
        const float stored = std::strtof(text, nullptr);
        if (!_direct)
            _nextPlanValue().real = stored;
        else
        {
            _direct->row->tts_values[_column] = Float4GetDatum(stored);
            _direct->row->tts_isnull[_column] = false;
        }
        _column++;
    }

    // The value must be a zero-terminated string, not null. Both paths keep a copy, so the
    // caller's buffer is free after the call.
    void ZoltaPgShadowBatch::addText(const char* value)
    {
        _nextValue('s');
        if (!_direct)
            _nextPlanValue().text = value;
        else
        {
            Direct* state = _direct.get();
            const int column = _column;
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not form a shadow table row: %s", [&] {
                // cstring_to_text allocates in the current context; the text has to live until
                // flush resets the batch's memory.
                MemoryContext previous = MemoryContextSwitchTo(state->rows);
                state->row->tts_values[column] = PointerGetDatum(cstring_to_text(value));
                state->row->tts_isnull[column] = false;
                MemoryContextSwitchTo(previous);
            });
        }
        _column++;
    }

    void ZoltaPgShadowBatch::endRow()
    {
        // A row with too few values is refused before it is counted, so the next beginRow reuses
        // its place.
        if (_column != _kinds.size() - 1)
            throw ZoltaPgError("internal error: shadow table row has %d values instead of %d", _column,
                               _kinds.size() - 1);
        if (_direct)
        {
            TupleTableSlot* row = _direct->row;
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not form a shadow table row: %s", [&] {
                // Marks the slot as holding a tuple; until then the server takes it for empty,
                // whatever its arrays contain.
                ExecStoreVirtualTuple(row);
            });
        }
        _rows++;
        // Flushing at the limit also keeps _rows a valid index into slots for the next beginRow.
        if (_rows >= ROWS_PER_BATCH)
            flush();
    }

    void ZoltaPgShadowBatch::flush()
    {
        if (_rows == 0)
            return;
        const int rows = _rows;
        // Reset before the insert, so that a batch that fails is not sent again by a later flush
        // or close.
        _rows = 0;
        if (_direct)
        {
            Direct* state = _direct.get();
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not insert into a shadow table: %s", [&] {
                // What the insert allocates lands in the batch's memory too and goes with the
                // reset below.
                MemoryContext previous = MemoryContextSwitchTo(state->rows);
                // Passing true marks the command id as used; without that, the
                // CommandCounterIncrement in close would have nothing to advance.
                table_multi_insert(state->relation, state->slots, rows, GetCurrentCommandId(true), 0, state->bulk);
                MemoryContextSwitchTo(previous);
                // Slots are emptied before the reset, so none is left pointing at freed values.
                for (int i = 0; i < rows; i++)
                    ExecClearTuple(state->slots[i]);
                MemoryContextReset(state->rows);
            });
            return;
        }
        _executePlan();
    }

    void ZoltaPgShadowBatch::_executePlan()
    {
        const int listed = _kinds.size() - 1;
        // The fixed arrays below hold 16 parameters. Testing for zero columns first also keeps the
        // remainder from dividing by zero.
        if (listed > 16 || listed <= 0 || _values.size() % static_cast<size_t>(listed) != 0)
            throw ZoltaPgError("internal error: %d shadow table values for rows of %d", static_cast<int>(_values.size()),
                               listed);
        Oid savedUser = InvalidOid;
        int savedContext = 0;
        GetUserIdAndSecContext(&savedUser, &savedContext);
        // Both planning and execution run as the owner, so the rights checked are the owner's. The
        // flags forbid changing the role meanwhile, and both ways out restore the caller's
        // identity.
        SetUserIdAndSecContext(_owner, savedContext | SECURITY_LOCAL_USERID_CHANGE | SECURITY_RESTRICTED_OPERATION);
        // Carried in a local so that the catch branch can also store it: a plan kept before a row
        // failed is then reused or freed, not lost.
        void* volatile plan = _plan;
        const char* sql = _sql.ptr();
        const char* kinds = _kinds.ptr();
        const Value* rows = _values.data();
        // For example, 12 values at 3 columns make 4 rows.
        const int count = static_cast<int>(_values.size()) / listed;
        try
        {
            zoltaPgGuardedCall<ZoltaPgError>("internal error: can not execute query: %s", [&] {
                Oid types[16];
                Datum values[16];
                ItemPointerData tids[16];
                for (int i = 0; i < listed; i++)
                    types[i] = kindType(kinds[i]);
                SPI_connect();
                if (plan == nullptr)
                {
                    SPIPlanPtr prepared = SPI_prepare(sql, listed, types);
                    if (prepared == nullptr)
                        elog(ERROR, "error (%d) while preparing query: %s", SPI_result, sql);
                    // An unkept plan dies with SPI_finish. The handle is therefore taken over only
                    // once keeping it has succeeded.
                    if (SPI_keepplan(prepared) != 0)
                        elog(ERROR, "can not keep the plan of query: %s", sql);
                    plan = prepared;
                }
                for (int r = 0; r < count; r++)
                {
                    const Value* row = rows + static_cast<size_t>(r) * static_cast<size_t>(listed);
                    for (int i = 0; i < listed; i++)
                        switch (kinds[i])
                        {
                        case 't':
                            if (row[i].offset > 0xFFFF)
                                elog(ERROR, "invalid tid offset %u", row[i].offset);
                            ItemPointerSet(&tids[i], row[i].block, static_cast<OffsetNumber>(row[i].offset));
                            values[i] = PointerGetDatum(&tids[i]);
                            break;
                        case 'i':
                            values[i] = Int32GetDatum(row[i].number);
                            break;
                        case 'f':
                            values[i] = Float4GetDatum(row[i].real);
                            break;
                        default:
                            values[i] = PointerGetDatum(cstring_to_text(row[i].text.c_str()));
                            break;
                        }
                    // Null flags are not passed: a listed column always gets a value. The false
                    // allows writing, and 0 sets no row limit.
                    const int result = SPI_execute_plan(static_cast<SPIPlanPtr>(plan), values, nullptr, false, 0);
                    if (result < 0)
                        elog(ERROR, "error (%d) while executing query: %s res", result, sql);
                    // Only texts were allocated; a tid points into the local array. Freeing them
                    // per row keeps memory from growing with the batch.
                    for (int i = 0; i < listed; i++)
                        if (kinds[i] == 's')
                            pfree(DatumGetPointer(values[i]));
                }
                SPI_finish();
            });
        }
        catch (...)
        {
            _plan = plan;
            SetUserIdAndSecContext(savedUser, savedContext);
            _values.clear();
            throw;
        }
        _plan = plan;
        SetUserIdAndSecContext(savedUser, savedContext);
        _values.clear();
    }

    void ZoltaPgShadowBatch::_freePlan()
    {
        if (_plan == nullptr)
            return;
        void* plan = _plan;
        // Cleared first, so a release that fails is not tried a second time.
        _plan = nullptr;
        zoltaPgGuardedCallOrWarn("internal error while releasing a shadow table statement: %s", [&] {
            SPI_freeplan(static_cast<SPIPlanPtr>(plan));
        });
    }

    // Writes the remaining rows and, on the direct path, releases the table. The prepared
    // statement stays, for an open with the same text, kinds and owner to use again.
    void ZoltaPgShadowBatch::close()
    {
        flush();
        if (!_direct)
            return;
        Direct* state = _direct.get();
        zoltaPgGuardedCall<ZoltaPgError>("internal error: can not close a shadow table: %s", [&] {
            // Handles are nulled as they are released, so that after a failure half-way the
            // destructor frees only what is left.
            for (TupleTableSlot*& slot : state->slots)
                if (slot != nullptr)
                {
                    ExecDropSingleTupleTableSlot(slot);
                    slot = nullptr;
                }
            FreeBulkInsertState(state->bulk);
            state->bulk = nullptr;
            MemoryContextDelete(state->rows);
            state->rows = nullptr;
            // The lock is kept until the transaction ends; only the reference to the table goes.
            table_close(state->relation, NoLock);
            state->relation = nullptr;
            // Later statements of the build (the tables' indexes) see the rows.
            CommandCounterIncrement();
        });
        _direct.reset();
    }
}
