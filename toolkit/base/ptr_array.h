// PtrArray: array of exclusively owned objects (possibly null slots); destroying or
// shrinking the array deletes the objects it owns.
#pragma once

#include <memory>
#include <vector>

#include "base/container_errors.h"
#include "base/non_copyable.h"

namespace velmor
{
    template <typename T> class PtrArray : public NonCopyable
    {
    public:
        PtrArray() = default;

        int size() const noexcept
        {
            return static_cast<int>(_slots.size());
        }

        T& at(int index)
        {
            _check("at", index);
            return *_slots[index];
        }

        const T& at(int index) const
        {
            _check("at", index);
            return *_slots[index];
        }

        T& operator[](int index)
        {
            return at(index);
        }

        const T& operator[](int index) const
        {
            return at(index);
        }

        // The pointer in the slot, possibly null.
        T* getPtr(int index) const
        {
            _check("getPtr", index);
            return _slots[index].get();
        }

        T& add()
        {
            return *add(std::unique_ptr<T>(new T()));
        }

        T* add(std::unique_ptr<T> object)
        {
            if (!object)
                throw PtrArrayError("add(): null unique_ptr is not allowed; use expand() for null slots");
            _slots.push_back(std::move(object));
            return _slots.back().get();
        }

        // Fills an empty slot; an occupied one is refused and object is deleted.
        void set(int index, std::unique_ptr<T> object)
        {
            _check("set", index);
            if (_slots[index])
                throw PtrArrayError("object #%d already set", index);
            _slots[index] = std::move(object);
        }

        void reset(int index)
        {
            _check("reset", index);
            _slots[index].reset();
        }

        // Hands the object of the slot to the caller and leaves the slot null.
        std::unique_ptr<T> release(int index)
        {
            _check("release", index);
            return std::move(_slots[index]);
        }

        void remove(int index)
        {
            _check("remove", index);
            _slots.erase(_slots.begin() + index);
        }

        // New slots get default-constructed objects; dropped slots delete theirs.
        void resize(int n)
        {
            if (n < 0)
                throw PtrArrayError("resize(): negative size %d", n);
            const int old = size();
            if (n <= old)
            {
                _slots.resize(n);
                return;
            }
            _reserve(n);
            for (int i = old; i < n; i++)
                _slots.push_back(std::unique_ptr<T>(new T()));
        }

        // Grows the array with null slots up to n entries; never shrinks it.
        void expand(int n)
        {
            if (n <= size())
                return;
            _reserve(n);
            _slots.resize(n);
        }

        T& top()
        {
            if (_slots.empty())
                throw PtrArrayError("top(): array is empty");
            return *_slots.back();
        }

        // Removes the last slot and hands its object to the caller.
        std::unique_ptr<T> pop()
        {
            if (_slots.empty())
                throw PtrArrayError("stack underflow");
            std::unique_ptr<T> object = std::move(_slots.back());
            _slots.pop_back();
            return object;
        }

        void popDelete()
        {
            pop();
        }

        void clear() noexcept
        {
            _slots.clear();
        }

    private:
        // Growth by one slot at a time (one atom, one bond) must stay amortised: reserving
        // exactly n would copy the whole array on every call.
        void _reserve(int n)
        {
            const size_t wanted = static_cast<size_t>(n);
            if (wanted > _slots.capacity())
                _slots.reserve(wanted > 2 * _slots.capacity() ? wanted : 2 * _slots.capacity());
        }

        void _check(const char* operation, int index) const
        {
            if (index < 0 || index >= size())
                throw PtrArrayError("%s(): invalid index %d (size=%d)", operation, index, size());
        }

        std::vector<std::unique_ptr<T>> _slots;
    };
}
