// ReusableObjArray: array of constructed objects (typically Arrays) that are emptied and
// handed out again instead of destroyed, so work arrays stop allocating after first use.
#pragma once

#include <new>

#include "base/array.h"
#include "base/non_copyable.h"

namespace velmor
{
    template <typename T> class ReusableObjArray : public NonCopyable
    {
    public:
        ReusableObjArray() : _count(0)
        {
        }

        ~ReusableObjArray()
        {
            for (int i = 0; i < _storage.size(); i++)
                _storage[i].~T();
        }

        // The next object: a fresh one, or a kept one emptied with its own clear().
        // Growth moves the objects, so earlier references do not survive a push().
        T& push()
        {
            if (_count == _storage.size())
            {
                T* slot = &_storage.push();
                try
                {
                    new (slot) T();
                }
                catch (...)
                {
                    _storage.pop();
                    throw;
                }
                _count++;
                return *slot;
            }
            T& object = _storage[_count];
            object.clear();
            _count++;
            return object;
        }

        // Hands out exactly n objects: a smaller n keeps the objects beyond it for reuse,
        // a larger one pushes (and so empties or constructs) the missing ones.
        void resize(int n)
        {
            if (n < _count)
                _count = n < 0 ? 0 : n;
            while (_count < n)
                push();
        }

        // Checked against the constructed objects, not only those handed out.
        T& at(int index)
        {
            return _storage[index];
        }

        const T& at(int index) const
        {
            return _storage[index];
        }

        T& operator[](int index)
        {
            return _storage[index];
        }

        const T& operator[](int index) const
        {
            return _storage[index];
        }

        int size() const noexcept
        {
            return _count;
        }

        void clear() noexcept
        {
            _count = 0;
        }

    private:
        Array<T> _storage; // the first _storage.size() elements are constructed objects
        int _count;
    };
}
