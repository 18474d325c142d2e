/*
 * Maps style names to kinds and folds a set of style changes into the styles in force. Sets are
 * ordered by switch and kind alone, so changing a value takes an erase followed by an insert. Both
 * merges share applyOn for on changes and differ only in what an off change leaves behind.
 */
#include "molecule/dov_font_style.h"

#include <map>

namespace velmor
{
    namespace
    {
        const std::map<std::string, FontStyleKind>& formatTwoNames()
        {
            static const std::map<std::string, FontStyleKind> names = {
                {"bold", FontStyleKind::BOLD},         {"italic", FontStyleKind::ITALIC},
                {"superscript", FontStyleKind::SUPERSCRIPT}, {"subscript", FontStyleKind::SUBSCRIPT},
                {"family", FontStyleKind::FAMILY},     {"size", FontStyleKind::SIZE},
                {"color", FontStyleKind::COLOR}};
            return names;
        }

        const std::map<std::string, FontStyleKind>& formatOneNames()
        {
            static const std::map<std::string, FontStyleKind> names = {{"BOLD", FontStyleKind::BOLD},
                                                                       {"ITALIC", FontStyleKind::ITALIC},
                                                                       {"SUPERSCRIPT", FontStyleKind::SUPERSCRIPT},
                                                                       {"SUBSCRIPT", FontStyleKind::SUBSCRIPT}};
            return names;
        }

        // The entry that stands for "kind with this switch" in a set: the value is ignored.
        FontStyleEntry probe(FontStyleKind kind, bool on)
        {
            return FontStyleEntry(DOVFontStyle(kind), on);
        }

        void applyOn(FontStyleSet& target, const DOVFontStyle& style)
        {
            target.erase(probe(style.kind, false));
            auto current = target.find(probe(style.kind, true));
            if (current == target.end())
                target.emplace(style, true);
            else if (style.hasValue())
            {
                // The order ignores values, so emplace would keep the old entry unless it goes
                // first: SIZE 10 met by SIZE 12 becomes SIZE 12, while a second BOLD changes
                // nothing.
                target.erase(current);
                target.emplace(style, true);
            }
        }
    }

    bool compareFunction(const FontStyleEntry& a, const FontStyleEntry& b)
    {
        // The switch outranks the kind: (COLOR, off) sorts before (BOLD, on), though COLOR is 7
        // and BOLD is 1.
        if (a.second != b.second)
            return !a.second;
        return static_cast<int>(a.first.kind) < static_cast<int>(b.first.kind);
    }

    FontStyleKind fontStyleFromName(const std::string& name)
    {
        // The tables share no key, so their order does not affect the result; "size" gives SIZE
        // but "SIZE" gives NONE.
        for (const auto* table : {&formatTwoNames(), &formatOneNames()})
        {
            auto it = table->find(name);
            if (it != table->end())
                return it->second;
        }
        return FontStyleKind::NONE;
    }

    void mergeFontStyles(FontStyleSet& target, const FontStyleSet& changes)
    {
        // The set's order brings off changes first, so a kind switched both off and on ends up on.
        for (const FontStyleEntry& change : changes)
        {
            if (change.second)
                applyOn(target, change.first);
            else
                target.erase(probe(change.first.kind, true));
        }
    }

    void mergeFontStylesCopy(FontStyleSet& target, const FontStyleSet& changes)
    {
        for (const FontStyleEntry& change : changes)
        {
            // If target has BOLD on, an off BOLD leaves (BOLD, off); otherwise erase returns 0 and
            // nothing is added.
            if (change.second)
                applyOn(target, change.first);
            else if (target.erase(probe(change.first.kind, true)) != 0)
                target.emplace(change.first, false);
        }
    }
}
