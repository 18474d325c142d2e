/*
 * Decides whether the bond orders in which a query and its embedding in a target differ can be
 * explained by tautomeric chains, paths along which bond orders alternate while a hydrogen
 * difference passes from one end to the other. The search is a depth-first walk over target atoms:
 * check() opens a chain, _checkPair judges each step and prepares one child that continues the
 * chain and one that closes it, and a closed chain writes its orders into the query through
 * QueryExtension. Once no difference is left and no chain is open, an ordinary embedding of the
 * changed query confirms the result. Maps, chain numbers, step records and fixed aromatic bonds
 * live in the shared context, so a failed branch must undo its changes in reverse order before the
 * next one is tried.
 */
#include "search/molecule_tautomer_chain_checker.h"

#include <cstdlib>

#include "graph/embedding_enumerator.h"
#include "graph/graph_decomposer.h"
#include "molecule/dearomatization_matcher.h"
#include "molecule/molecule.h"
#include "search/aromaticity_matcher.h"
#include "search/molecule_substructure_matcher.h"
#include "search/molecule_tautomer_level_matcher.h"
#include "search/molecule_tautomer_nesting_guard.h"
#include "search/molecule_tautomer_search_context.h"
#include "search/query_molecule_aromatizer.h"

namespace velmor
{
    namespace
    {
        // The order of a target bond as the chain steps read it: an added super-structure
        // bond counts as absent (0) when it may be single.
        int stepOrder(BaseMolecule& target, int bond)
        {
            if (bond == -1)
                return 0;
            const int order = target.getBondOrder(bond);
            if (order == -1)
                return target.possibleBondOrder(bond, 1) ? 0 : -1;
            return order;
        }

        // The same bonds that stepOrder reads as 0, tested here by edge so that the neighbour
        // balance can leave them out of an atom's bond count.
        bool isCandidateBond(BaseMolecule& molecule, int bond)
        {
            return molecule.getBondOrder(bond) == -1 && molecule.possibleBondOrder(bond, 1);
        }

        // Carries the objects of one final check through the enumerator's untyped user pointer.
        // The query here is the aromatized clone, so bond and atom indices in the callbacks are
        // the clone's, not those of the context's query.
        struct FinalCheckData
        {
            QueryMolecule* query;
            BaseMolecule* target;
            AromaticityMatcher* aromaticity;
        };

        bool finalMatchBond(Graph&, Graph&, int queryBond, int targetBond, void* userData)
        {
            auto& data = *static_cast<FinalCheckData*>(userData);
            return MoleculeSubstructureMatcher::matchQueryBond(&data.query->getBond(queryBond), *data.target,
                                                               queryBond, targetBond, data.aromaticity,
                                                               static_cast<unsigned int>(-1));
        }

        void finalRemoveAtom(Graph& query, int queryAtom, void* userData)
        {
            MoleculeSubstructureMatcher::removeAtom(query, queryAtom,
                                                    static_cast<FinalCheckData*>(userData)->aromaticity);
        }

        void finalAddBond(Graph& query, Graph& target, int queryBond, int targetBond, void* userData)
        {
            MoleculeSubstructureMatcher::addBond(query, target, queryBond, targetBond,
                                                 static_cast<FinalCheckData*>(userData)->aromaticity);
        }

        // Returning 0 accepts the embedding and ends the enumeration, which _finalCheck reads as
        // success; returning 1 rejects it and lets the enumerator try another placement of the
        // atoms that are still free.
        int finalEmbedding(Graph&, Graph&, int* coreSub, int* coreSuper, void* userData)
        {
            auto& data = *static_cast<FinalCheckData*>(userData);
            if (!MoleculeStereocenters::checkSub(*data.query, *data.target, coreSub, false, nullptr))
                return 1;
            if (!MoleculeCisTrans::checkSub(*data.query, *data.target, coreSub))
                return 1;
            if (!data.aromaticity->match(coreSub, coreSuper))
                return 1;
            return 0;
        }
    }

