/*
 * Runs one level of a tautomer search on a context that the levels share: the atom mapping in both
 * directions, the chain numbers of target atoms and the aromatic bonds given a fixed order. A
 * search first embeds the query around the pairs already fixed. If that fails in exact mode,
 * unmapped pairs whose hydrogen counts differ by one are tried as chain starts. A failed attempt
 * has to restore the shared state before the next one, while a successful one leaves it in place
 * as the result. In substructure mode the bond test is looser and the chain checker has the last
 * word.
 */
#include "search/molecule_tautomer_level_matcher.h"

#include <cstdlib>
#include <vector>

#include "graph/embedding_enumerator.h"
#include "molecule/dearomatization_matcher.h"
#include "molecule/molecule.h"
#include "search/molecule_exact_matcher.h"
#include "search/molecule_substructure_matcher.h"
#include "search/molecule_tautomer_chain_checker.h"
#include "search/molecule_tautomer_chain_finder.h"
#include "search/molecule_tautomer_nesting_guard.h"
#include "search/molecule_tautomer_search_context.h"
#include "search/query_molecule.h"

namespace velmor
{
    namespace
    {
        // Chain starts are tested with this before elements and hydrogens are compared, so
        // pseudoatoms, template atoms and R-sites cannot begin a chain.
        bool isSpecialAtom(BaseMolecule& molecule, int atom)
        {
            return molecule.isPseudoAtom(atom) || molecule.isTemplateAtom(atom) || molecule.isRSite(atom);
        }

        // An added super-structure bond: no order, may be absent or single.
        bool isCandidateBond(BaseMolecule& molecule, int bond)
        {
            return molecule.getBondOrder(bond) == -1 && molecule.possibleBondOrder(bond, 1);
        }

        // All atom-exact conditions: element or label, isotope, charge, valence, radical and
        // stereocentre type.
        constexpr int ALL_ATOM_CONDITIONS = 255;
    }

    // The arrays are sized by vertexEnd() because atom indexes serve directly as positions. In the
    // mappings -1 means no partner, and chain number 0 means that the atom is in no chain. Ignored
    // hydrogens are marked after the fill, which would otherwise wipe the marks.
    TautomerMatcher::TautomerMatcher(TautomerSearchContext& context)
        : _context(context), _numberingBase(0), _queryAtom(-1), _targetAtom(-1), _fixedBond(-1), _depth(0)
    {
        BaseMolecule& query = _context.query;
        BaseMolecule& target = _context.target;

        _context.chainNumbers.clear();
        _context.chainNumbers.expandFill(target.vertexEnd(), 0);
        _context.core1.clear();
        _context.core1.expandFill(query.vertexEnd(), -1);
        _context.core2.clear();
        _context.core2.expandFill(target.vertexEnd(), -1);
        _context.initialQueryAtoms = query.vertexEnd();

        MoleculeSubstructureMatcher::markIgnoredHydrogens(query, _context.core1.ptr(), EmbeddingEnumerator::FREE,
                                                          EmbeddingEnumerator::IGNORED);
        MoleculeSubstructureMatcher::markIgnoredHydrogens(target, _context.core2.ptr(), EmbeddingEnumerator::FREE,
                                                          EmbeddingEnumerator::IGNORED);

        TautomerSearchContext::computeHydrogenEquivalents(query, _context.queryExtraH);
        TautomerSearchContext::computeHydrogenEquivalents(target, _context.targetExtraH);
    }

    // Leaves the context arrays alone, since the pairs fixed by outer levels are the starting
    // point of this one. A parent depth of 0 gives depth 1, which search() compares with
    // maxChains.
    TautomerMatcher::TautomerMatcher(TautomerSearchContext& context, int numberingBase, int parentDepth)
        : _context(context), _numberingBase(numberingBase), _queryAtom(-1), _targetAtom(-1), _fixedBond(-1),
          _depth(parentDepth + 1)
    {
    }

    TautomerMatcher::~TautomerMatcher() = default;

    // Enters one pair in both directions and numbers the target atom: with a base of 3 the atom
    // gets 3 and the base becomes 4. The matcher remembers only its latest pair, so a pair that
    // has to be undone needs _removePair() before another is added through the same object.
    void TautomerMatcher::_addPair(int queryAtom, int targetAtom, int targetBond, int order)
    {
        _context.core1[queryAtom] = targetAtom;
        _context.core2[targetAtom] = queryAtom;
        _context.chainNumbers[targetAtom] = _numberingBase++;
        _queryAtom = queryAtom;
        _targetAtom = targetAtom;
        _fixedBond = -1;
        // The bond is remembered only when fixBond() reports success, so _removePair() releases
        // nothing that this pair did not fix. A targetBond of -1 means there is no bond to fix.
        if (targetBond != -1 && _context.dearomatizationMatcher->fixBond(targetBond, order))
            _fixedBond = targetBond;
    }

