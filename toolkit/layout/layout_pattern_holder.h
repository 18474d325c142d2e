// LayoutPatternHolder: builds and owns the ring pattern library, sorted in the order in
// which the simple layout searches it (descending Morgan code, then size).
#pragma once

#include "base/exception.h"
#include "base/ptr_array.h"
#include "layout/pattern_layout.h"

namespace velmor
{
    struct LayoutPatternSource;

    class LayoutPatternHolder
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "layout_pattern_holder: ");

        // The compiled-in library.
        LayoutPatternHolder();
        // A library from other tables (the same rules apply).
        LayoutPatternHolder(const LayoutPatternSource* sources, int count);

        LayoutPatternHolder(const LayoutPatternHolder&) = delete;
        LayoutPatternHolder& operator=(const LayoutPatternHolder&) = delete;

        const PtrArray<PatternLayout>& patterns() const
        {
            return _patterns;
        }

        // Library order: negative when p1 goes first.
        static int _pattern_cmp(const PatternLayout& p1, const PatternLayout& p2);

    private:
        void _build(const LayoutPatternSource* sources, int count);

        PtrArray<PatternLayout> _patterns;
    };
}
