/*
 * Turns a condition such as ">=C2H6O" into element counts, a sign and an SQL text, then tests
 * stored formulas against those counts. Parsing comes first, since both the text and the later
 * check depend on the counts and sign it sets. For the two inequalities the SQL names only the
 * counted elements, so it narrows the candidates and checkGross compares the formulas themselves.
 */
#include "pexal_gross.h"

#include <cctype>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "descriptors/gross_formula.h"
#include "molecule/element.h"

using namespace velmor;

namespace zolta
{
    const int PexalGross::COUNTED_ELEMENT_NUMBERS[COUNTED_ELEMENTS] = {6, 7, 8, 15, 16, 1};

    PexalGross::PexalGross(ZoltaContext& context) : _context(context)
    {
        // Zero counts and a lone terminator let getConditions return an empty string before
        // anything is parsed.
        _query.expandFill(MoleculeGrossFormula::PARSED_SIZE, 0);
        _conditions.push(0);
    }

    PexalGross::~PexalGross() = default;

    void PexalGross::parseQuery(const char* text)
    {
        BufferScanner scanner(text);
        scanner.skipSpace();
        const char c = scanner.readChar();
        int sign = 0;
        if (c == '>')
        {
            if (scanner.isEOF() || scanner.readChar() != '=')
                throw Error("expecting '=' after '>'");
            sign = 1;
        }
        else if (c == '<')
        {
            if (scanner.isEOF() || scanner.readChar() != '=')
                throw Error("expecting '=' after '<'");
            sign = -1;
        }
        else if (c != '=')
            throw Error("expected one of '<= >= =', got %c", c);

        // Parsed into a local array, so a formula that throws here leaves the previous counts and
        // sign unchanged.
        Array<int> query;
        MoleculeGrossFormula::fromString(scanner, query);
        _query.copy(query);
        _sign = sign;
        _buildConditions();
    }

    // Only the parsed formula enters the text: element symbols from the element table and
    // counts printed as numbers, never the caller's characters.
    void PexalGross::_buildConditions()
    {
        ArrayOutput output(_conditions);
        if (_sign == 0)
        {
            Array<char> formula;
            MoleculeGrossFormula::toString(_query, formula, false);
            for (int i = 0; formula[i] != 0; i++)
            {
                const unsigned char c = static_cast<unsigned char>(formula[i]);
                // The formula goes between single quotes below, so a quote in it would end the SQL
                // literal early.
                if (!std::isalnum(c) && c != ' ')
                    throw Error("unexpected character in a formula: %d", static_cast<int>(c));
            }
            output.printf("gross = '%s'", formula.ptr());
        }
        else
        {
            bool first = true;
            for (int number : COUNTED_ELEMENT_NUMBERS)
            {
                const int count = _query[number];
                // "At least 0" holds for every record and is left out, but "at most 0" excludes an
                // element and stays. So ">=C2H6O" gives "cnt_C >= 2 AND cnt_O >= 1 AND cnt_H >=
                // 6", while "<=C2H6O" also lists cnt_N, cnt_P and cnt_S with 0.
                if (_sign > 0 && count <= 0)
                    continue;
                if (!first)
                    output.printf(" AND ");
                output.printf("cnt_%s %s %d", Element::toString(number), _sign > 0 ? ">=" : "<=", count);
                first = false;
            }
        }
        output.writeByte(0);
    }

    const char* PexalGross::getConditions() const
    {
        // Points into the matcher's own buffer, so the text must be used or copied before the next
        // parseQuery rewrites it.
        return _conditions.ptr();
    }

    bool PexalGross::checkGross(const char* targetGross) const
    {
        Array<int> target;
        MoleculeGrossFormula::fromString(targetGross, target);
        if (_sign > 0)
            return MoleculeGrossFormula::geq(target, _query);
        if (_sign < 0)
            return MoleculeGrossFormula::leq(target, _query);
        return MoleculeGrossFormula::equal(target, _query);
    }
}
