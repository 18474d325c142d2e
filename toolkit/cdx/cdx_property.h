// CDXProperty: one plain property of a binary CDX object, a position into the reader's
// buffer, named from the property vocabulary and valued as the text CDXML writes for it.
#pragma once

#include <cstdint>

#include "base/exception.h"
#include "cdx/base_cdx_property.h"
#include "cdx/cdx_data_type.h"

namespace velmor
{
    class BaseCDXElement;
    namespace cdx
    {
        struct CdxPropertyInfo;
    }

    class CDXProperty : public BaseCDXProperty
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "CDX property: ");

        // An invalid property of owner.
        explicit CDXProperty(BaseCDXElement* owner = nullptr);
        // data, size: the value; end: the end of the buffer, where the walk of the owner's
        // content stops at the latest.
        CDXProperty(BaseCDXElement* owner, uint16_t tag, const uint8_t* data, uint32_t size, const uint8_t* end);
        // The 32-bit object id presented as the object's first property, "id", in unsigned
        // decimal. data: the object's 4 id bytes, which its content follows; null for an
        // invalid object, whose "id" property is invalid.
        static CDXProperty objectId(BaseCDXElement* owner, const uint8_t* data, const uint8_t* end);

        bool isValid() const override;
        std::unique_ptr<BaseCDXProperty> clone() const override;
        // The next plain property of the owner's content, passing over objects and texts.
        std::unique_ptr<BaseCDXProperty> next() override;
        // A plain or id property moves in place; a style field, whose next property is of
        // another kind, does not.
        bool advance() override;
        // "id" for the object id; empty for a tag outside the vocabulary.
        std::string name() override;
        // The id in decimal (empty for an invalid id); empty for an empty value of a known
        // tag; "raw value:" and the bytes in hexadecimal for an unknown tag; otherwise the
        // text of the tag's data type.
        std::string value() override;

        uint16_t tag() const
        {
            return _tag;
        }

        // The first plain property of owner's content at or behind tag position t (of tag
        // wantedTag when that is not negative), passing over objects and text properties;
        // invalid at the content's end tag.
        static std::unique_ptr<CDXProperty> propertyAt(BaseCDXElement* owner, const uint8_t* t, const uint8_t* end,
                                                       int32_t wantedTag = -1);

    protected:
        // The value under type; throws Error for types without a text form and for values
        // too short for their type.
        std::string _decodeValue(CDXDataType type);
        std::string _byteEnumName(uint8_t value);
        std::string _shortEnumName(int16_t value);

        BaseCDXElement* _owner;
        uint16_t _tag;
        const uint8_t* _data;
        uint32_t _size;
        const uint8_t* _end;
        // The tag's vocabulary row, looked up once for name() and value(); null outside it.
        const cdx::CdxPropertyInfo* _info;
        bool _is_id = false;
    };
}
