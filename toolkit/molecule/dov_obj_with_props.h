// DovObjWithProps: base of the editor document's nodes. Beside its fixed fields a node
// carries optional typed values (bool, int, string) stored under small option indexes;
// each class maps the JSON member names of its options to those indexes in key tables.
// The editor JSON readers and writers move all options of a node at once with
// parseOptsFromDov and saveOptsToDov. Only rapidjson's forward declarations are included.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "base/rapidjson_config.h"
#include <rapidjson/fwd.h>

namespace velmor
{
    class JsonWriter;

    class DovObjWithProps
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Dov Options: ");

        // JSON key -> option index.
        using KeyTable = std::map<std::string, int>;

        DovObjWithProps();
        // Copies all three option lists; a move copies them too, and the source keeps its options.
        DovObjWithProps(const DovObjWithProps& other);
        DovObjWithProps& operator=(const DovObjWithProps& other);
        DovObjWithProps(DovObjWithProps&& other) noexcept;
        DovObjWithProps& operator=(DovObjWithProps&& other) noexcept;
        virtual ~DovObjWithProps();

        // The key tables of the object's class, built once on first use and shared by all
        // objects of the class. The base has no keys of any type.
        virtual const KeyTable& getBoolPropStrToIdx() const;
        virtual const KeyTable& getIntPropStrToIdx() const;
        virtual const KeyTable& getStringPropStrToIdx() const;

        // The same effect as copy assignment.
        void copy(const DovObjWithProps& other);

        // An unset option throws "Option %d not found".
        bool getBoolProp(int index) const;
        int getIntProp(int index) const;
        const std::string& getStringProp(int index) const;

        bool hasBoolProp(int index) const;
        bool hasIntProp(int index) const;
        bool hasStringProp(int index) const;

        // Set and true; never throws.
        bool isBoolPropTrue(int index) const;

        // Insert the option or replace its value.
        void setBoolProp(int index, bool value);
        void setIntProp(int index, int value);
        // Stores the value truncated to 32 bits.
        void setIntProp(int index, size_t value);
        void setStringProp(int index, const std::string& value);

        // (true, index) when key is in the class's table of that type, else (false, -1).
        std::pair<bool, int> getBoolPropIdx(const std::string& key) const;
        std::pair<bool, int> getIntPropIdx(const std::string& key) const;
        std::pair<bool, int> getStringPropIdx(const std::string& key) const;

        // Reads the options named in the key tables from the members of a JSON object:
        // a bool option is set to whether the value is the literal true (any other value
        // sets it false); an int option needs a 32-bit integer and a string option a string
        // (cut at its first NUL), else the reading stops with an error. Options whose key
        // is absent keep their values; other members are ignored.
        void parseOptsFromDov(const rapidjson::Value& value);
        // Writes the set options as members of the object the caller has opened: all bools,
        // then all ints, then all strings, each group in ascending index order. Of two keys
        // sharing an index the one first in key order names it.
        void saveOptsToDov(JsonWriter& writer) const;

    protected:
        // The one empty table that every class without keys of a type returns.
        static const KeyTable& emptyKeyTable();

        // The options of one type by ascending index, in a sorted list that copies of a
        // node share until one of them changes its options: a node holds a handful of
        // options, and nodes are copied far more often than changed. A move copies too
        // (the source keeps its options) and cannot fail.
        template <typename T> class Options
        {
        public:
            Options() = default;
            Options(const Options& other) noexcept = default;
            Options(Options&& other) noexcept : _items(other._items)
            {
            }
            Options& operator=(const Options& other) noexcept = default;
            Options& operator=(Options&& other) noexcept
            {
                _items = other._items;
                return *this;
            }

            const T* find(int index) const
            {
                if (!_items)
                    return nullptr;
                auto it = std::lower_bound(_items->begin(), _items->end(), index, _before);
                return it != _items->end() && it->first == index ? &it->second : nullptr;
            }

            // visit(index, value) for each option, by ascending index.
            template <typename Visit> void forEach(Visit visit) const
            {
                if (_items)
                    for (const auto& item : *_items)
                        visit(item.first, item.second);
            }

            // The value of index, made default first when unset.
            T& operator[](int index)
            {
                if (!_items)
                {
                    _items = std::make_shared<List>();
                    // Nodes mostly hold one or two options of a type: room for two at once.
                    _items->reserve(2);
                }
                else if (_items.use_count() > 1)
                    _items = std::make_shared<List>(*_items);
                auto it = std::lower_bound(_items->begin(), _items->end(), index, _before);
                if (it == _items->end() || it->first != index)
                    it = _items->emplace(it, index, T());
                return it->second;
            }

        private:
            using List = std::vector<std::pair<int, T>>;

            static bool _before(const std::pair<int, T>& item, int key)
            {
                return item.first < key;
            }

            std::shared_ptr<List> _items;
        };

        Options<bool> _boolProps;
        Options<int> _intProps;
        Options<std::string> _stringProps;
    };
}
