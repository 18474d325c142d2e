#include "base/properties_map.h"

#include <cstring>
#include <functional>

namespace velmor
{
    PropertiesMap::PrAuto::PrAuto(const PropertiesMap& map) : _map(&map)
    {
    }

    IndexIterator<PropertiesMap::PrAuto> PropertiesMap::PrAuto::begin() const
    {
        return IndexIterator<PrAuto>(*this, 0);
    }

    IndexIterator<PropertiesMap::PrAuto> PropertiesMap::PrAuto::end() const
    {
        return IndexIterator<PrAuto>(*this, _map->size());
    }

    int PropertiesMap::PrAuto::next(int i) const
    {
        return i + 1;
    }

    PropertiesMap::PropertiesMap() = default;

    PropertiesMap::~PropertiesMap() = default;

    void PropertiesMap::_setValue(Array<char>& buffer, const char* value, int length)
    {
        // value may be this buffer's own text (merging a map into itself): such a text
        // never needs more room, so resize keeps the block and memmove copies it down.
        buffer.resize(length + 1);
        std::memmove(buffer.ptr(), value, length);
        buffer[length] = 0;
    }

    void PropertiesMap::insert(const char* key, const char* value)
    {
        int node = _values.findNode(key);
        if (node == -1)
        {
            auto copy = std::make_unique<Array<char>>();
            copy->readString(key, true);
            _keyOrder.add(std::move(copy));
            try
            {
                node = _values.insert(key);
            }
            catch (...)
            {
                _keyOrder.popDelete();
                throw;
            }
        }
        else if (value == nullptr)
        {
            return;
        }
        if (value != nullptr)
            _setValue(_values.value(node), value, static_cast<int>(std::strlen(value)));
    }

    void PropertiesMap::insert(const char* key, const std::string& value)
    {
        insert(key, value.c_str());
    }

    Array<char>& PropertiesMap::insert(const char* key)
    {
        insert(key, static_cast<const char*>(nullptr));
        return valueBuf(key);
    }

    const char* PropertiesMap::at(const char* key) const
    {
        return _values.at(key).ptr();
    }

    Array<char>& PropertiesMap::valueBuf(const char* key)
    {
        return _values.at(key);
    }

    bool PropertiesMap::contains(const char* key) const
    {
        return _values.find(key);
    }

    void PropertiesMap::remove(const char* key)
    {
        if (!_values.find(key))
            return;
        // key may be one of our own key copies, which the erase below frees.
        std::string text(key);
        _values.remove(text.c_str());
        for (int i = 0; i < _keyOrder.size(); i++)
        {
            if (std::strcmp(_keyOrder.at(i).ptr(), text.c_str()) == 0)
            {
                _keyOrder.remove(i);
                return;
            }
        }
        throw Error("internal error with properties");
    }

    void PropertiesMap::clear()
    {
        _values.clear();
        _keyOrder.clear();
    }

    bool PropertiesMap::is_empty() const
    {
        return _values.size() == 0;
    }

    int PropertiesMap::size() const
    {
        return _keyOrder.size();
    }

    const char* PropertiesMap::key(int index) const
    {
        return _keyOrder.at(index).ptr();
    }

    const char* PropertiesMap::value(int index) const
    {
        const Array<char>& buffer = _values.at(key(index));
        return buffer.size() == 0 ? "" : buffer.ptr();
    }

    PropertiesMap::PrAuto PropertiesMap::elements() const
    {
        return PrAuto(*this);
    }

    void PropertiesMap::copy(const PropertiesMap& other)
    {
        // Clearing first would empty other too when it is this map.
        if (&other == this)
            return;
        clear();
        merge(other);
    }

    void PropertiesMap::copy(const RedBlackStringObjMap<Array<char>>& map)
    {
        clear();
        for (int i = map.begin(); i != map.end(); i = map.next(i))
        {
            const Array<char>& source = map.value(i);
            Array<char>& target = insert(map.key(i));
            if (source.size() == 0)
                continue;
            // A buffer need not be NUL-terminated: take its text up to the first NUL or
            // its end, never beyond its size.
            const void* zero = std::memchr(source.ptr(), 0, source.size());
            int length = zero == nullptr ? source.size() : static_cast<int>(static_cast<const char*>(zero) - source.ptr());
            _setValue(target, source.ptr(), length);
        }
    }

    void PropertiesMap::merge(const PropertiesMap& other)
    {
        // Index-based so that merging a map into itself sees a stable key count.
        const int count = other.size();
        for (int i = 0; i < count; i++)
            insert(other.key(i), other.value(i));
    }
}
