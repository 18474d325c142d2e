/*
 * Stores a multi-step reaction as three lists that refer to each other by position: molecules,
 * steps holding molecule indexes, and tree nodes holding step indexes. Steps and nodes have to be
 * added in matching order, because node i is read as the description of step i. The inherited
 * molecule pool is separate: copyRootSides fills it from the first root step, and the molecule
 * iteration defined here does not look at it. For use as a plain reaction, copyToReaction sorts
 * the molecules into sides by the roles they play over all steps.
 */
#include "reaction/schemes/pathway_reaction.h"

#include <typeindex>

#include "molecule/base_molecule.h"
#include "molecule/molecule.h"

namespace velmor
{
    namespace
    {
        std::unique_ptr<BaseMolecule> createMolecule(const void*)
        {
            return std::make_unique<Molecule>();
        }

        const PtrReusablePool<BaseMolecule>::Factory& moleculeFactory()
        {
            // Built on the first call and kept until the program ends, so the reference handed to
            // the pool stays valid.
            static const PtrReusablePool<BaseMolecule>::Factory factory{std::type_index(typeid(Molecule)),
                                                                        createMolecule, nullptr};
            return factory;
        }

        void copyProperties(const PropertiesMap& from, PropertiesMap& to)
        {
            // Emptied first so that keys already in the target do not survive next to the copied
            // ones.
            to.clear();
            for (int i = 0; i < from.size(); i++)
                to.insert(from.key(i), from.value(i));
        }
    }

    PathwayReaction::PathwayReaction() = default;

    PathwayReaction::~PathwayReaction() = default;

    std::unique_ptr<BaseReaction> PathwayReaction::neu()
    {
        return std::make_unique<PathwayReaction>();
    }

    std::unique_ptr<BaseMolecule> PathwayReaction::makeMolecule()
    {
        return _allMolecules.takeSpare_t(moleculeFactory());
    }

    int PathwayReaction::_addBaseMolecule(int side)
    {
        const int index = _allMolecules.add_t(moleculeFactory());
        // The role is registered only after the pool holds the molecule, since the call needs both
        // its index and the object itself.
        _addedBaseMolecule(index, side, _allMolecules.at(index));
        return index;
    }

    // ---------------------------------------------------------------- iteration

    int PathwayReaction::begin()
    {
        return 0;
    }

    // Molecules are appended one by one but removed only all together by clear(), so the indexes
    // run from 0 to size - 1 without gaps and next() can simply add one.
    int PathwayReaction::end()
    {
        return _molecules.size();
    }

    int PathwayReaction::next(int index)
    {
        return index + 1;
    }

    int PathwayReaction::count()
    {
        return _molecules.size();
    }

    int PathwayReaction::reactionsCount()
    {
        return _reactions.size();
    }

    int PathwayReaction::reactionBegin()
    {
        // Without steps this gives 1 while reactionEnd gives 0, so a loop over the steps has to
        // test with < and not with !=.
        return _reactions.size() > 0 ? 0 : 1;
    }

    int PathwayReaction::reactionEnd()
    {
        return _reactions.size();
    }

    int PathwayReaction::reactionNext(int index)
    {
        return index + 1;
    }

    BaseMolecule& PathwayReaction::getBaseMolecule(int index)
    {
        return _molecules.at(index);
    }

    // Scans every step on each call, as roles are not stored. With step 0 turning molecules 0 and
    // 1 into 2, and step 1 turning 2 into 3, molecules 0 and 1 are REACTANT, 2 is INTERMEDIATE and
    // 3 is PRODUCT.
    int PathwayReaction::getSideType(int index) const
    {
        bool reactant = false;
        bool product = false;
        for (int r = 0; r < _reactions.size(); r++)
        {
            const SimpleReaction& step = _reactions.at(r);
            for (int k = 0; k < step.reactantIndexes.size(); k++)
                reactant = reactant || step.reactantIndexes[k] == index;
            for (int k = 0; k < step.productIndexes.size(); k++)
                product = product || step.productIndexes[k] == index;
        }
        if (reactant && product)
            return INTERMEDIATE;
        if (reactant)
            return REACTANT;
        if (product)
            return PRODUCT;
        return UNDEFINED;
    }

    // ---------------------------------------------------------------- whole-reaction operations

    void PathwayReaction::clear()
    {
        BaseReaction::clear();
        // The lists are emptied together because steps hold molecule indexes and nodes hold step
        // indexes; clearing one alone would leave the others with dangling numbers.
        _nodes.clear();
        _reactions.clear();
        _molecules.clear();
        _reaction.clear();
    }

