// Building a reaction from a detection: the single-step build (with the components no
// arrow claimed settled by where their atoms lie along the arrow, and the texts over the
// arrow taken as conditions) and the multi-step build with one block per step link.
#include <unordered_map>

#include "molecule/base_molecule.h"
#include "molecule/meta_data_storage.h"
#include "molecule/meta_object.h"
#include "reaction/base_reaction.h"
#include "reaction/schemes/reaction_multistep_detector.h"

namespace velmor
{
    namespace
    {
        // The class id of the rich-text boxes; the storage keeps them in their own list.
        constexpr uint32_t TEXT_CID = 0x64E5B13B;

        // The copy's index in the reaction, or -1 for a role that is not a side.
        int _addCopy(BaseReaction& reaction, int role, BaseMolecule& molecule)
        {
            // Nothing is added for -1. The single-step builder ignores the result, while the
            // multi-step builder keeps it to fill its blocks.
            switch (role)
            {
            case BaseReaction::REACTANT:
                return reaction.addReactantCopy(molecule, nullptr, nullptr);
            case BaseReaction::PRODUCT:
                return reaction.addProductCopy(molecule, nullptr, nullptr);
            case BaseReaction::INTERMEDIATE:
                return reaction.addIntermediateCopy(molecule, nullptr, nullptr);
            case BaseReaction::UNDEFINED:
                return reaction.addUndefinedCopy(molecule, nullptr, nullptr);
            case BaseReaction::CATALYST:
                return reaction.addCatalystCopy(molecule, nullptr, nullptr);
            default:
                return -1;
            }
        }
    }

    void ReactionMultistepDetector::buildSingleStepReaction(BaseReaction& reaction)
    {
        MetaDataStorage& meta = reaction.meta();
        // Without an arrow there is no direction to project atoms on, so the roles already in the
        // records are used as they stand and texts are not turned into conditions.
        if (meta.getMetaCount(ReactionArrowObject::CID) == 0)
        {
            for (const ReactionComponent& record : _reactionComponents)
                for (int m : record.members)
                {
                    BaseMolecule* molecule = _objects[static_cast<size_t>(m)].molecule.get();
                    if (molecule)
                        _addCopy(reaction, record.role, *molecule);
                }
            return;
        }

        const auto& arrow = static_cast<const ReactionArrowObject&>(meta.getMetaObject(ReactionArrowObject::CID, 0));
        if (arrow.arrowType() == ReactionArrowObject::RETROSYNTHETIC)
            reaction.setIsRetrosyntetic();
        Vec2f tail;
        Vec2f head;
        // The ends of a retrosynthetic arrow come back exchanged, so the projections below run
        // from the reactant side to the product side whichever way it is drawn.
        _arrowEnds(arrow, tail, head);

        // The texts go behind the existing objects, so the member indexes held by the records stay
        // valid. A second run on the same detector would append them again.
        for (int i = 0; i < meta.getMetaCount(TEXT_CID); i++)
        {
            Rect2f box;
            meta.getMetaObject(TEXT_CID, i).getBoundingBox(box);
            _objects.emplace_back(DrawingObject::TEXT, box, i, nullptr);
        }

        for (const ReactionComponent& record : _reactionComponents)
        {
            for (int m : record.members)
            {
                _pollCancellation();
                // Members absorbed into another component have no molecule left.
                BaseMolecule* molecule = _objects[static_cast<size_t>(m)].molecule.get();
                if (!molecule)
                    continue;
                if (record.role != BaseReaction::UNDEFINED)
                {
                    _addCopy(reaction, record.role, *molecule);
                    continue;
                }
                // dominantArrowSide adds to the counters without resetting them, so each molecule
                // needs a fresh array.
                std::array<int, 4> counters{0, 0, 0, 0};
                if (dominantArrowSide(arrow, *molecule, counters) < 0)
                {
                    reaction.addUndefinedCopy(*molecule, nullptr, nullptr);
                    continue;
                }
                // More than half of the atoms between tail and head: drawn over the arrow.
                const int n = molecule->vertexCount();
                // The majority is strict: of 6 atoms, 4 alongside the arrow give 4 > 2 and a
                // catalyst, while 3 give 3 > 3 and the molecule stays undefined. Slot 2 is tested
                // too because rounding can put atoms there.
                if (counters[1] > n - counters[1] || counters[2] > n - counters[2])
                    reaction.addCatalystCopy(*molecule, nullptr, nullptr);
                else
                    reaction.addUndefinedCopy(*molecule, nullptr, nullptr);
            }
        }

        for (const DrawingObject& object : _objects)
        {
            if (object.kind != DrawingObject::TEXT)
                continue;
            // For an arrow from (0, 0) to (10, 0), a text centred at (4, 3) gives 1 and is taken,
            // and one at (12, 0) gives 3 and is skipped. The distance from the arrow's line plays
            // no part.
            const int code = segmentProjectionCode(object.box.center(), tail, head);
            if (code != 1 && code != 2)
                continue;
            reaction.addSpecialCondition(object.index, object.box);
            // The texts are collected under one step: the lowest key already present, or step 0
            // when the map is empty.
            if (_stepConditions.empty())
                _stepConditions[0].push_back(object.index);
            else
                _stepConditions.begin()->second.push_back(object.index);
        }
    }

    void ReactionMultistepDetector::buildMultistepReaction(BaseReaction& reaction)
    {
        // Object index to index in the reaction, which is what the blocks store. An object listed
        // by several records is copied once, under the first role that is a side.
        std::unordered_map<int, int> added;
        for (const ReactionComponent& record : _reactionComponents)
        {
            for (int m : record.members)
            {
                _pollCancellation();
                BaseMolecule* molecule = _objects[static_cast<size_t>(m)].molecule.get();
                if (!molecule || added.count(m) != 0)
                    continue;
                const int index = _addCopy(reaction, record.role, *molecule);
                if (index >= 0)
                    added[m] = index;
            }
        }

        const auto collect = [&added](const ReactionComponent& record, Array<int>& out) {
            for (int m : record.members)
            {
                // A member without a molecule or without a side role has no entry here and is left
                // out of the block.
                const auto found = added.find(m);
                if (found != added.end())
                    out.push(found->second);
            }
        };
        // The blocks need a second pass because a successor may stand later in the list than its
        // record. For A to B to C this makes two blocks, and B's one copy is a product in the
        // first and a reactant in the second.
        for (const ReactionComponent& record : _reactionComponents)
        {
            for (int s : record.successors)
            {
                ReactionBlock& block = reaction.addReactionBlock();
                collect(record, block.reactants);
                collect(_reactionComponents.at(static_cast<size_t>(s)), block.products);
            }
        }
    }
}
