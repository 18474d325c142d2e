#include "zolta_pg_guard.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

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

    ErrorData* ZoltaPgGuard::keep()
    {
        PG_exception_stack = _savedStack;
        error_context_stack = static_cast<ErrorContextCallback*>(_savedContextStack);
        // As in capture: CopyErrorData refuses to run in ErrorContext.
        MemoryContextSwitchTo(static_cast<MemoryContext>(_savedMemory));
        ErrorData* data = CopyErrorData();
        FlushErrorState();
        return data;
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

    namespace
    {
        // printf into a text that grows to fit: the length is measured first.
        std::string formatV(const char* format, va_list args)
        {
            va_list measure;
            va_copy(measure, args);
            const int length = vsnprintf(nullptr, 0, format, measure);
            va_end(measure);
            if (length <= 0)
                return std::string();
            std::string text(static_cast<size_t>(length), '\0');
            vsnprintf(&text[0], text.size() + 1, format, args);
            return text;
        }

        void emit(int level, const char* message, const char* detail)
        {
            const char* volatile text = message;
            const char* volatile detailText = detail;
            zoltaPgGuardedCall<ZoltaPgError>("%s", [&] {
                ereport(level, (errmsg("%s", text), detailText != nullptr ? errdetail("%s", detailText) : 0));
            });
        }

        // Ends a variable argument list however the report ends, by an exception too.
        class ArgumentsEnd
        {
        public:
            explicit ArgumentsEnd(va_list& args) : _args(args)
            {
            }
            ~ArgumentsEnd()
            {
                va_end(_args);
            }
            ArgumentsEnd(const ArgumentsEnd&) = delete;
            ArgumentsEnd& operator=(const ArgumentsEnd&) = delete;

        private:
            va_list& _args;
        };

        void reportV(int level, const char* detail, const char* format, va_list args)
        {
            // A row warned about because the statement is being cancelled is no bad row.
            // Not while unwinding: a destructor's report must not throw.
            if (level >= WARNING && std::uncaught_exceptions() == 0)
                zoltaPgCheckInterrupts();
            if (!message_level_is_interesting(level))
                return;
            const std::string text = formatV(format, args);
            // The text may carry raw bytes of a value, which the server must not see as text.
            const std::string message = zoltaPgValidMessage(text.data(), static_cast<int>(text.size()));
            const std::string detailText =
                detail != nullptr ? zoltaPgValidMessage(detail, static_cast<int>(std::strlen(detail))) : std::string();
            emit(level, message.c_str(), detailText.empty() ? nullptr : detailText.c_str());
        }
    }

    void zoltaPgGuardWarning(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const std::string text = formatV(format, args);
        va_end(args);
        const std::string message = zoltaPgValidMessage(text.data(), static_cast<int>(text.size()));
        ereport(WARNING, (errmsg("%s", message.c_str())));
    }

    void zoltaPgReport(int level, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const ArgumentsEnd end(args);
        reportV(level, nullptr, format, args);
    }

    void zoltaPgReportDetail(int level, const char* detail, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const ArgumentsEnd end(args);
        reportV(level, detail, format, args);
    }
}
