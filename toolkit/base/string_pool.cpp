#include "base/string_pool.h"

#include <cstring>

#include "base/container_errors.h"

namespace velmor
{
    StringPool::StringPool() = default;

    StringPool::~StringPool() = default;

    int StringPool::add(const char* str)
    {
        return _add(str, -1);
    }

    int StringPool::add(Array<char>& text)
    {
        return _add(text.ptr(), text.size());
    }

    int StringPool::add(int size)
    {
        return _add(nullptr, size);
    }

    int StringPool::_add(const char* str, int size)
    {
        // Checked before a slot is taken so that the misuse leaves the pool unchanged.
        if (size == -1 && str == nullptr)
            throw Error("Internal error: size == -1 && str == 0");
        if (size < -1)
            throw Error("add(): negative size %d", size);
        if (size == -1)
            size = static_cast<int>(std::strlen(str));

        int index = _pool.add();
        try
        {
            _pool.at(index) = index;
            if (static_cast<std::size_t>(index) >= _storage.size())
                _storage.resize(static_cast<std::size_t>(index) + 1);
            Array<char>& buffer = _storage[index];
            buffer.resize(size + 1);
            if (str != nullptr && size > 0)
                std::memcpy(buffer.ptr(), str, size);
            buffer[size] = 0;
        }
        catch (...)
        {
            // A half-written buffer must not be reachable as a string.
            _pool.remove(index);
            throw;
        }
        return index;
    }

    Array<char>& StringPool::_buffer(int i)
    {
        if (i < 0 || static_cast<std::size_t>(i) >= _storage.size())
            throw PtrArrayError("at(): invalid index %d (size=%d)", i, static_cast<int>(_storage.size()));
        return _storage[i];
    }

    char* StringPool::at(int i)
    {
        // A slot in use always has its buffer (the slot's element is its own index).
        return _storage[_pool.at(i)].ptr();
    }

    const char* StringPool::at(int i) const
    {
        return _storage[_pool.at(i)].ptr();
    }

    void StringPool::set(int i, const char* str)
    {
        Array<char>& buffer = _buffer(i);
        const int length = static_cast<int>(std::strlen(str));
        // str may be a text inside this very buffer (set(i, at(i) + 1)): such a text
        // never needs a larger buffer, so resize keeps the block and memmove copies it.
        buffer.resize(length + 1);
        std::memmove(buffer.ptr(), str, length);
        buffer[length] = 0;
        _pool.at(i);
    }

    void StringPool::remove(int i)
    {
        _pool.remove(i);
    }

    void StringPool::clear()
    {
        _pool.clear();
    }

    int StringPool::begin() const
    {
        return _pool.begin();
    }

    int StringPool::next(int i) const
    {
        return _pool.next(i);
    }

    int StringPool::end() const
    {
        return _pool.end();
    }

    StringPool::PoolAuto StringPool::elements() const
    {
        return PoolAuto(*this);
    }
}