    // Counts the query bonds whose order differs from that of their target image and notes, for
    // both target atoms, who is at the other end. A query C=O placed on a target C-O adds 1 to
    // _unexplained and makes the two atoms partners of each other. Bonds with an unmapped end,
    // without a definite query order or aromatic on either side are not counted.
    TautomerChainChecker::TautomerChainChecker(TautomerSearchContext& context, const Array<int>& core1,
                                               const Array<int>& core2, int numberingBase)
        : _context(context), _length(0), _h(0), _closedLength(0), _closingDifference(0),
          _bondRequired(!context.ringChain), _querySeen(false), _nonAromaticSeen(false),
          _nextChainNumber(numberingBase + 2), _core1(core1), _core2(core2), _unexplained(0), _prevQuery(-1),
          _prevTarget(-1), _lastQueryBond(-1), _lastTargetBond(-1), _lastOrder(0), _startQuery(-1),
          _startTarget(-1), _fixedBond(-1), _coverageKnown(true), _uncoverable(false), _pendingSingles(0),
          _embeddingRoot(true), _probe(nullptr)
    {
        BaseMolecule& query = context.query;
        BaseMolecule& target = context.target;
        context.differingPartners.clear();
        // Each target atom owns two slots, 2 * atom and 2 * atom + 1, with -1 for an empty one; a
        // chain atom has at most two chain bonds, so more are not needed.
        context.differingPartners.expandFill(2 * target.vertexEnd(), -1);
        for (int e = query.edgeBegin(); e != query.edgeEnd(); e = query.edgeNext(e))
        {
            const Edge& edge = query.getEdge(e);
            if (edge.beg >= core1.size() || edge.end >= core1.size())
                continue;
            const int a = core1[edge.beg];
            const int b = core1[edge.end];
            if (a < 0 || b < 0)
                continue;
            if (context.chainNumbers[a] > 0 && context.chainNumbers[b] > 0)
                continue;
            const int queryOrder = query.getBondOrder(e);
            if (queryOrder == -1)
                continue;
            const int targetBond = target.findEdgeIndex(a, b);
            if (targetBond == -1)
            {
                // A drawn bond with no target bond under it does not enter the count, so the
                // partner table is no longer the full picture. The pruning built on it is switched
                // off instead of cutting valid branches.
                _coverageKnown = false;
                continue;
            }
            const int targetOrder = target.getBondOrder(targetBond);
            if (targetOrder != queryOrder && queryOrder != Molecule::BOND_AROMATIC &&
                targetOrder != Molecule::BOND_AROMATIC)
            {
                _unexplained++;
                _addDifference(a, b);
                _addDifference(b, a);
            }
        }
        // The search works on the context's copies of the maps, which QueryExtension enlarges and
        // edits; the embedding's own maps are used to put them back on success.
        context.core1.copy(core1);
        context.core2.copy(core2);
    }

    // A child takes over the state of the chain but not the last step, which _addPair sets for it.
    // _fixedBond starts at -1 so that a child releases only a bond it fixed itself, and
    // _embeddingRoot is false so that the check of the difference groups is not repeated further
    // down.
    TautomerChainChecker::TautomerChainChecker(const TautomerChainChecker& parent)
        : _context(parent._context), _length(parent._length), _h(parent._h), _closedLength(parent._closedLength),
          _closingDifference(parent._closingDifference), _bondRequired(parent._bondRequired),
          _querySeen(parent._querySeen), _nonAromaticSeen(parent._nonAromaticSeen),
          _nextChainNumber(parent._nextChainNumber), _core1(parent._core1), _core2(parent._core2),
          _unexplained(parent._unexplained), _prevQuery(-1), _prevTarget(-1), _lastQueryBond(-1),
          _lastTargetBond(-1), _lastOrder(0), _startQuery(parent._startQuery), _startTarget(parent._startTarget),
          _fixedBond(-1), _coverageKnown(parent._coverageKnown), _uncoverable(false),
          _pendingSingles(parent._pendingSingles), _embeddingRoot(false), _probe(parent._probe)
    {
    }

    // A chain step explains exactly one differing bond, the one it walks, and a chain
    // atom walks at most two bonds of its chain (the one in and the one out); a target atom
    // only ever enters one chain, and only as the step's new end. So a differing bond is
    // explained only if its two atoms are consecutive in one chain, an atom with three of
    // them can never be cleared, and once one end of an open difference is in a chain the
    // other must be the very next step from it. The checks below cut the branches that can
    // no longer bring the count of unexplained bonds to zero, which is the only way a check
    // succeeds.
    void TautomerChainChecker::_addDifference(int atom, int partner)
    {
        Array<int>& partners = _context.differingPartners;
        if (partners[2 * atom] == -1)
            partners[2 * atom] = partner;
        else if (partners[2 * atom + 1] == -1)
            partners[2 * atom + 1] = partner;
        else
            _uncoverable = true;
    }

    // Tells whether an atom's differing bonds can still be walked if the chain enters it from the
    // previous atom. Take an atom with partners 4 and 6: reached from 4 it has one open partner,
    // so the chain may go on but not close there, and as a chain start it has two open ones and is
    // refused.
    bool TautomerChainChecker::_mayTake(int targetAtom, int previous, bool closing) const
    {
        if (!_coverageKnown)
            return true;
        int open = 0;
        for (int i = 0; i < 2; i++)
        {
            const int partner = _context.differingPartners[2 * targetAtom + i];
            if (partner == -1 || partner == previous)
                continue;
            // The partner already sits in a chain and is not the atom the step comes from, so the
            // bond between them can no longer be walked.
            if (_context.chainNumbers[partner] != 0)
                return false;
            open++;
        }
        return open <= (closing ? 0 : 1);
    }

    // A group of differing bonds joined through shared atoms is explained by one chain or
    // not at all (see above). Whatever other chains close first only takes atoms away,
    // fixes more aromatic bonds (the Kekule matcher answers from the fixed bonds alone, and
    // more of them leave fewer structures) and adds query atoms and bonds among its own
    // atoms, which no later step reads. So a chain that explains a group later would pass
    // every test in the embedding's own state too, and a group that no single chain can
    // explain and close there makes the embedding fail. Without R-C only: the steps over
    // absent and added bonds are not covered by this.
    int TautomerChainChecker::_labelDifferenceGroups()
    {
        // Flood fill over the partner table with an explicit stack. Differing bonds 1-2, 2-3 and
        // 7-8 put atoms 1, 2 and 3 in group 0 and atoms 7 and 8 in group 1, and 2 is returned;
        // atoms without a difference keep -1.
        Array<int>& groups = _context.differingGroups;
        const Array<int>& partners = _context.differingPartners;
        groups.clear();
        groups.expandFill(partners.size() / 2, -1);
        int count = 0;
        std::vector<int> stack;
        for (int v = 0; v < groups.size(); v++)
        {
            if (partners[2 * v] == -1 || groups[v] != -1)
                continue;
            groups[v] = count;
            stack.push_back(v);
            while (!stack.empty())
            {
                const int x = stack.back();
                stack.pop_back();
                for (int i = 0; i < 2; i++)
                {
                    const int y = partners[2 * x + i];
                    if (y != -1 && groups[y] == -1)
                    {
                        groups[y] = count;
                        stack.push_back(y);
                    }
                }
            }
            count++;
        }
        return count;
    }

