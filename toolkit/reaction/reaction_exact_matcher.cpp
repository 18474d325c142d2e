/*
 * Compares two reactions for an exact match by plugging its own tests into a base substructure
 * matcher. The constructor installs static hooks and passes the object itself as their context,
 * through which they reach the shared flags. The reactions are first compared by molecule count;
 * atoms and bonds are then tested pair by pair under the conditions set in flags. What turns a
 * substructure match into an exact one is the demand for equal counts, of molecules in the
 * reaction and of atoms and bonds in each molecule pair.
 */
#include "reaction/reaction_exact_matcher.h"

#include "graph/embedding_enumerator.h"
#include "molecule/base_molecule.h"
#include "reaction/reaction.h"
#include "search/molecule_exact_matcher.h"

namespace velmor
{
    ReactionExactMatcher::ReactionExactMatcher(Reaction& query, Reaction& target)
        : BaseReactionSubstructureMatcher(target), _query_reaction(query), _target_reaction(target)
    {
        setQuery(query);
        atom_match_hook = _match_atoms;
        bond_match_hook = _match_bonds;
        prepare_hook = _prepare;
        prepare_ee_hook = _prepare_ee;
        // The hooks are static and cast this pointer back to the matcher, so it must follow the
        // object when it moves.
        hook_context = this;
    }

    ReactionExactMatcher::ReactionExactMatcher(ReactionExactMatcher&& other) noexcept
        : BaseReactionSubstructureMatcher(std::move(other)), flags(other.flags), _query_reaction(other._query_reaction),
          _target_reaction(other._target_reaction)
    {
        // The moved base still carries the address of the old object. It is redirected here, as
        // the hooks would otherwise read flags from an object that may be gone; a context pointing
        // elsewhere is left alone.
        if (hook_context == static_cast<void*>(&other))
            hook_context = this;
    }

    bool ReactionExactMatcher::_prepare(BaseReaction& query, Reaction& target, void* context)
    {
        ReactionExactMatcher& self = *static_cast<ReactionExactMatcher*>(context);
        if (query.count() != target.count())
            return false;
        // Set anew from the flags at each preparation, so a change of flags after construction
        // still takes effect.
        self.check_stereo = (self.flags & CONDITION_STE) != 0;
        return true;
    }

    bool ReactionExactMatcher::_match_atoms(BaseReaction& query, Reaction& target, int queryMolecule, int queryAtom,
                                            int targetMolecule, int targetAtom, void* context)
    {
        ReactionExactMatcher& self = *static_cast<ReactionExactMatcher*>(context);
        if (!MoleculeExactMatcher::matchAtoms(query.getBaseMolecule(queryMolecule),
                                              target.getBaseMolecule(targetMolecule), queryAtom, targetAtom,
                                              self.flags))
            return false;
        if ((self.flags & CONDITION_AAM) != 0)
        {
            // Just the presence of a number is compared, since the values are arbitrary labels: 3
            // against 7 matches, 3 against 0 does not.
            const bool queryMapped = query.getAAM(queryMolecule, queryAtom) != 0;
            const bool targetMapped = target.getAAM(targetMolecule, targetAtom) != 0;
            if (queryMapped != targetMapped)
                return false;
        }
        return true;
    }

    bool ReactionExactMatcher::_match_bonds(BaseReaction& query, Reaction& target, int queryMolecule, int queryBond,
                                            int targetMolecule, int targetBond, AromaticityMatcher* /*unused*/,
                                            void* context)
    {
        ReactionExactMatcher& self = *static_cast<ReactionExactMatcher*>(context);
        if (!MoleculeExactMatcher::matchBonds(query.getBaseMolecule(queryMolecule),
                                              target.getBaseMolecule(targetMolecule), queryBond, targetBond,
                                              self.flags))
            return false;
        // Unlike the atom numbers, reacting-centre flags have fixed meanings and must be equal in
        // value.
        if ((self.flags & CONDITION_RCT) != 0 &&
            query.getReactingCenter(queryMolecule, queryBond) != target.getReactingCenter(targetMolecule, targetBond))
            return false;
        return true;
    }

    bool ReactionExactMatcher::_prepare_ee(EmbeddingEnumerator& enumerator, BaseMolecule& query, BaseMolecule& target,
                                           void* context)
    {
        ReactionExactMatcher& self = *static_cast<ReactionExactMatcher*>(context);
        // Terminal hydrogens on heavier atoms are implied; with MAS a labelled one stays.
        MoleculeExactMatcher::ignoreImpliedHydrogens(enumerator, query, true, self.flags);
        MoleculeExactMatcher::ignoreImpliedHydrogens(enumerator, target, false, self.flags);
        // Compared after the implied hydrogens are set aside on both sides, so a molecule with
        // drawn hydrogens can equal one without. Equal counts leave the target no atom or bond
        // that the query lacks.
        return enumerator.countUnmappedSubgraphVertices() == enumerator.countUnmappedSupergraphVertices() &&
               enumerator.countUnmappedSubgraphEdges() == enumerator.countUnmappedSupergraphEdges();
    }
}
