// PexalGross: the gross-formula matcher of a molecule context. It reads a condition (a sign
// and a formula), turns it into the SQL condition on the shadow table's counted-element or
// gross columns that narrows the candidates, and decides each candidate by its stored
// gross formula.
#pragma once

#include "base/array.h"
#include "base/exception.h"

namespace zolta
{
    class ZoltaContext;

    class PexalGross
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "gross formula: ");

        // Elements with their own shadow-table column "cnt_<symbol>", in column order.
        static constexpr int COUNTED_ELEMENTS = 6;
        static const int COUNTED_ELEMENT_NUMBERS[COUNTED_ELEMENTS];

        explicit PexalGross(ZoltaContext& context);
        ~PexalGross();

        PexalGross(const PexalGross&) = delete;
        PexalGross& operator=(const PexalGross&) = delete;

        void parseQuery(const char* text);
        const char* getConditions() const;
        bool checkGross(const char* targetGross) const;

        // 1 for ">=", -1 for "<=", 0 for "=".
        int sign() const
        {
            return _sign;
        }

    private:
        void _buildConditions();

        [[maybe_unused]] ZoltaContext& _context;
        velmor::Array<int> _query;
        int _sign = 0;
        velmor::Array<char> _conditions;
    };
}
