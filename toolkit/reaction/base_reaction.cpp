/*
 * Keeps a reaction's molecules in one slot pool, with the side of each slot in the parallel _types
 * array and a running counter per side. Molecules enter through the add methods, which meet in
 * _addedBaseMolecule() to record side and counter, and leave through remove(), which undoes the
 * count. Iteration runs through _nextElement(), which skips free slots and filters by a side mask,
 * so an index stays valid while other molecules are removed. Atom and bond data such as map
 * numbers live in the molecules and are only reached through here. clone() rebuilds a whole
 * reaction and calls two hooks for additional data.
 */
#include "reaction/base_reaction.h"

#include "base/cancellation_poll.h"
#include "base/container_errors.h"
#include "molecule/base_molecule.h"
#include "molecule/meta_object.h"

namespace velmor
{
    // ---------------------------------------------------------------- side iteration

    SideIter::SideIter(BaseReaction& reaction, int index, int side) : _owner(reaction), _idx(index), _side(side)
    {
        checkSide(side);
    }

    // Accepts exactly one of the five sides. A combined mask such as ALL_SIDES throws here,
    // although _nextElement() itself can walk one.
    void SideIter::checkSide(int side)
    {
        switch (side)
        {
        case BaseReaction::REACTANT:
        case BaseReaction::PRODUCT:
        case BaseReaction::INTERMEDIATE:
        case BaseReaction::UNDEFINED:
        case BaseReaction::CATALYST:
            return;
        default:
            throw Error("Invalid BaseReaction side iterator type");
        }
    }

    // Advancing an iterator already at the end leaves it there, since _nextElement() returns the
    // slot count again.
    SideIter& SideIter::operator++()
    {
        _idx = _owner.sideNext(_side, _idx);
        return *this;
    }

    SideIter SideAuto::begin()
    {
        // Rejects a bad side before the walk for the first molecule starts.
        SideIter::checkSide(_side);
        return SideIter(_owner, _owner.sideBegin(_side), _side);
    }

    SideIter SideAuto::end()
    {
        return SideIter(_owner, _owner.sideEnd(), _side);
    }

    // ---------------------------------------------------------------- construction

    BaseReaction::BaseReaction()
        : reactants(*this, REACTANT), catalysts(*this, CATALYST), products(*this, PRODUCT),
          intermediates(*this, INTERMEDIATE), undefined(*this, UNDEFINED)
    {
    }

    BaseReaction::~BaseReaction() = default;

    void BaseReaction::clear()
    {
        // The counters go back to zero together with the pool and _types, since they are kept by
        // hand and nothing recounts them. Metadata, properties, source format and the
        // retrosynthetic flag are not touched here; clone() takes those from its source
        // afterwards.
        _reactantCount = 0;
        _productCount = 0;
        _catalystCount = 0;
        _intermediateCount = 0;
        _undefinedCount = 0;
        _allMolecules.clear();
        _reactionBlocks.clear();
        _specialConditions.clear();
        _types.clear();
        name.clear();
    }

    // ---------------------------------------------------------------- iteration

    int BaseReaction::_nextElement(int mask, int index)
    {
        // Returns the first occupied slot after index whose side is in the mask, or the slot count
        // when there is none. A negative index starts at slot 0. With a reactant in slot 0, slot 1
        // free, a product in 2 and a catalyst in 3, a PRODUCT walk gives 2 and then 4, the end.
        const int slots = _allMolecules.end();
        for (int i = index < 0 ? 0 : index + 1; i < slots; i++)
        {
            // This test has to come before the side test, because remove() leaves the old side in
            // _types for a freed slot.
            if (!_allMolecules.hasElement(i))
                continue;
            if ((_types[i] & mask) != 0)
                return i;
        }
        return slots;
    }

    int BaseReaction::begin()
    {
        return _nextElement(ALL_SIDES, -1);
    }

    // One past the highest slot and not the number of molecules; with free slots in between it is
    // larger than count(). Loops must step with next() rather than by adding one.
    int BaseReaction::end()
    {
        return _allMolecules.end();
    }

