// PathwayReaction: a reaction made of several steps joined into a tree, where a product of
// one step is a reactant of the next and branches may meet in one step. It keeps its own
// molecules (shared between the steps that make and consume them), one record per step and
// one tree node per step. The pathway builder and the multi-step detector fill it, the
// pathway layout draws it.
//
// Molecule iteration (begin/end/next/getBaseMolecule) and getSideType walk the pathway's
// molecules; the side iterators of the base class walk the base pool, which holds copies of
// the first root step's reactants and products once copyRootSides has run.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "base/properties_map.h"
#include "base/ptr_array.h"
#include "base/red_black_tree.h"
#include "reaction/base_reaction.h"
#include "reaction/reaction.h"

namespace velmor
{
    class PathwayReaction : public BaseReaction
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "pathway reaction: ");

        // One step: indexes into the pathway's molecules. A reactant's position in
        // reactantIndexes is its reactant position.
        struct SimpleReaction
        {
            Array<int> reactantIndexes;
            Array<int> productIndexes;
            // -1: no drawn arrow. Below the arrow count: a ReactionArrowObject of meta();
            // otherwise multi-tailed arrow number arrowIndex - (arrow count).
            int arrowIndex = -1;
            // The step's texts under "Name" and "Reaction Conditions".
            PropertiesMap properties;
        };

        // One node of the tree; node i describes step i.
        struct ReactionNode
        {
            int reactionIdx = -1;
            // Steps that consume this step's products, and steps whose products it consumes.
            Array<int> successorReactionIdxs;
            Array<int> precursorReactionIdxs;
            // Reactant position -> precursor step that makes it; absent: a starting material.
            RedBlackMap<int, int> reactantPrecursors;
            // The step's "Name" and "Reaction Conditions" as the pathway layout wraps them.
            PtrArray<Array<char>> nameText;
            PtrArray<Array<char>> conditionsText;
            // The widest wrapped line so far, in drawing units; the layout never resets it.
            float textWidth = 0;
        };

        PathwayReaction();
        ~PathwayReaction() override;

        std::unique_ptr<BaseReaction> neu() override;
        std::unique_ptr<BaseMolecule> makeMolecule() override;

        int begin() override;
        int end() override;
        int next(int index) override;
        int count() override;

        int reactionsCount() override;
        int reactionBegin() override;
        int reactionEnd() override;
        int reactionNext(int index) override;

        void clear() override;
        bool aromatize(const AromaticityOptions& options) override;
        bool dearomatize(const AromaticityOptions& options) override;

        // A copy of this reaction (BaseReaction::clone) refreshed on every call.
        Reaction& asReaction() override;
        PathwayReaction& asPathwayReaction() override;
        bool isPathwayReaction() override;

        BaseMolecule& getBaseMolecule(int index) override;
        // A new Reaction for step index: its products first, then its reactants, then the
        // step's properties.
        std::unique_ptr<BaseReaction> getBaseReaction(int index) override;
        // The role of pathway molecule index over all steps: reactant, product, intermediate
        // (both), or undefined for a molecule no step uses.
        int getSideType(int index) const override;

        // Stores a copy of mol and returns its index.
        int addMolecule(BaseMolecule& mol);
        std::pair<int, SimpleReaction&> addReaction();
        ReactionNode& addReactionNode();

        int getMoleculeCount() const;
        BaseMolecule& getMolecule(int index);
        int getReactionCount() const;
        SimpleReaction& getReaction(int index);
        const SimpleReaction& getReaction(int index) const;
        int getReactionNodeCount() const;
        ReactionNode& getReactionNode(int index);
        const ReactionNode& getReactionNode(int index) const;

        // Nodes without successors, ascending.
        std::vector<int> getRootReactions() const;
        // Flattens the pathway into rxn: starting materials as reactants, molecules both
        // made and consumed as intermediates, the rest as products.
        void copyToReaction(BaseReaction& rxn);
        // Copies the first root step's reactants and products onto the base sides.
        void copyRootSides();

    protected:
        int _addBaseMolecule(int side) override;
        void _cloneSub(BaseReaction& other) override;

    private:
        PtrArray<ReactionNode> _nodes;
        PtrArray<BaseMolecule> _molecules;
        PtrArray<SimpleReaction> _reactions;
        Reaction _reaction;
    };
}
