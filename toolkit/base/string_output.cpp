/*
 * Appends bytes to the caller's string, whose whole length is the position reported.
 */
#include "base/string_output.h"

namespace velmor
{
    StringOutput::StringOutput(std::string& target) : _target(target)
    {
    }

    StringOutput::~StringOutput()
    {
    }

    void StringOutput::write(const void* data, int size)
    {
        // A negative size must stop here: cast to size_t it would become huge.
        if (size <= 0)
            return;
        _target.append(static_cast<const char*>(data), (size_t)size);
    }

    void StringOutput::flush()
    {
    }

    long long StringOutput::tell() const
    {
        return (long long)_target.size();
    }

    void StringOutput::clear()
    {
        _target.clear();
    }
}
