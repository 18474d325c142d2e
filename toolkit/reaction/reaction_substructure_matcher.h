// ReactionSubstructureMatcher: finds a query reaction (SMILES or SMARTS) in a target reaction
// with the molecule matcher's query-atom and query-bond tests plus the reaction's own marks:
// reacting-centre bond flags, exact-change and inversion atom flags, and optionally the
// SMARTS reading of map numbers. The cartridge builds one per target record.
#pragma once

#include <memory>
#include <vector>

#include "reaction/base_reaction_substructure_matcher.h"
#include "search/molecule_substructure_matcher.h"

namespace velmor
{
    class ReactionSubstructureMatcher : public BaseReactionSubstructureMatcher
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction substructure matcher: ");

        explicit ReactionSubstructureMatcher(Reaction& target);
        ReactionSubstructureMatcher(ReactionSubstructureMatcher&& other) noexcept;
        ~ReactionSubstructureMatcher();

        // SMARTS reading of map numbers: product atoms numbered n must land on target atoms
        // whose numbers some reactant atom numbered n landed on.
        bool smarts_aam_check = false;

        static bool _match_atoms(BaseReaction& query, Reaction& target, int queryMolecule, int queryAtom,
                                 int targetMolecule, int targetAtom, void* context);
        static bool _match_bonds(BaseReaction& query, Reaction& target, int queryMolecule, int queryBond,
                                 int targetMolecule, int targetBond, AromaticityMatcher* aromaticityMatcher,
                                 void* context);
        static void _add_bond(BaseMolecule& query, BaseMolecule& target, int queryBond, int targetBond,
                              AromaticityMatcher* aromaticityMatcher);
        static void _remove_atom(BaseMolecule& molecule, int atom, AromaticityMatcher* aromaticityMatcher);
        static bool _prepare(BaseReaction& query, Reaction& target, void* context);
        static bool _prepare_ee(EmbeddingEnumerator& enumerator, BaseMolecule& query, BaseMolecule& target,
                                void* context);

    protected:
        bool _checkAAM() override;

        // The recursive-SMARTS answers of one query molecule, keyed by target atom: valid for
        // one target molecule only, so they are dropped when the target molecule changes.
        struct FragmentCache
        {
            int targetMolecule = -1;
            MoleculeSubstructureMatcher::FragmentMatchCache answers;
        };

        MoleculeSubstructureMatcher::FragmentMatchCache& _fragmentCache(int queryMolecule, int targetMolecule);

        // Indexed by query molecule, grown on demand.
        std::vector<std::unique_ptr<FragmentCache>> _fragment_caches;
    };
}