    int BaseReaction::next(int index)
    {
        return _nextElement(ALL_SIDES, index);
    }

    int BaseReaction::count()
    {
        return _allMolecules.count();
    }

    // The side walks end at the pool's slot count, which is where _nextElement stops, and
    // not at end(): a reaction that iterates molecules of its own (a pathway) has another end().
    int BaseReaction::reactantBegin()
    {
        return _nextElement(REACTANT, -1);
    }
    int BaseReaction::reactantNext(int index)
    {
        return _nextElement(REACTANT, index);
    }
    int BaseReaction::reactantEnd()
    {
        return _allMolecules.end();
    }
    int BaseReaction::productBegin()
    {
        return _nextElement(PRODUCT, -1);
    }
    int BaseReaction::productNext(int index)
    {
        return _nextElement(PRODUCT, index);
    }
    int BaseReaction::productEnd()
    {
        return _allMolecules.end();
    }
    int BaseReaction::intermediateBegin()
    {
        return _nextElement(INTERMEDIATE, -1);
    }
    int BaseReaction::intermediateNext(int index)
    {
        return _nextElement(INTERMEDIATE, index);
    }
    int BaseReaction::intermediateEnd()
    {
        return _allMolecules.end();
    }
    int BaseReaction::undefinedBegin()
    {
        return _nextElement(UNDEFINED, -1);
    }
    int BaseReaction::undefinedNext(int index)
    {
        return _nextElement(UNDEFINED, index);
    }
    int BaseReaction::undefinedEnd()
    {
        return _allMolecules.end();
    }
    int BaseReaction::catalystBegin()
    {
        return _nextElement(CATALYST, -1);
    }
    int BaseReaction::catalystNext(int index)
    {
        return _nextElement(CATALYST, index);
    }
    int BaseReaction::catalystEnd()
    {
        return _allMolecules.end();
    }
    // The side goes straight into the mask test, so several sides can be combined with a bitwise
    // or and walked together in slot order.
    int BaseReaction::sideBegin(int side)
    {
        return _nextElement(side, -1);
    }
    int BaseReaction::sideNext(int side, int index)
    {
        return _nextElement(side, index);
    }
    int BaseReaction::sideEnd()
    {
        return _allMolecules.end();
    }

    // The per-side counts are running counters, raised in _addedBaseMolecule() and lowered in
    // remove(), so reading one costs no walk.
    int BaseReaction::reactantsCount() const
    {
        return _reactantCount;
    }
    int BaseReaction::productsCount() const
    {
        return _productCount;
    }
    int BaseReaction::intermediateCount() const
    {
        return _intermediateCount;
    }
    int BaseReaction::undefinedCount() const
    {
        return _undefinedCount;
    }
    int BaseReaction::catalystCount() const
    {
        return _catalystCount;
    }

    // Returns the stored side value, which for a removed slot is still the side it had before.
    int BaseReaction::getSideType(int index) const
    {
        return _types.at(index);
    }

    // ---------------------------------------------------------------- blocks

    int BaseReaction::reactionsCount()
    {
        // Counts every block, empty ones included, and is 0 without blocks. The reactionBegin()
        // walk can therefore visit fewer steps than this, or one step where this says 0.
        return reactionBlocksCount();
    }

    // A reaction without blocks is one step: index 0 is visited once.
    int BaseReaction::reactionBegin()
    {
        return reactionNext(-1);
    }

    int BaseReaction::reactionEnd()
    {
        // Without blocks the end is 1, which lets the walk visit index 0 and then stop.
        return _reactionBlocks.empty() ? 1 : reactionBlocksCount();
    }

    int BaseReaction::reactionNext(int index)
    {
        // For a reaction without blocks, -1 leads to 0 and 0 leads to 1, the end.
        if (_reactionBlocks.empty())
            return index < 0 ? 0 : 1;
        const int blocks = reactionBlocksCount();
        // Empty blocks are passed over. With three blocks of which only the middle one has
        // content, the walk starts at 1 and then returns 3, the end.
        for (int i = index < 0 ? 0 : index + 1; i < blocks; i++)
            if (!_reactionBlocks[i]->isEmpty())
                return i;
        return blocks;
    }

