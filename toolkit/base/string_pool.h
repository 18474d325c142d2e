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
        // Where the text of index i lives: room for capacity characters (its NUL
        // included) in one of the pool's blocks.
        struct _Text
        {
            char* chars = nullptr;
            int capacity = 0;
        };

        // Slot i is in use exactly when string i exists; its element is always i.
        Pool<int> _pool;
        // Text i's room, never given back before the pool is destroyed. Short texts are
        // cut side by side out of shared blocks rather than each being a heap block of
        // its own: a molecule of a million template atoms holds millions of short names
        // and classes, and freeing them one by one is what made its destruction slow.
        // A block never moves or grows once made, so a text pointer from at() stays
        // valid while others are added.
        std::vector<_Text> _texts;
        std::vector<Array<char>> _blocks;
        // The characters not yet handed out at the end of the newest shared block.
        char* _blockNext = nullptr;
        int _blockLeft = 0;
        // The size of the newest shared block, 0 before the first.
        int _sharedSize = 0;

        _Text& _text(int i);
        // Gives text i room for at least size characters and a NUL, keeping its content
        // (copied into new room when the old room is too small).
        char* _fit(_Text& text, int size);
        char* _carve(int capacity);
        void _growTexts(std::size_t count);
    };
}
