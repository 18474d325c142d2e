// CDXElement: one object of a binary CDX document, a position into the reader's buffer
// presented under its CDXML name. Its properties are its plain CDX properties behind the
// object id (itself the property "id"); its children are its nested objects and the style
// runs of its text properties, in document order.
#pragma once

#include <cstdint>

#include "base/exception.h"
#include "cdx/base_cdx_element.h"

namespace velmor
{
    class CDXElement : public BaseCDXElement
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "CDX element: ");

        // Objects nest at most this deep below the document object; a deeper child fails
        // rather than being walked (as deeper CDXML fails to parse).
        static constexpr int MAX_DEPTH = 100;

        // An invalid element.
        CDXElement();
        // data: just behind the object's tag (at its id); end: the end of the buffer;
        // depth: 0 for the document object.
        CDXElement(uint16_t tag, const uint8_t* data, uint32_t size, const uint8_t* end, int depth);

        bool isValid() const override;
        std::unique_ptr<BaseCDXElement> clone() const override;
        std::unique_ptr<BaseCDXProperty> firstProperty() override;
        // "id" is the object id; any other name must be in the property vocabulary
        // ("Property %s not found" otherwise) and gives an invalid property when the
        // object lacks it.
        std::unique_ptr<BaseCDXProperty> findProperty(const std::string& name) override;
        std::unique_ptr<BaseCDXElement> firstChildElement() override;
        std::unique_ptr<BaseCDXElement> nextSiblingElement() override;
        // An object moves in place to a following object or to the end; not to a text run,
        // nor is a text run moved (CDXTextElement).
        bool advanceToNextSibling() override;
        std::string name() override;
        std::string value() override;
        // A text object ("t") gives the text of its first style run; every other object its
        // name.
        std::string getText() override;

        uint16_t tag() const
        {
            return _tag;
        }

    protected:
        // The object or text run at tag position t of this element's enclosing content
        // (children of the element at depth, so the document's siblings are at depth 0),
        // passing over plain properties; invalid at the content's end tag.
        std::unique_ptr<BaseCDXElement> _elementAt(const uint8_t* t, int depth) const;

        // Where _elementAt finds the next element: the end (the position of the end tag,
        // null where the data simply ends), an object (its tag and the position of its id)
        // or a text property (its tag's position).
        struct Place
        {
            enum Kind
            {
                END,
                OBJECT,
                TEXT
            } kind;
            uint16_t tag;
            const uint8_t* at;
        };
        Place _placeAt(const uint8_t* t, int depth) const;
        std::unique_ptr<BaseCDXElement> _elementFrom(const Place& place, int depth) const;
        // The position behind this object's end tag.
        const uint8_t* _skip() const;
        std::unique_ptr<BaseCDXProperty> _findPropertyByTag(uint16_t tag);

        uint16_t _tag;
        const uint8_t* _data;
        uint32_t _size;
        const uint8_t* _end;
        int _depth;
        // Behind the end tag, once a look for children has met it straight away, so that
        // stepping past a childless object need not walk its properties again.
        const uint8_t* _behind = nullptr;
    };
}
