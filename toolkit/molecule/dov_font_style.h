// DOVFontStyle and FontStyleSet: the styles of rich text (bold, italic, superscript,
// subscript, font family, size and colour) and the ordered sets of switched-on and
// switched-off styles that a text object keeps per paragraph and per byte offset. Text
// readers build the sets and writers walk them; mergeFontStyles applies a set of changes
// to the styles in force.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <variant>

namespace velmor
{
    enum class FontStyleKind : int
    {
        // An entry of kind NONE changes nothing; it marks the ends of a paragraph's text.
        NONE = 0,
        BOLD = 1,
        ITALIC = 2,
        SUPERSCRIPT = 3,
        SUBSCRIPT = 4,
        FAMILY = 5,
        SIZE = 6,
        COLOR = 7
    };

    // One style. FAMILY carries the family name, SIZE the size and COLOR the colour as the
    // number written after "#" in hexadecimal (0xFF0000 is red); the others carry nothing.
    struct DOVFontStyle
    {
        using Value = std::variant<std::monostate, std::string, uint32_t>;

        DOVFontStyle() = default;
        explicit DOVFontStyle(FontStyleKind styleKind) : kind(styleKind)
        {
        }
        DOVFontStyle(FontStyleKind styleKind, std::string text) : kind(styleKind), value(std::move(text))
        {
        }
        DOVFontStyle(FontStyleKind styleKind, uint32_t number) : kind(styleKind), value(number)
        {
        }

        bool hasValue() const
        {
            return !std::holds_alternative<std::monostate>(value);
        }

        FontStyleKind kind = FontStyleKind::NONE;
        Value value;
    };

    // A style and its switch: true turns the style on from here, false turns it off.
    using FontStyleEntry = std::pair<DOVFontStyle, bool>;

    // Off entries before on entries, each group by ascending kind. The value takes no part,
    // so a set holds at most one on and one off entry of each kind, and inserting an entry
    // whose kind and switch are present already leaves the set unchanged.
    bool compareFunction(const FontStyleEntry& a, const FontStyleEntry& b);

    struct FontStyleOrder
    {
        bool operator()(const FontStyleEntry& a, const FontStyleEntry& b) const
        {
            return compareFunction(a, b);
        }
    };

    using FontStyleSet = std::set<FontStyleEntry, FontStyleOrder>;

    // Exact, case-sensitive lookup among "bold", "italic", "superscript", "subscript",
    // "family", "size", "color", then "BOLD", "ITALIC", "SUPERSCRIPT", "SUBSCRIPT";
    // NONE for any other name.
    FontStyleKind fontStyleFromName(const std::string& name);

    // Applies changes to the styles in force. An on change drops target's off entry of its
    // kind and adds itself, replacing an on entry of that kind only when it carries a value.
    // An off change drops target's on entry of its kind; mergeFontStyles adds nothing then,
    // mergeFontStylesCopy puts the off entry in its place (and only when there was one).
    void mergeFontStyles(FontStyleSet& target, const FontStyleSet& changes);
    void mergeFontStylesCopy(FontStyleSet& target, const FontStyleSet& changes);
}
