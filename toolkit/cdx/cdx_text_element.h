// CDXTextElement: one style run of a binary text property (tag 0x0700), presented as the
// "s" element CDXML writes, with the run's font, face, size and colour as properties and
// the run's characters as its text.
#pragma once

#include "cdx/cdx_element.h"

namespace velmor
{
    class CDXTextElement : public CDXElement
    {
    public:
        // data, size: the text property's value; runIndex counts from 0. A run table that
        // does not fit the value makes the whole value plain text.
        CDXTextElement(uint16_t tag, const uint8_t* data, uint32_t size, int32_t runIndex, const uint8_t* end,
                       int depth);

        std::unique_ptr<BaseCDXElement> clone() const override;
        std::unique_ptr<BaseCDXProperty> firstProperty() override;
        // Only the style field names ("font", "face", "size", "color") are found; a run has
        // no other properties.
        std::unique_ptr<BaseCDXProperty> findProperty(const std::string& name) override;
        std::unique_ptr<BaseCDXElement> firstChildElement() override;
        std::unique_ptr<BaseCDXElement> nextSiblingElement() override;
        bool advanceToNextSibling() override
        {
            return false;
        }
        std::string name() override;
        std::string value() override;
        std::string getText() override;

    private:
        // start: where the run's characters begin, already kept inside the text and not
        // before the previous run's start.
        CDXTextElement(uint16_t tag, const uint8_t* data, uint32_t size, int32_t runIndex, const uint8_t* end,
                       int depth, uint32_t start);
        void _readRunTable();
        uint32_t _runOffset(int32_t run) const;

        int32_t _runIndex;
        uint16_t _runCount;
        const uint8_t* _text;
        uint32_t _textLength;
        uint32_t _start;
    };
}
