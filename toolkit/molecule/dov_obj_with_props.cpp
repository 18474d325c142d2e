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

    DovObjWithProps::~DovObjWithProps() = default;

    const DovObjWithProps::KeyTable& DovObjWithProps::emptyKeyTable()
    {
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

    void DovObjWithProps::copy(const DovObjWithProps& other)
    {
        *this = other;
    }

    bool DovObjWithProps::getBoolProp(int index) const
    {
        auto it = _boolProps.find(index);
        if (it == _boolProps.end())
            throw Error("Option %d not found", index);
        return it->second;
    }

    int DovObjWithProps::getIntProp(int index) const
    {
        auto it = _intProps.find(index);
        if (it == _intProps.end())
            throw Error("Option %d not found", index);
        return it->second;
    }

    const std::string& DovObjWithProps::getStringProp(int index) const
    {
        auto it = _stringProps.find(index);
        if (it == _stringProps.end())
            throw Error("Option %d not found", index);
        return it->second;
    }

    bool DovObjWithProps::hasBoolProp(int index) const
    {
        return _boolProps.count(index) != 0;
    }

    bool DovObjWithProps::hasIntProp(int index) const
    {
        return _intProps.count(index) != 0;
    }

    bool DovObjWithProps::hasStringProp(int index) const
    {
        return _stringProps.count(index) != 0;
    }

    bool DovObjWithProps::isBoolPropTrue(int index) const
    {
        auto it = _boolProps.find(index);
        return it != _boolProps.end() && it->second;
    }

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
        _intProps[index] = static_cast<int>(static_cast<uint32_t>(value));
    }

    void DovObjWithProps::setStringProp(int index, const std::string& value)
    {
        _stringProps[index] = value;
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

        // index -> key; where keys share an index, the first in key order stays.
        std::map<int, std::string> invert(const DovObjWithProps::KeyTable& table)
        {
            std::map<int, std::string> inverse;
            for (const auto& entry : table)
                inverse.emplace(entry.second, entry.first);
            return inverse;
        }
    }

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

    void DovObjWithProps::parseOptsFromDov(const rapidjson::Value& value)
    {
        if (!value.IsObject())
            throw Error("options are read from an object only");
        for (const auto& entry : getBoolPropStrToIdx())
        {
            auto it = value.FindMember(entry.first);
            if (it != value.MemberEnd())
                _boolProps[entry.second] = it->value.IsTrue();
        }
        for (const auto& entry : getIntPropStrToIdx())
        {
            auto it = value.FindMember(entry.first);
            if (it == value.MemberEnd())
                continue;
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

    void DovObjWithProps::saveOptsToDov(JsonWriter& writer) const
    {
        for (const auto& entry : invert(getBoolPropStrToIdx()))
        {
            auto it = _boolProps.find(entry.first);
            if (it == _boolProps.end())
                continue;
            writer.Key(entry.second);
            writer.Bool(it->second);
        }
        for (const auto& entry : invert(getIntPropStrToIdx()))
        {
            auto it = _intProps.find(entry.first);
            if (it == _intProps.end())
                continue;
            writer.Key(entry.second);
            writer.Int(it->second);
        }
        for (const auto& entry : invert(getStringPropStrToIdx()))
        {
            auto it = _stringProps.find(entry.first);
            if (it == _stringProps.end())
                continue;
            writer.Key(entry.second);
            writer.String(it->second);
        }
    }
}
