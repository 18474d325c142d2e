/*
 * Supplies the atom, bond and set-up callbacks with which the inherited search places a query
 * reaction's molecules on a target's. The atom and bond tests first ask the molecule matcher and
 * then apply the reaction's own marks: the bond test compares the reacting-centre flags of one
 * pair, the atom test counts those around an atom flagged for exact change. Answers for query
 * fragments are kept per query molecule and shared by the atom tests. _checkAAM works across the
 * molecule pairs held in _levels, comparing the map numbers on which equally numbered query atoms
 * landed.
 */
#include "reaction/reaction_substructure_matcher.h"

#include <algorithm>
#include <map>
#include <set>

#include "graph/embedding_enumerator.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule_stereocenters.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"
#include "search/query_molecule.h"

namespace velmor
{
    ReactionSubstructureMatcher::ReactionSubstructureMatcher(Reaction& target) : BaseReactionSubstructureMatcher(target)
    {
        // The hooks are static functions, so the matcher passes itself as the context;
        // _match_atoms casts it back to reach the fragment caches.
        atom_match_hook = _match_atoms;
        bond_match_hook = _match_bonds;
        add_bond_hook = _add_bond;
        remove_atom_hook = _remove_atom;
        prepare_ee_hook = _prepare_ee;
        hook_context = this;
    }

    // The base constructor takes only the base part of other, so the two fields read after it
    // still hold their values.
    ReactionSubstructureMatcher::ReactionSubstructureMatcher(ReactionSubstructureMatcher&& other) noexcept
        : BaseReactionSubstructureMatcher(std::move(other)), smarts_aam_check(other.smarts_aam_check),
          _fragment_caches(std::move(other._fragment_caches))
    {
        // A context copied from other would point at the moved-from matcher, so it is redirected
        // to this one. A context set to something else by the caller is kept.
        if (hook_context == static_cast<void*>(&other))
            hook_context = this;
    }

    ReactionSubstructureMatcher::~ReactionSubstructureMatcher() = default;

    MoleculeSubstructureMatcher::FragmentMatchCache& ReactionSubstructureMatcher::_fragmentCache(int queryMolecule,
                                                                                                 int targetMolecule)
    {
        // Each entry is a separate heap object, so growing the vector moves only the pointers and
        // a reference returned earlier stays valid.
        if (static_cast<int>(_fragment_caches.size()) <= queryMolecule)
            _fragment_caches.resize(queryMolecule + 1);
        std::unique_ptr<FragmentCache>& entry = _fragment_caches[queryMolecule];
        if (entry == nullptr)
            entry = std::make_unique<FragmentCache>();
        // The answers are keyed by target atom alone: another molecule's atom of the same
        // index would read them.
        if (entry->targetMolecule != targetMolecule)
        {
            entry->answers.clear();
            entry->targetMolecule = targetMolecule;
        }
        return entry->answers;
    }

