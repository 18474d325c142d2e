/*
 * Presents a tinyxml2 element through the common element interface. A null pointer stands for "no
 * element": a step that finds nothing returns an invalid wrapper, and only using that one throws,
 * so callers test isValid() first. The nodes belong to the tinyxml2 document, which must outlive
 * the wrappers.
 */
#include "cdx/cdxml_element.h"

#include <tinyxml2.h>

#include "cdx/cdxml_property.h"

using namespace velmor;

CDXMLElement::CDXMLElement(const tinyxml2::XMLElement* element) : _element(element)
{
}

const tinyxml2::XMLElement* CDXMLElement::_checked() const
{
    if (_element == nullptr)
        throw Error("Null element");
    return _element;
}

bool CDXMLElement::isValid() const
{
    return _element != nullptr;
}

std::unique_ptr<BaseCDXElement> CDXMLElement::clone() const
{
    return std::make_unique<CDXMLElement>(_element);
}

std::unique_ptr<BaseCDXProperty> CDXMLElement::firstProperty()
{
    return std::make_unique<CDXMLProperty>(_checked()->FirstAttribute());
}

std::unique_ptr<BaseCDXProperty> CDXMLElement::findProperty(const std::string& name)
{
    // A missing attribute comes back as null and is wrapped all the same.
    return std::make_unique<CDXMLProperty>(_checked()->FindAttribute(name.c_str()));
}

std::unique_ptr<BaseCDXElement> CDXMLElement::firstChildElement()
{
    return std::make_unique<CDXMLElement>(_checked()->FirstChildElement());
}

std::unique_ptr<BaseCDXElement> CDXMLElement::nextSiblingElement()
{
    return std::make_unique<CDXMLElement>(_checked()->NextSiblingElement());
}

bool CDXMLElement::advanceToNextSibling()
{
    // Steps in place, returning true even when the last sibling is passed and the element becomes
    // invalid.
    _element = _checked()->NextSiblingElement();
    return true;
}

std::string CDXMLElement::name()
{
    return _checked()->Name();
}

std::string CDXMLElement::value()
{
    return _checked()->Name();
}

std::string CDXMLElement::getText()
{
    // tinyxml2 gives null when the element does not begin with text.
    const char* text = _checked()->GetText();
    return text ? std::string(text) : std::string();
}
