// ZoltaPgGuard and the calls made under it: the one way the server-facing code calls a
// server function that can raise an error. A server error raised inside the guarded call
// is caught at the guard's jump target, copied, cleared from the server's error state and
// thrown again as a C++ exception; a cancel stays a ZoltaPgCanceled.
//
// The call is a lambda, which a server longjmp leaves, so it must hold no C++ object with
// a destructor: only server calls, plain data and calls of functions that have guards of
// their own. Being a lambda, it cannot leave the guarded block by return, break or goto,
// which would skip restoring the server's exception stack.
//
//   zoltaPgGuardedCall<ErrorClass>(format, call)   the server's error as ErrorClass
//   zoltaPgGuardedCallOrWarn(format, call)         in destructors: a WARNING, no throw
//   zoltaPgGuardedCallKeepingError(call)           the server's error kept whole
//
// Each is a template whose lambda inlines into it: no allocation and no virtual call per
// server call. No other form (PG_TRY, a hand-written sigsetjmp, ZOLTA_GUARD_* at a call
// site) guards a server call outside this header.
#pragma once

#include <setjmp.h>

#include "base/array.h"
#include "zolta_pg_error.h"

// The server's copy of an error (utils/elog.h), kept out of this widely included header.
struct ErrorData;

namespace zolta
{
    class ZoltaPgGuard
    {
    public:
        // Saves the server's exception stack, error-context stack and memory context, then
        // makes target the exception stack.
        void enter(sigjmp_buf* target);
        // At the jump target: restores the saved state, takes the server's message and
        // clears its error state. A cancel is thrown at once unless quiet is set; a quiet
        // guard instead asks the server to cancel again at its next interrupt check.
        void capture(bool quiet);
        // At the jump target, instead of capture: restores the saved state and hands back
        // the server's error whole (allocated in the memory context saved on entry), with
        // the server's error state cleared.
        ErrorData* keep();
        // End of the block: the exception stack and error-context stack as on entry.
        void leave();
        // An exception of our own leaves the block: the memory context is restored too.
        void leaveOnException();

        bool failed() const
        {
            return _failed;
        }
        const char* message() const
        {
            return _message.size() > 0 ? _message.ptr() : "";
        }

    private:
        sigjmp_buf* _savedStack = nullptr;
        void* _savedContextStack = nullptr;
        void* _savedMemory = nullptr;
        velmor::Array<char> _message;
        bool _failed = false;
    };

    // A server report below ERROR (DEBUG1, NOTICE, WARNING) made from code that owns C++
    // objects: should the report itself fail, that arrives as a ZoltaPgError, not as a
    // jump over their destructors. The text is formatted whole, however long.
    void zoltaPgReport(int level, const char* format, ...) VELMOR_PRINTF(2, 3);
    // The same with a DETAIL line (none when detail is null or empty).
    void zoltaPgReportDetail(int level, const char* detail, const char* format, ...) VELMOR_PRINTF(3, 4);

    // The WARNING of a destructor-variant guard, kept out of line so that this header
    // needs no server header.
    void zoltaPgGuardWarning(const char* format, ...) VELMOR_PRINTF(1, 2);
}

// The guarded block, written out by the three calls below and used nowhere else. The guard
// and the jump target live in the frame that calls sigsetjmp, so they stay valid at the
// jump target.
#define ZOLTA_GUARD_BEGIN                                                                                              \
    {                                                                                                                  \
        ::zolta::ZoltaPgGuard _zoltaGuard;                                                                             \
        sigjmp_buf _zoltaJump;                                                                                         \
        if (sigsetjmp(_zoltaJump, 0) == 0)                                                                             \
        {                                                                                                              \
            _zoltaGuard.enter(&_zoltaJump);                                                                            \
            try                                                                                                        \
            {

// Closes the block: an exception of our own goes on, the jump target runs atJump, and the
// server's exception stack and error-context stack are as on entry.
#define ZOLTA_GUARD_CLOSE(atJump)                                                                                      \
            }                                                                                                          \
            catch (...)                                                                                                \
            {                                                                                                          \
                _zoltaGuard.leaveOnException();                                                                        \
                throw;                                                                                                 \
            }                                                                                                          \
        }                                                                                                              \
        else                                                                                                           \
            atJump;                                                                                                    \
        _zoltaGuard.leave();

// ErrorClass is thrown with format (a literal with one %s for the server's message).
#define ZOLTA_GUARD_END(ErrorClass, format)                                                                            \
    ZOLTA_GUARD_CLOSE(_zoltaGuard.capture(false))                                                                      \
        if (_zoltaGuard.failed())                                                                                      \
            throw ErrorClass(format, _zoltaGuard.message());                                                           \
    }

// For destructors: a failure becomes a WARNING with format and nothing is thrown, not even
// an exception of a nested guard.
#define ZOLTA_GUARD_END_WARNING(format)                                                                                \
            }                                                                                                          \
            catch (...)                                                                                                \
            {                                                                                                          \
                _zoltaGuard.leaveOnException();                                                                        \
            }                                                                                                          \
        }                                                                                                              \
        else                                                                                                           \
            _zoltaGuard.capture(true);                                                                                 \
        _zoltaGuard.leave();                                                                                           \
        if (_zoltaGuard.failed())                                                                                      \
            ::zolta::zoltaPgGuardWarning(format, _zoltaGuard.message());                                               \
    }

// The server's error, a cancel too, is stored whole in kept (an ErrorData*) and nothing is
// thrown.
#define ZOLTA_GUARD_END_KEEPING(kept)                                                                                  \
    ZOLTA_GUARD_CLOSE(kept = _zoltaGuard.keep())                                                                       \
    }

namespace zolta
{
    // Runs call under a guard: a server error leaves it as ErrorClass(format, the server's
    // message), format being a literal with one %s; a cancel leaves it as ZoltaPgCanceled.
    template <typename ErrorClass, typename Call>
    void zoltaPgGuardedCall(const char* format, Call&& call)
    {
        ZOLTA_GUARD_BEGIN
        {
            call();
        }
        ZOLTA_GUARD_END(ErrorClass, format);
    }

    // For destructors and clean-up after a failure: a server error becomes a WARNING with
    // format and nothing is thrown; a cancel is asked for again at the server's next
    // interrupt check.
    template <typename Call>
    void zoltaPgGuardedCallOrWarn(const char* format, Call&& call)
    {
        ZOLTA_GUARD_BEGIN
        {
            call();
        }
        ZOLTA_GUARD_END_WARNING(format);
    }

    // For a server routine that calls back into code of ours, such as a table's build
    // scan: its error, with its SQLSTATE, detail and context, a cancel too, is handed back
    // (null when call ended normally) so that the caller can destroy its C++ objects first
    // and then raise it again with ReThrowError.
    template <typename Call>
    ErrorData* zoltaPgGuardedCallKeepingError(Call&& call)
    {
        ErrorData* volatile kept = nullptr;
        ZOLTA_GUARD_BEGIN
        {
            call();
        }
        ZOLTA_GUARD_END_KEEPING(kept);
        return kept;
    }
}
