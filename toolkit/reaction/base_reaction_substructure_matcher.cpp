/*
 * Drives a backtracking search that places the reactants and products of a query reaction into
 * those of a target. find picks which side goes first, records where the second side's map numbers
 * occur, then works on a stack of levels: the top one advances, and its answer says whether to
 * push, retry, pop or stop. A pushed level takes over the pair found below it, and popping it
 * frees that pair again. setQuery must come before find, and the mapping getters after it.
 */
#include "reaction/base_reaction_substructure_matcher.h"

#include "graph/embedding_enumerator.h"
#include "molecule/base_molecule.h"
#include "reaction/reaction.h"
#include "search/aromaticity_matcher.h"

namespace velmor
{
    BaseReactionSubstructureMatcher::BaseReactionSubstructureMatcher(Reaction& target) : _target(target)
    {
        // find works on the back of _levels, so the bottom level has to exist before the first
        // search.
        _levels.push_back(std::make_unique<MoleculePairState>(*this));
    }

    // The levels move as pointers, so their addresses, which their enumerators hold as callback
    // context, stay valid. The source is left without levels and must not be searched again.
    BaseReactionSubstructureMatcher::BaseReactionSubstructureMatcher(BaseReactionSubstructureMatcher&& other) noexcept
        : highlight_match(other.highlight_match), aromaticity_matcher_enabled(other.aromaticity_matcher_enabled),
          aromaticity_options(other.aromaticity_options), atom_match_hook(other.atom_match_hook),
          bond_match_hook(other.bond_match_hook), remove_atom_hook(other.remove_atom_hook),
          add_bond_hook(other.add_bond_hook), prepare_hook(other.prepare_hook), prepare_ee_hook(other.prepare_ee_hook),
          hook_context(other.hook_context), check_stereo(other.check_stereo), _target(other._target),
          _levels(std::move(other._levels)), _second_side_query_aam(std::move(other._second_side_query_aam)),
          _second_side_target_aam(std::move(other._second_side_target_aam)),
          _query_molecule_match(std::move(other._query_molecule_match)),
          _target_molecule_match(std::move(other._target_molecule_match)),
          _first_side_aam_pairs(std::move(other._first_side_aam_pairs)), _first_side(other._first_side),
          _second_side(other._second_side), _query(other._query), _query_counters(other._query_counters),
          _target_counters(other._target_counters)
    {
        // The levels and a self-pointing hook context must follow the matcher.
        for (auto& level : _levels)
            level->owner = this;
        if (hook_context == &other)
            hook_context = this;
    }

    BaseReactionSubstructureMatcher::~BaseReactionSubstructureMatcher() = default;

    // Keeps the address, not a copy, so the query has to outlive the search.
    void BaseReactionSubstructureMatcher::setQuery(BaseReaction& query)
    {
        _query = &query;
    }

    // Both tables are kept by address, and the neighbourhood test in _matchVertex runs only when
    // neither is null.
    void BaseReactionSubstructureMatcher::setNeiCounters(const ReactionAtomNeighbourhoodCounters* query,
                                                         const ReactionAtomNeighbourhoodCounters* target)
    {
        _query_counters = query;
        _target_counters = target;
    }

    bool BaseReactionSubstructureMatcher::find()
    {
        if (_query == nullptr)
            throw Error("%s", "no query");

        if (prepare_hook != nullptr && !prepare_hook(*_query, _target, hook_context))
            return false;

        // A side with more query than target molecules cannot be placed, so the search ends before
        // a level is tried. Sides other than these two take no part.
        if (_query->reactantsCount() > _target.reactantsCount() || _query->productsCount() > _target.productsCount())
            return false;

        // The side with fewer molecule combinations is searched first; the map numbers then
        // anchor most pairs of the other side.
        const long long a = static_cast<long long>(_query->reactantsCount()) * _target.reactantsCount();
        const long long b = static_cast<long long>(_query->productsCount()) * _target.productsCount();
        // With 1 query and 2 target reactants against 2 query and 3 target products, a is 2 and b
        // is 6, so reactants go first. A tie starts with products.
        if (a < b)
        {
            _first_side = BaseReaction::REACTANT;
            _second_side = BaseReaction::PRODUCT;
        }
        else
        {
            _first_side = BaseReaction::PRODUCT;
            _second_side = BaseReaction::REACTANT;
        }

        _initMap(*_query, _second_side, _second_side_query_aam);
        _initMap(_target, _second_side, _second_side_target_aam);

        // Both arrays are indexed by pool slot, hence the size end() and not count(); -1 marks a
        // free molecule.
        _query_molecule_match.clear();
        _query_molecule_match.expandFill(_query->end(), -1);
        _target_molecule_match.clear();
        _target_molecule_match.expandFill(_target.end(), -1);
        _first_side_aam_pairs.clear();
        _levels.back()->check_stereo = check_stereo;

        while (true)
        {
            MoleculePairState& top = *_levels.back();
            int result;
            do
                result = top.advance();
            while (result == NEXT_RETRY);

            if (result == NEXT_COMPLETE)
            {
                if (_checkAAM())
                {
                    _highlight();
                    return true;
                }
                // A complete placement whose numbers disagree is a dead end: the top level is
                // popped and the one below looks for its next embedding.
                result = NEXT_EXHAUSTED;
            }

            if (result == NEXT_EXHAUSTED)
            {
                if (_levels.size() == 1)
                    return false;
                // The bottom level took no pair, so it must not reach this call; the return above
                // sees to that.
                top.rollback();
                _levels.pop_back();
                continue;
            }

            // The result is 0, 1 or 2 here and becomes the new level's mode. The reference top
            // survives growth of the vector because the levels live behind pointers.
            auto level = std::make_unique<MoleculePairState>(*this);
            level->check_stereo = top.check_stereo;
            level->mode = result;
            MoleculePairState& added = *level;
            _levels.push_back(std::move(level));
            // A refused pair needs no rollback, since takeOverPair withdraws what it registered
            // before returning false.
            if (!added.takeOverPair(top.queryMolecule, top.targetMolecule, top.queryAtomMap, top.targetAtomMap,
                                    top.mode == FIRST_SIDE))
                _levels.pop_back();
        }
    }

