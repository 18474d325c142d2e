/*
 * Keeps the optional values of a document node, looks them up and moves them to and from JSON.
 * Callers address a value by type and index; the virtual key tables tie an index to a JSON member
 * name, so the one parser and one writer here serve a subclass as soon as it overrides a table.
 * The three types have separate lists, so index 0 can hold a bool, an int and a string side by
 * side. Getters throw for an unset index, while the has tests and isBoolPropTrue answer false.
 */
#include "molecule/dov_obj_with_props.h"

#include <cstdint>

#include "base/json_writer.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

namespace velmor
{
    DovObjWithProps::DovObjWithProps() = default;

    DovObjWithProps::DovObjWithProps(const DovObjWithProps& other) = default;

    DovObjWithProps& DovObjWithProps::operator=(const DovObjWithProps& other) = default;

    DovObjWithProps::DovObjWithProps(DovObjWithProps&& other) noexcept = default;

    DovObjWithProps& DovObjWithProps::operator=(DovObjWithProps&& other) noexcept = default;

    DovObjWithProps::~DovObjWithProps() = default;

    const DovObjWithProps::KeyTable& DovObjWithProps::emptyKeyTable()
    {
        // A local static is built on the first call, once even when threads arrive together, and
        // the reference stays good until the program ends.
        static const KeyTable table;
        return table;
    }

    const DovObjWithProps::KeyTable& DovObjWithProps::getBoolPropStrToIdx() const
    {
        return emptyKeyTable();
    }

    const DovObjWithProps::KeyTable& DovObjWithProps::getIntPropStrToIdx() const
    {
        return emptyKeyTable();
    }

    const DovObjWithProps::KeyTable& DovObjWithProps::getStringPropStrToIdx() const
    {
        return emptyKeyTable();
    }

    // Not virtual, and it assigns the base part only: called on a derived node it replaces the
    // three option lists and leaves the fields of the derived class as they were.
    void DovObjWithProps::copy(const DovObjWithProps& other)
    {
        *this = other;
    }

    bool DovObjWithProps::getBoolProp(int index) const
    {
        // find gives null for an unset index, so a stored false is returned while a missing option
        // throws.
        const bool* value = _boolProps.find(index);
        if (value == nullptr)
            throw Error("Option %d not found", index);
        return *value;
    }

    int DovObjWithProps::getIntProp(int index) const
    {
        const int* value = _intProps.find(index);
        if (value == nullptr)
            throw Error("Option %d not found", index);
        return *value;
    }

    // The reference points into the option list itself. Setting a string option on this node can
    // move or replace that list, so copy the text before changing options.
    const std::string& DovObjWithProps::getStringProp(int index) const
    {
        const std::string* value = _stringProps.find(index);
        if (value == nullptr)
            throw Error("Option %d not found", index);
        return *value;
    }

    bool DovObjWithProps::hasBoolProp(int index) const
    {
        return _boolProps.find(index) != nullptr;
    }

    bool DovObjWithProps::hasIntProp(int index) const
    {
        return _intProps.find(index) != nullptr;
    }

    bool DovObjWithProps::hasStringProp(int index) const
    {
        return _stringProps.find(index) != nullptr;
    }

    bool DovObjWithProps::isBoolPropTrue(int index) const
    {
        const bool* value = _boolProps.find(index);
        // The null test must come first; an unset option then reads as false without touching the
        // pointer.
        return value != nullptr && *value;
    }

    // If copies of the node share the list, operator[] first gives this node its own, so the other
    // copies keep their old value.
    void DovObjWithProps::setBoolProp(int index, bool value)
    {
        _boolProps[index] = value;
    }

    void DovObjWithProps::setIntProp(int index, int value)
    {
        _intProps[index] = value;
    }

    void DovObjWithProps::setIntProp(int index, size_t value)
    {
        // The low 32 bits are kept and read as signed: with a 64-bit size_t, 4294967296 is stored
        // as 0 and 4294967295 as -1.
        _intProps[index] = static_cast<int>(static_cast<uint32_t>(value));
    }

