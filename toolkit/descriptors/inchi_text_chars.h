// Character classes of the InChI and AuxInfo texts, in the C locale whatever the process's
// locale is: the pre-checks that stand before the InChI library read with these.
#pragma once

namespace velmor
{
    namespace inchi_text
    {
        inline bool isDigit(char c)
        {
            return c >= '0' && c <= '9';
        }
        inline bool isUpper(char c)
        {
            return c >= 'A' && c <= 'Z';
        }
        inline bool isLower(char c)
        {
            return c >= 'a' && c <= 'z';
        }
    }
}
