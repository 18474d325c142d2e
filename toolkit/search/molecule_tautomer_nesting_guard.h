// TautomerNestingGuard: counts one level of the tautomer chain search on the native stack
// for its lifetime, so that the searchers can refuse to go deeper than the context allows.
#pragma once

#include "search/molecule_tautomer_search_context.h"

namespace velmor
{
    class TautomerNestingGuard
    {
    public:
        explicit TautomerNestingGuard(TautomerSearchContext& context) : _context(context)
        {
            _context.nesting++;
        }
        ~TautomerNestingGuard()
        {
            _context.nesting--;
        }
        TautomerNestingGuard(const TautomerNestingGuard&) = delete;
        TautomerNestingGuard& operator=(const TautomerNestingGuard&) = delete;

        bool tooDeep() const
        {
            return _context.nesting > TautomerSearchContext::MAX_NESTING;
        }

    private:
        TautomerSearchContext& _context;
    };
}
