// CdxMap: one direction of a fixed CDX vocabulary (a tag or value to its name, or back),
// built once from its rows at start-up and only read afterwards. The first row of a key
// wins; an exact lookup of an absent key fails like the standard keyed lookup.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace velmor
{
    namespace cdx
    {
        // The text of the out-of-range failure of every exact vocabulary lookup.
        constexpr const char* MISSING_KEY_MESSAGE = "invalid unordered_map<K, T> key";

        template <typename Key, typename Value> class CdxMap
        {
        public:
            CdxMap() = default;
            CdxMap(std::initializer_list<std::pair<Key, Value>> rows)
            {
                for (const auto& row : rows)
                    add(row.first, row.second);
            }

            // Only while the tables are built.
            void add(const Key& key, const Value& value)
            {
                _map.emplace(key, value);
            }

            // Throws std::out_of_range when the key is absent.
            const Value& at(const Key& key) const
            {
                auto it = _map.find(key);
                if (it == _map.end())
                    throw std::out_of_range(MISSING_KEY_MESSAGE);
                return it->second;
            }

            // Null when the key is absent.
            const Value* find(const Key& key) const
            {
                auto it = _map.find(key);
                return it == _map.end() ? nullptr : &it->second;
            }

            bool contains(const Key& key) const
            {
                return _map.count(key) != 0;
            }

            size_t size() const
            {
                return _map.size();
            }

        private:
            std::unordered_map<Key, Value> _map;
        };
    }
}
