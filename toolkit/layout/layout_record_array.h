// LayoutRecordArray: the records of a layout graph's vertices or edges, by value in one
// block (a graph copy makes one per vertex and edge, and the layout makes many copies);
// indices are checked as a pointer array checks them, with the same messages.
#pragma once

#include <vector>

#include "base/container_errors.h"

namespace velmor
{
    // The error of a record index outside the array, out of line.
    [[noreturn]] void throwLayoutRecordIndex(int index, int size);

    template <typename T> class LayoutRecordArray
    {
    public:
        int size() const
        {
            return static_cast<int>(_records.size());
        }

        void clear()
        {
            _records.clear();
        }

        void reserve(int n)
        {
            if (n > 0)
                _records.reserve(static_cast<size_t>(n));
        }

        // New records are zero records.
        void resize(int n)
        {
            if (n < 0)
                throw PtrArrayError("resize(): negative size %d", n);
            _records.resize(static_cast<size_t>(n));
        }

        T& at(int index)
        {
            _check(index);
            return _records[static_cast<size_t>(index)];
        }

        const T& at(int index) const
        {
            _check(index);
            return _records[static_cast<size_t>(index)];
        }

    private:
        void _check(int index) const
        {
            if (static_cast<unsigned>(index) >= _records.size())
                throwLayoutRecordIndex(index, size());
        }

        std::vector<T> _records;
    };
}
