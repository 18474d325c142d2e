/*
 * Presents one XML attribute as a link in a chain: each step follows the parser's own next
 * pointer, and the null after the last attribute is the invalid property.
 */
#include "cdx/cdxml_property.h"

#include <tinyxml2.h>

using namespace velmor;

CDXMLProperty::CDXMLProperty(const tinyxml2::XMLAttribute* attribute) : _attribute(attribute)
{
}

const tinyxml2::XMLAttribute* CDXMLProperty::_checked() const
{
    if (_attribute == nullptr)
        throw Error("Null property");
    return _attribute;
}

bool CDXMLProperty::isValid() const
{
    return _attribute != nullptr;
}

std::unique_ptr<BaseCDXProperty> CDXMLProperty::clone() const
{
    return std::make_unique<CDXMLProperty>(_attribute);
}

std::unique_ptr<BaseCDXProperty> CDXMLProperty::next()
{
    return std::make_unique<CDXMLProperty>(_checked()->Next());
}

bool CDXMLProperty::advance()
{
    // Returns true even when this step leaves the last attribute, so callers must test isValid().
    _attribute = _checked()->Next();
    return true;
}

std::string CDXMLProperty::name()
{
    return _checked()->Name();
}

std::string CDXMLProperty::value()
{
    return _checked()->Value();
}