    // Clears both directions together so that core1 and core2 keep agreeing. It needs an earlier
    // _addPair(), because the remembered atom indexes are -1 until then.
    void TautomerMatcher::_removePair()
    {
        _context.core1[_queryAtom] = -1;
        _context.core2[_targetAtom] = -1;
        _context.chainNumbers[_targetAtom] = 0;
        if (_fixedBond != -1)
            _context.dearomatizationMatcher->unfixBond(_fixedBond);
        _fixedBond = -1;
    }

    bool TautomerMatcher::_matchBondsExactly(TautomerSearchContext& context, int queryBond, int targetBond)
    {
        const int targetOrder = context.target.getBondOrder(targetBond);
        // An added super-structure bond is refused before the orders are compared. Otherwise a
        // query bond that also reports -1 would count as equal to it.
        if (targetOrder == -1 && context.target.possibleBondOrder(targetBond, 1))
            return false;
        const int queryOrder = context.query.getBondOrder(queryBond);
        if (queryOrder == targetOrder)
            return true;
        // An aromatic target bond can stand for a localized one if it can still take that order.
        // The reverse, an aromatic query bond on a single target bond, falls through to false.
        // Each bond is asked about alone here, and _fixAromaticBonds() tests whether the bonds
        // work together.
        if (targetOrder == Molecule::BOND_AROMATIC)
            return context.dearomatizationMatcher->isAbleToFixBond(targetBond, queryOrder);
        return false;
    }

    // Checks the bonds among pairs that are already fixed, so a contradictory set of chains is
    // dropped before any embedding is tried. Bonds between chain neighbours are exempt, as their
    // orders may differ between tautomers.
    bool TautomerMatcher::_checkChainBonds()
    {
        BaseMolecule& query = _context.query;
        BaseMolecule& target = _context.target;
        const Array<int>& core1 = _context.core1;
        const Array<int>& core2 = _context.core2;

        for (int e = query.edgeBegin(); e != query.edgeEnd(); e = query.edgeNext(e))
        {
            const Edge& edge = query.getEdge(e);
            if (edge.beg >= core1.size() || edge.end >= core1.size())
                continue;
            const int a = core1[edge.beg];
            const int b = core1[edge.end];
            // A negative entry is an atom without a partner, so its bonds cannot be judged yet.
            if (a < 0 || b < 0 || _context.chainNeighbours(a, b))
                continue;
            const int targetBond = target.findEdgeIndex(a, b);
            if (targetBond == -1 || !_matchBondsExactly(_context, e, targetBond))
                return false;
        }

        // A substructure target may have bonds that the query lacks, so the reverse check is for
        // exact mode only.
        if (_context.substructure)
            return true;

        for (int e = target.edgeBegin(); e != target.edgeEnd(); e = target.edgeNext(e))
        {
            const Edge& edge = target.getEdge(e);
            const int a = core2[edge.beg];
            const int b = core2[edge.end];
            if (a < 0 || b < 0 || _context.chainNeighbours(edge.beg, edge.end))
                continue;
            const int queryBond = query.findEdgeIndex(a, b);
            if (queryBond == -1 || !_matchBondsExactly(_context, queryBond, e))
                return false;
        }
        return true;
    }

