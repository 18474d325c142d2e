// zoltaPgServerCall: runs a lambda of server calls inside a server-call guard; a server
// error leaves it as ZoltaPgServerFailure carrying the server's message alone, so that
// the storage classes can rethrow it with their own message and numbers. A cancel stays
// a ZoltaPgCanceled.
#pragma once

#include "pg_common/zolta_pg_guard.h"

namespace zolta
{
    class ZoltaPgServerFailure : public velmor::Exception
    {
    public:
        explicit ZoltaPgServerFailure(const char* format, ...) VELMOR_PRINTF(2, 3) : velmor::Exception("%s", "")
        {
            va_list args;
            va_start(args, format);
            _appendV(format, args);
            va_end(args);
        }
    };

    // The lambda runs where a server longjmp may leave it: it must create no C++ object
    // with a destructor.
    template <typename Call>
    void zoltaPgServerCall(Call&& call)
    {
        ZOLTA_GUARD_BEGIN
        {
            call();
        }
        ZOLTA_GUARD_END(ZoltaPgServerFailure, "%s");
    }
}