    ReactionBlock& BaseReaction::addReactionBlock()
    {
        // Blocks are held by pointer, so a returned reference survives further additions and is
        // valid until the blocks are cleared.
        _reactionBlocks.push_back(std::make_unique<ReactionBlock>());
        return *_reactionBlocks.back();
    }

    ReactionBlock& BaseReaction::reactionBlock(int index)
    {
        // The explicit check is needed because indexing a std::vector with [] does no range check
        // of its own.
        if (index < 0 || index >= reactionBlocksCount())
            throw ArrayError("invalid index %d (size=%d)", index, reactionBlocksCount());
        return *_reactionBlocks[index];
    }

    int BaseReaction::reactionBlocksCount() const
    {
        return static_cast<int>(_reactionBlocks.size());
    }

    void BaseReaction::clearReactionBlocks()
    {
        _reactionBlocks.clear();
    }

    // ---------------------------------------------------------------- molecules

    int BaseReaction::addReactant()
    {
        return _addBaseMolecule(REACTANT);
    }
    int BaseReaction::addProduct()
    {
        return _addBaseMolecule(PRODUCT);
    }
    int BaseReaction::addIntermediate()
    {
        return _addBaseMolecule(INTERMEDIATE);
    }
    int BaseReaction::addUndefined()
    {
        return _addBaseMolecule(UNDEFINED);
    }
    int BaseReaction::addCatalyst()
    {
        return _addBaseMolecule(CATALYST);
    }

    // Puts a new molecule made after the model into the pool and returns its slot. Neither side
    // nor counter is set yet; _addCopy() does that once the content has been copied.
    int BaseReaction::_addTypedMolecule(const BaseMolecule& model)
    {
        return _allMolecules.add_t(BaseMolecule::poolFactoryLike(model));
    }

    // Common path of the add...Copy methods and of clone(). The molecule is registered last, so
    // _addedBaseMolecule() receives it already filled.
    int BaseReaction::_addCopy(int side, BaseMolecule& mol, Array<int>* mapping, Array<int>* inv_mapping)
    {
        const int index = _addTypedMolecule(mol);
        BaseMolecule& copy = _allMolecules.at(index);
        copy.clone(mol, inv_mapping, mapping);
        _addedBaseMolecule(index, side, copy);
        return index;
    }

    // Takes ownership of the molecule. Side, null pointer and query flag are all checked before
    // the pool is touched, so a rejected call leaves the reaction as it was; the molecule is then
    // destroyed along with the parameter.
    int BaseReaction::addMolecule(int side, std::unique_ptr<BaseMolecule> mol)
    {
        SideIter::checkSide(side);
        if (!mol || mol->isQueryMolecule() != isQueryReaction())
            throw Error("%s", "addMolecule(): the molecule is not of the reaction's class");
        const int index = _allMolecules.push_t(std::move(mol));
        _addedBaseMolecule(index, side, _allMolecules.at(index));
        return index;
    }

    // The caller keeps its own molecule here and in the other copying methods, unlike with
    // addMolecule(), which takes it over.
    int BaseReaction::addReactantCopy(BaseMolecule& mol, Array<int>* mapping, Array<int>* inv_mapping)
    {
        return _addCopy(REACTANT, mol, mapping, inv_mapping);
    }
    int BaseReaction::addProductCopy(BaseMolecule& mol, Array<int>* mapping, Array<int>* inv_mapping)
    {
        return _addCopy(PRODUCT, mol, mapping, inv_mapping);
    }
    int BaseReaction::addIntermediateCopy(BaseMolecule& mol, Array<int>* mapping, Array<int>* inv_mapping)
    {
        return _addCopy(INTERMEDIATE, mol, mapping, inv_mapping);
    }
    int BaseReaction::addUndefinedCopy(BaseMolecule& mol, Array<int>* mapping, Array<int>* inv_mapping)
    {
        return _addCopy(UNDEFINED, mol, mapping, inv_mapping);
    }
    int BaseReaction::addCatalystCopy(BaseMolecule& mol, Array<int>* mapping, Array<int>* inv_mapping)
    {
        return _addCopy(CATALYST, mol, mapping, inv_mapping);
    }

