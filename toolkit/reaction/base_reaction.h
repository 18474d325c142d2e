// BaseReaction: a reaction as an indexed pool of molecules, each tagged with its side, plus
// the name, properties, drawing objects, special-condition boxes and multi-step blocks.
// Readers fill one, writers and matchers read one; Reaction and QueryReaction decide the
// molecule class.
#pragma once

#include <memory>
#include <vector>

#include "base/array.h"
#include "base/exception.h"
#include "base/non_copyable.h"
#include "base/properties_map.h"
#include "base/ptr_array.h"
#include "base/ptr_reusable_pool.h"
#include "base/rect2f.h"
#include "molecule/aromaticity_options.h"
#include "molecule/meta_data_storage.h"

namespace velmor
{
    class BaseMolecule;
    class BaseReaction;
    class QueryReaction;
    class Reaction;
    class PathwayReaction;

    // One step of a multi-step drawing: the molecule indexes of its reactants and products.
    struct ReactionBlock
    {
        Array<int> reactants;
        Array<int> products;
        // Kept with the record; nothing here reads or fills it.
        Array<int> arrows;

        bool isEmpty() const
        {
            return reactants.size() == 0 && products.size() == 0;
        }
    };

    // A condition box drawn over the arrow: the meta object and its bounding box.
    struct SpecialCondition
    {
        int meta_idx = -1;
        Rect2f bbox;
    };