    void DovObjWithProps::setStringProp(int index, const std::string& value)
    {
        // value may be one of this node's own options, which making room can move.
        std::string copy(value);
        _stringProps[index] = std::move(copy);
    }

    namespace
    {
        std::pair<bool, int> lookUp(const DovObjWithProps::KeyTable& table, const std::string& key)
        {
            auto it = table.find(key);
            if (it == table.end())
                return {false, -1};
            return {true, it->second};
        }

        // The key of index, or null; where keys share an index, the first in key order. A
        // class has a handful of keys, and a node holds fewer options still.
        const std::string* keyOf(const DovObjWithProps::KeyTable& table, int index)
        {
            for (const auto& entry : table)
                if (entry.second == index)
                    return &entry.first;
            return nullptr;
        }
    }

    // This and the next two getters differ only in the table they pass to lookUp; the table getter
    // is virtual, so the answer follows the object's actual class.
    std::pair<bool, int> DovObjWithProps::getBoolPropIdx(const std::string& key) const
    {
        return lookUp(getBoolPropStrToIdx(), key);
    }

    std::pair<bool, int> DovObjWithProps::getIntPropIdx(const std::string& key) const
    {
        return lookUp(getIntPropStrToIdx(), key);
    }

    std::pair<bool, int> DovObjWithProps::getStringPropIdx(const std::string& key) const
    {
        return lookUp(getStringPropStrToIdx(), key);
    }

    // Walks the key tables, not the members of the object: bools, then ints, then strings, each in
    // key order. Values are stored as they are read, so an error in a string option leaves the
    // bools and ints before it already changed.
    void DovObjWithProps::parseOptsFromDov(const rapidjson::Value& value)
    {
        if (!value.IsObject())
            throw Error("options are read from an object only");
        for (const auto& entry : getBoolPropStrToIdx())
        {
            auto it = value.FindMember(entry.first);
            // IsTrue can be asked of a value of any type, whereas GetBool would assert on a number
            // or a text.
            if (it != value.MemberEnd())
                _boolProps[entry.second] = it->value.IsTrue();
        }
        for (const auto& entry : getIntPropStrToIdx())
        {
            auto it = value.FindMember(entry.first);
            if (it == value.MemberEnd())
                continue;
            // False for 2147483648, for 1.0 and for a text, so GetInt is reached only with a value
            // it can return.
            if (!it->value.IsInt())
                throw Error("Option '%s' is not a 32-bit integer", entry.first.c_str());
            _intProps[entry.second] = it->value.GetInt();
        }
        for (const auto& entry : getStringPropStrToIdx())
        {
            auto it = value.FindMember(entry.first);
            if (it == value.MemberEnd())
                continue;
            if (!it->value.IsString())
                throw Error("Option '%s' is not a string", entry.first.c_str());
            _stringProps[entry.second] = std::string(it->value.GetString());
        }
    }

    // Turns each index back into its name with keyOf, so members come out by index and not by
    // name: with degree (0) and atomicMass (5) set, degree is written first although atomicMass
    // sorts before it.
    void DovObjWithProps::saveOptsToDov(JsonWriter& writer) const
    {
        // Options without a key of the class are not written.
        const KeyTable& boolKeys = getBoolPropStrToIdx();
        _boolProps.forEach([&](int index, bool value) {
            if (const std::string* key = keyOf(boolKeys, index))
            {
                writer.Key(*key);
                writer.Bool(value);
            }
        });
        const KeyTable& intKeys = getIntPropStrToIdx();
        _intProps.forEach([&](int index, int value) {
            if (const std::string* key = keyOf(intKeys, index))
            {
                writer.Key(*key);
                writer.Int(value);
            }
        });
        const KeyTable& stringKeys = getStringPropStrToIdx();
        _stringProps.forEach([&](int index, const std::string& value) {
            if (const std::string* key = keyOf(stringKeys, index))
            {
                writer.Key(*key);
                writer.String(value);
            }
        });
    }
}
