// CDXIdProperty: the 32-bit object id of a binary CDX object presented as its first
// property, "id", in unsigned decimal.
#pragma once

#include "cdx/cdx_property.h"

namespace velmor
{
    class CDXIdProperty : public CDXProperty
    {
    public:
        // data: the object's 4 id bytes, which its content follows.
        CDXIdProperty(BaseCDXElement* owner, const uint8_t* data, const uint8_t* end);

        std::unique_ptr<BaseCDXProperty> clone() const override;
        bool advance() override
        {
            return false;
        }
        std::string name() override;
        std::string value() override;
    };
}
