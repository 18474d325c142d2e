// ZoltaPgGuard: one server-call guard. A server error raised inside ZOLTA_GUARD_BEGIN ...
// ZOLTA_GUARD_END is caught at the guard's jump target, copied, cleared from the server's
// error state and thrown again as a C++ exception; a cancel stays a ZoltaPgCanceled.
//
// The block between the two macros is left by a server longjmp, so it must hold no C++
// object with a destructor: only server calls, plain data and calls of functions that
// have guards of their own.
#pragma once

#include <setjmp.h>

#include "base/array.h"
#include "zolta_pg_error.h"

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

#define ZOLTA_GUARD_BEGIN                                                                                              \
    {                                                                                                                  \
        ::zolta::ZoltaPgGuard _zoltaGuard;                                                                             \
        sigjmp_buf _zoltaJump;                                                                                         \
        if (sigsetjmp(_zoltaJump, 0) == 0)                                                                             \
        {                                                                                                              \
            _zoltaGuard.enter(&_zoltaJump);                                                                            \
            try                                                                                                        \
            {

// ErrorClass is thrown with format (a literal with one %s for the server's message).
#define ZOLTA_GUARD_END(ErrorClass, format)                                                                            \
            }                                                                                                          \
            catch (...)                                                                                                \
            {                                                                                                          \
                _zoltaGuard.leaveOnException();                                                                        \
                throw;                                                                                                 \
            }                                                                                                          \
        }                                                                                                              \
        else                                                                                                           \
            _zoltaGuard.capture(false);                                                                                \
        _zoltaGuard.leave();                                                                                           \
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
