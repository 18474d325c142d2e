// TautomerChainFinder: grows one tautomeric chain in exact mode, pair by pair from a start
// pair whose hydrogen counts differ by one, until the hydrogen balance is restored at the
// other end; the closed chain is handed to a nested TautomerMatcher.
#pragma once

#include <vector>

namespace velmor
{
    class TautomerSearchContext;

    class TautomerChainFinder
    {
    public:
        TautomerChainFinder(TautomerSearchContext& context, int hydrogenDifference, int numberingBase, int depth);
        virtual ~TautomerChainFinder();

        void addStart(int queryAtom, int targetAtom, bool bothAdjacent, int targetBond, int order);
        void removeStart();

        bool enumerate();

    private:
        enum
        {
            REJECT = 0,
            CONTINUE = 1,
            CLOSE = -1
        };

        void _nextPairs(std::vector<int>& pairs);
        int _checkPair(int queryAtom, int targetAtom, bool& bothAdjacent, int& targetBond, int& order);

        TautomerSearchContext& _context;
        int _prevQuery;
        int _prevTarget;
        int _fixedBond;
        int _chainLength;
        int _h;
        bool _bothAdjacent;
        int _nextChainNumber;
        int _startQuery;
        int _startTarget;
        int _depth;
    };
}
