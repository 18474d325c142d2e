// Reading SQL arguments and making results for the chemistry functions: a structure
// argument is any variable-length value whose bytes go to the core, the other texts are
// zero-terminated strings, and SQL NULL reaches the core as an absent value.
#pragma once

#include <cstdint>
#include <cstring>

#include "pg_common/zolta_pg_server.h"
#include "pg_common/zolta_pg_text.h"

namespace zolta
{
    inline uintptr_t zoltaPgArgument(FunctionCallInfo fcinfo, int number)
    {
        return PG_NARGS() > number && !PG_ARGISNULL(number) ? PG_GETARG_DATUM(number) : 0;
    }

    // A text result from a zero-terminated string; false (SQL NULL) for a null string.
    inline bool zoltaPgTextResult(const char* string, uintptr_t& result)
    {
        if (string == nullptr)
            return false;
        ZoltaPgText text;
        text.initFromOutputText(string, static_cast<int>(std::strlen(string)));
        result = reinterpret_cast<uintptr_t>(text.release());
        return true;
    }

    inline bool zoltaPgBytesResult(const char* bytes, int length, uintptr_t& result)
    {
        if (bytes == nullptr)
            return false;
        ZoltaPgText text;
        text.initFromBuffer(bytes, length);
        result = reinterpret_cast<uintptr_t>(text.release());
        return true;
    }
}
