// CDXMLProperty: one attribute of a parsed CDXML element as a CDX tree property; a view
// that the reader's document must outlive.
#pragma once

#include "base/exception.h"
#include "cdx/base_cdx_property.h"

namespace tinyxml2
{
    class XMLAttribute;
}

namespace velmor
{
    class CDXMLProperty : public BaseCDXProperty
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "CDXML property: ");

        // attribute may be null: the invalid property, whose next, name and value fail with
        // "Null property".
        explicit CDXMLProperty(const tinyxml2::XMLAttribute* attribute);

        bool isValid() const override;
        std::unique_ptr<BaseCDXProperty> clone() const override;
        std::unique_ptr<BaseCDXProperty> next() override;
        bool advance() override;
        std::string name() override;
        // The attribute's text, entities decoded.
        std::string value() override;

    private:
        const tinyxml2::XMLAttribute* _checked() const;

        const tinyxml2::XMLAttribute* _attribute;
    };
}