    // Runs the chain search once in probe mode, where closed chains mark the groups they touch
    // instead of leading on to further chains. In that mode check() never returns true, so each
    // step is undone and the answer is read from the number of groups left.
    bool TautomerChainChecker::_everyGroupCoverable()
    {
        CoverageProbe probe;
        probe.left = _labelDifferenceGroups();
        probe.covered.expandFill(probe.left, 0);
        TautomerChainChecker prober(*this);
        prober._probe = &probe;
        // The probe's chains sit at the nesting depth of the search's own first chains.
        _context.nesting--;
        try
        {
            prober.check();
        }
        catch (...)
        {
            _context.nesting++;
            throw;
        }
        _context.nesting++;
        return probe.left == 0;
    }

    void TautomerChainChecker::_markCovered()
    {
        // _closedLength counts atoms, the start included. A chain numbered 3, 4, 5 leaves
        // _nextChainNumber at 6, so the range is 6 - 3 = 3 to 5. Touching one atom of a group is
        // enough to mark it, because _mayTake and _forcedNext make a chain that enters a group
        // walk all its bonds before it closes.
        const int last = _nextChainNumber - 1;
        const int first = _nextChainNumber - _closedLength;
        for (int k = first; k <= last; k++)
        {
            const int group = _context.differingGroups[_context.stepTargetAtom[k]];
            if (group != -1 && _probe->covered[group] == 0)
            {
                _probe->covered[group] = 1;
                _probe->left--;
            }
        }
    }

    // False means the branch is dead; otherwise next is the one atom the chain has to go to, or -1
    // if it is free to choose. Partners already joined to the last atom by a chain step are done
    // with. One that sits elsewhere in a chain, or a second open one, cannot be reached by a
    // single outgoing step.
    bool TautomerChainChecker::_forcedNext(int& next) const
    {
        next = -1;
        if (!_coverageKnown)
            return true;
        for (int i = 0; i < 2; i++)
        {
            const int partner = _context.differingPartners[2 * _prevTarget + i];
            if (partner == -1 || _context.chainNeighbours(_prevTarget, partner))
                continue;
            if (_context.chainNumbers[partner] != 0 || next != -1)
                return false;
            next = partner;
        }
        return true;
    }

    TautomerChainChecker::~TautomerChainChecker() = default;

    bool TautomerChainChecker::_ruleAllows(int endQuery, int endTarget)
    {
        return _context.ruleCheck == nullptr ||
               _context.ruleCheck(_context, _startQuery, _startTarget, endQuery, endTarget);
    }

    // Enters a pair into the shared context: chain number, step record and, where needed, a fixed
    // aromatic bond. Each call that is given up has to be matched by _releasePair on the same
    // checker.
    void TautomerChainChecker::_addPair(int queryAtom, int targetAtom)
    {
        _context.chainNumbers[targetAtom] = _nextChainNumber;
        _context.setChainStep(_nextChainNumber, queryAtom, targetAtom, _lastQueryBond, _lastTargetBond, _lastOrder);
        // At a chain start check() raises _length to 1 only after this call, so 0 here is what
        // marks the pair as the start that the rule check later compares with the end.
        if (_length == 0)
        {
            _startQuery = queryAtom;
            _startTarget = targetAtom;
        }
        // Walking an aromatic target bond with order 1 or 2 pins that order in the Kekule matcher,
        // so that later steps have to agree with it. The bond is remembered only if the matcher
        // accepted it; otherwise there is nothing to release.
        _fixedBond = -1;
        if (_lastOrder > 0 && _lastOrder != Molecule::BOND_AROMATIC && _lastTargetBond != -1 &&
            _context.target.getBondOrder(_lastTargetBond) == Molecule::BOND_AROMATIC &&
            _context.dearomatizationMatcher->fixBond(_lastTargetBond, _lastOrder))
            _fixedBond = _lastTargetBond;
        _prevQuery = queryAtom;
        _prevTarget = targetAtom;
        _nextChainNumber++;
    }

    // The step record is left as it is: the next pair that gets this number overwrites it, and
    // records are read only up to the last number in use.
    void TautomerChainChecker::_releasePair(int targetAtom)
    {
        _context.chainNumbers[targetAtom] = 0;
        if (_fixedBond != -1)
            _context.dearomatizationMatcher->unfixBond(_fixedBond);
        _fixedBond = -1;
    }