    // Returns true with the result left in the context. On failure each chain start is taken back,
    // so the caller can go on with another pair.
    bool TautomerMatcher::search()
    {
        // The guard is a named local, so it lives until search() returns and spans the nested
        // levels opened from here.
        TautomerNestingGuard nesting(_context);
        if (nesting.tooDeep())
            return false;
        _context.pollCancellation();

        if (!_checkChainBonds())
            return false;

        BaseMolecule& query = _context.query;
        BaseMolecule& target = _context.target;

        {
            // The enclosing block destroys the enumerator before any chain is started, so nested
            // levels do not pile up enumerators. The callbacks are static and get this matcher
            // back through userContext.
            EmbeddingEnumerator enumerator(target);
            enumerator.setSubgraph(query);
            enumerator.userContext = this;
            if (_context.substructure)
            {
                enumerator.vertexMatchCallback = _matchAtomsSub;
                enumerator.edgeMatchCallback = _matchBondsSub;
                enumerator.embeddingCallback = _checkEmbeddingSub;
            }
            else
            {
                enumerator.vertexMatchCallback = _matchAtomsExact;
                enumerator.edgeMatchCallback = _matchBondsExact;
                enumerator.embeddingCallback = _acceptEmbeddingExact;
            }

            // Pairs fixed by chains are handed over as given, and ignored hydrogens are taken out
            // on both sides. The remaining atoms are left for the enumerator to place.
            for (int v = query.vertexBegin(); v != query.vertexEnd(); v = query.vertexNext(v))
            {
                const int image = _context.core1[v];
                if (image == EmbeddingEnumerator::IGNORED)
                    enumerator.ignoreSubgraphVertex(v);
                else if (image >= 0)
                    enumerator.unsafeFix(v, image);
            }
            for (int v = target.vertexBegin(); v != target.vertexEnd(); v = target.vertexNext(v))
                if (_context.core2[v] == EmbeddingEnumerator::IGNORED)
                    enumerator.ignoreSupergraphVertex(v);

            // The embedding callbacks return 0 to accept and 1 to go on looking, and a result of 0
            // is read as an accepted embedding.
            const bool found = enumerator.process() == 0;
            if (_context.substructure || found)
                return found;
        }

        // A maxChains of 0 or less sets no limit. With a limit of 2, depths 0 and 1 may start
        // chains, while depth 2 can only try the plain embedding.
        if (_context.maxChains > 0 && _depth >= _context.maxChains)
            return false;

        for (int q = query.vertexBegin(); q != query.vertexEnd(); q = query.vertexNext(q))
        {
            for (int t = target.vertexBegin(); t != target.vertexEnd(); t = target.vertexNext(t))
            {
                int difference = 0;
                if (!_isStartPair(q, t, difference))
                    continue;
                TautomerChainFinder finder(_context, difference, _numberingBase, _depth);
                // Only the first chain of a search may open or close a ring.
                const bool bothAdjacent = !(_numberingBase == 0 && _context.ringChain);
                // No bond leads to the first pair of a chain, hence bond -1 and order 0.
                finder.addStart(q, t, bothAdjacent, -1, 0);
                // On success the start pair is not removed, because the fixed pairs are part of
                // the mapping that is read afterwards.
                if (finder.enumerate())
                    return true;
                finder.removeStart();
            }
        }
        return false;
    }

    // Tests whether a chain may begin at this pair. The caller may use the difference only when
    // the result is true, since earlier refusals leave it unset.
    bool TautomerMatcher::_isStartPair(int queryAtom, int targetAtom, int& difference)
    {
        BaseMolecule& query = _context.query;
        BaseMolecule& target = _context.target;
        // Any value other than -1 rules the atom out, whether it is already mapped or is an
        // ignored hydrogen.
        if (_context.core1[queryAtom] != -1 || _context.core2[targetAtom] != -1)
            return false;
        if (isSpecialAtom(query, queryAtom) || isSpecialAtom(target, targetAtom))
            return false;
        if (query.getAtomNumber(queryAtom) != target.getAtomNumber(targetAtom))
            return false;
        if (!query.possibleAtomIsotope(queryAtom, target.getAtomIsotope(targetAtom)))
            return false;
        if (_context.hyd && query.getAtomCharge(queryAtom) != target.getAtomCharge(targetAtom))
            return false;
        // The sign tells which side has the extra hydrogen: 2 in the query against 3 in the target
        // gives -1. Equal counts give no reason for a chain, and a gap of 2 is refused.
        difference = _context.queryHydrogens(queryAtom) - _context.targetHydrogens(targetAtom);
        return difference == 1 || difference == -1;
    }

    // Compares element and isotope only. Hydrogen counts are left out because they may differ
    // between tautomers.
    bool TautomerMatcher::_atomsCompatible(TautomerSearchContext& context, int queryAtom, int targetAtom)
    {
        BaseMolecule& query = context.query;
        BaseMolecule& target = context.target;
        if (isSpecialAtom(query, queryAtom) || isSpecialAtom(target, targetAtom))
            return false;
        if (query.getAtomNumber(queryAtom) != target.getAtomNumber(targetAtom))
            return false;
        return query.possibleAtomIsotope(queryAtom, target.getAtomIsotope(targetAtom));
    }

    bool TautomerMatcher::_matchAtomsExact(Graph&, Graph&, const int*, int queryAtom, int targetAtom,
                                           void* userData)
    {
        TautomerSearchContext& context = static_cast<TautomerMatcher*>(userData)->_context;
        return MoleculeExactMatcher::matchAtoms(context.query, context.target, queryAtom, targetAtom,
                                                ALL_ATOM_CONDITIONS);
    }

