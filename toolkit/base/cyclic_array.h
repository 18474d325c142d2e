// CyclicArray: a ring of elements addressed by any int, reduced modulo the ring length.
#pragma once

#include "base/array.h"

namespace velmor
{
    template <typename T> class CyclicArray
    {
    public:
        // Sets the ring length; the elements are uninitialised.
        void setSize(int n)
        {
            _array.resize(n);
        }

        int size() const noexcept
        {
            return _array.size();
        }

        T& at(int index)
        {
            return _array[_wrap(index)];
        }

        const T& at(int index) const
        {
            return _array[_wrap(index)];
        }

        T& operator[](int index)
        {
            return at(index);
        }

        const T& operator[](int index) const
        {
            return at(index);
        }

    private:
        int _wrap(int index) const
        {
            const int length = _array.size();
            if (length == 0)
                throw CyclicArrayError("Zero length");
            const int w = index % length;
            return w < 0 ? w + length : w;
        }

        Array<T> _array;
    };
}
