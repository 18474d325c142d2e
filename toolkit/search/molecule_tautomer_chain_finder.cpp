/*
 * Grows an alternating chain of query/target atom pairs by depth-first search, one finder object
 * per pair. Each step changes the query bond order by _h, whose sign flips from step to step,
 * until a pair whose hydrogen counts differ closes the chain and a TautomerMatcher searches on
 * from there. The finders share the maps, chain numbers and Kekule matcher in the context, so a
 * failed branch must undo its own pair before the next candidate is tried.
 */
#include "search/molecule_tautomer_chain_finder.h"

#include "graph/graph_decomposer.h"
#include "molecule/dearomatization_matcher.h"
#include "molecule/molecule.h"
#include "search/molecule_tautomer_level_matcher.h"
#include "search/molecule_tautomer_nesting_guard.h"
#include "search/molecule_tautomer_search_context.h"

namespace velmor
{
    TautomerChainFinder::TautomerChainFinder(TautomerSearchContext& context, int hydrogenDifference,
                                             int numberingBase, int depth)
        : _context(context), _prevQuery(-1), _prevTarget(-1), _fixedBond(-1), _chainLength(0),
          _h(hydrogenDifference), _bothAdjacent(!context.ringChain), _nextChainNumber(numberingBase + 2),
          _startQuery(-1), _startTarget(-1), _depth(depth)
    {
    }

    // Undoes nothing: the pair stays in the context until removeStart() is called, which lets a
    // successful search leave its mapping behind.
    TautomerChainFinder::~TautomerChainFinder() = default;

    // Holds one pair at a time, since removeStart() undoes only the latest. The caller's
    // bothAdjacent replaces the value set in the constructor.
    void TautomerChainFinder::addStart(int queryAtom, int targetAtom, bool bothAdjacent, int targetBond, int order)
    {
        _context.core1[queryAtom] = targetAtom;
        _context.core2[targetAtom] = queryAtom;
        _context.chainNumbers[targetAtom] = _nextChainNumber++;
        _bothAdjacent = bothAdjacent;
        // Only the first finder is at length 0; its children inherit these two atoms through the
        // copy, and the rule check needs them at closing.
        if (_chainLength == 0)
        {
            _startQuery = queryAtom;
            _startTarget = targetAtom;
        }
        _prevQuery = queryAtom;
        _prevTarget = targetAtom;
        _fixedBond = -1;
        // Only a successful fix is remembered, so removeStart() cannot release a bond that this
        // pair did not fix.
        if (targetBond != -1 && _context.dearomatizationMatcher->fixBond(targetBond, order))
            _fixedBond = targetBond;
    }

    void TautomerChainFinder::removeStart()
    {
        _context.core1[_prevQuery] = -1;
        _context.core2[_prevTarget] = -1;
        _context.chainNumbers[_prevTarget] = 0;
        if (_fixedBond != -1)
            _context.dearomatizationMatcher->unfixBond(_fixedBond);
        _fixedBond = -1;
    }

    // The candidates are collected before any is tried: every tried branch restores the
    // correspondence, so a lazy walk would see the same pairs.
    void TautomerChainFinder::_nextPairs(std::vector<int>& pairs)
    {
        BaseMolecule& query = _context.query;
        BaseMolecule& target = _context.target;
        auto consider = [&](int q, int t) {
            if (_context.core1[q] != -1 || _context.core2[t] != -1)
                return;
            if (!TautomerMatcher::_atomsCompatible(_context, q, t))
                return;
            pairs.push_back(q);
            pairs.push_back(t);
        };

        const Vertex& prevQ = query.getVertex(_prevQuery);
        const Vertex& prevT = target.getVertex(_prevTarget);
        // With _bothAdjacent set, the step must follow a bond on both sides.
        if (_bothAdjacent)
        {
            for (int i = prevQ.neiBegin(); i != prevQ.neiEnd(); i = prevQ.neiNext(i))
                for (int j = prevT.neiBegin(); j != prevT.neiEnd(); j = prevT.neiNext(j))
                    consider(prevQ.neiVertex(i), prevT.neiVertex(j));
        }
        else if (_h == 1)
        {
            // With _h at 1 the missing bond can only be the query's (0 + 1 = 1), so any query atom
            // may pair with a target neighbour.
            for (int q = query.vertexBegin(); q != query.vertexEnd(); q = query.vertexNext(q))
                for (int j = prevT.neiBegin(); j != prevT.neiEnd(); j = prevT.neiNext(j))
                    consider(q, prevT.neiVertex(j));
        }
        else
        {
            // Here the target's bond may be missing instead: a query single bond becomes 1 - 1 =
            // 0.
            for (int i = prevQ.neiBegin(); i != prevQ.neiEnd(); i = prevQ.neiNext(i))
                for (int t = target.vertexBegin(); t != target.vertexEnd(); t = target.vertexNext(t))
                    consider(prevQ.neiVertex(i), t);
        }
    }

