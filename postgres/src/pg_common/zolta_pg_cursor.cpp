/*
 * Runs a formatted query through an SPI portal and hands out its rows one by one, in one of two
 * modes. A connected cursor keeps its SPI connection from constructor to destructor and reads the
 * current row from SPI's global result variables. A detached cursor connects only to open the
 * portal and to fetch a batch, and serves the rows from copies in its own arrays. In both modes
 * fetch() has to return true before a value is read. The portal is found again by its generated
 * name when it is closed, and in detached mode for each batch too.
 */
#include "zolta_pg_cursor.h"

#include <time.h>

#include <cstdarg>
#include <cstring>

#include "base/array_output.h"
#include "zolta_pg_guard.h"
#include "zolta_pg_released_scope.h"
#include "zolta_pg_server.h"
#include "zolta_pg_text.h"

namespace zolta
{
    namespace
    {
        // Rows a detached cursor copies per SPI connection.
        constexpr int BATCH_ROWS = 1000;

        // After a failure between connecting and finishing: the connection must not stay
        // on the SPI stack of the caller, which may go on (a PL/pgSQL exception block).
        void finishQuietly()
        {
            zoltaPgGuardedCallOrWarn("internal error: can not finish SPI: %s", [&] {
                SPI_finish();
            });
        }

        // Per backend: SPI connections whose finish waits for the end of the transaction.
        int deferredFinishes = 0;
        // The callback stays registered across transactions, so this flag is set once and not
        // reset.
        bool deferredCallbackRegistered = false;

        // Makes up at the end of the transaction for the finishes that destructors put off: three
        // deferred cursors lead to three SPI_finish calls, and the count is back at zero for the
        // next transaction.
        void finishDeferredSpi(XactEvent event, void*)
        {
            // The server reports other events here as well, such as the one before a commit; they
            // must leave the count alone, as the connections are still due.
            if (event != XACT_EVENT_COMMIT && event != XACT_EVENT_PARALLEL_COMMIT && event != XACT_EVENT_ABORT &&
                event != XACT_EVENT_PARALLEL_ABORT)
                return;
            for (; deferredFinishes > 0; deferredFinishes--)
                SPI_finish();
        }

        // Appends the terminating zero itself, because the callers pass the array on as a C
        // string.
        void formatInto(velmor::Array<char>& out, const char* format, va_list args)
        {
            velmor::ArrayOutput output(out);
            output.vprintf(format, args);
            output.writeChar(0);
        }
    }

    ZoltaPgCursor::ZoltaPgCursor(const char* format, ...)
    {
        velmor::Array<char> sql;
        va_list args;
        va_start(args, format);
        formatInto(sql, format, args);
        va_end(args);
        _open(sql.ptr(), nullptr);
    }

    // The first cursor with an empty slot prepares the statement and leaves the plan there. Later
    // ones reuse that plan and ignore their own formatted text, so a slot must go with one and the
    // same SQL text.
    ZoltaPgCursor::ZoltaPgCursor(void** planSlot, const char* format, ...)
    {
        velmor::Array<char> sql;
        va_list args;
        va_start(args, format);
        formatInto(sql, format, args);
        va_end(args);
        _open(sql.ptr(), planSlot);
    }

    // The first parameter only selects this overload. _detached is set in the initializer list
    // because _open branches on it.
    ZoltaPgCursor::ZoltaPgCursor(Detached, const char* format, ...) : _detached(true)
    {
        velmor::Array<char> sql;
        va_list args;
        va_start(args, format);
        formatInto(sql, format, args);
        va_end(args);
        _open(sql.ptr(), nullptr);
    }

