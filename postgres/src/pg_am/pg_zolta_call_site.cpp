// The call-site cache of the row-by-row match functions and the reading of their operands.
#include "pg_zolta_call_site.h"

#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_guard.h"

extern "C"
{
#include "executor/executor.h"
}

namespace zolta
{
    void zoltaPgKeepAtCallSite(FmgrInfo* info, void (*release)(void*), void* kept)
    {
        zoltaPgGuardedCall<ZoltaPgError>("internal error: can not cache the session: %s", [&] {
            // The record comes from the same context it is registered with, so it lasts until that
            // context runs it.
            MemoryContextCallback* callback = static_cast<MemoryContextCallback*>(
                MemoryContextAllocZero(info->fn_mcxt, sizeof(MemoryContextCallback)));
            callback->func = release;
            callback->arg = kept;
            MemoryContextRegisterResetCallback(info->fn_mcxt, callback);
            // Reached only when the allocation succeeded. After an error fn_extra is still null
            // and kept still belongs to the caller, which gives up ownership only once this
            // function has returned.
            info->fn_extra = kept;
        });
    }

    uintptr_t zoltaPgEmptyText()
    {
        static Datum empty = 0;
        if (empty != 0)
            return empty;
        zoltaPgGuardedCall<ZoltaPgError>("internal error: can not read the query operand: %s", [&] {
            // The static pointer outlives the statement that made it, so the text needs a context
            // that lasts as long as the backend.
            const MemoryContext previous = MemoryContextSwitchTo(TopMemoryContext);
            empty = PointerGetDatum(cstring_to_text(""));
            MemoryContextSwitchTo(previous);
        });
        return empty;
    }

    void zoltaPgReadFields(FunctionCallInfo fcinfo, int argument, int count, Datum* values, bool* nulls)
    {
        zoltaPgGuardedCall<ZoltaPgError>("internal error: can not read the query operand: %s", [&] {
            HeapTupleHeader header = PG_GETARG_HEAPTUPLEHEADER(argument);
            // Attribute numbers start at 1: with a count of 3, values[0] to values[2] take
            // attributes 1 to 3.
            for (int i = 0; i < count; i++)
                values[i] = GetAttributeByNum(header, static_cast<AttrNumber>(i + 1), &nulls[i]);
        });
    }
}
