/*
 * Appends chunks to one buffer and notes in _offsets where each ends, so a chunk's size is the
 * difference of two neighbouring offsets. The leading 0 must be in place before the first add(),
 * which is why both the constructor and clear() push it.
 */
#include "base/chunk_storage.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

namespace velmor
{
    ChunkStorage::ChunkStorage()
    {
        _offsets.push(0);
    }

    void ChunkStorage::add(const void* data, int size)
    {
        const int last = _offsets.top();
        if (size < 0)
            throw Error("add(): negative size %d", size);
        if (static_cast<int64_t>(last) + size > std::numeric_limits<int>::max())
            throw Error("add(): chunk of %d bytes does not fit behind %d bytes", size, last);

        // data may lie inside our own buffer (re-adding a stored chunk), which growth moves.
        const char* source = static_cast<const char*>(data);
        const char* block = _data.ptr();
        // The library comparators order unrelated pointers reliably, which the built-in operators
        // do not promise.
        const bool inside = block != nullptr && std::less_equal<const char*>()(block, source) &&
                            std::less<const char*>()(source, block + last);
        // Kept as a distance, since the address may be stale after the resize.
        const int64_t sourceOffset = inside ? source - block : 0;

        _data.resize(last + size);
        try
        {
            _offsets.push(last + size);
        }
        catch (...)
        {
            // Keep the last offset equal to the data's size.
            _data.resize(last);
            throw;
        }
        if (inside)
            source = _data.ptr() + sourceOffset;
        // A size of 0 is valid and stores an empty chunk: two equal offsets in a row.
        if (size > 0)
            std::memcpy(_data.ptr() + last, source, size);
    }

    void ChunkStorage::add(const Array<char>& data)
    {
        add(data.ptr(), data.size());
    }

    void ChunkStorage::add(const char* text)
    {
        // "abc" takes 4 bytes, an empty text 1.
        add(text, static_cast<int>(std::strlen(text)) + 1);
    }

    char* ChunkStorage::get(int i)
    {
        return _data.ptr() + _offsets.at(i);
    }

    const char* ChunkStorage::get(int i) const
    {
        return _data.ptr() + _offsets.at(i);
    }

    int ChunkStorage::getSize(int i) const
    {
        // Chunks of 3 and 5 bytes give offsets 0, 3, 8, so getSize(1) is 8 - 3 = 5.
        const int start = _offsets.at(i);
        return _offsets.at(i + 1) - start;
    }

    int ChunkStorage::count() const
    {
        return _offsets.size() - 1;
    }

    void ChunkStorage::clear()
    {
        _data.clear();
        _offsets.clear();
        _offsets.push(0);
    }
}
