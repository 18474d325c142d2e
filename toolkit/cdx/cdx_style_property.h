// CDXStyleProperty: one 16-bit field of a binary text style run ("font", "face", "size",
// "color"), a property of the run's "s" element.
#pragma once

#include "cdx/cdx_property.h"

namespace velmor
{
    class CDXStyleProperty : public CDXProperty
    {
    public:
        // data: the field; styleIndex: 0 font, 1 face, 2 size, 3 color.
        CDXStyleProperty(BaseCDXElement* owner, const uint8_t* data, uint8_t styleIndex, const uint8_t* end);

        std::unique_ptr<BaseCDXProperty> clone() const override;
        bool advance() override
        {
            return false;
        }
        // The run's next field, invalid after "color".
        std::unique_ptr<BaseCDXProperty> next() override;
        std::string name() override;
        // The field in decimal; "size" is stored in twentieths of a point and given whole.
        std::string value() override;

    private:
        uint8_t _styleIndex;
    };
}
