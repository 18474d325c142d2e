// The nul-terminated texts that S-group and template records keep in char arrays, as the
// tests set and read them.
#pragma once

#include <cstring>
#include <string>

#include "base/array.h"

namespace velmor::test
{
    inline void setText(Array<char>& target, const char* value)
    {
        target.copy(value, static_cast<int>(std::strlen(value)) + 1);
    }

    inline std::string text(const Array<char>& a)
    {
        return a.size() == 0 ? std::string() : std::string(a.ptr());
    }
}