    bool ReactionSubstructureMatcher::_match_atoms(BaseReaction& query, Reaction& target, int queryMolecule,
                                                   int queryAtom, int targetMolecule, int targetAtom, void* context)
    {
        ReactionSubstructureMatcher& self = *static_cast<ReactionSubstructureMatcher*>(context);
        QueryReaction& queryReaction = query.asQueryReaction();
        QueryMolecule& qmol = queryReaction.getQueryMolecule(queryMolecule);
        BaseMolecule& tmol = target.getBaseMolecule(targetMolecule);

        // The cache is fetched for this exact molecule pair, which drops answers left from another
        // target molecule before the test can read them.
        if (!MoleculeSubstructureMatcher::matchQueryAtom(&qmol.getAtom(queryAtom), tmol, targetAtom,
                                                         &self._fragmentCache(queryMolecule, targetMolecule), ~0u))
            return false;

        // The types are compared as numbers: the target's may be equal or higher, so a query atom
        // with the lowest type accepts any target type.
        if (qmol.stereocenters.getType(queryAtom) > tmol.stereocenters.getType(targetAtom))
            return false;

        // Only an exact-change flag of 1 asks for the count below; for other atoms the tests above
        // decide alone.
        if (query.getExactChange(queryMolecule, queryAtom) != 1)
            return true;

        // Counts per reacting-centre flag value: the query's bonds up, the target's down.
        // A query bond flagged 1 (centre) stands for any one change; every other flag must be
        // met one to one, and the target atom may have no more changed bonds than that.
        constexpr int VALUES = 16;
        // Example: query bonds flagged 1 and 4 against target bonds flagged 4 and 8 leave
        // counters[1] = 1, counters[4] = 0 and counters[8] = -1. The one centre absorbs the 8,
        // centres ends at 0 and the atom matches. Without the 8 a centre is left over, and with
        // two of them centres drops to -1; both fail.
        int counters[VALUES] = {};
        const Vertex& qvertex = qmol.getVertex(queryAtom);
        for (int k = qvertex.neiBegin(); k != qvertex.neiEnd(); k = qvertex.neiNext(k))
        {
            int flag = query.getReactingCenter(queryMolecule, qvertex.neiEdge(k));
            // -1 is counted as unchanged, in line with _match_bonds, which treats 2 and -1 in the
            // query alike.
            if (flag == -1)
                flag = 2;
            // This also keeps the index inside the array. An unmarked bond (0) is counted on
            // neither side.
            if (flag < 1 || flag >= VALUES)
                continue;
            counters[flag]++;
        }
        const Vertex& tvertex = tmol.getVertex(targetAtom);
        for (int k = tvertex.neiBegin(); k != tvertex.neiEnd(); k = tvertex.neiNext(k))
        {
            const int flag = target.getReactingCenter(targetMolecule, tvertex.neiEdge(k));
            if (flag > 0 && flag < VALUES)
                counters[flag]--;
        }

        // Flag 1 is taken out of the table because it is the allowance that pays for the other
        // surplus flags. It is already negative if the target has more bonds flagged 1 than the
        // query.
        int centres = counters[1];
        counters[1] = 0;
        if (centres < 0)
            return false;
        for (int value = 0; value < VALUES; value++)
        {
            // The query asks for a flag that the target atom does not have often enough; a spare
            // centre cannot make up for it.
            if (counters[value] > 0)
                return false;
            if (counters[value] < 0)
            {
                // Each surplus target bond uses up one query centre.
                centres += counters[value];
                if (centres < 0)
                    return false;
            }
        }
        // A positive rest means that some query centre found no changed target bond to stand for.
        return centres == 0;
    }

    bool ReactionSubstructureMatcher::_match_bonds(BaseReaction& query, Reaction& target, int queryMolecule,
                                                   int queryBond, int targetMolecule, int targetBond,
                                                   AromaticityMatcher* aromaticityMatcher, void* /*context*/)
    {
        QueryMolecule& qmol = query.asQueryReaction().getQueryMolecule(queryMolecule);
        BaseMolecule& tmol = target.getBaseMolecule(targetMolecule);
        if (!MoleculeSubstructureMatcher::matchQueryBond(&qmol.getBond(queryBond), tmol, queryBond, targetBond,
                                                         aromaticityMatcher, ~0u))
            return false;

        const int qf = query.getReactingCenter(queryMolecule, queryBond);
        const int tf = target.getReactingCenter(targetMolecule, targetBond);
        // An unmarked target bond accepts any query flag, so targets without reacting-centre data
        // are judged by the molecule tests alone.
        if (tf == 0)
            return true;
        if (qf == 1)
            return tf != 2 && tf != -1;
        // Unchanged (2) or "not a centre" (-1) in the query: only an unchanged target bond,
        // possibly with its order changed (10).
        if (qf == 2 || qf == -1)
            return tf == 2 || tf == 10;
        // The target must carry all the bits of the query flag and may have more: a query 4
        // matches a target 12, but not 8, and a query 12 does not match a target 4. An unmarked
        // query bond (0) passes.
        return (qf & tf) == qf;
    }

    // A plain forward, like _remove_atom: reaction marks play no part when a pair is added or
    // withdrawn.
    void ReactionSubstructureMatcher::_add_bond(BaseMolecule& query, BaseMolecule& target, int queryBond,
                                                int targetBond, AromaticityMatcher* aromaticityMatcher)
    {
        MoleculeSubstructureMatcher::addBond(query, target, queryBond, targetBond, aromaticityMatcher);
    }

    void ReactionSubstructureMatcher::_remove_atom(BaseMolecule& molecule, int atom,
                                                   AromaticityMatcher* aromaticityMatcher)
    {
        MoleculeSubstructureMatcher::removeAtom(molecule, atom, aromaticityMatcher);
    }

