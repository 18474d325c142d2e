/*
 * Passes bytes to the C library's stdout buffer, counting those it accepted.
 */
#include "base/standard_output.h"

#include <cstdio>

namespace velmor
{
    StandardOutput::~StandardOutput()
    {
    }

    void StandardOutput::write(const void* data, int size)
    {
        if (size <= 0)
            return;
        // Written as one item, so anything but 1 means a short write, and _count stays as it was.
        if (fwrite(data, (size_t)size, 1, stdout) != 1)
            throw Error("error writing to standard output");
        _count += size;
    }

    void StandardOutput::flush()
    {
        if (fflush(stdout) != 0)
            throw Error("error writing to standard output");
    }

    long long StandardOutput::tell() const
    {
        return _count;
    }
}