    void ZoltaPgCursor::_open(const char* sql, void** planSlot)
    {
        // Two open portals of a session can not share a name, so the name is made from the
        // monotonic clock: 2 s and 5 ns give zolta_cursor_2000000005.
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const unsigned long long nanoseconds =
            static_cast<unsigned long long>(now.tv_sec) * 1000000000ULL + static_cast<unsigned long long>(now.tv_nsec);
        {
            velmor::ArrayOutput output(_name);
            output.printf("zolta_cursor_%llu", nanoseconds);
            output.writeChar(0);
        }
        const char* name = _name.ptr();
        Portal portal = nullptr;
        if (_detached)
        {
            // Tells the catch block whether a connection is open. It is volatile because it
            // changes inside the guarded block and is read after an error has left that block.
            volatile bool connected = false;
            try
            {
                zoltaPgGuardedCall<Error>("internal error: can not prepare or open a cursor: %s", [&] {
                    if (SPI_connect() != SPI_OK_CONNECT)
                        elog(ERROR, "SPI_connect failed");
                    connected = true;
                    SPIPlanPtr plan = SPI_prepare_cursor(sql, 0, nullptr, 0);
                    if (plan == nullptr)
                        elog(ERROR, "%s", SPI_result_code_string(SPI_result));
                    // The portal belongs to the transaction, not to the SPI connection:
                    // it outlives the finish, with its own copy of the plan.
                    portal = SPI_cursor_open(name, plan, nullptr, nullptr, true);
                    SPI_finish();
                    connected = false;
                });
            }
            catch (...)
            {
                // If SPI_connect itself failed, there is nothing to finish; after a completed
                // SPI_finish another one would hit the caller's connection.
                if (connected)
                    finishQuietly();
                throw;
            }
            _portal = portal;
            return;
        }
        zoltaPgGuardedCall<Error>("internal error: can not prepare or open a cursor: %s", [&] {
            // This connection stays open when _open returns: fetch() and the getters work on it,
            // and the destructor finishes it or defers that.
            SPI_connect();
            SPIPlanPtr plan = planSlot != nullptr ? static_cast<SPIPlanPtr>(*planSlot) : nullptr;
            if (plan == nullptr)
            {
                plan = SPI_prepare_cursor(sql, 0, nullptr, 0);
                if (plan == nullptr)
                    elog(ERROR, "%s", SPI_result_code_string(SPI_result));
                if (planSlot != nullptr)
                {
                    // An unkept plan is freed with the SPI connection, while the slot outlives it.
                    // The slot is filled only once keeping has succeeded, so after a failure it is
                    // still empty and the next cursor prepares again.
                    if (SPI_keepplan(plan) != 0)
                        elog(ERROR, "%s", SPI_result_code_string(SPI_result));
                    *planSlot = plan;
                }
            }
            // The two null pointers stand for no parameters. The final true opens the portal
            // read-only: it uses the snapshot active now, and the server rejects statements that
            // modify data.
            portal = SPI_cursor_open(name, plan, nullptr, nullptr, true);
        });
        _portal = portal;
    }

    ZoltaPgCursor::~ZoltaPgCursor()
    {
        // The portal goes with the statement the server ended, and the SPI connection
        // with its transaction; neither may be touched while the server cleans up.
        if (ZoltaPgReleasedScope::active())
            return;
        // The portal is looked up by name rather than through _portal, since that pointer would
        // dangle if the server had already dropped the portal.
        const char* name = _name.ptr();
        if (_detached)
        {
            // Closing a portal needs no SPI connection; one already dropped with its
            // transaction is simply not found.
            zoltaPgGuardedCallOrWarn("internal error: can not close the cursor: %s", [&] {
                Portal portal = SPI_cursor_find(name);
                if (portal != nullptr)
                    SPI_cursor_close(portal);
            });
            return;
        }
        // When set, only the portal is closed here; the connection stays on the SPI stack until
        // finishDeferredSpi runs.
        const bool defer = deferSpiFinish;
        zoltaPgGuardedCallOrWarn("internal error: can not close the cursor: %s", [&] {
            Portal portal = SPI_cursor_find(name);
            if (portal != nullptr)
                SPI_cursor_close(portal);
            if (!defer)
                SPI_finish();
            else
            {
                // A second registration would make the server call finishDeferredSpi twice.
                // Registering comes before counting, so that no finish is counted without a
                // callback to carry it out.
                if (!deferredCallbackRegistered)
                {
                    RegisterXactCallback(finishDeferredSpi, nullptr);
                    deferredCallbackRegistered = true;
                }
                deferredFinishes++;
            }
        });
    }

    bool ZoltaPgCursor::fetch()
    {
        if (_detached)
        {
            // Moves on within the copied batch: with three rows, _row goes from 0 to 1 to 2, and
            // the call after that needs a new batch.
            if (_row + 1 < _batchRows)
            {
                _row++;
                return true;
            }
            if (_exhausted)
                return false;
            _fetchBatch();
            // A short batch is the last one. 2500 rows come as 1000, 1000 and 500, with no further
            // fetch; exactly 2000 rows take a third fetch, which comes back empty.
            _exhausted = _batchRows < BATCH_ROWS;
            if (_batchRows == 0)
                return false;
            _row = 0;
            return true;
        }
        Portal portal = _portal;
        zoltaPgGuardedCall<Error>("internal error: can not fetch the cursor: %s", [&] {
            SPI_cursor_fetch(portal, true, 1);
        });
        // The row is now SPI_tuptable->vals[0], where the connected getters read it; the next
        // fetch sets these globals anew, so values must be taken before it.
        return SPI_processed > 0 && SPI_tuptable != nullptr;
    }