    bool PathwayReaction::aromatize(const AromaticityOptions& options)
    {
        bool changed = false;
        // The call stands left of the || on purpose: with changed first, short-circuiting would
        // skip every molecule after the first one that changed.
        for (int i = 0; i < _molecules.size(); i++)
            changed = _molecules.at(i).aromatize(options) || changed;
        return changed;
    }

    bool PathwayReaction::dearomatize(const AromaticityOptions& options)
    {
        bool changed = false;
        // Same operand order as in aromatize, so that each molecule is processed even when an
        // earlier one has changed.
        for (int i = 0; i < _molecules.size(); i++)
            changed = _molecules.at(i).dearomatize(options) || changed;
        return changed;
    }

    Reaction& PathwayReaction::asReaction()
    {
        // The result lives in a member, so the reference ends with this pathway, and a later call
        // rewrites what an earlier caller still holds.
        _reaction.clone(*this, nullptr, nullptr, nullptr);
        return _reaction;
    }

    PathwayReaction& PathwayReaction::asPathwayReaction()
    {
        return *this;
    }

    bool PathwayReaction::isPathwayReaction()
    {
        return true;
    }

    std::unique_ptr<BaseReaction> PathwayReaction::getBaseReaction(int index)
    {
        // The new reaction numbers its molecules itself, so pathway indexes must not be used on
        // it. For a step with products {2} and reactants {0, 1}, the copies go in as 2, 0, 1.
        auto step = std::make_unique<Reaction>();
        const SimpleReaction& source = _reactions.at(index);
        for (int k = 0; k < source.productIndexes.size(); k++)
            step->addProductCopy(_molecules.at(source.productIndexes[k]), nullptr, nullptr);
        for (int k = 0; k < source.reactantIndexes.size(); k++)
            step->addReactantCopy(_molecules.at(source.reactantIndexes[k]), nullptr, nullptr);
        copyProperties(source.properties, step->properties());
        return step;
    }

    // ---------------------------------------------------------------- building

    int PathwayReaction::addMolecule(BaseMolecule& mol)
    {
        // The empty object comes from mol itself rather than from a fixed class, so the source
        // decides which kind of molecule is stored.
        std::unique_ptr<BaseMolecule> copy = mol.neu();
        copy->clone(mol, nullptr, nullptr);
        _molecules.add(std::move(copy));
        // Read after the add, so this is the new molecule's position. It stays valid until
        // clear(), and steps may keep it.
        return _molecules.size() - 1;
    }

    std::pair<int, PathwayReaction::SimpleReaction&> PathwayReaction::addReaction()
    {
        // Only the step is added; the caller has to add its node with addReactionNode, or the two
        // lists no longer match.
        SimpleReaction& step = _reactions.add();
        return {_reactions.size() - 1, step};
    }

    PathwayReaction::ReactionNode& PathwayReaction::addReactionNode()
    {
        // Taken before the add, so the first node gets 0. The number is that of the step the node
        // stands for, whether or not that step has been added yet.
        const int index = _nodes.size();
        ReactionNode& node = _nodes.add();
        node.reactionIdx = index;
        return node;
    }

    int PathwayReaction::getMoleculeCount() const
    {
        return _molecules.size();
    }

    BaseMolecule& PathwayReaction::getMolecule(int index)
    {
        return _molecules.at(index);
    }

    int PathwayReaction::getReactionCount() const
    {
        return _reactions.size();
    }

    PathwayReaction::SimpleReaction& PathwayReaction::getReaction(int index)
    {
        return _reactions.at(index);
    }

    const PathwayReaction::SimpleReaction& PathwayReaction::getReaction(int index) const
    {
        return _reactions.at(index);
    }

    int PathwayReaction::getReactionNodeCount() const
    {
        return _nodes.size();
    }

    PathwayReaction::ReactionNode& PathwayReaction::getReactionNode(int index)
    {
        return _nodes.at(index);
    }

    const PathwayReaction::ReactionNode& PathwayReaction::getReactionNode(int index) const
    {
        return _nodes.at(index);
    }

    std::vector<int> PathwayReaction::getRootReactions() const
    {
        // A root is a final step, one whose products no linked step consumes. If steps 0 and 1
        // both feed step 2, the result is {2}; unconnected trees give one root or more each, and a
        // pathway without nodes gives an empty list.
        std::vector<int> roots;
        for (int i = 0; i < _nodes.size(); i++)
            if (_nodes.at(i).successorReactionIdxs.size() == 0)
                roots.push_back(i);
        return roots;
    }

    // ---------------------------------------------------------------- flattening

