#include "base/string_pool.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/array_memory.h"
#include "base/container_errors.h"

namespace velmor
{
    namespace
    {
        // Shared blocks double from the first to the largest size: most pools (a map's
        // keys, a molecule's few aliases) hold a handful of texts and must stay small,
        // and the largest stays a few kilobytes, an ordinary heap block among the others
        // (a million short texts still fill only a few thousand). Texts longer than a
        // quarter of the largest block get a block of their own, so that little of a
        // shared block is left unused at its end.
        constexpr int kFirstSharedBlock = 64;
        constexpr int kLargestSharedBlock = 4 * 1024;
        constexpr int kOwnBlock = kLargestSharedBlock / 4;
    }

    StringPool::StringPool() = default;

    // What _growTexts counted: the whole capacity, which only it grows.
    StringPool::~StringPool()
    {
        ArrayMemory::release(_texts.capacity() * sizeof(_Text));
    }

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
            if (static_cast<std::size_t>(index) >= _texts.size())
                _growTexts(static_cast<std::size_t>(index) + 1);
            char* chars = _fit(_texts[index], size);
            if (str != nullptr && size > 0)
                std::memcpy(chars, str, size);
            chars[size] = 0;
        }
        catch (...)
        {
            // A half-written buffer must not be reachable as a string.
            _pool.remove(index);
            throw;
        }
        return index;
    }

    StringPool::_Text& StringPool::_text(int i)
    {
        if (i < 0 || static_cast<std::size_t>(i) >= _texts.size())
            throw PtrArrayError("at(): invalid index %d (size=%d)", i, static_cast<int>(_texts.size()));
        return _texts[i];
    }

    char* StringPool::_fit(_Text& text, int size)
    {
        if (size < text.capacity)
            return text.chars;
        // A text that outgrows its room at least doubles it, so that a string set longer
        // and longer leaves behind less than it holds.
        const int wanted = size + 1;
        const int capacity = text.capacity == 0 ? wanted : std::max(wanted, std::min(text.capacity, INT_MAX / 2) * 2);
        char* chars = _carve(capacity);
        if (text.capacity > 0)
            std::memcpy(chars, text.chars, static_cast<std::size_t>(text.capacity));
        text.chars = chars;
        text.capacity = capacity;
        return chars;
    }

    char* StringPool::_carve(int capacity)
    {
        const bool own = capacity > kOwnBlock;
        if (own || capacity > _blockLeft)
        {
            const int next = _sharedSize == 0 ? kFirstSharedBlock : std::min(2 * _sharedSize, kLargestSharedBlock);
            const int shared = std::max(capacity, next);
            Array<char> block;
            block.reserve(own ? capacity : shared);
            _blocks.push_back(std::move(block));
            if (own)
                return _blocks.back().ptr();
            _blockNext = _blocks.back().ptr();
            _blockLeft = shared;
            _sharedSize = shared;
        }
        char* chars = _blockNext;
        _blockNext += capacity;
        _blockLeft -= capacity;
        return chars;
    }

    char* StringPool::at(int i)
    {
        // A slot in use always has its text (the slot's element is its own index).
        return _texts[_pool.at(i)].chars;
    }

    const char* StringPool::at(int i) const
    {
        return _texts[_pool.at(i)].chars;
    }

    void StringPool::set(int i, const char* str)
    {
        _Text& text = _text(i);
        const int length = static_cast<int>(std::strlen(str));
        // str may be a text inside this very room (set(i, at(i) + 1)): the old room stays
        // where it is when new room is taken, so memmove reads it either way.
        char* chars = _fit(text, length);
        std::memmove(chars, str, length);
        chars[length] = 0;
        _pool.at(i);
    }

    void StringPool::remove(int i)
    {
        _pool.remove(i);
    }

    // The text records of a pool of a million names take tens of megabytes: they count
    // against the call's memory like the blocks the texts live in, growing by doubling.
    void StringPool::_growTexts(std::size_t count)
    {
        if (count > _texts.capacity())
            ArrayMemory::reserveCounted(_texts, std::max(count, 2 * _texts.capacity()));
        _texts.resize(count);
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
