// Pool: slots of plain elements with a free list. Slot indices stay valid until the slot
// is removed, so graphs, trees and string pools address their items by them.
#pragma once

#include "base/array.h"
#include "base/non_copyable.h"

namespace velmor
{
    template <typename T> class Pool : public NonCopyable
    {
    public:
        Pool() : _size(0), _first(-1)
        {
        }

        // Returns a slot now in use; its element is uninitialised (or holds the bytes of
        // a removed element) and must be written by the caller. Freed slots are handed
        // out last-freed first before the pool grows.
        int add()
        {
            if (_first == -1)
            {
                _items.push();
                try
                {
                    _next.push(-2);
                }
                catch (...)
                {
                    _items.pop();
                    throw;
                }
                _size++;
                return _items.size() - 1;
            }
            const int index = _first;
            if (_next[index] == -2)
                throw PoolError("internal error: index %d is used in add()", index);
            _first = _next[index];
            _next[index] = -2;
            _size++;
            return index;
        }

        T& at(int index)
        {
            _checkUsed(index);
            return _items[index];
        }

        const T& at(int index) const
        {
            _checkUsed(index);
            return _items[index];
        }

        T& operator[](int index)
        {
            return at(index);
        }

        const T& operator[](int index) const
        {
            return at(index);
        }

        void remove(int index)
        {
            if (_next[index] != -2)
                throw PoolError("trying to remove unused element #%d", index);
            _next[index] = _first;
            _first = index;
            _size--;
        }

        int size() const noexcept
        {
            return _size;
        }

        bool hasElement(int index) const
        {
            return _next[index] == -2;
        }

        int begin() const
        {
            return _nextUsed(0);
        }

        int next(int index) const
        {
            return _nextUsed(index + 1);
        }

        int end() const noexcept
        {
            return _items.size();
        }

        // Forgets every slot; the arrays keep their blocks.
        void clear() noexcept
        {
            _items.clear();
            _next.clear();
            _size = 0;
            _first = -1;
        }

    private:
        void _checkUsed(int index) const
        {
            if (_next[index] != -2)
                throw PoolError("access to unused element %d", index);
        }

        int _nextUsed(int from) const noexcept
        {
            const int count = _next.size();
            const int* next = _next.ptr();
            for (int i = from; i < count; i++)
                if (next[i] == -2)
                    return i;
            return _items.size();
        }

        Array<T> _items;
        Array<int> _next; // -2: in use; else the next free slot, -1 ending the free list
        int _size;
        int _first;
    };
}
