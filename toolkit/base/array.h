// Array: the toolkit's growable array of plain elements, addressed by 32-bit int
// indices with a bounds check on every access. Used for nearly all toolkit data:
// attributes, index lists, text buffers, stacks and work arrays.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "base/array_memory.h"
#include "base/container_errors.h"

namespace velmor
{
    template <typename T> class Array
    {
    public:
        Array() noexcept : _array(nullptr), _reserved(0), _length(0)
        {
        }

        Array(Array&& other) noexcept : _array(other._array), _reserved(other._reserved), _length(other._length)
        {
            other._array = nullptr;
            other._reserved = 0;
            other._length = 0;
        }

        Array(const Array&) = delete;
        Array& operator=(const Array&) = delete;

        ~Array()
        {
            // Elements are plain data: the owner of any constructed objects in the
            // block (ReusableObjArray) destroys them before this runs.
            if (_array != nullptr)
                ArrayMemory::release(sizeof(T) * static_cast<size_t>(_reserved));
            std::free(_array);
            _array = nullptr;
            _reserved = 0;
            _length = 0;
        }

        // Ensures room for n elements; the only operation that allocates. An empty array
        // gives its block back first instead of copying it. Out of memory throws
        // std::bad_alloc and keeps the previous block.
        void reserve(int n)
        {
            if (n < 0)
                throw ArrayError("to_reserve = %d", n);
            if (n <= _reserved)
                return;
            if (_length < 1 && _array != nullptr)
            {
                ArrayMemory::release(sizeof(T) * static_cast<size_t>(_reserved));
                std::free(_array);
                _array = nullptr;
                _reserved = 0;
                _length = 0;
            }
            _relocate(n);
            _reserved = n;
        }

        void clear() noexcept
        {
            _length = 0;
        }

        int size() const noexcept
        {
            return _length;
        }

        T* ptr() noexcept
        {
            return _array;
        }

        const T* ptr() const noexcept
        {
            return _array;
        }

        T& at(int index)
        {
            _checkIndex(index);
            return _array[index];
        }

        const T& at(int index) const
        {
            _checkIndex(index);
            return _array[index];
        }

        T& operator[](int index)
        {
            _checkIndex(index);
            return _array[index];
        }

        const T& operator[](int index) const
        {
            _checkIndex(index);
            return _array[index];
        }

        // Appends one uninitialised element.
        T& push()
        {
            if (_length == _reserved)
                reserve(_grow(2 * (static_cast<int64_t>(_length) + 1) + 2));
            return _array[_length++];
        }

        // Appends a copy of value; value may be an element of this array.
        T& push(const T& value)
        {
            if (_length == _reserved)
            {
                const int wanted = _grow(2 * (static_cast<int64_t>(_length) + 1) + 2);
                if constexpr (std::is_trivially_copyable<T>::value)
                {
                    const T copy = value;
                    reserve(wanted);
                    return _emplaceBack(copy);
                }
                else if (_contains(&value))
                {
                    const int64_t at = &value - _array;
                    reserve(wanted);
                    return _emplaceBack(_array[at]);
                }
                else
                    reserve(wanted);
            }
            return _emplaceBack(value);
        }

        // The returned slot stays valid until the array next grows or is written.
        T& pop()
        {
            if (_length <= 0)
                throw ArrayError("stack underflow");
            return _array[--_length];
        }

        T& top()
        {
            if (_length <= 0)
                throw ArrayError("stack underflow");
            return _array[_length - 1];
        }

        const T& top() const
        {
            if (_length <= 0)
                throw ArrayError("stack underflow");
            return _array[_length - 1];
        }

        // New elements are uninitialised; n >= 0 is the caller's contract.
        void resize(int n)
        {
            if (n > _reserved)
                reserve(_grow(2 * static_cast<int64_t>(n) + 2));
            _length = n;
        }

        // Like resize, but growth beyond the capacity drops the old contents.
        void resizeDiscard(int n)
        {
            if (n > _reserved)
            {
                const int wanted = _grow(2 * static_cast<int64_t>(n) + 2);
                _length = 0;
                reserve(wanted);
            }
            _length = n;
        }

        // Replaces the contents by the n elements at src (which may lie inside this array).
        void copy(const T* src, int n)
        {
            if (n <= 0)
            {
                _length = 0;
                return;
            }
            // n valid elements at src inside our own block fit the capacity, so the
            // block never moves under a source taken from this array.
            if (n > _reserved)
            {
                const int wanted = _grow(2 * static_cast<int64_t>(n) + 2);
                _length = 0;
                reserve(wanted);
            }
            if (src != _array)
                _copyElements(_array, src, n);
            _length = n;
        }

        void copy(const Array& other)
        {
            if (&other == this)
                return;
            copy(other._array, other._length);
        }

        // Appends all elements of other (which may be this array).
        void concat(const Array& other)
        {
            const int count = other._length;
            if (count <= 0)
                return;
            const int64_t needed = static_cast<int64_t>(_length) + count;
            if (needed > _reserved)
                reserve(_grow(2 * needed + 2));
            // Read other's block only now: when other is this array, growth moved it.
            _copyElements(_array + _length, other._array, count);
            _length = static_cast<int>(needed);
        }

        // Appends copies of value until the array holds at least n elements.
        // value may be an element of this array: it is then re-read at its index after
        // every growth.
        void expandFill(int n, const T& value)
        {
            if (_contains(&value))
            {
                const int64_t index = &value - _array;
                while (_length < n)
                    push(_array[index]);
                return;
            }
            while (_length < n)
                push(value);
        }

        // Removes span elements from index, keeping the order of the rest.
        void remove(int index, int span = 1)
        {
            if (index < 0 || span < 0 || static_cast<int64_t>(index) + span > _length)
                throw ArrayError("remove(): invalid index %d with span %d (size=%d)", index, span, _length);
            if constexpr (std::is_trivially_copyable<T>::value)
            {
                std::memmove(static_cast<void*>(_array + index), _array + index + span,
                             sizeof(T) * (_length - index - span));
            }
            else
            {
                for (int i = index; i + span < _length; i++)
                    _array[i] = std::move(_array[i + span]);
            }
            _length -= span;
        }

        void swap(int i, int j)
        {
            if (i < 0 || i >= _length)
                throw ArrayError("swap(): invalid index %d (size=%d)", i, _length);
            if (j < 0 || j >= _length)
                throw ArrayError("swap(): invalid index %d (size=%d)", j, _length);
            if (i != j)
                std::swap(_array[i], _array[j]);
        }

        // Sorts so that cmp(element, next element, context) is never positive. cmp takes
        // its elements by value or by const reference. Not stable.
        template <typename Cmp> void qsort(Cmp cmp, void* context)
        {
            qsort(0, _length - 1, cmp, context);
        }

        // Sorts elements from..to, both included.
        template <typename Cmp> void qsort(int from, int to, Cmp cmp, void* context)
        {
            if (from >= to)
                return;
            _checkIndex(from);
            _checkIndex(to);
            if (to - from < 10)
                _insertionSort(from, to, cmp, context);
            _quickSort(from, to + 1, cmp, context);
        }

        // Ascending sort of an int range by 32-bit difference.
        void sortRange(int from, int to)
        {
            qsort(from, to, _intDifference, nullptr);
        }

        // Appends the text str; a stored terminator is continued over, not kept in the
        // middle. With keepZero the text stays NUL-terminated (the NUL is counted).
        void appendString(const char* str, bool keepZero)
        {
            static_assert(sizeof(T) == 1, "appendString() needs an array of char");
            const size_t length = std::strlen(str);
            if (length > static_cast<size_t>(std::numeric_limits<int>::max()))
                throw ArrayError("to_reserve = %d", _wrap(2 * static_cast<int64_t>(length) + 2));
            int start = _length;
            if (start > 0 && _array[start - 1] == 0)
                start--;
            const int64_t total = static_cast<int64_t>(start) + static_cast<int64_t>(length);
            if (total > _reserved)
            {
                if (_contains(reinterpret_cast<const T*>(str)))
                {
                    // As a byte count: the block it is measured in moves below.
                    const uintptr_t offset = reinterpret_cast<uintptr_t>(str) - reinterpret_cast<uintptr_t>(_array);
                    reserve(_grow(2 * total + 2));
                    str = reinterpret_cast<const char*>(_array) + offset;
                }
                else
                    reserve(_grow(2 * total + 2));
            }
            if (length > 0)
                std::memmove(_array + start, str, length);
            _length = static_cast<int>(total);
            if (keepZero)
                push(0);
        }

        void readString(const char* str, bool keepZero)
        {
            clear();
            appendString(str, keepZero);
        }

    private:
        // Kept out of line so that the inlined accessors stay small.
        [[noreturn, gnu::cold, gnu::noinline]] static void _throwIndex(int index, int length)
        {
            throw ArrayError("invalid index %d (size=%d)", index, length);
        }

        void _checkIndex(int index) const
        {
            if (static_cast<unsigned>(index) >= static_cast<unsigned>(_length))
                _throwIndex(index, _length);
        }

        bool _contains(const T* p) const noexcept
        {
            return _array != nullptr && std::less_equal<const T*>()(_array, p) && std::less<const T*>()(p, _array + _reserved);
        }

        // Growth sizes are 32-bit quantities; a size that does not fit is reported as the
        // (wrapped) value reserve() would have seen, never handed on as a small capacity.
        static int _wrap(int64_t n) noexcept
        {
            return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(n)));
        }

        static int _grow(int64_t n)
        {
            if (n > std::numeric_limits<int>::max())
                throw ArrayError("to_reserve = %d", _wrap(n));
            return static_cast<int>(n);
        }

        static int _intDifference(int a, int b, void*) noexcept
        {
            return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
        }

        // Moves the block to one of n elements. Plain data goes through realloc; other
        // element types (the constructed objects of ReusableObjArray) are move-constructed
        // into a fresh block, since bytewise relocation is only sound for trivial types.
        // The growth is counted first, so a block over the memory limit is never asked for.
        void _relocate(int n)
        {
            const size_t bytes = sizeof(T) * static_cast<size_t>(n);
            const size_t previous = _array != nullptr ? sizeof(T) * static_cast<size_t>(_reserved) : 0;
            ArrayMemory::grow(previous, bytes);
            if constexpr (std::is_trivially_copyable<T>::value)
            {
                void* block = std::realloc(_array, bytes);
                if (block == nullptr)
                {
                    ArrayMemory::release(bytes - previous);
                    throw std::bad_alloc();
                }
                _array = static_cast<T*>(block);
            }
            else
            {
                static_assert(std::is_nothrow_move_constructible<T>::value,
                              "Array elements must be trivially copyable or nothrow-movable");
                T* block = static_cast<T*>(std::malloc(bytes));
                if (block == nullptr)
                {
                    ArrayMemory::release(bytes - previous);
                    throw std::bad_alloc();
                }
                for (int i = 0; i < _length; i++)
                {
                    new (block + i) T(std::move(_array[i]));
                    _array[i].~T();
                }
                std::free(_array);
                _array = block;
            }
        }

        T& _emplaceBack(const T& value)
        {
            T* slot = _array + _length;
            if constexpr (std::is_trivially_copyable<T>::value)
                std::memcpy(static_cast<void*>(slot), &value, sizeof(T));
            else
                new (slot) T(value);
            _length++;
            return *slot;
        }

        // Copies n elements to dst (dst <= src when the ranges overlap).
        static void _copyElements(T* dst, const T* src, int n)
        {
            if constexpr (std::is_trivially_copyable<T>::value)
                std::memmove(static_cast<void*>(dst), src, sizeof(T) * static_cast<size_t>(n));
            else
                for (int i = 0; i < n; i++)
                    new (dst + i) T(src[i]);
        }

        template <typename Cmp> void _insertionSort(int from, int to, Cmp& cmp, void* context)
        {
            for (int i = from + 1; i <= to; i++)
                for (int j = i; j > from && cmp(_array[j - 1], _array[j], context) > 0; j--)
                    std::swap(_array[j - 1], _array[j]);
        }

        // Quicksort on [lo, hi) with the first element as pivot and an explicit stack.
        // The larger part always waits on the stack while the smaller one is processed,
        // so 32 entries cover every 32-bit length.
        template <typename Cmp> void _quickSort(int lo, int hi, Cmp& cmp, void* context)
        {
            struct Range
            {
                int lo, hi;
            };
            Range stack[32];
            int depth = 0;
            while (true)
            {
                int i = lo;
                int j = hi - 1;
                int p = lo;
                while (true)
                {
                    while (i < hi && i != p && cmp(_array[i], _array[p], context) < 0)
                        i++;
                    while (j > lo && (j == p || cmp(_array[j], _array[p], context) >= 0))
                        j--;
                    if (i >= j)
                        break;
                    std::swap(_array[i], _array[j]);
                    if (p == i)
                        p = j;
                    else if (p == j)
                        p = i;
                    j--;
                }
                const int k = j + 1;
                if (k == hi)
                {
                    if (depth == 0)
                        return;
                    depth--;
                    lo = stack[depth].lo;
                    hi = stack[depth].hi;
                    continue;
                }
                if (k - lo > hi - k)
                {
                    stack[depth++] = Range{lo, k};
                    lo = k;
                }
                else
                {
                    stack[depth++] = Range{k, hi};
                    hi = k;
                }
            }
        }

        T* _array;
        int _reserved;
        int _length;
    };

    // Work space of one pass for an owner made and dropped per call (a writer per
    // molecule): up to N elements live inside the owner, so a pass of common size takes no
    // allocation; a larger one takes an Array that later passes reuse.
    template <typename T, int N> class ScratchArray
    {
    public:
        ScratchArray() = default;
        ScratchArray(const ScratchArray&) = delete;
        ScratchArray& operator=(const ScratchArray&) = delete;

        // Room for n elements with unspecified contents, valid until the next call.
        T* take(int n)
        {
            if (n <= N)
                return _inline;
            _heap.resizeDiscard(n);
            return _heap.ptr();
        }

    private:
        T _inline[N];
        Array<T> _heap;
    };
}
