// MetaDataStorage: owns the drawing objects (MetaObject) of one molecule or one reaction
// and indexes them by class. Readers count and fetch objects per class, writers walk all
// of them in storage order, and layout removes a reaction's arrows, pluses and marked
// condition texts so that it can draw them anew.
#pragma once

#include <cstdint>
#include <memory>

#include "base/array.h"
#include "base/exception.h"
#include "base/ptr_array.h"
#include "base/red_black_tree.h"
#include "molecule/meta_object.h"

namespace velmor
{
    class MetaDataStorage
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "metadata storage: ");

        MetaDataStorage();
        virtual ~MetaDataStorage();

        MetaDataStorage(const MetaDataStorage&) = delete;
        MetaDataStorage& operator=(const MetaDataStorage&) = delete;

        // Takes ownership and returns the object's storage index. With the flag set, an
        // object that is neither an arrow, a plus nor a multi-tailed arrow is also marked as
        // belonging to a reaction's drawing. A null object throws the pointer array's error
        // and leaves the storage unchanged.
        int addMetaObject(MetaObject* object, bool explicitReactionObject = false);
        int addMetaObject(std::unique_ptr<MetaObject> object, bool explicitReactionObject = false);

        // Marks a storage index as belonging to a reaction's drawing; the index is not
        // checked against the count.
        void addExplicitReactionObjectIndex(int index);

        // The number of objects of the class; 0 for a class id that has no list.
        int getMetaCount(uint32_t classId) const;
        // The n-th object of the class (n from 0). An id without a list throws
        // "Unknown meta type"; n out of range throws the array's index error.
        MetaObject& getMetaObject(uint32_t classId, int n);
        const MetaObject& getMetaObject(uint32_t classId, int n) const;
        // The storage index of the n-th object of the class; same errors as getMetaObject.
        int getMetaObjectIndex(uint32_t classId, int n) const;
        // Simple graphics, texts and images together.
        int getNonChemicalMetaCount() const;

        // All owned objects in storage order (the order of adding).
        const PtrArray<MetaObject>& metaData() const;
        // The storage indexes marked as belonging to a reaction's drawing.
        const RedBlackSet<int>& explicitReactionObjectIndexes() const;

        // Deletes the arrows, pluses, multi-tailed arrows and marked objects; the rest keep
        // their relative order under new indexes 0, 1, ... and the marks are dropped.
        void resetReactionData();

        // Makes this storage a deep copy of other (no effect when other is this storage).
        void clone(const MetaDataStorage& other);
        // Adds deep copies of other's objects after the own ones, keeping other's marks on
        // the copies of the marked objects.
        void append(const MetaDataStorage& other);
        // Deletes every object and empties the per-class lists and the marks.
        void clear();

    private:
        // The per-class index list of a class id; null for an id that has none.
        Array<int>* _indexList(uint32_t classId);
        const Array<int>* _indexList(uint32_t classId) const;
        const Array<int>& _checkedIndexList(uint32_t classId) const;
        static bool _isReactionClass(uint32_t classId);
        void _clearIndexes();

        PtrArray<MetaObject> _objects;
        // Storage indexes per class, each in storage order.
        Array<int> _plusIndexes;
        Array<int> _arrowIndexes;
        Array<int> _multitailArrowIndexes;
        Array<int> _simpleGraphicsIndexes;
        Array<int> _textIndexes;
        Array<int> _imageIndexes;
        // Objects of a reaction's drawing that are not arrows, pluses or multi-tailed
        // arrows: in practice the condition texts of reaction steps.
        RedBlackSet<int> _explicitReactionObjectIndexes;
    };
}
