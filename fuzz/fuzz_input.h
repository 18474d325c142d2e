// Shared by the fuzz targets: the input size cap, so that runs look for bugs rather than
// for the (expected) slowness of very large inputs, and one guarded read of the input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/buffer_scanner.h"
#include "base/exception.h"

namespace zolta_fuzz
{
    constexpr size_t MAX_INPUT_SIZE = 64 * 1024;

    inline bool tooLarge(size_t size)
    {
        return size > MAX_INPUT_SIZE;
    }

    // The input read by a fresh Loader into a fresh Target through load. A clean toolkit
    // error is an answer; anything else (a sanitizer report, another exception) is a finding.
    template <typename Loader, typename Target>
    void readInto(const uint8_t* data, size_t size, void (Loader::*load)(Target&))
    {
        try
        {
            velmor::BufferScanner scanner(data, static_cast<int>(size));
            Loader loader(scanner);
            Target target;
            (loader.*load)(target);
        }
        catch (velmor::Exception&)
        {
        }
    }
}
