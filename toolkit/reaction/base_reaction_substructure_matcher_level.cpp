// The levels of the reaction substructure search: one molecule pair each, its enumerator and
// the second-side test that decides which level comes next.
#include "graph/embedding_enumerator.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule_cis_trans.h"
#include "molecule/molecule_stereocenters.h"
#include "reaction/base_reaction_substructure_matcher.h"
#include "reaction/reaction.h"
#include "reaction/reaction_atom_neighbourhood_counters.h"
#include "search/aromaticity_matcher.h"
#include "search/query_molecule.h"

namespace velmor
{
    BaseReactionSubstructureMatcher::MoleculePairState::MoleculePairState(BaseReactionSubstructureMatcher& matcher)
        : owner(&matcher)
    {
    }

    // Defined here because the header only forward-declares the enumerator and the aromaticity
    // matcher, and unique_ptr needs their full types to delete them.
    BaseReactionSubstructureMatcher::MoleculePairState::~MoleculePairState() = default;

    // Picks one atom to stand for the whole embedding. The same map gives the same atom, which
    // lets advance, takeOverPair and the anchored level agree on the anchor without passing it
    // along. If that atom is unnumbered the numbers come back as 0, even if later atoms have some.
    int BaseReactionSubstructureMatcher::MoleculePairState::_firstMappedAtom(int qMolecule, int tMolecule,
                                                                             const Array<int>& map, int& queryNumber,
                                                                             int& targetNumber)
    {
        queryNumber = 0;
        targetNumber = 0;
        BaseMolecule& query = owner->_query->getBaseMolecule(qMolecule);
        for (int atom = query.vertexBegin(); atom < query.vertexEnd(); atom = query.vertexNext(atom))
        {
            // The map is empty until an embedding has been stored, so its size is tested before it
            // is read.
            if (atom >= map.size() || map[atom] < 0)
                continue;
            queryNumber = owner->_query->getAAM(qMolecule, atom);
            targetNumber = owner->_target.getAAM(tMolecule, map[atom]);
            return atom;
        }
        return -1;
    }

