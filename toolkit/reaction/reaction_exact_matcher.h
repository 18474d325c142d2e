// ReactionExactMatcher: decides whether two reactions are the same up to atom order, molecule
// by molecule on each side, under condition flags that say which atom and bond properties
// must agree. The molecule-pair search is BaseReactionSubstructureMatcher's; this class
// brings the exact tests and the equal-size requirement. Used by the reaction exact search.
#pragma once

#include "reaction/base_reaction_substructure_matcher.h"

namespace velmor
{
    class ReactionExactMatcher : public BaseReactionSubstructureMatcher
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction exact matcher: ");

        // Condition flags; the low three are the molecule exact matcher's own.
        enum
        {
            CONDITION_NONE = 0,
            // Charges, valences, radicals and bond orders.
            CONDITION_ELE = 1,
            // Isotopes, and terminal hydrogens that carry one.
            CONDITION_MAS = 2,
            // Stereocentre types and the stereo checks of every molecule embedding.
            CONDITION_STE = 4,
            // A mapped atom only matches a mapped atom (the numbers may differ).
            CONDITION_AAM = 0x100,
            // Matched bonds have equal reacting-centre flags.
            CONDITION_RCT = 0x200,
            CONDITION_ALL = 0x30F
        };

        ReactionExactMatcher(Reaction& query, Reaction& target);
        ReactionExactMatcher(ReactionExactMatcher&& other) noexcept;

        // Set between construction and find; every bit by default.
        int flags = -1;

        static bool _match_atoms(BaseReaction& query, Reaction& target, int queryMolecule, int queryAtom,
                                 int targetMolecule, int targetAtom, void* context);
        static bool _match_bonds(BaseReaction& query, Reaction& target, int queryMolecule, int queryBond,
                                 int targetMolecule, int targetBond, AromaticityMatcher* aromaticityMatcher,
                                 void* context);
        static bool _prepare(BaseReaction& query, Reaction& target, void* context);
        static bool _prepare_ee(EmbeddingEnumerator& enumerator, BaseMolecule& query, BaseMolecule& target,
                                void* context);

    protected:
        Reaction& _query_reaction;
        Reaction& _target_reaction;
    };
}
