// PropertiesMap: the named text properties of a molecule, a reaction or an SD record. A
// key-to-value text map that remembers first-insertion order, so that properties are
// written back in the order they were read.
#pragma once

#include <string>

#include "base/array.h"
#include "base/exception.h"
#include "base/index_range.h"
#include "base/non_copyable.h"
#include "base/ptr_array.h"
#include "base/red_black_string_map.h"

namespace velmor
{
    class PropertiesMap : public NonCopyable
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "properties map: ");

        // Range over the insertion indexes 0 .. count - 1 for range-based loops.
        class PrAuto
        {
        public:
            explicit PrAuto(const PropertiesMap& map);

            IndexIterator<PrAuto> begin() const;
            IndexIterator<PrAuto> end() const;
            int next(int i) const;

        private:
            const PropertiesMap* _map;
        };

        PropertiesMap();
        ~PropertiesMap();

        // A null value creates the key with an empty value, or keeps an existing value.
        void insert(const char* key, const char* value);
        void insert(const char* key, const std::string& value);
        // insert(key, nullptr), then the key's value buffer for the caller to fill.
        Array<char>& insert(const char* key);

        // Null for a key inserted without a value whose buffer never held storage.
        const char* at(const char* key) const;
        Array<char>& valueBuf(const char* key);
        bool contains(const char* key) const;

        // A missing key is ignored.
        void remove(const char* key);
        void clear();
        bool is_empty() const;

        // Number of keys.
        int size() const;
        // The index-th key in insertion order.
        const char* key(int index) const;
        // Its value; an empty value buffer gives "".
        const char* value(int index) const;

        PrAuto elements() const;

        void copy(const PropertiesMap& other);
        // Keys in the map's order (ascending bytes); an empty buffer inserts no value.
        void copy(const RedBlackStringObjMap<Array<char>>& map);
        // Existing keys take other's value and keep their place; new keys are appended.
        void merge(const PropertiesMap& other);

    private:
        void _setValue(Array<char>& buffer, const char* value, int length);

        RedBlackStringObjMap<Array<char>> _values;
        // Owned key copies (text and NUL) in first-insertion order.
        PtrArray<Array<char>> _keyOrder;
    };
}
