/*
 * Gives the object id the same interface as a stored property, reusing the base class's value
 * decoder.
 */
#include "cdx/cdx_id_property.h"

using namespace velmor;

// The id has no tag, so 0 is passed; null data gets size 0.
CDXIdProperty::CDXIdProperty(BaseCDXElement* owner, const uint8_t* data, const uint8_t* end)
    : CDXProperty(owner, 0, data, data ? 4 : 0, end)
{
}

std::unique_ptr<BaseCDXProperty> CDXIdProperty::clone() const
{
    return std::make_unique<CDXIdProperty>(_owner, _data, _end);
}

std::string CDXIdProperty::name()
{
    return "id";
}

std::string CDXIdProperty::value()
{
    if (_data == nullptr)
        return std::string();
    // The type is fixed here, as tag 0 names none.
    return _decodeValue(CDXTypeObjectId);
}