    // Moves this level to its next embedding and tells find what to do with it. An anchored level
    // has its molecule pair fixed by takeOverPair and runs through the embeddings of that pair
    // alone. Other levels search for a pair, and a first-side embedding is then checked against
    // the second side through the map numbers of its first mapped atom.
    int BaseReactionSubstructureMatcher::MoleculePairState::advance()
    {
        BaseReactionSubstructureMatcher& m = *owner;

        if (mode == ANCHORED_SECOND_SIDE)
        {
            if (enumerator == nullptr)
            {
                // An anchored level always sits on the first-side level whose pair it took.
                const int index = m._levelIndex(*this);
                if (index < 1)
                    return NEXT_EXHAUSTED;
                // The map of the level below still holds the embedding this level was pushed for,
                // because that level does not advance again until this one is popped.
                MoleculePairState& lower = *m._levels[index - 1];
                int n = 0;
                int mNumber = 0;
                _firstMappedAtom(takenQueryMolecule, takenTargetMolecule, lower.queryAtomMap, n, mNumber);
                const int queryAtom = m._query->findAtomByAAM(queryMolecule, n);
                const int targetAtom = m._target.findAtomByAAM(targetMolecule, mNumber);
                if (!_createEnumerator(queryMolecule, targetMolecule))
                    return NEXT_EXHAUSTED;
                // The anchor pair is pinned before the enumeration starts, so the atoms that share
                // the map numbers correspond in the embeddings found. If either atom is missing or
                // the pair is refused, there is nothing to try.
                if (queryAtom < 0 || targetAtom < 0 || !enumerator->fix(queryAtom, targetAtom))
                    return NEXT_EXHAUSTED;
                enumerator->processStart();
            }
            // Once the anchored molecule is placed, the search goes back to the first side. A
            // later call resumes the same enumerator, and when it runs dry the level is given up
            // without trying another target molecule.
            return enumerator->processNext() ? FIRST_SIDE : NEXT_EXHAUSTED;
        }

        // The code ANCHORED_SECOND_SIDE means no more here than that a first-side embedding was
        // found; the tests below decide whether the next level is really anchored.
        const int found = _searchNextPair();
        if (found != ANCHORED_SECOND_SIDE)
            return found;

        // A new first-side embedding: do its map numbers agree with the second side?
        int n = 0;
        int mNumber = 0;
        if (_firstMappedAtom(queryMolecule, targetMolecule, queryAtomMap, n, mNumber) < 0)
            return FIRST_SIDE;
        // Without a number on both atoms there is no anchor, so the search goes on with the first
        // side and leaves the remaining numbers to _checkAAM.
        if (n <= 0 || mNumber <= 0)
            return FIRST_SIDE;

        auto queryEntry = m._second_side_query_aam.find(n);
        auto targetEntry = m._second_side_target_aam.find(mNumber);
        const bool inQuery = queryEntry != m._second_side_query_aam.end();
        const bool inTarget = targetEntry != m._second_side_target_aam.end();
        // A number that is absent from the second side in both reactions sets no condition there.
        // Present in just one of them, it cannot correspond, and another embedding is needed.
        if (!inQuery && !inTarget)
            return FIRST_SIDE;
        if (inQuery != inTarget)
            return NEXT_RETRY;

        const int q = queryEntry->second;
        const int t = targetEntry->second;
        // Negative entries count repeats: -2 for three atoms, -1 for two. With q = -2 and t = -1
        // the query needs the number more often than the target has it, so the embedding is
        // dropped. The same holds for q = -1 and a t of 0 or more, which means a single atom.
        if (q < 0 && q < t)
            return NEXT_RETRY;
        // A number repeated in the target names no single molecule to anchor to, so the second
        // side is left for later. Past this point both q and t are real molecule indexes.
        if (t < 0)
            return FIRST_SIDE;

        // The query molecule is still free, so the next level places it in the target molecule
        // that carries the matching number.
        if (m._query_molecule_match[q] < 0)
            return ANCHORED_SECOND_SIDE;
        if (m._query_molecule_match[q] != t)
            return NEXT_RETRY;

        // The second-side molecule was placed earlier, through another first-side molecule. This
        // embedding is acceptable only if that placement already sends the numbered query atom to
        // the numbered target atom.
        const int queryAtom = m._query->findAtomByAAM(q, n);
        const int targetAtom = m._target.findAtomByAAM(t, mNumber);
        for (auto& level : m._levels)
            if (level->queryMolecule == q)
            {
                if (queryAtom >= 0 && queryAtom < level->queryAtomMap.size() &&
                    level->queryAtomMap[queryAtom] == targetAtom)
                    return FIRST_SIDE;
                return NEXT_RETRY;
            }
        return ANCHORED_SECOND_SIDE;
    }

