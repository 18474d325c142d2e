/*
 * Reads one field of a run's style record straight from the buffer. The pointer and the index move
 * together, two bytes and one index per next(), until cdx::style_names is used up.
 */
#include "cdx/cdx_style_property.h"

#include "cdx/cdx_vocabulary.h"
#include "cdx/cdx_walk.h"

using namespace velmor;

CDXStyleProperty::CDXStyleProperty(BaseCDXElement* owner, const uint8_t* data, uint8_t styleIndex, const uint8_t* end)
    : CDXProperty(owner, 0xFFFF, data, 2, end), _styleIndex(styleIndex)
{
}

std::unique_ptr<BaseCDXProperty> CDXStyleProperty::clone() const
{
    return std::make_unique<CDXStyleProperty>(_owner, _data, _styleIndex, _end);
}

std::unique_ptr<BaseCDXProperty> CDXStyleProperty::next()
{
    // Index 3 with four names gives 4 >= 4, so a property with only an owner ends the walk.
    if (_data == nullptr || _styleIndex + 1u >= cdx::style_names.size())
        return std::make_unique<CDXProperty>(_owner);
    return std::make_unique<CDXStyleProperty>(_owner, _data + 2, static_cast<uint8_t>(_styleIndex + 1), _end);
}

std::string CDXStyleProperty::name()
{
    return _styleIndex < cdx::style_names.size() ? cdx::style_names[_styleIndex] : std::string();
}

std::string CDXStyleProperty::value()
{
    if (_data == nullptr)
        return std::string();
    // A stored size of 250 gives "12": the integer division drops the rest.
    unsigned field = CdxWalk::u16(_data);
    // Sizes are stored in twentieths of a point.
    if (_styleIndex == 2)
        field /= 20;
    return std::to_string(field);
}