    bool TautomerMatcher::_matchBondsExact(Graph&, Graph&, int queryBond, int targetBond, void* userData)
    {
        return _matchBondsExactly(static_cast<TautomerMatcher*>(userData)->_context, queryBond, targetBond);
    }

    // The enumerator looks for a target bond for each query bond. This adds the opposite test,
    // that no target bond between mapped atoms is missing from the query, and then settles the
    // aromatic bonds.
    int TautomerMatcher::_acceptEmbeddingExact(Graph&, Graph&, int* coreSub, int* coreSuper, void* userData)
    {
        TautomerMatcher& self = *static_cast<TautomerMatcher*>(userData);
        TautomerSearchContext& context = self._context;
        BaseMolecule& query = context.query;
        BaseMolecule& target = context.target;

        for (int e = target.edgeBegin(); e != target.edgeEnd(); e = target.edgeNext(e))
        {
            const Edge& edge = target.getEdge(e);
            const int a = coreSuper[edge.beg];
            const int b = coreSuper[edge.end];
            if (a < 0 || b < 0)
                continue;
            // Bonds between two chain atoms were already judged by _checkChainBonds() before the
            // embedding began.
            if (context.chainNumbers[edge.beg] > 0 && context.chainNumbers[edge.end] > 0)
                continue;
            if (query.findEdgeIndex(a, b) == -1)
                return 1;
        }

        if (!self._fixAromaticBonds(coreSub, coreSuper))
            return 1;

        // The mapping is stored only after the last test has passed, so a refused embedding leaves
        // the context arrays as they were.
        context.core1.copy(coreSub, query.vertexEnd());
        context.core2.copy(coreSuper, target.vertexEnd());
        return 0;
    }

    // Fixes the aromatic target bonds one after another to the orders the query asks for, so each
    // test takes the earlier choices into account. Two bonds may each accept order 2 alone and
    // still not accept it together, for instance when they share an atom. On success the bonds
    // stay fixed.
    bool TautomerMatcher::_fixAromaticBonds(const int* coreSub, const int* coreSuper)
    {
        BaseMolecule& query = _context.query;
        BaseMolecule& target = _context.target;
        DearomatizationMatcher& kekule = *_context.dearomatizationMatcher;
        std::vector<int> fixed;
        (void)coreSub;

        for (int e = target.edgeBegin(); e != target.edgeEnd(); e = target.edgeNext(e))
        {
            if (target.getBondOrder(e) != Molecule::BOND_AROMATIC)
                continue;
            const Edge& edge = target.getEdge(e);
            const int a = coreSuper[edge.beg];
            const int b = coreSuper[edge.end];
            if (a < 0 || b < 0 || _context.chainNeighbours(edge.beg, edge.end))
                continue;
            const int queryBond = query.findEdgeIndex(a, b);
            if (queryBond == -1)
                continue;
            const int order = query.getBondOrder(queryBond);
            // Only a definite, localized query order puts a demand on the aromatic bond.
            if (order <= 0 || order == Molecule::BOND_AROMATIC)
                continue;
            if (!kekule.isAbleToFixBond(e, order))
            {
                // Releases just the bonds fixed in this call. Those fixed by chains must stay, as
                // the search continues with them.
                for (int bond : fixed)
                    kekule.unfixBond(bond);
                return false;
            }
            if (kekule.fixBond(e, order))
                fixed.push_back(e);
        }
        return true;
    }

    // The flag value -1 cast to unsigned has every bit set, so no atom condition is masked out.
    bool TautomerMatcher::_matchAtomsSub(Graph&, Graph&, const int*, int queryAtom, int targetAtom, void* userData)
    {
        TautomerSearchContext& context = static_cast<TautomerMatcher*>(userData)->_context;
        QueryMolecule& query = context.query.asQueryMolecule();
        BaseMolecule& target = context.target;

        if (!MoleculeSubstructureMatcher::matchQueryAtom(&query.getAtom(queryAtom), target, targetAtom, nullptr,
                                                         static_cast<unsigned int>(-1)))
            return false;
        const int queryType = query.stereocenters.getType(queryAtom);
        if (target.stereocenters.getType(targetAtom) < queryType)
            return false;
        // For a query stereocentre the hydrogen ranges must also be able to meet: a query minimum
        // of 1 fails against a target maximum of 0.
        if (queryType > 0 && !isSpecialAtom(target, targetAtom) &&
            query.getAtomMinH(queryAtom) > target.getAtomMaxH(targetAtom))
            return false;
        return true;
    }