    // Finds the next embedding for a level that is not anchored. The level settles on one free
    // query molecule and keeps it, varying first the embedding and then the target molecule. If no
    // target works it gives up, since this query molecule has to be placed somewhere and trying a
    // different one first would not help.
    int BaseReactionSubstructureMatcher::MoleculePairState::_searchNextPair()
    {
        BaseReactionSubstructureMatcher& m = *owner;
        // Mode FIRST_SIDE reports a found embedding as 1, SECOND_SIDE as 2.
        while (true)
        {
            const int side = mode == FIRST_SIDE ? m._first_side : m._second_side;
            const int foundCode = mode == FIRST_SIDE ? ANCHORED_SECOND_SIDE : SECOND_SIDE;

            // A level that is resumed after backtracking first uses up the embeddings of its
            // present pair, then falls through to the next target molecule.
            if (enumerator != nullptr && enumerator->processNext())
                return foundCode;

            if (queryMolecule < 0)
            {
                for (int i = m._query->sideBegin(side); i < m._query->sideEnd(); i = m._query->sideNext(side, i))
                    if (m._query_molecule_match[i] < 0)
                    {
                        queryMolecule = i;
                        break;
                    }
                if (queryMolecule < 0)
                {
                    if (mode != FIRST_SIDE)
                        return NEXT_COMPLETE;
                    // With the first side fully placed, the same level turns to the second side;
                    // continue is needed so that side and foundCode are worked out again. If that
                    // side has no free query molecule either, the placement is complete.
                    mode = SECOND_SIDE;
                    continue;
                }
            }

            while (true)
            {
                // Starts after the current target molecule, so a level does not return to one it
                // has used up. Molecules held by lower levels are skipped.
                int next = targetMolecule < 0 ? m._target.sideBegin(side) : m._target.sideNext(side, targetMolecule);
                while (next < m._target.sideEnd() && m._target_molecule_match[next] >= 0)
                    next = m._target.sideNext(side, next);
                if (next >= m._target.sideEnd())
                {
                    enumerator.reset();
                    return NEXT_EXHAUSTED;
                }
                targetMolecule = next;

                // targetMolecule is already set at this point, as the callbacks read the pair from
                // the level. A refusal by the prepare hook just moves on to the next target
                // molecule.
                if (!_createEnumerator(queryMolecule, targetMolecule))
                {
                    enumerator.reset();
                    continue;
                }
                enumerator->processStart();
                if (enumerator->processNext())
                    return foundCode;
            }
        }
    }

    // Records the pair found by the level below and, for a first-side pair, its map numbers. It
    // either succeeds as a whole or leaves the shared number pairs and match arrays as they were,
    // so find can drop the level without a rollback.
    bool BaseReactionSubstructureMatcher::MoleculePairState::takeOverPair(int qMolecule, int tMolecule,
                                                                          const Array<int>& queryMap,
                                                                          const Array<int>& /*targetMap*/,
                                                                          bool registerPairs)
    {
        BaseReactionSubstructureMatcher& m = *owner;
        takenQueryMolecule = qMolecule;
        takenTargetMolecule = tMolecule;
        registeredNumbers.clear();

        if (registerPairs)
        {
            BaseMolecule& query = m._query->getBaseMolecule(qMolecule);
            for (int atom = query.vertexBegin(); atom < query.vertexEnd(); atom = query.vertexNext(atom))
            {
                if (atom >= queryMap.size() || queryMap[atom] < 0)
                    continue;
                const int n = m._query->getAAM(qMolecule, atom);
                const int mNumber = m._target.getAAM(tMolecule, queryMap[atom]);
                if (n <= 0 || mNumber <= 0)
                    continue;
                auto found = m._first_side_aam_pairs.find(n);
                if (found == m._first_side_aam_pairs.end())
                {
                    m._first_side_aam_pairs.emplace(n, mNumber);
                    // Numbers that were already paired are not listed, because they belong to a
                    // lower level or were listed a moment ago. Rollback therefore removes just
                    // what this level added.
                    registeredNumbers.push(n);
                }
                else if (found->second != mNumber)
                {
                    // Suppose a lower level holds 1 -> 4 and this pair has added 2 -> 5 when it
                    // meets 1 -> 6. The entry for 2 is erased, 1 -> 4 stays, and the pair is
                    // refused.
                    for (int k = 0; k < registeredNumbers.size(); k++)
                        m._first_side_aam_pairs.erase(registeredNumbers[k]);
                    registeredNumbers.clear();
                    return false;
                }
            }
        }

        if (mode == ANCHORED_SECOND_SIDE)
        {
            int n = 0;
            int mNumber = 0;
            _firstMappedAtom(qMolecule, tMolecule, queryMap, n, mNumber);
            auto queryEntry = m._second_side_query_aam.find(n);
            auto targetEntry = m._second_side_target_aam.find(mNumber);
            // advance chooses this mode only when both numbers are there.
            if (queryEntry == m._second_side_query_aam.end() || targetEntry == m._second_side_target_aam.end())
            {
                for (int k = 0; k < registeredNumbers.size(); k++)
                    m._first_side_aam_pairs.erase(registeredNumbers[k]);
                registeredNumbers.clear();
                return false;
            }
            // Both entries are molecule indexes and not repeat counts, because advance asks for an
            // anchored level only after ruling out negative ones.
            queryMolecule = queryEntry->second;
            targetMolecule = targetEntry->second;
        }

        // Written last, after the exits that refuse the pair. An anchored level marks the pair it
        // took over here; its own pair is marked when the next level takes it.
        m._query_molecule_match[qMolecule] = tMolecule;
        m._target_molecule_match[tMolecule] = qMolecule;
        return true;
    }

