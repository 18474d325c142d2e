// CDXMLElement: one element of a parsed CDXML document as a CDX tree element; a view that
// the reader's document must outlive.
#pragma once

#include "base/exception.h"
#include "cdx/base_cdx_element.h"

namespace tinyxml2
{
    class XMLElement;
}

namespace velmor
{
    class CDXMLElement : public BaseCDXElement
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "CDXML element: ");

        // element may be null: the invalid element, on which every operation but isValid
        // and clone fails with "Null element".
        explicit CDXMLElement(const tinyxml2::XMLElement* element);

        bool isValid() const override;
        std::unique_ptr<BaseCDXElement> clone() const override;
        std::unique_ptr<BaseCDXProperty> firstProperty() override;
        // Any attribute name, case-sensitive; invalid when the element lacks it.
        std::unique_ptr<BaseCDXProperty> findProperty(const std::string& name) override;
        std::unique_ptr<BaseCDXElement> firstChildElement() override;
        std::unique_ptr<BaseCDXElement> nextSiblingElement() override;
        bool advanceToNextSibling() override;
        std::string name() override;
        std::string value() override;
        // The element's text when its first child is text, else the empty string.
        std::string getText() override;

    private:
        const tinyxml2::XMLElement* _checked() const;

        const tinyxml2::XMLElement* _element;
    };
}