    // Walks the molecules of one side in slot order.
    class SideIter
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "iterator: ");

        SideIter(BaseReaction& reaction, int index, int side);

        int operator*() const
        {
            return _idx;
        }
        bool operator!=(const SideIter& other) const
        {
            return _idx != other._idx;
        }
        SideIter& operator++();

        static void checkSide(int side);

    private:
        BaseReaction& _owner;
        int _idx;
        int _side;
    };

    // The molecules of one side as a range for a range loop.
    class SideAuto
    {
    public:
        SideAuto(BaseReaction& reaction, int side) : _owner(reaction), _side(side)
        {
        }
        SideIter begin();
        SideIter end();

    private:
        BaseReaction& _owner;
        int _side;
    };

    class BaseReaction : public NonCopyable
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction: ");

        // Side codes are bits so that a set of sides is a mask.
        enum
        {
            REACTANT = 1,
            PRODUCT = 2,
            INTERMEDIATE = 4,
            UNDEFINED = 8,
            CATALYST = 16,
            ALL_SIDES = 31
        };

        BaseReaction();
        virtual ~BaseReaction();

        SideAuto reactants;
        SideAuto catalysts;
        SideAuto products;
        SideAuto intermediates;
        SideAuto undefined;

        Array<char> name;
        // What the reaction was read from (5 SMILES, 7 SMARTS, 0 unknown); set by readers.
        int sourceFormat = 0;

        virtual std::unique_ptr<BaseReaction> neu() = 0;

        // Iteration over pool slots; every end value is the slot count.
        virtual int begin();
        virtual int end();
        virtual int next(int index);
        virtual int count();

        virtual int reactionsCount();
        virtual int reactionBegin();
        virtual int reactionEnd();
        virtual int reactionNext(int index);

        virtual void clear();
        virtual bool aromatize(const AromaticityOptions& options) = 0;
        virtual bool dearomatize(const AromaticityOptions& options);

        virtual Reaction& asReaction();
        virtual QueryReaction& asQueryReaction();
        virtual PathwayReaction& asPathwayReaction();
        virtual bool isQueryReaction();
        virtual bool isPathwayReaction();

        virtual BaseMolecule& getBaseMolecule(int index);
        virtual std::unique_ptr<BaseReaction> getBaseReaction(int index) = 0;

        int reactantBegin();
        int reactantNext(int index);
        int reactantEnd();
        int productBegin();
        int productNext(int index);
        int productEnd();
        int intermediateBegin();
        int intermediateNext(int index);
        int intermediateEnd();
        int undefinedBegin();
        int undefinedNext(int index);
        int undefinedEnd();
        int catalystBegin();
        int catalystNext(int index);
        int catalystEnd();
        int sideBegin(int side);
        int sideNext(int side, int index);
        int sideEnd();

        int reactantsCount() const;
        int productsCount() const;
        int intermediateCount() const;
        int undefinedCount() const;
        int catalystCount() const;

        // The side of molecule index as molecule iteration sees it; clone reads it for
        // every molecule it copies, so a reaction that iterates molecules of its own
        // (a pathway) answers for those.
        virtual int getSideType(int index) const;

        int addReactant();
        int addProduct();
        int addIntermediate();
        int addUndefined();
        int addCatalyst();

        // mapping (may be null): per atom of mol, its atom in the copy; inv_mapping the reverse.
        int addReactantCopy(BaseMolecule& mol, Array<int>* mapping, Array<int>* inv_mapping);
        int addProductCopy(BaseMolecule& mol, Array<int>* mapping, Array<int>* inv_mapping);
        int addIntermediateCopy(BaseMolecule& mol, Array<int>* mapping, Array<int>* inv_mapping);
        int addUndefinedCopy(BaseMolecule& mol, Array<int>* mapping, Array<int>* inv_mapping);
        int addCatalystCopy(BaseMolecule& mol, Array<int>* mapping, Array<int>* inv_mapping);
        // Takes mol itself, without a copy, onto the given side; it must be of the class the
        // reaction keeps (a query molecule for a query reaction).
        int addMolecule(int side, std::unique_ptr<BaseMolecule> mol);
        // An empty molecule of the class the reaction keeps, recycled from its spares when
        // one waits; it belongs to the caller until addMolecule takes it.
        virtual std::unique_ptr<BaseMolecule> makeMolecule() = 0;

        void remove(int index);
        int findMolecule(BaseMolecule* mol);

        // Copies other's molecules with closed-up indexes, its name, meta objects, properties
        // and retrosynthetic flag; not its blocks or special conditions. mol_mapping: old
        // slot -> new index (-1 for unused slots); mappings: per old slot, atom -> new atom;
        // inv_mappings: per new index, new atom -> old atom. Each may be null.
        void clone(BaseReaction& other, Array<int>* mol_mapping, PtrArray<Array<int>>* mappings,
                   PtrArray<Array<int>>* inv_mappings);

        int getAAM(int index, int atom);
        Array<int>& getAAMArray(int index);
        int getInversion(int index, int atom);
        Array<int>& getInversionArray(int index);
        int getExactChange(int index, int atom);
        Array<int>& getExactChangeArray(int index);
        int getReactingCenter(int index, int bond);
        Array<int>& getReactingCenterArray(int index);
        void clearAAM();
        int findAtomByAAM(int index, int aam);
        int findAamNumber(BaseMolecule* mol, int atom);
        int findReactingCenter(BaseMolecule* mol, int bond);

        int addSpecialCondition(int meta_idx, const Rect2f& bbox);
        const SpecialCondition& specialCondition(int index) const;
        int specialConditionsCount() const;
        int specialConditionCount() const;
        void clearSpecialConditions();

        ReactionBlock& addReactionBlock();
        ReactionBlock& reactionBlock(int index);
        int reactionBlocksCount() const;
        void clearReactionBlocks();

        bool hasSelection();
        static bool haveCoord(BaseReaction& reaction);
        void markStereocenterBonds();
        void unfoldHydrogens();
        int multitaleCount() const;

        bool isRetrosyntetic() const;
        void setIsRetrosyntetic();

        MetaDataStorage& meta();
        PropertiesMap& properties();
        PtrReusablePool<BaseMolecule>& molecules();

    protected:
        virtual int _addBaseMolecule(int side) = 0;
        virtual void _addedBaseMolecule(int index, int side, BaseMolecule& mol);
        virtual void _clone(BaseReaction& other, int index, int i, PtrArray<Array<int>>* mol_mappings);
        virtual void _cloneSub(BaseReaction& other);

        // Adds an empty molecule of model's dynamic class (recycling a freed slot or a spare
        // of that class) without recording its side.
        int _addTypedMolecule(const BaseMolecule& model);

        int _nextElement(int mask, int index);
        int _addCopy(int side, BaseMolecule& mol, Array<int>* mapping, Array<int>* inv_mapping);

        PtrReusablePool<BaseMolecule> _allMolecules;
        std::vector<std::unique_ptr<ReactionBlock>> _reactionBlocks;
        Array<int> _types;
        Array<SpecialCondition> _specialConditions;
        PropertiesMap _properties;

        int _reactantCount = 0;
        int _productCount = 0;
        int _catalystCount = 0;
        int _intermediateCount = 0;
        int _undefinedCount = 0;

        MetaDataStorage _meta;
        bool _isRetrosynthetic = false;
    };
}
