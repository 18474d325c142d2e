// The one way into RapidJSON: it fixes the library's settings before its first header, so
// every source sees the same ones. A failed internal check of the library throws
// JsonAssertError instead of aborting the process, since the checks guard values that come
// from user input (a typed access on a value of another type, a missing member).
#pragma once

#include <stdexcept>

#ifndef RAPIDJSON_HAS_STDSTRING
#define RAPIDJSON_HAS_STDSTRING 1
#endif

namespace velmor
{
    class JsonAssertError : public std::logic_error
    {
    public:
        using std::logic_error::logic_error;
    };
}

#ifndef RAPIDJSON_ASSERT
#define RAPIDJSON_ASSERT(x) \
    ((x) ? static_cast<void>(0) : throw ::velmor::JsonAssertError("json: internal check failed: " #x))
#endif

#include <rapidjson/rapidjson.h>
