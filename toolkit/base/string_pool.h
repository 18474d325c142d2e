// StringPool: NUL-terminated texts under small stable int indices (key texts of the
// string-keyed red-black maps, atom labels, aliases, template names). A removed string's
// buffer stays reserved for the next string that gets its index, so a pool that is
// filled, cleared and filled again stops allocating.
#pragma once

#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "base/index_range.h"
#include "base/non_copyable.h"
#include "base/pool.h"

namespace velmor
{
    class StringPool : public NonCopyable
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "string pool: ");

        using PoolAuto = IndexAuto<StringPool>;

        StringPool();
        ~StringPool();

        int add(const char* str);
        // Copies exactly text.size() characters (NULs included) and appends a NUL.
        int add(Array<char>& text);
        // A string of size characters for the caller to write through at(); they hold
        // whatever the reused buffer held before, position size holds a NUL.
        int add(int size);

        char* at(int i);
        const char* at(int i) const;

        void set(int i, const char* str);
        void remove(int i);
        void clear();

        int begin() const;
        int next(int i) const;
        int end() const;

        PoolAuto elements() const;

    protected:
        int _add(const char* str, int size);

    private:
        // Slot i is in use exactly when string i exists; its element is always i.
        Pool<int> _pool;
        // Buffer i holds the text of string i and a NUL; buffers are never dropped. The
        // buffers sit side by side rather than each behind its own heap object: a molecule
        // of a million template atoms holds two million short texts, and one block fewer
        // per text halves what freeing them costs. A buffer's block does not move when the
        // vector grows, so a text pointer from at() stays valid while others are added.
        std::vector<Array<char>> _storage;
        Array<char>& _buffer(int i);
    };
}
