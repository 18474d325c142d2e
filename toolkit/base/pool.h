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
        Pool() : Pool(_FIRST_BLOCK)
        {
        }

        // Returns a slot now in use; its element is uninitialised (or holds the bytes of
        // a removed element) and must be written by the caller. Freed slots are handed
        // out last-freed first before the pool grows.
        int add()
        {
            if (_first == -1)
            {
                // A pool of a small temporary graph starts with room for _FIRST_BLOCK
                // slots instead of growing through several tiny blocks.
                if (_slots.size() == 0)
                    _slots.reserve(_firstBlock);
                _slots.push().next = -2;
                _size++;
                return _slots.size() - 1;
            }
            const int index = _first;
            _Slot& slot = _slots.ptr()[index];
            if (slot.next == -2)
                throw PoolError("internal error: index %d is used in add()", index);
            _first = slot.next;
            slot.next = -2;
            _size++;
            return index;
        }

        // A slot now in use holding a copy of value.
        int add(const T& value)
        {
            const int index = add();
            _slots.ptr()[index].item = value;
            return index;
        }

        // An index outside the slots raises the array's own bounds error first.
        T& at(int index)
        {
            _Slot& slot = _slots[index];
            if (slot.next != -2)
                _throwUnused(index);
            return slot.item;
        }

        const T& at(int index) const
        {
            const _Slot& slot = _slots[index];
            if (slot.next != -2)
                _throwUnused(index);
            return slot.item;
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
            _Slot& slot = _slots[index];
            if (slot.next != -2)
                throw PoolError("trying to remove unused element #%d", index);
            slot.next = _first;
            _first = index;
            _size--;
        }

        int size() const noexcept
        {
            return _size;
        }

        bool hasElement(int index) const
        {
            return _slots[index].next == -2;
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
            return _slots.size();
        }

        // Room for n slots in all without growing again (a caller that knows the final size).
        void reserve(int n)
        {
            _slots.reserve(n);
        }

        // Forgets every slot; the array keeps its block.
        void clear() noexcept
        {
            _slots.clear();
            _size = 0;
            _first = -1;
        }

    protected:
        // A pool whose first addition reserves room for firstBlock slots.
        explicit Pool(int firstBlock) : _size(0), _first(-1), _firstBlock(firstBlock)
        {
        }

    private:
        enum
        {
            _FIRST_BLOCK = 16
        };

        struct _Slot
        {
            T item;
            int next; // -2: in use; else the next free slot, -1 ending the free list
        };

        [[noreturn]] static void _throwUnused(int index)
        {
            throw PoolError("access to unused element %d", index);
        }

        int _nextUsed(int from) const noexcept
        {
            const int count = _slots.size();
            const _Slot* slots = _slots.ptr();
            for (int i = from; i < count; i++)
                if (slots[i].next == -2)
                    return i;
            return count;
        }

        Array<_Slot> _slots;
        int _size;
        int _first;
        int _firstBlock;
    };
}