    void BaseReaction::_addedBaseMolecule(int index, int side, BaseMolecule&)
    {
        // Every molecule put into the pool has to be registered here exactly once, since the walks
        // depend on _types and the count methods on the counters.
        switch (side)
        {
        case REACTANT:
            _reactantCount++;
            break;
        case PRODUCT:
            _productCount++;
            break;
        case INTERMEDIATE:
            _intermediateCount++;
            break;
        case UNDEFINED:
            _undefinedCount++;
            break;
        case CATALYST:
            _catalystCount++;
            break;
        default:
            break;
        }
        // Slots can be reused, so _types grows only when the index lies beyond it. The fill value
        // 0 matches no side mask, and a reused slot has its old side overwritten below.
        if (_types.size() < index + 1)
            _types.expandFill(index + 1, 0);
        _types[index] = side;
    }

    void BaseReaction::remove(int index)
    {
        // Checks the slot before any counter moves.
        _allMolecules.at(index);
        // The stored side tells which counter to lower, so it must be the value that
        // _addedBaseMolecule() wrote.
        switch (_types[index])
        {
        case REACTANT:
            _reactantCount--;
            break;
        case PRODUCT:
            _productCount--;
            break;
        case INTERMEDIATE:
            _intermediateCount--;
            break;
        case UNDEFINED:
            _undefinedCount--;
            break;
        case CATALYST:
            _catalystCount--;
            break;
        default:
            break;
        }
        // Only the pool slot is freed. The other molecules keep their indexes, and the stale entry
        // in _types is hidden by the occupancy test in _nextElement().
        _allMolecules.remove(index);
    }

    BaseMolecule& BaseReaction::getBaseMolecule(int index)
    {
        return _allMolecules.at(index);
    }

    // Compares addresses and not structures, so an equal copy of a molecule is not found. Returns
    // -1 when the pointer is not one of this reaction's molecules.
    int BaseReaction::findMolecule(BaseMolecule* mol)
    {
        for (int i = begin(); i != end(); i = next(i))
            if (&getBaseMolecule(i) == mol)
                return i;
        return -1;
    }

    // ---------------------------------------------------------------- clone

    void BaseReaction::clone(BaseReaction& other, Array<int>* mol_mapping, PtrArray<Array<int>>* mappings,
                             PtrArray<Array<int>>* inv_mappings)
    {
        // This reaction is emptied before anything is read from the source, so other must be a
        // different object.
        clear();

        if (mol_mapping != nullptr)
        {
            mol_mapping->clear();
            // Indexed by source slot. If the source uses slots 0 and 2, entry 1 stays -1.
            mol_mapping->expandFill(other.end(), -1);
        }

        // The atom mappings are needed even when the caller does not ask for them, because
        // _clone() receives them; a local set then stands in.
        PtrArray<Array<int>> localMappings;
        PtrArray<Array<int>>& maps = mappings != nullptr ? *mappings : localMappings;
        maps.clear();
        // One array per source slot, free ones included, so that maps.at(i) can be addressed by
        // the source index below.
        for (int i = 0; i < other.end(); i++)
            maps.add();
        if (inv_mappings != nullptr)
            inv_mappings->clear();

        // Reused for each molecule, which is why its content is copied into inv_mappings rather
        // than referenced.
        Array<int> inverse;
        CancellationPoll cancellation;
        for (int i = other.begin(); i < other.end(); i = other.next(i))
        {
            BaseMolecule& source = other.getBaseMolecule(i);
            // Polled before each molecule with a weight that grows with its size. On cancellation
            // the molecules copied so far remain here, while name, metadata and properties have
            // not been taken over yet.
            if (cancellation.cancelled(1 + source.vertexEnd()))
                throw Error("copying has been cancelled: %s", cancellation.message());
            const int index = _addCopy(other.getSideType(i), source, &maps.at(i), &inverse);

            if (inv_mappings != nullptr)
            {
                // Unlike mappings, inv_mappings is indexed by the new slot, so it is extended
                // until that index exists.
                while (inv_mappings->size() < index + 1)
                    inv_mappings->add();
                inv_mappings->at(index).copy(inverse);
            }
            if (mol_mapping != nullptr)
                (*mol_mapping)[i] = index;

            // Runs after the molecule and its mapping are complete. The mappings of source
            // molecules still to come are empty at this point.
            _clone(other, index, i, &maps);
        }

        name.copy(other.name);
        sourceFormat = other.sourceFormat;
        _meta.clone(other._meta);
        _properties.copy(other._properties);
        _isRetrosynthetic = other._isRetrosynthetic;
        // Comes last, so the hook finds all molecules and the common data already in place.
        _cloneSub(other);
    }

