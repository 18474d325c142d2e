#include "zolta_pg_cursor.h"

#include <time.h>

#include <cstdarg>

#include "base/array_output.h"
#include "zolta_pg_guard.h"
#include "zolta_pg_server.h"
#include "zolta_pg_text.h"

namespace zolta
{
    namespace
    {
        // Per backend: SPI connections whose finish waits for the end of the transaction.
        int deferredFinishes = 0;
        bool deferredCallbackRegistered = false;

        void finishDeferredSpi(XactEvent event, void*)
        {
            if (event != XACT_EVENT_COMMIT && event != XACT_EVENT_PARALLEL_COMMIT && event != XACT_EVENT_ABORT &&
                event != XACT_EVENT_PARALLEL_ABORT)
                return;
            for (; deferredFinishes > 0; deferredFinishes--)
                SPI_finish();
        }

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

    ZoltaPgCursor::ZoltaPgCursor(void** planSlot, const char* format, ...)
    {
        velmor::Array<char> sql;
        va_list args;
        va_start(args, format);
        formatInto(sql, format, args);
        va_end(args);
        _open(sql.ptr(), planSlot);
    }

    void ZoltaPgCursor::_open(const char* sql, void** planSlot)
    {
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
        ZOLTA_GUARD_BEGIN
        {
            SPI_connect();
            SPIPlanPtr plan = planSlot != nullptr ? static_cast<SPIPlanPtr>(*planSlot) : nullptr;
            if (plan == nullptr)
            {
                plan = SPI_prepare_cursor(sql, 0, nullptr, 0);
                if (plan == nullptr)
                    elog(ERROR, "%s", SPI_result_code_string(SPI_result));
                if (planSlot != nullptr)
                {
                    if (SPI_keepplan(plan) != 0)
                        elog(ERROR, "%s", SPI_result_code_string(SPI_result));
                    *planSlot = plan;
                }
            }
            portal = SPI_cursor_open(name, plan, nullptr, nullptr, true);
        }
        ZOLTA_GUARD_END(Error, "internal error: can not prepare or open a cursor: %s");
        _portal = portal;
    }

    ZoltaPgCursor::~ZoltaPgCursor()
    {
        const char* name = _name.ptr();
        const bool defer = deferSpiFinish;
        ZOLTA_GUARD_BEGIN
        {
            Portal portal = SPI_cursor_find(name);
            if (portal != nullptr)
                SPI_cursor_close(portal);
            if (!defer)
                SPI_finish();
            else
            {
                if (!deferredCallbackRegistered)
                {
                    RegisterXactCallback(finishDeferredSpi, nullptr);
                    deferredCallbackRegistered = true;
                }
                deferredFinishes++;
            }
        }
        ZOLTA_GUARD_END_WARNING("internal error: can not close the cursor: %s");
    }

    bool ZoltaPgCursor::fetch()
    {
        Portal portal = _portal;
        ZOLTA_GUARD_BEGIN
        {
            SPI_cursor_fetch(portal, true, 1);
        }
        ZOLTA_GUARD_END(Error, "internal error: can not fetch the cursor: %s");
        return SPI_processed > 0 && SPI_tuptable != nullptr;
    }

    void ZoltaPgCursor::_checkFetched() const
    {
        if (SPI_processed == 0)
            throw Error("internal error: can not get not processed tuple");
        if (SPI_tuptable == nullptr)
            throw Error("internal error: can not get null tuple");
    }

    unsigned int ZoltaPgCursor::getArgOid(int column)
    {
        if (SPI_tuptable == nullptr)
            throw Error("internal error: can not get null tuple");
        Oid type = InvalidOid;
        ZOLTA_GUARD_BEGIN
        {
            TupleDesc description = SPI_tuptable->tupdesc;
            if (column >= description->natts)
                elog(ERROR, "internal error: can not get argument %d natts = %d", column, description->natts);
            type = SPI_gettypeid(description, column + 1);
        }
        ZOLTA_GUARD_END(Error, "internal error: can not get datum from the tuple: %s");
        return type;
    }

    uintptr_t ZoltaPgCursor::getDatum(int column)
    {
        _checkFetched();
        Datum value = 0;
        ZOLTA_GUARD_BEGIN
        {
            TupleDesc description = SPI_tuptable->tupdesc;
            if (column > description->natts)
                elog(ERROR, "internal error: can not get tuple was not in query %d > %d", column, description->natts);
            bool isNull = false;
            value = SPI_getbinval(SPI_tuptable->vals[0], description, column, &isNull);
            if (isNull)
                elog(ERROR, "internal error: can not get null tuple");
        }
        ZOLTA_GUARD_END(Error, "internal error: can not get datum from the tuple: %s");
        return value;
    }

    void ZoltaPgCursor::getId(int column, ItemPointerData& tid)
    {
        ZOLTA_GUARD_BEGIN
        {
            const ItemPointerData* source = reinterpret_cast<const ItemPointerData*>(getDatum(column));
            tid.ip_blkid.bi_hi = source->ip_blkid.bi_hi;
            tid.ip_blkid.bi_lo = source->ip_blkid.bi_lo;
            tid.ip_posid = source->ip_posid;
        }
        ZOLTA_GUARD_END(Error, "internal error: can not get the id from the data: %s");
    }

    void ZoltaPgCursor::getText(int column, ZoltaPgText& text)
    {
        _checkFetched();
        char* value = nullptr;
        ZOLTA_GUARD_BEGIN
        {
            TupleDesc description = SPI_tuptable->tupdesc;
            if (column > description->natts)
                elog(ERROR, "internal error: can not get tuple was not in query %d > %d", column, description->natts);
            value = SPI_getvalue(SPI_tuptable->vals[0], description, column);
            if (value == nullptr)
            {
                if (SPI_result == SPI_ERROR_NOATTRIBUTE)
                    elog(ERROR, "internal error: colnumber is out of range (SPI_getvalue)");
                if (SPI_result == SPI_ERROR_NOOUTFUNC)
                    elog(ERROR, "internal error: no output function is available (SPI_getvalue)");
            }
        }
        ZOLTA_GUARD_END(Error, "internal error: can not get datum from the tuple: %s");
        if (value == nullptr)
        {
            text.initFromString("");
            return;
        }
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