    bool ZoltaPgCursor::_fetchBatch()
    {
        const char* name = _name.ptr();
        volatile bool connected = false;
        try
        {
            zoltaPgGuardedCall<Error>("internal error: can not fetch the cursor: %s", [&] {
                if (SPI_connect() != SPI_OK_CONNECT)
                    elog(ERROR, "SPI_connect failed");
                connected = true;
                // Each batch has its own connection, so the portal is found by name; if it ended
                // with its transaction, this gives an error instead of a stale pointer.
                Portal portal = SPI_cursor_find(name);
                if (portal == nullptr)
                    elog(ERROR, "cursor \"%s\" does not exist", name);
                SPI_cursor_fetch(portal, true, BATCH_ROWS);
                // Has to come before SPI_finish, which frees the tuple table that the rows are
                // copied from.
                _copyBatch();
                SPI_finish();
                connected = false;
            });
        }
        catch (...)
        {
            // The previous batch may still be in place when the error comes before the copying.
            // Emptying it makes _cell refuse a read instead of returning an old row.
            _batchRows = 0;
            _row = -1;
            if (connected)
                finishQuietly();
            throw;
        }
        return _batchRows > 0;
    }

    // Runs inside the fetch's guard: server calls and appends to members only.
    void ZoltaPgCursor::_copyBatch()
    {
        // _cells holds the values end to end, and _cellOffsets has one entry per cell, row by row,
        // with -1 for null. The rows ("ab", null) and ("c", "d") give the offsets 0, -1, 3, 5, as
        // each text keeps its terminating zero. An empty batch leaves _columns and _columnTypes as
        // they were.
        _batchRows = 0;
        _row = -1;
        _cells.clear();
        _cellOffsets.clear();
        if (SPI_tuptable == nullptr || SPI_processed == 0)
            return;
        TupleDesc description = SPI_tuptable->tupdesc;
        _columns = description->natts;
        _columnTypes.clear();
        for (int c = 1; c <= _columns; c++)
            _columnTypes.push(SPI_gettypeid(description, c));
        // The cast can not overflow, as a fetch asks for at most BATCH_ROWS rows.
        const int rows = static_cast<int>(SPI_processed);
        for (int r = 0; r < rows; r++)
        {
            HeapTuple tuple = SPI_tuptable->vals[r];
            for (int c = 1; c <= _columns; c++)
            {
                // Item pointers are kept in binary form, so getId can copy them back without
                // parsing text.
                if (_columnTypes[c - 1] == TIDOID)
                {
                    bool isNull = false;
                    const Datum value = SPI_getbinval(tuple, description, c, &isNull);
                    if (isNull)
                    {
                        _cellOffsets.push(-1);
                        continue;
                    }
                    // An offset is stored and not an address, because growing _cells may move its
                    // memory.
                    const int offset = _cells.size();
                    _cellOffsets.push(offset);
                    _cells.resize(offset + static_cast<int>(sizeof(ItemPointerData)));
                    std::memcpy(_cells.ptr() + offset, DatumGetPointer(value), sizeof(ItemPointerData));
                    continue;
                }
                char* text = SPI_getvalue(tuple, description, c);
                if (text == nullptr)
                {
                    _cellOffsets.push(-1);
                    continue;
                }
                const int offset = _cells.size();
                const int length = static_cast<int>(std::strlen(text));
                _cellOffsets.push(offset);
                _cells.resize(offset + length + 1);
                std::memcpy(_cells.ptr() + offset, text, length + 1);
                // Freed cell by cell, so that the output texts of a whole batch do not pile up in
                // server memory.
                pfree(text);
            }
        }
        // Set last: if copying fails half way, the count is still zero and no partial row can be
        // read.
        _batchRows = rows;
    }

    // Gives the offset of a cell in _cells, or -1 for null. Columns count from 1 here: with three
    // columns, row 2 and column 1 lead to entry 2 * 3 + 1 - 1 = 6.
    int ZoltaPgCursor::_cell(int column) const
    {
        if (_row < 0 || _row >= _batchRows)
            throw Error("internal error: can not get not processed tuple");
        if (column < 1 || column > _columns)
            throw Error("internal error: can not get datum from the tuple: internal error: can not get tuple was "
                        "not in query %d > %d",
                        column, _columns);
        return _cellOffsets[_row * _columns + column - 1];
    }

    // The pointer leads into _cells, so it holds only until fetch() loads another batch or the
    // cursor is destroyed.
    const char* ZoltaPgCursor::getString(int column)
    {
        if (!_detached)
            throw Error("internal error: a connected cursor has no copied texts");
        const int offset = _cell(column);
        // Null reads as an empty text, as in getText, so a caller can not tell the two apart.
        if (offset < 0)
            return "";
        // Such a cell is raw bytes without a terminating zero and must not be handed out as a C
        // string.
        if (_columnTypes[column - 1] == TIDOID)
            throw Error("internal error: can not get datum from the tuple: column %d is an item pointer", column);
        return _cells.ptr() + offset;
    }

