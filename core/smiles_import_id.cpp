/*
 * Finds the id of an import line by moving one pointer forward over the parts before it, stopping
 * at the closing zero wherever the line ends.
 */
#include "smiles_import_id.h"

#include <cctype>

namespace zolta
{
    namespace
    {
        bool isBlank(char c)
        {
            // Without the cast a negative char would be undefined input for isspace.
            return std::isspace(static_cast<unsigned char>(c)) != 0;
        }

        const char* skipBlanks(const char* p)
        {
            while (*p != 0 && isBlank(*p))
                p++;
            return p;
        }
    }

    const char* smilesImportLineId(const char* line)
    {
        const char* p = skipBlanks(line);
        while (*p != 0 && !isBlank(*p))
            p++;
        if (*p != 0)
            p++;
        p = skipBlanks(p);
        // In "CCO |x| mol 1" p is at the first bar here and ends at "mol 1"; "CCO" alone gives
        // null.
        if (*p == '|')
        {
            p++;
            while (*p != 0 && *p != '|')
                p++;
            if (*p != 0)
                p++;
        }
        p = skipBlanks(p);
        return *p == 0 ? nullptr : p;
    }
}
