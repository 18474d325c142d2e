/*
 * Appends written bytes straight to a caller's char array, emptied at construction; nothing is
 * buffered, so flush has no work and tell is the array's length.
 */
#include "base/array_output.h"

#include <climits>
#include <cstring>
#include <new>

#include "base/array.h"

namespace velmor
{
    ArrayOutput::ArrayOutput(Array<char>& target) : _target(target)
    {
        _target.clear();
    }

    ArrayOutput::~ArrayOutput()
    {
    }

    void ArrayOutput::write(const void* data, int size)
    {
        if (size <= 0)
            return;
        int old = _target.size();
        // The array is addressed by int: a length past INT_MAX cannot be held.
        if (size > INT_MAX - old)
            throw std::bad_alloc();
        // May move the block, so ptr() is read afterwards; old marks where the new bytes start.
        _target.resize(old + size);
        memcpy(_target.ptr() + old, data, (size_t)size);
    }

    void ArrayOutput::flush()
    {
    }

    long long ArrayOutput::tell() const
    {
        return _target.size();
    }

    void ArrayOutput::clear()
    {
        _target.clear();
    }
}