    // Collects the target atoms at which a chain may begin. An atom with no query partner
    // qualifies too, unless the search is an inner one, so a chain can begin outside the embedded
    // part of the target.
    void TautomerChainChecker::_nextStarts(std::vector<int>& targets)
    {
        BaseMolecule& target = _context.target;
        for (int t = target.vertexBegin(); t != target.vertexEnd(); t = target.vertexNext(t))
        {
            const int q = _context.core2[t];
            if (q == EmbeddingEnumerator::IGNORED || _context.chainNumbers[t] != 0)
                continue;
            if (_context.inner && q < 0)
                continue;
            if (q < EmbeddingEnumerator::IGNORED)
                throw Error("%s", "some strange situation");
            targets.push_back(t);
        }
    }

    bool TautomerChainChecker::_isNextPair(int targetAtom) const
    {
        const int q = _context.core2[targetAtom];
        if (_context.chainNumbers[targetAtom] != 0 || q == EmbeddingEnumerator::IGNORED)
            return false;
        return !_context.inner || q >= 0;
    }

    // Checks the newest pair against chain atoms that are not next to it in the chain. A query
    // bond to such an atom is not walked by a step here, so it must match its target bond as it
    // stands, or that bond must be aromatic and able to take the query's order. Atoms whose
    // numbers differ by 1 are skipped, since _checkPair has judged those bonds with their shifted
    // orders.
    bool TautomerChainChecker::_checkNeighbourBonds()
    {
        if (_prevQuery < 0)
            return true;
        QueryMolecule& query = _context.query.asQueryMolecule();
        BaseMolecule& target = _context.target;
        const Vertex& vertex = query.getVertex(_prevQuery);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int x = vertex.neiVertex(i);
            if (x >= _context.core1.size())
                continue;
            const int image = _context.core1[x];
            if (image < 0 || _context.chainNumbers[image] <= 0)
                continue;
            if (std::abs(_context.chainNumbers[image] - _context.chainNumbers[_prevTarget]) == 1)
                continue;
            const int queryBond = vertex.neiEdge(i);
            const int targetBond = target.findEdgeIndex(_prevTarget, image);
            if (targetBond == -1)
                return false;
            if (MoleculeSubstructureMatcher::matchQueryBond(&query.getBond(queryBond), target, queryBond, targetBond,
                                                            nullptr, static_cast<unsigned int>(-1)))
                continue;
            const int queryOrder = query.getBondOrder(queryBond);
            if (queryOrder != Molecule::BOND_AROMATIC && target.getBondOrder(targetBond) == Molecule::BOND_AROMATIC &&
                _context.dearomatizationMatcher->isAbleToFixBond(targetBond, queryOrder))
                continue;
            return false;
        }
        return true;
    }

    // Judges the step from the last pair to (q, t), where q is -1 if t has no query partner. The
    // result is a set of flags, 0 for an impossible step, and only the children whose flag is set
    // are filled in; entering the pair is left to the caller.
    int TautomerChainChecker::_checkPair(int q, int t, TautomerChainChecker& continuation,
                                         TautomerChainChecker& closing)
    {
        BaseMolecule& query = _context.query;
        BaseMolecule& target = _context.target;
        DearomatizationMatcher& kekule = *_context.dearomatizationMatcher;
        const int p = _prevQuery;
        const int s = _prevTarget;

        // 1. One component on each side; no pseudo or template atoms in a chain.
        if (q >= 0 && p >= 0 &&
            _context.queryDecomposer.getComponent(q) != _context.queryDecomposer.getComponent(p))
            return 0;
        if (_context.targetDecomposer.getComponent(t) != _context.targetDecomposer.getComponent(s))
            return 0;
        if (target.isPseudoAtom(t) || target.isTemplateAtom(t))
            return 0;

        // 2. The target bond of the step.
        const int tb = target.findEdgeIndex(s, t);
        int g = stepOrder(target, tb);
        bool bondFlag = tb != -1 ? _bondRequired : true;
        // A bond that may be absent can be walked only while _bondRequired is false, and doing so
        // sets bondFlag, which the continuation inherits. A chain therefore gets one such step at
        // most, and none when ring-chain tautomerism is off.
        if (tb != -1 && g == 0)
        {
            if (_bondRequired)
                return 0;
            bondFlag = true;
        }

        // 3. The query bond of the step.
        const int qb = (p >= 0 && q >= 0) ? query.findEdgeIndex(p, q) : -1;
        const int l = qb != -1 ? query.getBondOrder(qb) : 0;
        // A step shifts an order by one between 0, 1 and 2, so triple bonds on either side,
        // aromatic query bonds and query bonds without a definite order cannot take part.
        if (l == -1 || l == 3 || l == Molecule::BOND_AROMATIC || g == 3)
            return 0;

        // 4. Neighbour balance: what the chain leaves of p's and s's bonds must correspond.
        if (p >= 0 && _length != 1)
        {
            const Vertex& pv = query.getVertex(p);
            int o = pv.degree();
            for (int i = pv.neiBegin(); i != pv.neiEnd(); i = pv.neiNext(i))
            {
                const int x = pv.neiVertex(i);
                if (x >= _context.core1.size())
                    continue;
                const int image = _context.core1[x];
                if (image >= 0 && _context.chainNumbers[image] > 0 &&
                    std::abs(_context.chainNumbers[image] - _context.chainNumbers[s]) == 1)
                    o--;
            }
            const Vertex& sv = target.getVertex(s);
            int u = sv.degree();
            for (int i = sv.neiBegin(); i != sv.neiEnd(); i = sv.neiNext(i))
            {
                const int y = sv.neiVertex(i);
                if (_context.chainNumbers[y] > 0 && std::abs(_context.chainNumbers[y] - _context.chainNumbers[s]) == 1)
                    u--;
                if (isCandidateBond(target, sv.neiEdge(i)))
                    u--;
            }
            if (l == 0)
                o++;
            if (g == 0)
                u++;
            if (u < o || u > o + 1)
                return 0;
        }

        // 5-6. Steps over a bond that ring-chain tautomerism makes or breaks.
        int c = _h;
        bool ringStep = bondFlag;
        // This step would break a single target bond that the query does not draw. It uses up the
        // same one-time permission as walking an absent bond, so it is refused if bondFlag is
        // already set.
        if (qb == -1 && g == 1 && _h == 1)
        {
            if (bondFlag)
                return 0;
            bondFlag = true;
            ringStep = true;
        }
        if (ringStep && !_bondRequired)
        {
            if (g > 1)
                return 0;
            if (g == 1)
            {
                if (_h == 0)
                    c = 1;
                else if (_h != 1)
                    return 0;
            }
        }

        // 7.
        const bool querySeen = qb != -1 ? true : _querySeen;
        // The order test below lets a step over a drawn, non-aromatic bond pass only when the two
        // orders differ by one, so a step counted here is walking a bond that really differs.
        const bool explains = qb != -1 && g != Molecule::BOND_AROMATIC;
        const bool nonAromaticSeen = g == Molecule::BOND_AROMATIC ? _nonAromaticSeen : true;

        // 8. The orders along the step.
        int fixOrder = 0;
        // With the sign known, query order plus difference must give the target order: _h = 1 and
        // l = 1 need g = 2. With the sign unknown the step settles it: l = 2 over g = 1 gives c =
        // -1. An aromatic target bond has no order to compare, so the order it would need is
        // worked out and put to the Kekule matcher; _h = 1 with l = 2 asks for 3 and is refused.
        if (qb != -1)
        {
            if (g != Molecule::BOND_AROMATIC)
            {
                if (_h != 0)
                {
                    if (_h + l != g)
                        return 0;
                }
                else
                {
                    c = g - l;
                    if (std::abs(c) != 1)
                        return 0;
                }
            }
            else
            {
                if (_h != 0)
                    fixOrder = _h + l;
                else if (l == 1)
                {
                    c = 1;
                    fixOrder = 2;
                }
                else if (l == 2)
                {
                    c = -1;
                    fixOrder = 1;
                }
                if ((fixOrder != 1 && fixOrder != 2) || !kekule.isAbleToFixBond(tb, fixOrder))
                    return 0;
            }
        }

        // Without R-C, a closed chain is refused where a step over a single target bond
        // that the query does not draw falls on the side that loses a bond (see apply).
        // Which side a step falls on is the sign of the chain's hydrogen difference there,
        // which alternates along the chain once it is known: such a step is dead at once
        // when the sign is known, and while it is not, its parity is kept until it is.
        // Singles of both parities before the sign is known can never all be kept.
        int pendingSingles = _pendingSingles;
        if (!_context.ringChain)
        {
            if (qb == -1 && g == 1)
            {
                // Bit 0 stands for even and bit 1 for odd values of _length. If such a step is
                // taken at _length 1 and the sign becomes known at _length 2, c = 1 means it was
                // -1 one step earlier and the chain lives; c = -1 means it was 1 there and the
                // chain is dead.
                if (c == 0)
                    pendingSingles |= 1 << (_length % 2);
                else if (c == 1)
                    return 0;
            }
            if (c != 0 && _h == 0 && pendingSingles != 0)
            {
                for (int parity = 0; parity < 2; parity++)
                {
                    if ((pendingSingles & (1 << parity)) == 0)
                        continue;
                    const bool sameParity = (_length - parity) % 2 == 0;
                    if ((sameParity && c == 1) || (!sameParity && c == -1))
                        return 0;
                }
            }
            if (c != 0)
                pendingSingles = 0;
            else if (pendingSingles == 3)
                return 0;
        }

        // 9. What the pair allows.
        int flags = 0;
        // _length is the number of atoms already in the chain, so closing at an even value gives
        // an odd number of atoms and an even number of steps. The shortest closed chain has three
        // atoms.
        const bool evenLength = _length % 2 == 0;
        if (q < 0)
        {
            flags = MAY_CONTINUE;
            if (evenLength && querySeen && nonAromaticSeen && _ruleAllows(-1, t))
                flags |= MAY_CLOSE;
        }
        else
        {
            if (!TautomerMatcher::_atomsCompatible(_context, q, t))
                return 0;
            // A chain end gains or loses one hydrogen, an inner atom keeps its count. With base 1
            // and c = -1 the query atom must accept 0 hydrogens to close here but 1 to continue.
            // While the sign is unknown either neighbour of base will do for closing.
            const int base = _context.targetHydrogens(t) - _context.queryEquivalents(q);
            bool hydrogensClose;
            if (c != 0)
                hydrogensClose = query.possibleAtomTotalH(q, base + c) != 0;
            else
                hydrogensClose =
                    query.possibleAtomTotalH(q, base + 1) != 0 || query.possibleAtomTotalH(q, base - 1) != 0;
            if (querySeen && nonAromaticSeen && evenLength && hydrogensClose && _ruleAllows(q, t))
                flags |= MAY_CLOSE;
            if (query.possibleAtomTotalH(q, base) != 0 && query.possibleAtomCharge(q, target.getAtomCharge(t)))
                flags |= MAY_CONTINUE;
        }

        // 10. The two children.
        const int order = fixOrder > 0 ? fixOrder : g;
        if ((flags & MAY_CONTINUE) != 0)
        {
            continuation._length = _length + 1;
            continuation._h = -c;
            continuation._bondRequired = bondFlag;
            continuation._querySeen = querySeen;
            continuation._nonAromaticSeen = nonAromaticSeen;
            continuation._unexplained = _unexplained - (explains ? 1 : 0);
            continuation._lastQueryBond = qb;
            continuation._lastTargetBond = tb;
            continuation._lastOrder = order;
            continuation._pendingSingles = pendingSingles;
        }
        if ((flags & MAY_CLOSE) != 0)
        {
            // What apply() needs to know of the finished chain is stored apart, because the
            // remaining fields are reset for the chain that may follow. _bondRequired becomes
            // true, so chains opened after this one may no longer walk absent bonds.
            closing._closedLength = _length + 1;
            closing._closingDifference = -c;
            closing._length = 0;
            closing._h = 0;
            closing._bondRequired = true;
            closing._querySeen = false;
            closing._nonAromaticSeen = false;
            closing._unexplained = _unexplained - (explains ? 1 : 0);
            closing._lastQueryBond = qb;
            closing._lastTargetBond = tb;
            closing._lastOrder = order;
            closing._pendingSingles = 0;
        }
        return flags;
    }

    // Returns true with the chains found still entered in the context and false with the caller's
    // state restored. The cheap tests run first, and the neighbour test covers the pair that was
    // entered just before the call.
    bool TautomerChainChecker::check()
    {
        TautomerNestingGuard nesting(_context);
        if (nesting.tooDeep())
            return false;
        _context.pollCancellation();
        if (_coverageKnown && _uncoverable)
            return false;

        if (!_checkNeighbourBonds())
            return false;

        if (_probe != nullptr)
        {
            // With all groups covered the probe has its answer, so the rest of its search is cut
            // short.
            if (_probe->left == 0)
                return false;
        }
        else if (_unexplained == 0 && _length == 0 && _finalCheck())
        {
            // The maps go back to the embedding's own, without the atoms added for the chains. The
            // chain numbers stay, because a true result skips the _releasePair calls on the way
            // up. If the final check fails instead, the search goes on and may open another chain.
            _context.core1.copy(_core1);
            _context.core2.copy(_core2);
            return true;
        }

        // Done once per embedding, before the first chain is opened: a group that no single chain
        // can explain dooms the embedding, and the full search over combinations of chains is
        // avoided.
        if (_embeddingRoot && _unexplained > 0 && _coverageKnown && !_context.ringChain && !_everyGroupCoverable())
            return false;

        BaseMolecule& query = _context.query;
        if (_length == 0)
        {
            std::vector<int> starts;
            _nextStarts(starts);
            for (int t : starts)
            {
                if (!_mayTake(t, -1, false))
                    continue;
                const int mapped = _context.core2[t];
                const int q = mapped >= 0 ? mapped : -1;
                int h0 = 0;
                if (q >= 0)
                {
                    if (!TautomerMatcher::_atomsCompatible(_context, q, t))
                        continue;
                    if (_context.hyd && !query.possibleAtomCharge(q, _context.target.getAtomCharge(t)))
                        continue;
                    const int n = _context.targetHydrogens(t) - _context.queryEquivalents(q);
                    // The start has one hydrogen more or fewer than the query atom expects. If
                    // only one direction is possible the sign is known from the first step on; if
                    // both are, 0 leaves it to a later step.
                    const bool up = query.possibleAtomTotalH(q, n + 1) != 0;
                    const bool down = query.possibleAtomTotalH(q, n - 1) != 0;
                    if (!up && !down)
                        continue;
                    h0 = up && down ? 0 : (up ? 1 : -1);
                }
                TautomerChainChecker child(*this);
                // One number is skipped between chains. If the last chain ended with 5,
                // _nextChainNumber is 6 and the new chain starts at 7, so atoms of different
                // chains never differ by 1 and are not mistaken for chain neighbours.
                child._nextChainNumber = _nextChainNumber + 1;
                child._addPair(q, t);
                child._length = 1;
                child._h = h0;
                if (child.check())
                    return true;
                child._releasePair(t);
            }
            return false;
        }

        int forced = -1;
        if (!_forcedNext(forced))
            return false;
        // The neighbours are read as the loop goes, without a list: every branch below
        // puts back the chain numbers and maps it changed before the next one is read.
        const Vertex& vertex = _context.target.getVertex(_prevTarget);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int t = vertex.neiVertex(i);
            if ((forced != -1 && t != forced) || !_isNextPair(t))
                continue;
            // Closing leaves less open than continuing, so neither is possible here.
            if (!_mayTake(t, _prevTarget, false))
                continue;
            const int mapped = _context.core2[t];
            const int q = mapped >= 0 ? mapped : -1;
            // Both children are copies made before either pair is entered, so the closing attempt
            // is not affected by what the continuation did. The continuation is tried first and
            // fully released before the chain is closed at the same atom.
            TautomerChainChecker continuation(*this);
            TautomerChainChecker closing(*this);
            int flags = _checkPair(q, t, continuation, closing);
            // An atom with a differing bond still open may be passed through but cannot be the end
            // of the chain, as nothing could walk that bond afterwards.
            if ((flags & MAY_CLOSE) != 0 && !_mayTake(t, _prevTarget, true))
                flags &= ~MAY_CLOSE;

            if ((flags & MAY_CONTINUE) != 0)
            {
                continuation._addPair(q, t);
                if (continuation.check())
                    return true;
                continuation._releasePair(t);
            }
            if ((flags & MAY_CLOSE) != 0 && _probe != nullptr)
            {
                // The probe asks only whether the query accepts this chain's orders. It marks the
                // groups and undoes the chain at once, without looking for the next one.
                closing._addPair(q, t);
                {
                    QueryExtension extension(closing);
                    if (extension.apply())
                        closing._markCovered();
                    extension.restore();
                }
                closing._releasePair(t);
            }
            else if ((flags & MAY_CLOSE) != 0)
            {
                closing._addPair(q, t);
                bool found = false;
                {
                    // Put back here so that a failure shows; the destructor covers the
                    // way out by exception.
                    QueryExtension extension(closing);
                    // The chain's orders must be in the query before closing.check() runs, since
                    // the neighbour test, the steps of later chains and the final check all read
                    // them from there. The extension is undone before the pair is released, the
                    // reverse of how they were set up.
                    found = extension.apply() && closing.check();
                    extension.restore();
                }
                if (found)
                    return true;
                closing._releasePair(t);
            }
        }
        return false;
    }

    // Embeds the query as changed by the closed chains into the target. It works on a clone
    // because aromatizing rewrites bonds that the chain search still needs in their plain form.
    bool TautomerChainChecker::_finalCheck()
    {
        QueryMolecule& query = _context.query.asQueryMolecule();
        BaseMolecule& target = _context.target;

        QueryMolecule clone;
        Array<int> mapping;
        clone.clone(query, nullptr, &mapping);
        QueryMoleculeAromatizer::aromatizeBonds(clone, _context.aromaticityOptions);

        AromaticityMatcher aromaticity(clone, target, _context.aromaticityOptions);
        FinalCheckData data{&clone, &target, &aromaticity};

        EmbeddingEnumerator enumerator(target);
        enumerator.setSubgraph(clone);
        enumerator.userContext = &data;
        enumerator.edgeMatchCallback = finalMatchBond;
        enumerator.vertexRemovedCallback = finalRemoveAtom;
        enumerator.edgeAddedCallback = finalAddBond;
        enumerator.embeddingCallback = finalEmbedding;

        // Mapped atoms are pinned to their images, through the clone's numbering, and ignored ones
        // stay ignored; the enumerator is free to place only the rest. A refused pin already means
        // that the changed query does not fit.
        for (int v = query.vertexBegin(); v != query.vertexEnd(); v = query.vertexNext(v))
        {
            const int image = v < _context.core1.size() ? _context.core1[v] : -1;
            if (image == EmbeddingEnumerator::IGNORED)
                enumerator.ignoreSubgraphVertex(mapping[v]);
            else if (image >= 0 && !enumerator.fix(mapping[v], image))
                return false;
        }
        return enumerator.process() == 0;
    }

    // ---------------------------------------------------------------- query extension

    TautomerChainChecker::QueryExtension::QueryExtension(TautomerChainChecker& owner) : _owner(owner), _applied(false)
    {
    }

    TautomerChainChecker::QueryExtension::~QueryExtension()
    {
        try
        {
            restore();
        }
        catch (...)
        {
            // Only reached while an exception is already on its way out of the search;
            // nothing more can be reported from here.
        }
    }

    // Gives a target atom outside the embedding a query counterpart, so that a chain running
    // through it can be drawn in the query. The new atom asks for the element and, if it is not
    // zero, the charge. Both maps are updated, which also makes the next step of the chain find
    // this atom instead of adding it twice.
    int TautomerChainChecker::QueryExtension::_addQueryAtom(int targetAtom)
    {
        TautomerSearchContext& context = _owner._context;
        QueryMolecule& query = context.query.asQueryMolecule();
        BaseMolecule& target = context.target;

        std::unique_ptr<QueryMolecule::Atom> tree =
            std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_ELEMENT, target.getAtomNumber(targetAtom));
        const int charge = target.getAtomCharge(targetAtom);
        if (charge != 0)
            tree = QueryMolecule::Atom::und(std::move(tree),
                                            std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_CHARGE, charge));
        const int atom = query.addAtom(std::move(tree));
        _addedAtoms.push_back(atom);
        if (context.core1.size() <= atom)
            context.core1.expandFill(atom + 1, -1);
        context.core1[atom] = targetAtom;
        context.core2[targetAtom] = atom;
        return atom;
    }

    // Rewrites the walked query bonds to the target's orders and draws the ones the query lacks.
    // False means that the chain is not acceptable, but the changes made so far are still in
    // place, so restore() has to follow in either case.
    bool TautomerChainChecker::QueryExtension::apply()
    {
        TautomerSearchContext& context = _owner._context;
        QueryMolecule& query = context.query.asQueryMolecule();
        BaseMolecule& target = context.target;
        DearomatizationMatcher& kekule = *context.dearomatizationMatcher;

        int a = _owner._closingDifference;
        // A chain may close only after a step over a drawn query bond, and such a step settles the
        // sign, so 0 means that this rule was broken.
        if (a == 0)
            throw Error("%s", "unknown hydrogen difference");
        // Set before the first change, so that restore() also cleans up if an exception interrupts
        // the loop.
        _applied = true;

        bool result = true;
        // The start atom has no step leading to it, so there is one step fewer than atoms: for a
        // chain numbered 3, 4, 5 the loop handles 5 and then 4. The sign in a flips with each step
        // back.
        const int last = _owner._nextChainNumber - 1;
        const int first = _owner._nextChainNumber - (_owner._closedLength - 1);
        for (int k = last; k >= first; k--, a = -a)
        {
            int d = context.stepTargetBondOrder[k];
            const int qb = context.stepQueryBond[k];
            const int tb = context.stepTargetBond[k];

            if (d == Molecule::BOND_AROMATIC)
            {
                if (qb >= 0)
                {
                    _replacedBonds.emplace_back(qb, query.releaseBond(qb));
                    query.resetBond(qb, std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_BOND_ORDER,
                                                                              a == 1 ? 1 : 2));
                    continue;
                }
                // For an undrawn aromatic step the Kekule matcher may leave just one order
                // possible, and that one is used. If it allows both or neither, the new query bond
                // is made aromatic.
                const bool single = kekule.isAbleToFixBond(tb, 1);
                const bool dbl = kekule.isAbleToFixBond(tb, 2);
                if (single != dbl)
                    d = single ? 1 : 2;
            }

            if (qb < 0)
            {
                if (d < 1)
                    continue;
                // Here a is the negative of the difference c that _checkPair saw at this step, so
                // a == -1 is the case c == 1 that it refuses for such a bond.
                if (!context.ringChain && d == 1 && a == -1)
                    result = false;
                const Edge& edge = target.getEdge(tb);
                int beg = context.core2[edge.beg];
                if (beg < 0)
                    beg = _addQueryAtom(edge.beg);
                int end = context.core2[edge.end];
                if (end < 0)
                    end = _addQueryAtom(edge.end);
                const int bond =
                    query.addBond(beg, end, std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_BOND_ORDER, d));
                _addedBonds.push_back(bond);
                // Marks the step's bond as an added one in a way that cannot be confused with -1
                // for no bond: bond 0 becomes -2 and bond 5 becomes -7. restore() turns these
                // values back into -1.
                context.stepQueryBond[k] = -bond - 2;
            }
            else if (d >= 1)
            {
                // The old constraint is moved out and kept here, so that restore() can hand the
                // same object back to the bond.
                _replacedBonds.emplace_back(qb, query.releaseBond(qb));
                query.resetBond(qb, std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_BOND_ORDER, d));
            }
        }
        return result;
    }

    void TautomerChainChecker::QueryExtension::restore()
    {
        if (!_applied)
            return;
        // Cleared first, so that the destructor's call after an explicit restore() does nothing.
        _applied = false;
        TautomerSearchContext& context = _owner._context;
        QueryMolecule& query = context.query.asQueryMolecule();

        const int last = _owner._nextChainNumber - 1;
        const int first = _owner._nextChainNumber - (_owner._closedLength - 1);
        for (int k = last; k >= first; k--)
            if (context.stepQueryBond[k] <= -2)
                context.stepQueryBond[k] = -1;

        for (auto it = _replacedBonds.rbegin(); it != _replacedBonds.rend(); ++it)
            query.resetBond(it->first, std::move(it->second));
        _replacedBonds.clear();

        // One removal of all the added bonds, then one of all the added atoms, latest
        // first: a removal walks the whole query (groups, stereo), so one call per bond
        // or atom made the chain search quadratic in the chain's length.
        Array<int> removed;
        for (auto it = _addedBonds.rbegin(); it != _addedBonds.rend(); ++it)
            removed.push(*it);
        // Bonds go before atoms: removing an atom also removes its bonds, and the recorded bond
        // indices would then point to nothing.
        if (removed.size() > 0)
            query.removeBonds(removed);
        _addedBonds.clear();

        removed.clear();
        for (auto it = _addedAtoms.rbegin(); it != _addedAtoms.rend(); ++it)
            removed.push(*it);
        if (removed.size() > 0)
            query.removeAtoms(removed);

        // A confirmed match has already put the embedding's own maps back, which know
        // nothing of the added atoms.
        for (auto it = _addedAtoms.rbegin(); it != _addedAtoms.rend(); ++it)
        {
            const int atom = *it;
            // After a success the context's map has the embedding's original size again, so the
            // index of an added atom can lie beyond its end.
            if (atom >= context.core1.size())
                continue;
            const int image = context.core1[atom];
            context.core1[atom] = -1;
            // The target atom is cleared only if it still points to the added atom; an entry put
            // back in the meantime belongs to the embedding.
            if (image >= 0 && image < context.core2.size() && context.core2[image] == atom)
                context.core2[image] = -1;
        }
        _addedAtoms.clear();
    }
}