    // Returns CONTINUE, CLOSE or REJECT without changing the context. The output values are meant
    // for addStart() or the matcher's _addPair().
    int TautomerChainFinder::_checkPair(int queryAtom, int targetAtom, bool& bothAdjacent, int& targetBond,
                                        int& order)
    {
        BaseMolecule& query = _context.query;
        BaseMolecule& target = _context.target;
        DearomatizationMatcher& kekule = *_context.dearomatizationMatcher;

        if (_context.queryDecomposer.getComponent(queryAtom) != _context.queryDecomposer.getComponent(_prevQuery))
            return REJECT;
        if (_context.targetDecomposer.getComponent(targetAtom) != _context.targetDecomposer.getComponent(_prevTarget))
            return REJECT;

        const int qb = query.findEdgeIndex(_prevQuery, queryAtom);
        const int tb = target.findEdgeIndex(_prevTarget, targetAtom);
        bothAdjacent = _bothAdjacent;
        targetBond = -1;
        order = 0;

        int c = 0;
        if (qb != -1)
        {
            c = query.getBondOrder(qb);
            if (c == 3 || c == Molecule::BOND_AROMATIC)
                return REJECT;
        }
        else
            bothAdjacent = true;

        int d = 0;
        // A step with a bond missing on one side uses up the chain's allowance: from then on both
        // sides must be adjacent.
        if (tb == -1)
            bothAdjacent = true;
        else if (target.getBondOrder(tb) == -1 && target.possibleBondOrder(tb, 1))
        {
            // A target bond of undetermined order that can be single counts as order 0 here, so it
            // needs a query bond and an unused allowance.
            if (_bothAdjacent || c == 0)
                return REJECT;
            bothAdjacent = true;
        }
        else
        {
            d = target.getBondOrder(tb);
            if (d == 3)
                return REJECT;
            if (d == Molecule::BOND_AROMATIC)
                targetBond = tb;
        }

        if (qb != -1 || d != Molecule::BOND_AROMATIC)
        {
            // The shifted order must equal the target's: a query single bond with _h = 1 needs a
            // target double bond.
            c += _h;
            if (d == Molecule::BOND_AROMATIC)
            {
                // An aromatic target bond has no order of its own to compare, so the Kekule
                // matcher must be able to take the shifted one, 1 or 2.
                order = c;
                if ((order != 1 && order != 2) || !kekule.isAbleToFixBond(tb, order))
                    return REJECT;
            }
            else if (c != d)
                return REJECT;
        }
        else
        {
            if (!kekule.isAbleToFixBond(tb, 1))
                return REJECT;
            // Without a query bond the order is 0 + _h, so _h = -1 is rejected below.
            c = _h;
            order = c;
            if ((order != 1 && order != 2) || !kekule.isAbleToFixBond(tb, order))
                return REJECT;
        }

        const int hq = _context.queryHydrogens(queryAtom);
        const int ht = _context.targetHydrogens(targetAtom);
        if (hq != ht)
        {
            // The first step runs at length 0 and cannot close; the second, at length 1, can. If
            // _h began at 1 it is now -1, so a query atom with 0 hydrogens needs a target atom
            // with 1.
            if (_chainLength % 2 != 1 || hq - _h != ht)
                return REJECT;
            if (_context.ruleCheck == nullptr ||
                _context.ruleCheck(_context, _startQuery, _startTarget, queryAtom, targetAtom))
                return CLOSE;
            return REJECT;
        }
        return query.possibleAtomCharge(queryAtom, target.getAtomCharge(targetAtom)) ? CONTINUE : REJECT;
    }

    bool TautomerChainFinder::enumerate()
    {
        TautomerNestingGuard nesting(_context);
        if (nesting.tooDeep())
            return false;
        _context.pollCancellation();

        std::vector<int> pairs;
        _nextPairs(pairs);
        for (size_t k = 0; k < pairs.size(); k += 2)
        {
            const int q = pairs[k];
            const int t = pairs[k + 1];
            bool bothAdjacent = false;
            int bond = -1;
            int order = 0;
            const int result = _checkPair(q, t, bothAdjacent, bond, order);
            if (result == CONTINUE)
            {
                TautomerChainFinder child(*this);
                child._chainLength = _chainLength + 1;
                // The next bond must shift the opposite way, so that single and double bonds
                // alternate.
                child._h = -_h;
                child.addStart(q, t, bothAdjacent, bond, order);
                if (child.enumerate())
                    return true;
                child.removeStart();
            }
            else if (result == CLOSE)
            {
                // The closing pair belongs to the matcher, which continues with the next free
                // chain number. If its search fails, the pair is removed and the loop tries the
                // next candidate.
                TautomerMatcher closed(_context, _nextChainNumber, _depth);
                closed._addPair(q, t, bond, order);
                if (closed.search())
                    return true;
                closed._removePair();
            }
        }
        return false;
    }
}
