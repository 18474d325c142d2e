#include "tautomer_rule_parser.h"

#include <cctype>

#include "molecule/element.h"
#include "zolta_error.h"

using namespace velmor;

namespace zolta
{
    void parseTautomerRuleSide(const char* text, Array<int>& elements, int& aromaticity)
    {
        elements.clear();
        aromaticity = -1;
        const char* p = text;
        if (std::isdigit(static_cast<unsigned char>(*p)))
        {
            if (*p != '0' && *p != '1')
                throw ZoltaError("Bad tautomer configuration string format");
            aromaticity = *p - '0';
            p++;
        }

        // An empty symbol (empty text, a bare digit, a doubled comma) goes to the element
        // table too, which refuses it with its own message.
        Array<char> symbol;
        for (;; p++)
        {
            if (*p == ',' || *p == 0)
            {
                symbol.push(0);
                elements.push(Element::fromString(symbol.ptr()));
                symbol.clear();
                if (*p == 0)
                    break;
            }
            else if (std::isalpha(static_cast<unsigned char>(*p)))
                symbol.push(*p);
            else
                throw ZoltaError("Bad label list format");
        }
    }
}
