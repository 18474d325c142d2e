// CdxRecordList: a list of large loader records kept in chunks of a fixed capacity, so that
// growing it neither moves a record nor allocates once per record; references to records
// stay valid while more are added.
#pragma once

#include <cstddef>
#include <vector>

namespace velmor
{
    template <typename T, size_t CHUNK = 32> class CdxRecordList
    {
    public:
        // A new default record at the end.
        T& emplace_back()
        {
            if (_size / CHUNK == _chunks.size())
            {
                _chunks.emplace_back();
                _chunks.back().reserve(CHUNK);
            }
            std::vector<T>& chunk = _chunks[_size / CHUNK];
            chunk.emplace_back();
            ++_size;
            return chunk.back();
        }

        void pop_back()
        {
            --_size;
            _chunks[_size / CHUNK].pop_back();
        }

        T& operator[](size_t i)
        {
            return _chunks[i / CHUNK][i % CHUNK];
        }

        const T& operator[](size_t i) const
        {
            return _chunks[i / CHUNK][i % CHUNK];
        }

        T& back()
        {
            return (*this)[_size - 1];
        }

        const T& back() const
        {
            return (*this)[_size - 1];
        }

        size_t size() const
        {
            return _size;
        }

        bool empty() const
        {
            return _size == 0;
        }

        void clear()
        {
            _chunks.clear();
            _size = 0;
        }

    private:
        std::vector<std::vector<T>> _chunks;
        size_t _size = 0;
    };
}