    // Accepts a bond that meets the query outright or misses it by a shift that a chain could
    // explain. A true result is thus provisional until _checkEmbeddingSub() has run.
    bool TautomerMatcher::_matchBondsSub(Graph&, Graph&, int queryBond, int targetBond, void* userData)
    {
        TautomerSearchContext& context = static_cast<TautomerMatcher*>(userData)->_context;
        QueryMolecule& query = context.query.asQueryMolecule();
        BaseMolecule& target = context.target;

        if (MoleculeSubstructureMatcher::matchQueryBond(&query.getBond(queryBond), target, queryBond, targetBond,
                                                        nullptr, static_cast<unsigned int>(-1)))
            return true;

        // A difference of one order may be tautomeric; the chain checker decides later.
        const int queryOrder = query.getBondOrder(queryBond);
        int targetOrder = target.getBondOrder(targetBond);
        // An added bond that may be single counts as order 0, that is, absent. A single query bond
        // is then one step away and passes, while a double one is two steps away and fails.
        if (targetOrder == -1)
            targetOrder = target.possibleBondOrder(targetBond, 1) ? 0 : -1;
        // With equal orders the query test must have failed for some other reason, which a shift
        // of order cannot mend.
        if (queryOrder < 0 || queryOrder == targetOrder)
            return false;
        // Aromatic bonds are settled before the subtraction, because the aromatic value is a code
        // and not a number of electron pairs.
        if (targetOrder == Molecule::BOND_AROMATIC)
            return true;
        if (queryOrder == Molecule::BOND_AROMATIC)
            return false;
        return std::abs(targetOrder - queryOrder) == 1;
    }

    // Hands copies to the checker, so the enumerator's own arrays stay out of its reach. The query
    // side is cut to the atoms counted when the root level was set up. A refusal returns 1 and the
    // enumeration goes on.
    int TautomerMatcher::_checkEmbeddingSub(Graph&, Graph&, int* coreSub, int* coreSuper, void* userData)
    {
        TautomerMatcher& self = *static_cast<TautomerMatcher*>(userData);
        TautomerSearchContext& context = self._context;

        Array<int> core1;
        Array<int> core2;
        core1.copy(coreSub, context.initialQueryAtoms);
        core2.copy(coreSuper, context.target.vertexEnd());
        TautomerChainChecker checker(context, core1, core2, self._numberingBase);
        return checker.check() ? 0 : 1;
    }

    // Marks chain atoms and, when core2 is given, the other mapped atoms too. With a null core2
    // only the chains are marked. The size tests let atoms beyond the end of the arrays count as
    // unmarked.
    void TautomerMatcher::highlightMatch(BaseMolecule& query, BaseMolecule& searchTarget,
                                         const Array<int>& chainNumbers, const Array<int>* core2)
    {
        auto inChain = [&](int atom) { return atom < chainNumbers.size() && chainNumbers[atom] > 0; };
        auto mapped = [&](int atom) { return core2 != nullptr && atom < core2->size() && (*core2)[atom] >= 0; };

        for (int v = searchTarget.vertexBegin(); v != searchTarget.vertexEnd(); v = searchTarget.vertexNext(v))
            if (inChain(v) || mapped(v))
                searchTarget.highlightAtom(v);

        for (int e = searchTarget.edgeBegin(); e != searchTarget.edgeEnd(); e = searchTarget.edgeNext(e))
        {
            // Added bonds are skipped even between marked atoms, so they are not shown as part of
            // the match.
            if (isCandidateBond(searchTarget, e))
                continue;
            const Edge& edge = searchTarget.getEdge(e);
            // Consecutive numbers mean neighbours in a chain: a bond between atoms 3 and 4 is
            // marked, but one between 3 and 5 is not by this test.
            bool marked = inChain(edge.beg) && inChain(edge.end) &&
                          std::abs(chainNumbers[edge.beg] - chainNumbers[edge.end]) == 1;
            if (!marked && mapped(edge.beg) && mapped(edge.end))
            {
                const int a = (*core2)[edge.beg];
                const int b = (*core2)[edge.end];
                // Both atoms being mapped is not enough, since the target may have a bond there
                // that the query lacks.
                marked = query.hasVertex(a) && query.hasVertex(b) && query.findEdgeIndex(a, b) != -1;
            }
            if (marked)
                searchTarget.highlightBond(e);
        }
    }
}
