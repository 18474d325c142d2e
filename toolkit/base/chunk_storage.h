// ChunkStorage: a sequence of byte strings (chunks) of any lengths kept back to back in
// one growable buffer with an index of their starts, so that many small records can be
// collected without one allocation each and handed on by index (batches of records in
// the parallel indexing commands).
#pragma once

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    class ChunkStorage
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "chunk storage: ");

        ChunkStorage();

        void add(const void* data, int size);
        void add(const Array<char>& data);
        // Stores the text with its terminating NUL.
        void add(const char* text);

        // Valid until the next add() or clear(); get(count()) points just past the last chunk.
        char* get(int i);
        const char* get(int i) const;
        int getSize(int i) const;
        int count() const;

        // Keeps the data's capacity.
        void clear();

    private:
        Array<char> _data;
        // One more element than there are chunks: chunk i is [_offsets[i], _offsets[i+1]),
        // _offsets[0] is 0 and the last element equals the data's size.
        Array<int> _offsets;
    };
}
