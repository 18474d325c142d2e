// Writing a converted structure into ZoltaCore's result buffer as the zero-ended text the C
// API hands out; used by the conversions and the highlighted reaction.
#pragma once

#include "base/array.h"
#include "base/array_output.h"

namespace zolta
{
    // write(output) puts the text into the emptied buffer.
    template <typename Write> const char* writeTextResult(velmor::Array<char>& result, Write write)
    {
        result.clear();
        velmor::ArrayOutput output(result);
        write(output);
        result.push(0);
        return result.ptr();
    }
}
