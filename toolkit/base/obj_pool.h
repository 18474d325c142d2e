// ObjPool: a Pool with the same slots and operations, used for small per-atom sets such
// as the attachment-point indices of template atoms.
#pragma once

#include "base/array_memory.h"
#include "base/pool.h"

namespace velmor
{
    // A molecule holds one such set per template atom, a million of them in a long
    // sequence, each with two or three entries: a set starts with room for a few slots
    // (not a graph's first block), and the set object itself, a heap block of its own,
    // counts against the call's memory like the slots it holds.
    template <typename T> class ObjPool : public Pool<T>
    {
    public:
        ObjPool() : Pool<T>(_FIRST_SET_BLOCK)
        {
            ArrayMemory::grow(0, _COUNTED_BYTES);
        }

        ~ObjPool()
        {
            ArrayMemory::release(_COUNTED_BYTES);
        }

    private:
        enum
        {
            _FIRST_SET_BLOCK = 4
        };

        // The object with the allocator's header.
        static constexpr size_t _COUNTED_BYTES = sizeof(Pool<T>) + 2 * sizeof(void*);
    };
}
