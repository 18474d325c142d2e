#include "molecule/dov_obj_with_props.h"

#include <cstdint>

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
}
