/*
 * Walks two C strings in step and returns the difference at the first mismatch.
 */
#include "base/red_black_string_map.h"

namespace velmor
{
    int redBlackCompareStrings(const char* a, const char* b, bool caseSensitive)
    {
        // Unsigned, so bytes above 127 sort after ASCII even where char is signed.
        const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
        const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
        for (;; x++, y++)
        {
            int cx = *x;
            int cy = *y;
            if (!caseSensitive)
            {
                if (cx >= 'A' && cx <= 'Z')
                    cx += 'a' - 'A';
                if (cy >= 'A' && cy <= 'Z')
                    cy += 'a' - 'A';
            }
            // A prefix sorts first: "ab" against "abc" gives 0 - 99 = -99.
            if (cx != cy || cx == 0)
                return cx - cy;
        }
    }
}