    // Undoes a successful takeOverPair. It must not be called on the bottom level, whose taken
    // indexes are still -1 and would address the arrays out of range.
    void BaseReactionSubstructureMatcher::MoleculePairState::rollback()
    {
        BaseReactionSubstructureMatcher& m = *owner;
        m._query_molecule_match[takenQueryMolecule] = -1;
        m._target_molecule_match[takenTargetMolecule] = -1;
        for (int k = 0; k < registeredNumbers.size(); k++)
            m._first_side_aam_pairs.erase(registeredNumbers[k]);
        registeredNumbers.clear();
    }

    // Builds a fresh enumerator for the pair. Callers must have set the level's queryMolecule and
    // targetMolecule to the same indexes, because the callbacks read those fields. A false result
    // comes from the prepare hook and means the pair is to be skipped.
    bool BaseReactionSubstructureMatcher::MoleculePairState::_createEnumerator(int qMolecule, int tMolecule)
    {
        BaseReactionSubstructureMatcher& m = *owner;
        BaseMolecule& query = m._query->getBaseMolecule(qMolecule);
        BaseMolecule& target = m._target.getBaseMolecule(tMolecule);

        enumerator = std::make_unique<EmbeddingEnumerator>(target);
        enumerator->vertexMatchCallback = _matchVertex;
        enumerator->edgeMatchCallback = _matchEdge;
        enumerator->vertexRemovedCallback = _removeVertex;
        enumerator->edgeAddedCallback = _addEdge;
        enumerator->embeddingCallback = _embedding;
        // The raw pointer stays good while the level exists, since levels are held by pointer and
        // do not move when the stack grows or the matcher is moved.
        enumerator->userContext = this;

        // The aromaticity matcher is tied to one query and target pair, so it is replaced or
        // cleared here; one left from the previous target molecule would judge the wrong molecule.
        if (query.isQueryMolecule() && m.aromaticity_matcher_enabled &&
            AromaticityMatcher::isNecessary(query.asQueryMolecule()))
            aromaticityMatcher =
                std::make_unique<AromaticityMatcher>(query.asQueryMolecule(), target, m.aromaticity_options);
        else
            aromaticityMatcher.reset();

        enumerator->setSubgraph(query);

        if (m.prepare_ee_hook == nullptr)
            return true;
        return m.prepare_ee_hook(*enumerator, query, target, m.hook_context);
    }

    // Decides whether a query atom may land on a target atom. The hook, the map numbers, the
    // neighbourhood counters and the inversion mark can each turn the pair down.
    bool BaseReactionSubstructureMatcher::MoleculePairState::_matchVertex(Graph& /*subgraph*/, Graph& /*supergraph*/,
                                                                          const int* /*subgraphMap*/, int subVertex,
                                                                          int superVertex, void* context)
    {
        MoleculePairState& level = *static_cast<MoleculePairState*>(context);
        BaseReactionSubstructureMatcher& m = *level.owner;
        const int qm = level.queryMolecule;
        const int tm = level.targetMolecule;

        if (m.atom_match_hook != nullptr &&
            !m.atom_match_hook(*m._query, m._target, qm, subVertex, tm, superVertex, m.hook_context))
            return false;

        // An anchored level rejects contradictory numbers atom by atom, which cuts the enumeration
        // short. A plain second-side level has no such test and relies on _checkAAM at the end.
        if (level.mode == ANCHORED_SECOND_SIDE)
        {
            const int n = m._query->getAAM(qm, subVertex);
            const int mNumber = m._target.getAAM(tm, superVertex);
            if (n != 0 && mNumber != 0)
            {
                auto found = m._first_side_aam_pairs.find(n);
                if (found != m._first_side_aam_pairs.end() && found->second != mNumber)
                    return false;
            }
        }

        if (m._query_counters != nullptr && m._target_counters != nullptr &&
            !m._query_counters->getCounters(qm).testSubstructure(m._target_counters->getCounters(tm), subVertex,
                                                                 superVertex, true))
            return false;

        // A query inversion of 0 accepts whatever the target has; another value must be equal, so
        // 1 matches 1 but neither 0 nor 2.
        const int inversion = m._query->getInversion(qm, subVertex);
        return inversion == 0 || inversion == m._target.getInversion(tm, superVertex);
    }