    // Does nothing at this level. clone() calls it once per copied molecule with the new index,
    // the source index and the mappings by source slot.
    void BaseReaction::_clone(BaseReaction&, int, int, PtrArray<Array<int>>*)
    {
    }

    void BaseReaction::_cloneSub(BaseReaction&)
    {
    }

    // ---------------------------------------------------------------- per-molecule data

    int BaseReaction::getAAM(int index, int atom)
    {
        return getAAMArray(index).at(atom);
    }
    // The array belongs to the molecule, so writing through the reference changes the molecule
    // itself. The same holds for the inversion, exact change and reacting center arrays below.
    Array<int>& BaseReaction::getAAMArray(int index)
    {
        return getBaseMolecule(index).getAAMArray();
    }
    int BaseReaction::getInversion(int index, int atom)
    {
        return getInversionArray(index).at(atom);
    }
    Array<int>& BaseReaction::getInversionArray(int index)
    {
        return getBaseMolecule(index).getInversionArray();
    }
    int BaseReaction::getExactChange(int index, int atom)
    {
        return getExactChangeArray(index).at(atom);
    }
    Array<int>& BaseReaction::getExactChangeArray(int index)
    {
        return getBaseMolecule(index).getExactChangeArray();
    }
    int BaseReaction::getReactingCenter(int index, int bond)
    {
        return getReactingCenterArray(index).at(bond);
    }
    Array<int>& BaseReaction::getReactingCenterArray(int index)
    {
        return getBaseMolecule(index).getReactingCenterArray();
    }

    // Sets the numbers to 0, meaning unmapped, and keeps the length of each array.
    void BaseReaction::clearAAM()
    {
        for (int i = begin(); i < end(); i = next(i))
        {
            Array<int>& aam = getAAMArray(i);
            for (int k = 0; k < aam.size(); k++)
                aam[k] = 0;
        }
    }

    // Returns the first atom in index order when a number occurs more than once, or -1 when none
    // has it. Atoms beyond the end of the number array never match, not even a search for 0.
    int BaseReaction::findAtomByAAM(int index, int aam)
    {
        BaseMolecule& mol = getBaseMolecule(index);
        Array<int>& numbers = mol.getAAMArray();
        for (int i = mol.vertexBegin(); i < mol.vertexEnd(); i = mol.vertexNext(i))
            if (i < numbers.size() && numbers[i] == aam)
                return i;
        return -1;
    }

    // Finds the molecule by address first, so it throws for a molecule that is not held by this
    // reaction, even if an equal one is.
    int BaseReaction::findAamNumber(BaseMolecule* mol, int atom)
    {
        const int index = findMolecule(mol);
        if (index < 0)
            throw Error("cannot find aam number");
        return getAAM(index, atom);
    }

    int BaseReaction::findReactingCenter(BaseMolecule* mol, int bond)
    {
        const int index = findMolecule(mol);
        if (index < 0)
            throw Error("cannot find reacting center");
        return getReactingCenter(index, bond);
    }

    // ---------------------------------------------------------------- special conditions

