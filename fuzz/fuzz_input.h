// Shared by the fuzz targets: the input size cap, so that runs look for bugs rather than
// for the (expected) slowness of very large inputs.
#pragma once

#include <cstddef>

namespace zolta_fuzz
{
    constexpr size_t MAX_INPUT_SIZE = 64 * 1024;

    inline bool tooLarge(size_t size)
    {
        return size > MAX_INPUT_SIZE;
    }
}