    // The aromaticity matcher handed to the hook is null when the query does not need one, so a
    // bond hook has to cope with that.
    bool BaseReactionSubstructureMatcher::MoleculePairState::_matchEdge(Graph& /*subgraph*/, Graph& /*supergraph*/,
                                                                        int subEdge, int superEdge, void* context)
    {
        MoleculePairState& level = *static_cast<MoleculePairState*>(context);
        BaseReactionSubstructureMatcher& m = *level.owner;
        if (m.bond_match_hook == nullptr)
            return true;
        return m.bond_match_hook(*m._query, m._target, level.queryMolecule, subEdge, level.targetMolecule, superEdge,
                                 level.aromaticityMatcher.get(), m.hook_context);
    }

    // The cast holds because _createEnumerator gives the enumerator BaseMolecule objects as its
    // graphs; the same goes for _addEdge and _embedding.
    void BaseReactionSubstructureMatcher::MoleculePairState::_removeVertex(Graph& subgraph, int subVertex,
                                                                           void* context)
    {
        MoleculePairState& level = *static_cast<MoleculePairState*>(context);
        if (level.owner->remove_atom_hook != nullptr)
            level.owner->remove_atom_hook(static_cast<BaseMolecule&>(subgraph), subVertex,
                                          level.aromaticityMatcher.get());
    }

    // Passes an added bond pair on together with the level's aromaticity matcher, which may be
    // null here as well.
    void BaseReactionSubstructureMatcher::MoleculePairState::_addEdge(Graph& subgraph, Graph& supergraph, int subEdge,
                                                                      int superEdge, void* context)
    {
        MoleculePairState& level = *static_cast<MoleculePairState*>(context);
        if (level.owner->add_bond_hook != nullptr)
            level.owner->add_bond_hook(static_cast<BaseMolecule&>(subgraph), static_cast<BaseMolecule&>(supergraph),
                                       subEdge, superEdge, level.aromaticityMatcher.get());
    }

    // Has the last word on an embedding: 1 turns it down, 0 accepts it. Stereo and aromaticity are
    // tested here because they look at the atom map as a whole and not at a single pair.
    int BaseReactionSubstructureMatcher::MoleculePairState::_embedding(Graph& subgraph, Graph& supergraph,
                                                                       int* subgraphMap, int* supergraphMap,
                                                                       void* context)
    {
        MoleculePairState& level = *static_cast<MoleculePairState*>(context);
        BaseMolecule& query = static_cast<BaseMolecule&>(subgraph);
        BaseMolecule& target = static_cast<BaseMolecule&>(supergraph);

        if (level.check_stereo)
        {
            if (!MoleculeStereocenters::checkSub(query, target, subgraphMap, false, nullptr))
                return 1;
            if (!MoleculeCisTrans::checkSub(query, target, subgraphMap))
                return 1;
        }
        if (level.aromaticityMatcher != nullptr && !level.aromaticityMatcher->match(subgraphMap, supergraphMap))
            return 1;

        // The maps are copied because the level above, _checkAAM, _highlight and the getters read
        // them after this callback has returned. vertexEnd() gives the size, so atom indexes can
        // be used directly even with gaps between them.
        level.queryAtomMap.copy(subgraphMap, query.vertexEnd());
        level.targetAtomMap.copy(supergraphMap, target.vertexEnd());
        return 0;
    }
}