    void PathwayReaction::copyToReaction(BaseReaction& rxn)
    {
        // The target is emptied before the molecules are read, so rxn must not be this pathway.
        rxn.clear();
        rxn.meta().clone(_meta);

        // 0 stands for "no step has named this molecule yet", which works only while the role
        // constants used below are nonzero.
        Array<int> roles;
        roles.expandFill(_molecules.size(), 0);
        // The first role is taken as it is and a different second one turns it into INTERMEDIATE.
        // That value then sticks, because neither PRODUCT nor REACTANT equals it, so the order in
        // which steps are visited does not matter.
        auto give = [&roles](int molecule, int role) {
            int& current = roles[molecule];
            if (current == 0)
                current = role;
            else if (current != role)
                current = INTERMEDIATE;
        };
        for (int r = 0; r < _reactions.size(); r++)
        {
            const SimpleReaction& step = _reactions.at(r);
            for (int k = 0; k < step.productIndexes.size(); k++)
                give(step.productIndexes[k], PRODUCT);
            for (int k = 0; k < step.reactantIndexes.size(); k++)
                give(step.reactantIndexes[k], REACTANT);
        }
        // Molecules are added in pathway order, each at most once however many steps share it. One
        // whose role is still 0 belongs to no step and is left out.
        for (int i = 0; i < _molecules.size(); i++)
        {
            switch (roles[i])
            {
            case REACTANT:
                rxn.addReactantCopy(_molecules.at(i), nullptr, nullptr);
                break;
            case PRODUCT:
                rxn.addProductCopy(_molecules.at(i), nullptr, nullptr);
                break;
            case INTERMEDIATE:
                rxn.addIntermediateCopy(_molecules.at(i), nullptr, nullptr);
                break;
            default:
                break;
            }
        }
    }

    void PathwayReaction::copyRootSides()
    {
        const std::vector<int> roots = getRootReactions();
        if (roots.empty())
            return;
        // A root is a node position used here as a step index, which relies on the matching order
        // of nodes and steps. Further roots are not represented on the base sides.
        const SimpleReaction& step = _reactions.at(roots.front());
        // These calls append to the inherited pool and not to _molecules, so the step indexes stay
        // untouched, but running the method twice would add the sides twice.
        for (int k = 0; k < step.reactantIndexes.size(); k++)
            addReactantCopy(_molecules.at(step.reactantIndexes[k]), nullptr, nullptr);
        for (int k = 0; k < step.productIndexes.size(); k++)
            addProductCopy(_molecules.at(step.productIndexes[k]), nullptr, nullptr);
    }

    // ---------------------------------------------------------------- clone

    // BaseReaction::clone has filled the base pool from the pathway molecules by role and
    // copied the name, meta data and properties; the pool is replaced here by copies of
    // other's own base sides, so that the copy's side iterators see what the original's do.
    void PathwayReaction::_cloneSub(BaseReaction& other)
    {
        PathwayReaction& source = other.asPathwayReaction();
        // Cloning onto itself has to stop here, because the clear() below would wipe the source
        // before it is read.
        if (&source == this)
            return;
        // The name is held aside because clear() runs after the base class has already set it.
        Array<char> name_copy;
        name_copy.copy(name);
        clear();
        name.copy(name_copy);

        // A clone keeps the tree and the molecules. The steps' arrows and properties, the
        // reactant precursors and the text lines the layout wrapped stay with the source; a
        // copy starts with every step's arrow at -1 and no properties.
        for (int i = 0; i < source._nodes.size(); i++)
        {
            const ReactionNode& from = source._nodes.at(i);
            ReactionNode& to = _nodes.add();
            to.reactionIdx = from.reactionIdx;
            to.precursorReactionIdxs.copy(from.precursorReactionIdxs);
            to.successorReactionIdxs.copy(from.successorReactionIdxs);
        }
        for (int i = 0; i < source._reactions.size(); i++)
        {
            const SimpleReaction& from = source._reactions.at(i);
            SimpleReaction& to = _reactions.add();
            to.productIndexes.copy(from.productIndexes);
            to.reactantIndexes.copy(from.reactantIndexes);
        }
        // Copied in source order into an empty list, so each molecule keeps its index and the step
        // indexes copied above still fit.
        for (int i = 0; i < source._molecules.size(); i++)
            addMolecule(source._molecules.at(i));

        // The role is looked up under the same pool index as the molecule, so each copy lands on
        // the side its original has.
        for (int i = source._allMolecules.begin(); i != source._allMolecules.end(); i = source._allMolecules.next(i))
            _addCopy(source._types[i], source._allMolecules.at(i), nullptr, nullptr);
    }
}
