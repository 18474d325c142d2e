// SimpleTextObject: a text box on a drawing holding rich text, as paragraphs whose byte
// ranges switch styles on and off. The editor JSON reader builds it from either text format
// (format 1, the block-and-range JSON text kept in `content`, or the structured format-2
// node), the CDX readers and pathway layout build it too, and the JSON writer reads the
// public fields directly. Only rapidjson's forward declarations are included here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/rapidjson_config.h"
#include <rapidjson/fwd.h>

#include "base/rect2f.h"
#include "molecule/dov_font_style.h"
#include "molecule/meta_object.h"

namespace velmor
{
    class SimpleTextObject : public MetaObject
    {
    public:
        static constexpr uint32_t CID = 0x64E5B13B;

        // Raised for JSON values of the wrong type inside a text.
        VELMOR_DECLARE_ERROR(Error, "SimpleTextObject: ");

        enum class TextAlignment : int
        {
            LEFT = 0,
            RIGHT = 1,
            CENTER = 2,
            FULL = 3
        };

        struct DOVTextParagraph
        {
            // UTF-8 bytes.
            std::string text;
            // The paragraph's own default styles.
            FontStyleSet fontStyles;
            std::optional<TextAlignment> alignment;
            std::optional<float> indent;
            // Where displayed lines begin; present once a value was given.
            std::optional<std::set<int>> lineStarts;
            // Byte offset into text -> the style entries taking effect there. An offset may
            // equal the text's length (the end marker).
            std::map<uint64_t, FontStyleSet> styleChanges;
        };

        // No text, a zero box.
        SimpleTextObject();
        SimpleTextObject(const SimpleTextObject& other);
        // Format 1: content is the block-and-range JSON text; it is kept as given. Content
        // that does not parse, or has no non-empty "blocks" array, gives no paragraphs.
        // The box is stored as given.
        SimpleTextObject(const Rect2f& box, const std::string& content);
        // Format 2: object is the editor JSON text node; members of other keys are ignored.
        explicit SimpleTextObject(const rapidjson::Value& object);
        ~SimpleTextObject() override;

        SimpleTextObject& operator=(const SimpleTextObject&) = delete;

        std::unique_ptr<MetaObject> clone() const override;
        void getBoundingBox(Rect2f& out) const override;
        // Moves the box; the paragraphs have no coordinates.
        void offset(const Vec2f& d) override;

        // The format-1 text the object was read from; empty for the other constructors.
        std::string content;
        std::vector<DOVTextParagraph> paragraphs;
        Rect2f boundingBox;
        std::optional<float> indent;
        std::optional<TextAlignment> alignment;
        // The text-level default styles.
        FontStyleSet fontStyles;
    };
}