    int BaseReaction::addSpecialCondition(int meta_idx, const Rect2f& bbox)
    {
        // The returned index is the position in the list, 0 for the first condition, and stays
        // usable with specialCondition() until the conditions are cleared.
        SpecialCondition& condition = _specialConditions.push();
        condition.meta_idx = meta_idx;
        condition.bbox = bbox;
        return _specialConditions.size() - 1;
    }

    const SpecialCondition& BaseReaction::specialCondition(int index) const
    {
        return _specialConditions.at(index);
    }

    int BaseReaction::specialConditionsCount() const
    {
        return _specialConditions.size();
    }

    int BaseReaction::specialConditionCount() const
    {
        return _specialConditions.size();
    }

    void BaseReaction::clearSpecialConditions()
    {
        _specialConditions.clear();
    }

    // ---------------------------------------------------------------- whole reaction

    bool BaseReaction::hasSelection()
    {
        for (int i = begin(); i < end(); i = next(i))
            if (getBaseMolecule(i).hasSelection())
                return true;
        return false;
    }

    // Stops at the first molecule without coordinates. A reaction without molecules gives true.
    bool BaseReaction::haveCoord(BaseReaction& reaction)
    {
        for (int i = reaction.begin(); i < reaction.end(); i = reaction.next(i))
            if (!BaseMolecule::hasCoord(reaction.getBaseMolecule(i)))
                return false;
        return true;
    }

    void BaseReaction::markStereocenterBonds()
    {
        for (int i = begin(); i < end(); i = next(i))
        {
            BaseMolecule& mol = getBaseMolecule(i);
            // Old directions have to go first: cleared later they would take the new marks with
            // them, and left in place they would mix with them.
            mol.clearBondDirections();
            mol.stereocenters.markBonds(mol);
            mol.alleneStereo.markBonds(mol);
        }
    }

    void BaseReaction::unfoldHydrogens()
    {
        // Only there to receive the call's output; its content is not used.
        Array<int> markers;
        for (int i = begin(); i < end(); i = next(i))
            getBaseMolecule(i).unfoldHydrogens(&markers, -1, false, false);
    }

    bool BaseReaction::dearomatize(const AromaticityOptions& options)
    {
        bool all = true;
        // The call stands before && so that a failure in one molecule does not keep the later ones
        // from being processed. The result is true only if all succeed, which includes a reaction
        // without molecules.
        for (int i = begin(); i < end(); i = next(i))
            all = getBaseMolecule(i).dearomatize(options) && all;
        return all;
    }

    // Counts the arrows in the metadata by their class id; the reaction keeps no separate counter
    // for them.
    int BaseReaction::multitaleCount() const
    {
        return _meta.getMetaCount(ReactionMultitailArrowObject::CID);
    }

    bool BaseReaction::isRetrosyntetic() const
    {
        return _isRetrosynthetic;
    }

    void BaseReaction::setIsRetrosyntetic()
    {
        _isRetrosynthetic = true;
    }

    MetaDataStorage& BaseReaction::meta()
    {
        return _meta;
    }

    PropertiesMap& BaseReaction::properties()
    {
        return _properties;
    }

    // Gives direct access to the pool. Adding or removing through it bypasses _types and the side
    // counters, which the walks and count methods rely on, so changes belong in addMolecule(), the
    // other add methods and remove().
    PtrReusablePool<BaseMolecule>& BaseReaction::molecules()
    {
        return _allMolecules;
    }

    // ---------------------------------------------------------------- type queries

    Reaction& BaseReaction::asReaction()
    {
        // The base class is none of the specific kinds, so this conversion and the two below throw
        // rather than return a wrongly typed reference.
        throw Error("asReaction(): not a Reaction");
    }

    QueryReaction& BaseReaction::asQueryReaction()
    {
        throw Error("asQueryReaction(): not a QueryReaction");
    }

    PathwayReaction& BaseReaction::asPathwayReaction()
    {
        throw Error("asPathwayReaction(): not a PathwayReaction");
    }

    // addMolecule() compares this with the molecule's own flag, so where it is false, query
    // molecules are refused.
    bool BaseReaction::isQueryReaction()
    {
        return false;
    }

    bool BaseReaction::isPathwayReaction()
    {
        return false;
    }
}
