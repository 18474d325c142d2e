#include "zolta_pg_guard.h"

#include <cstring>
#include <exception>

#include "zolta_pg_encoding.h"
#include "zolta_pg_interrupt.h"
#include "zolta_pg_server.h"

namespace zolta
{
    void ZoltaPgGuard::enter(sigjmp_buf* target)
    {
        _savedStack = PG_exception_stack;
        _savedContextStack = error_context_stack;
        _savedMemory = CurrentMemoryContext;
        _message.clear();
        _failed = false;
        PG_exception_stack = target;
    }

    void ZoltaPgGuard::capture(bool quiet)
    {
        PG_exception_stack = _savedStack;
        error_context_stack = static_cast<ErrorContextCallback*>(_savedContextStack);
        // CopyErrorData refuses to run in ErrorContext, where the server left us.
        MemoryContextSwitchTo(static_cast<MemoryContext>(_savedMemory));
        ErrorData* data = CopyErrorData();
        const int code = data->sqlerrcode;
        const char* text = data->message != nullptr ? data->message : "";
        const int length = static_cast<int>(std::strlen(text));
        _message.resize(length + 1);
        std::memcpy(_message.ptr(), text, length + 1);
        FreeErrorData(data);
        FlushErrorState();

        if (code == ERRCODE_QUERY_CANCELED)
        {
            if (!quiet)
                throw ZoltaPgCanceled("%s", _message.ptr());
            // Nothing may be thrown here; the next interrupt check cancels the query again.
            QueryCancelPending = true;
            InterruptPending = true;
        }
        _failed = true;
    }

    void ZoltaPgGuard::leave()
    {
        PG_exception_stack = _savedStack;
        error_context_stack = static_cast<ErrorContextCallback*>(_savedContextStack);
    }

    void ZoltaPgGuard::leaveOnException()
    {
        leave();
        MemoryContextSwitchTo(static_cast<MemoryContext>(_savedMemory));
    }

    void zoltaPgGuardWarning(const char* format, ...)
    {
        char text[velmor::Exception::MESSAGE_SIZE];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        char valid[4 * sizeof(text)];
        ereport(WARNING, (errmsg("%s", zoltaPgValidText(text, valid, sizeof(valid)))));
    }

    void zoltaPgReport(int level, const char* format, ...)
    {
        // A row warned about because the statement is being cancelled is no bad row. Not
        // while unwinding: a destructor's report must not throw.
        if (level >= WARNING && std::uncaught_exceptions() == 0)
            zoltaPgCheckInterrupts();
        if (!message_level_is_interesting(level))
            return;
        char text[velmor::Exception::MESSAGE_SIZE];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        // The text may carry raw bytes of a value, which the server must not see as text.
        char valid[4 * sizeof(text)];
        const char* message = zoltaPgValidText(text, valid, sizeof(valid));
        ZOLTA_GUARD_BEGIN
        {
            ereport(level, (errmsg("%s", message)));
        }
        ZOLTA_GUARD_END(ZoltaPgError, "%s");
    }
}