    // Looks at SPI's globals and so serves the connected mode only; _cell does this check for
    // copied rows.
    void ZoltaPgCursor::_checkFetched() const
    {
        if (SPI_processed == 0)
            throw Error("internal error: can not get not processed tuple");
        if (SPI_tuptable == nullptr)
            throw Error("internal error: can not get null tuple");
    }

    // Columns count from 0 here, unlike in the other getters: getArgOid(0) is the type of what
    // getDatum(1) returns. A detached cursor needs a batch with rows, while a connected one needs
    // only a tuple table, even an empty one.
    unsigned int ZoltaPgCursor::getArgOid(int column)
    {
        if (_detached)
        {
            if (_batchRows == 0)
                throw Error("internal error: can not get null tuple");
            if (column < 0 || column >= _columns)
                throw Error("internal error: can not get datum from the tuple: internal error: can not get argument "
                            "%d natts = %d",
                            column, _columns);
            return _columnTypes[column];
        }
        if (SPI_tuptable == nullptr)
            throw Error("internal error: can not get null tuple");
        Oid type = InvalidOid;
        zoltaPgGuardedCall<Error>("internal error: can not get datum from the tuple: %s", [&] {
            TupleDesc description = SPI_tuptable->tupdesc;
            if (column >= description->natts)
                elog(ERROR, "internal error: can not get argument %d natts = %d", column, description->natts);
            type = SPI_gettypeid(description, column + 1);
        });
        return type;
    }

    // For a type passed by reference the result points into the fetched row, so it must not be
    // used after the connection is finished. Null is an error here, not an empty value.
    uintptr_t ZoltaPgCursor::getDatum(int column)
    {
        if (_detached)
            throw Error("internal error: a detached cursor keeps no server values");
        _checkFetched();
        Datum value = 0;
        zoltaPgGuardedCall<Error>("internal error: can not get datum from the tuple: %s", [&] {
            TupleDesc description = SPI_tuptable->tupdesc;
            if (column > description->natts)
                elog(ERROR, "internal error: can not get tuple was not in query %d > %d", column, description->natts);
            bool isNull = false;
            value = SPI_getbinval(SPI_tuptable->vals[0], description, column, &isNull);
            if (isNull)
                elog(ERROR, "internal error: can not get null tuple");
        });
        return value;
    }

    void ZoltaPgCursor::getId(int column, ItemPointerData& tid)
    {
        if (_detached)
        {
            const int offset = _cell(column);
            if (offset < 0)
                throw Error("internal error: can not get the id from the data: internal error: can not get null "
                            "tuple");
            // Cells of other types hold text, whose bytes would make a meaningless item pointer.
            if (_columnTypes[column - 1] != TIDOID)
                throw Error("internal error: can not get the id from the data: column %d is not an item pointer",
                            column);
            std::memcpy(&tid, _cells.ptr() + offset, sizeof(ItemPointerData));
            return;
        }
        zoltaPgGuardedCall<Error>("internal error: can not get the id from the data: %s", [&] {
            const ItemPointerData* source = reinterpret_cast<const ItemPointerData*>(getDatum(column));
            // Copied field by field into the caller's structure, so tid does not depend on the row
            // afterwards.
            tid.ip_blkid.bi_hi = source->ip_blkid.bi_hi;
            tid.ip_blkid.bi_lo = source->ip_blkid.bi_lo;
            tid.ip_posid = source->ip_posid;
        });
    }

    void ZoltaPgCursor::getText(int column, ZoltaPgText& text)
    {
        if (_detached)
        {
            text.initFromString(getString(column));
            return;
        }
        _checkFetched();
        char* value = nullptr;
        zoltaPgGuardedCall<Error>("internal error: can not get datum from the tuple: %s", [&] {
            TupleDesc description = SPI_tuptable->tupdesc;
            if (column > description->natts)
                elog(ERROR, "internal error: can not get tuple was not in query %d > %d", column, description->natts);
            value = SPI_getvalue(SPI_tuptable->vals[0], description, column);
            // SPI_getvalue returns null both for a null value and for a failure; only SPI_result
            // tells them apart. A real null passes on and becomes an empty text below.
            if (value == nullptr)
            {
                if (SPI_result == SPI_ERROR_NOATTRIBUTE)
                    elog(ERROR, "internal error: colnumber is out of range (SPI_getvalue)");
                if (SPI_result == SPI_ERROR_NOOUTFUNC)
                    elog(ERROR, "internal error: no output function is available (SPI_getvalue)");
            }
        });
        if (value == nullptr)
        {
            text.initFromString("");
            return;
        }
        // The server allocated value, and C++ unwinding does not release it, so it is freed on
        // both paths.
        try
        {
            text.initFromString(value);
        }
        catch (...)
        {
            pfree(value);
            throw;
        }
        pfree(value);
    }
}
