// TautomerChainChecker: confirms in substructure mode that an embedding found with
// tolerant bond rules is a tautomeric match: every bond order that differs between query
// and target must be covered by closed chains. A chain may pass through target atoms
// outside the query's image; the query copy is extended with them while the chain is
// checked and put back on every way out.
#pragma once

#include <memory>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "search/query_molecule.h"

namespace velmor
{
    class TautomerSearchContext;

    class TautomerChainChecker
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "tautomer chain checker: ");

        // core1/core2 are the embedding's maps; they are copied into the context.
        TautomerChainChecker(TautomerSearchContext& context, const Array<int>& core1, const Array<int>& core2,
                             int numberingBase);
        virtual ~TautomerChainChecker();

        bool check();

    private:
        TautomerChainChecker(const TautomerChainChecker& parent);
        TautomerChainChecker& operator=(const TautomerChainChecker&) = delete;

        // The query changes of one closed chain, undone in reverse order.
        class QueryExtension
        {
        public:
            explicit QueryExtension(TautomerChainChecker& owner);
            ~QueryExtension();
            QueryExtension(const QueryExtension&) = delete;
            QueryExtension& operator=(const QueryExtension&) = delete;

            bool apply();
            void restore();

        private:
            int _addQueryAtom(int targetAtom);

            TautomerChainChecker& _owner;
            std::vector<int> _addedAtoms;
            std::vector<int> _addedBonds;
            std::vector<std::pair<int, std::unique_ptr<QueryMolecule::Bond>>> _replacedBonds;
            bool _applied;
        };

        enum
        {
            MAY_CONTINUE = 1,
            MAY_CLOSE = 2
        };

        // Which groups of differing bonds (joined through shared atoms) some single chain
        // can explain and close from the embedding's own state.
        struct CoverageProbe
        {
            Array<char> covered;
            int left;
        };

        void _addPair(int queryAtom, int targetAtom);
        void _releasePair(int targetAtom);
        int _checkPair(int queryAtom, int targetAtom, TautomerChainChecker& continuation,
                       TautomerChainChecker& closing);
        void _nextStarts(std::vector<int>& targets);
        bool _isNextPair(int targetAtom) const;
        bool _checkNeighbourBonds();
        bool _finalCheck();
        bool _ruleAllows(int endQuery, int endTarget);
        void _addDifference(int atom, int partner);
        bool _mayTake(int targetAtom, int previous, bool closing) const;
        bool _forcedNext(int& next) const;
        int _labelDifferenceGroups();
        bool _everyGroupCoverable();
        void _markCovered();

        TautomerSearchContext& _context;
        int _length;
        int _h;
        int _closedLength;
        int _closingDifference;
        bool _bondRequired;
        bool _querySeen;
        bool _nonAromaticSeen;
        int _nextChainNumber;
        const Array<int>& _core1;
        const Array<int>& _core2;
        int _unexplained;
        int _prevQuery;
        int _prevTarget;
        int _lastQueryBond;
        int _lastTargetBond;
        int _lastOrder;
        int _startQuery;
        int _startTarget;
        // The target bond this checker's pair fixed in the Kekule matcher (-1 none).
        int _fixedBond;
        // Every query bond between mapped atoms has a target bond, so the bonds counted as
        // unexplained are exactly those a chain step can explain (else the pruning by
        // differing bonds is off).
        bool _coverageKnown;
        // A target atom carries three or more differing bonds.
        bool _uncoverable;
        // Open chain, sign of the hydrogen difference not yet known: bit (step index % 2)
        // is set for each step over a single target bond that the query does not draw.
        int _pendingSingles;
        // Set on the checker an embedding starts with: it probes the groups of differing
        // bonds before its chain search.
        bool _embeddingRoot;
        // Non-null while probing: closed chains are recorded there instead of searched on.
        CoverageProbe* _probe;
    };
}
