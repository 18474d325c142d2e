/*
 * Implements a reaction of ordinary molecules on top of the base class's molecule pool, supplying
 * the factory that makes each pooled entry a Molecule. Whole-reaction operations walk the occupied
 * indices with begin(), end() and next() and hand each molecule to the matching molecule-level
 * routine. Bond orders can be saved to an outside array and loaded back, with the molecule index
 * as the link between the two. A multi-step reaction can also be split, one block at a time, into
 * separate reactions.
 */
#include "reaction/reaction.h"

#include <typeindex>

#include "molecule/aromatizer.h"
#include "molecule/molecule.h"

namespace velmor
{
    namespace
    {
        std::unique_ptr<BaseMolecule> createMolecule(const void*)
        {
            return std::make_unique<Molecule>();
        }
    }

    Reaction::Reaction() = default;

    Reaction::~Reaction() = default;

    std::unique_ptr<BaseReaction> Reaction::neu()
    {
        return std::make_unique<Reaction>();
    }

    void Reaction::clear()
    {
        BaseReaction::clear();
    }

    Reaction& Reaction::asReaction()
    {
        return *this;
    }

    // Gives the caller ownership of a molecule that is not registered on any side of this
    // reaction, unlike _addBaseMolecule().
    std::unique_ptr<BaseMolecule> Reaction::makeMolecule()
    {
        const PtrReusablePool<BaseMolecule>::Factory factory{std::type_index(typeid(Molecule)), createMolecule,
                                                             nullptr};
        return _allMolecules.takeSpare_t(factory);
    }

    int Reaction::_addBaseMolecule(int side)
    {
        const PtrReusablePool<BaseMolecule>::Factory factory{std::type_index(typeid(Molecule)), createMolecule,
                                                             nullptr};
        const int index = _allMolecules.add_t(factory);
        _addedBaseMolecule(index, side, _allMolecules.at(index));
        return index;
    }

    Molecule& Reaction::getMolecule(int index)
    {
        return getBaseMolecule(index).asMolecule();
    }

    bool Reaction::aromatize(const AromaticityOptions& options)
    {
        bool changed = false;
        // Calling the aromatizer before the || keeps it running for the molecules that follow a
        // changed one.
        for (int i = begin(); i < end(); i = next(i))
            changed = MoleculeAromatizer::aromatizeBonds(getMolecule(i), options) || changed;
        return changed;
    }

    // Without blocks the index is ignored and the whole reaction is cloned. Otherwise only the
    // reactants and products listed in the chosen block are copied, reactants first, so molecule
    // indices in the result need not match those here.
    std::unique_ptr<BaseReaction> Reaction::getBaseReaction(int index)
    {
        std::unique_ptr<BaseReaction> step = neu();
        if (reactionBlocksCount() == 0)
        {
            step->clone(*this, nullptr, nullptr, nullptr);
            return step;
        }
        ReactionBlock& block = reactionBlock(index);
        for (int k = 0; k < block.reactants.size(); k++)
            step->addReactantCopy(getBaseMolecule(block.reactants[k]), nullptr, nullptr);
        for (int k = 0; k < block.products.size(); k++)
            step->addProductCopy(getBaseMolecule(block.products[k]), nullptr, nullptr);
        return step;
    }

    void Reaction::checkForConsistency(Reaction& reaction)
    {
        for (int i = reaction.begin(); i < reaction.end(); i = reaction.next(i))
            Molecule::checkForConsistency(reaction.getMolecule(i));
    }

    void Reaction::saveBondOrders(Reaction& reaction, PtrArray<Array<int>>& orders)
    {
        while (orders.size() < reaction.end())
            orders.add();
        for (int i = reaction.begin(); i < reaction.end(); i = reaction.next(i))
            Molecule::saveBondOrders(reaction.getMolecule(i), orders.at(i));
    }

    // Expects orders as saveBondOrders() filled it for the same molecule indices. Nothing is grown
    // here, so an entry must already exist for each molecule visited.
    void Reaction::loadBondOrders(Reaction& reaction, PtrArray<Array<int>>& orders)
    {
        for (int i = reaction.begin(); i < reaction.end(); i = reaction.next(i))
            Molecule::loadBondOrders(reaction.getMolecule(i), orders.at(i));
    }
}