    bool ReactionSubstructureMatcher::_prepare(BaseReaction& /*query*/, Reaction& /*target*/, void* context)
    {
        static_cast<ReactionSubstructureMatcher*>(context)->_fragment_caches.clear();
        return true;
    }

    bool ReactionSubstructureMatcher::_prepare_ee(EmbeddingEnumerator& enumerator, BaseMolecule& query,
                                                  BaseMolecule& /*target*/, void* /*context*/)
    {
        QueryMolecule& qmol = query.asQueryMolecule();
        Array<int> marks;
        // Sized by vertexEnd because the array is indexed by atom number, and atom numbers may
        // have gaps.
        marks.expandFill(qmol.vertexEnd(), 0);
        MoleculeSubstructureMatcher::markIgnoredQueryHydrogens(qmol, marks.ptr(), 0, 1);
        for (int atom = qmol.vertexBegin(); atom != qmol.vertexEnd(); atom = qmol.vertexNext(atom))
            if (marks[atom] == 1)
                enumerator.ignoreSubgraphVertex(atom);
        // Returning true lets the embedding go ahead; this step only leaves vertices out and never
        // rejects a molecule pair.
        return true;
    }

    // Example: if the reactant atoms numbered 1 landed on target numbers 5 and 7, a product atom
    // numbered 1 may land on 5 or 7, while 8 fails the check. Several numbers per query number are
    // therefore normal and are kept as sets.
    bool ReactionSubstructureMatcher::_checkAAM()
    {
        if (!smarts_aam_check)
            return BaseReactionSubstructureMatcher::_checkAAM();

        // Per query map number: the target numbers its reactant atoms landed on, and the
        // ones its other atoms landed on. Maps, not arrays: map numbers can be large.
        std::map<int, std::set<int>> reactantNumbers;
        std::map<int, std::set<int>> otherNumbers;
        QueryReaction& query = _query->asQueryReaction();
        // The last level is left out. Writing i + 1 rather than size() - 1 keeps an empty vector
        // from wrapping around to a huge unsigned bound.
        for (size_t i = 0; i + 1 < _levels.size(); i++)
        {
            const MoleculePairState& level = *_levels[i];
            BaseMolecule& qmol = query.getBaseMolecule(level.queryMolecule);
            std::map<int, std::set<int>>& table =
                query.getSideType(level.queryMolecule) == BaseReaction::REACTANT ? reactantNumbers : otherNumbers;
            for (int atom = qmol.vertexBegin(); atom < qmol.vertexEnd(); atom = qmol.vertexNext(atom))
            {
                const int n = query.getAAM(level.queryMolecule, atom);
                // Atoms without a number, or whose number is marked ignorable, put no condition on
                // the target.
                if (n == 0 || query.getIgnorableAAM(level.queryMolecule, atom) != 0)
                    continue;
                const int image = level.queryAtomMap[atom];
                // A numbered atom is expected to have an image by now, so a missing one is
                // reported as an error and not as a mismatch.
                if (image < 0)
                    throw Error("internal error: can not call atom with negative number %d", image);
                const int m = _target.getAAM(level.targetMolecule, image);
                // A numbered query atom needs a numbered image, even if its number occurs on one
                // side of the query only.
                if (m == 0)
                    return false;
                table[n].insert(m);
            }
        }

        // Numbers are compared below the extent of both tables, as if each were an array
        // grown up to its largest number with empty sets in between.
        if (!otherNumbers.empty())
        {
            // std::map is ordered, so rbegin holds the largest number. With reactant numbers 1 and
            // 3 and other numbers 2 and 5 the limit is 4: 2 is checked and fails for want of a
            // reactant set, while 5 is passed over. With no reactant numbers the limit is 0 and
            // nothing is compared.
            const int limit = reactantNumbers.empty()
                                  ? 0
                                  : std::min(reactantNumbers.rbegin()->first, otherNumbers.rbegin()->first) + 1;
            for (const auto& entry : otherNumbers)
            {
                if (entry.first < 0 || entry.first >= limit)
                    continue;
                auto reactant = reactantNumbers.find(entry.first);
                for (int m : entry.second)
                    if (reactant == reactantNumbers.end() || reactant->second.count(m) == 0)
                        return false;
            }
        }
        return true;
    }
}