    // The returned array is indexed by query atom and belongs to its level, so it lasts no longer
    // than that level. The loop leaves out the topmost level, which ends a successful search
    // without a pair.
    const int* BaseReactionSubstructureMatcher::getQueryMoleculeMapping(int queryMolecule)
    {
        for (size_t i = 0; i + 1 < _levels.size(); i++)
            if (_levels[i]->queryMolecule == queryMolecule)
                return _levels[i]->queryAtomMap.ptr();
        throw Error("getQueryMoleculeMapping(): can not find mapping for query molecule %d", queryMolecule);
    }

    int BaseReactionSubstructureMatcher::getTargetMoleculeIndex(int queryMolecule)
    {
        for (size_t i = 0; i + 1 < _levels.size(); i++)
            if (_levels[i]->queryMolecule == queryMolecule)
                return _levels[i]->targetMolecule;
        throw Error("getTargetMoleculeIndex(): can not find mapping for query molecule %d", queryMolecule);
    }

    // Compares second-side embeddings with the pairs collected from the first side. If 3 was
    // paired with 7 there, a second-side atom numbered 3 may land on 7 or on an unnumbered atom,
    // but not on 5.
    bool BaseReactionSubstructureMatcher::_checkAAM()
    {
        // Level 0 can be left out: it turns to the second side only if the query has no first-side
        // molecules, and then there are no pairs to contradict.
        for (size_t i = 1; i + 1 < _levels.size(); i++)
        {
            const MoleculePairState& level = *_levels[i];
            if (level.mode == FIRST_SIDE)
                continue;
            BaseMolecule& query = _query->getBaseMolecule(level.queryMolecule);
            for (int atom = query.vertexBegin(); atom < query.vertexEnd(); atom = query.vertexNext(atom))
            {
                const int image = level.queryAtomMap[atom];
                if (image < 0)
                    continue;
                const int n = _query->getAAM(level.queryMolecule, atom);
                const int m = _target.getAAM(level.targetMolecule, image);
                if (n <= 0 || m <= 0)
                    continue;
                auto found = _first_side_aam_pairs.find(n);
                if (found != _first_side_aam_pairs.end() && found->second != m)
                    return false;
            }
        }
        return true;
    }

    // Counts atoms, not molecules. A number first met in molecule 4 is stored as 4, a second atom
    // with it makes the entry -1 and a third -2, even when they share one molecule.
    void BaseReactionSubstructureMatcher::_initMap(BaseReaction& reaction, int side, std::map<int, int>& map)
    {
        map.clear();
        for (int i = reaction.sideBegin(side); i < reaction.sideEnd(); i = reaction.sideNext(side, i))
        {
            BaseMolecule& mol = reaction.getBaseMolecule(i);
            for (int atom = mol.vertexBegin(); atom < mol.vertexEnd(); atom = mol.vertexNext(atom))
            {
                const int number = reaction.getAAM(i, atom);
                if (number == 0)
                    continue;
                auto found = map.find(number);
                if (found == map.end())
                    map.emplace(number, i);
                else if (found->second < 0)
                    found->second--;
                else
                    found->second = -1;
            }
        }
    }

    // Marks the atoms and bonds in the target's own molecules, so a successful search changes the
    // target when highlight_match is set.
    void BaseReactionSubstructureMatcher::_highlight()
    {
        if (!highlight_match)
            return;
        for (size_t i = 0; i + 1 < _levels.size(); i++)
        {
            const MoleculePairState& level = *_levels[i];
            _target.getBaseMolecule(level.targetMolecule)
                .highlightSubmolecule(_query->getBaseMolecule(level.queryMolecule), level.queryAtomMap.ptr(), true);
        }
    }

    // A level does not know its position; an anchored one asks here to reach the level below it.
    int BaseReactionSubstructureMatcher::_levelIndex(const MoleculePairState& level) const
    {
        for (size_t i = 0; i < _levels.size(); i++)
            if (_levels[i].get() == &level)
                return static_cast<int>(i);
        return -1;
    }
}
