/*
 * Stores drawing objects in one owning array and keeps, for each known class, a list of positions
 * in that array. Adding an object updates both, and a lookup by class goes through the list to the
 * array. A separate set marks positions that belong to a reaction's drawing. Because lists and
 * marks hold positions, not pointers, removing objects means rebuilding them, which
 * resetReactionData does by adding the survivors again.
 */
#include "molecule/meta_data_storage.h"

#include <utility>
#include <vector>

#include "molecule/embedded_image_object.h"
#include "molecule/simple_text_object.h"

namespace velmor
{
    MetaDataStorage::MetaDataStorage() = default;

    MetaDataStorage::~MetaDataStorage() = default;

    int MetaDataStorage::addMetaObject(MetaObject* object, bool explicitReactionObject)
    {
        // Wrapping the pointer at once means the object is deleted if adding it throws.
        return addMetaObject(std::unique_ptr<MetaObject>(object), explicitReactionObject);
    }

    int MetaDataStorage::addMetaObject(std::unique_ptr<MetaObject> object, bool explicitReactionObject)
    {
        // The new object goes at the end, so the size before adding is its index.
        const int index = _objects.size();
        Array<int>* list = nullptr;
        if (object)
        {
            list = _indexList(object->classId());
            // Room first, so that once the object is held its listing cannot fail.
            if (list != nullptr)
                list->reserve(list->size() + 1);
        }
        // Read before the move below, which leaves the local pointer null. A null object gets 0
        // here only so that the add call can be reached and throw.
        const uint32_t classId = object ? object->classId() : 0;
        _objects.add(std::move(object));
        if (list != nullptr)
            list->push(index);
        // Arrows and pluses are recognised by class when reaction data is reset, so they need no
        // mark.
        if (explicitReactionObject && !_isReactionClass(classId))
            _explicitReactionObjectIndexes.find_or_insert(index);
        return index;
    }

    void MetaDataStorage::addExplicitReactionObjectIndex(int index)
    {
        _explicitReactionObjectIndexes.find_or_insert(index);
    }

    int MetaDataStorage::getMetaCount(uint32_t classId) const
    {
        const Array<int>* list = _indexList(classId);
        return list == nullptr ? 0 : list->size();
    }

    MetaObject& MetaDataStorage::getMetaObject(uint32_t classId, int n)
    {
        // Two steps: with a text, an arrow and a text stored in that order, the text list is 0, 2,
        // so n = 1 gives storage index 2.
        return _objects.at(_checkedIndexList(classId).at(n));
    }

    const MetaObject& MetaDataStorage::getMetaObject(uint32_t classId, int n) const
    {
        return _objects.at(_checkedIndexList(classId).at(n));
    }

    int MetaDataStorage::getMetaObjectIndex(uint32_t classId, int n) const
    {
        return _checkedIndexList(classId).at(n);
    }

    int MetaDataStorage::getNonChemicalMetaCount() const
    {
        return _simpleGraphicsIndexes.size() + _textIndexes.size() + _imageIndexes.size();
    }

    const PtrArray<MetaObject>& MetaDataStorage::metaData() const
    {
        return _objects;
    }

    const RedBlackSet<int>& MetaDataStorage::explicitReactionObjectIndexes() const
    {
        return _explicitReactionObjectIndexes;
    }

    void MetaDataStorage::resetReactionData()
    {
        std::vector<std::unique_ptr<MetaObject>> kept;
        // Reserved up front so that push_back does not have to reallocate while objects are being
        // moved out of the storage.
        kept.reserve(_objects.size());
        for (int i = 0; i < _objects.size(); i++)
        {
            // Marks are compared with the original positions, so the test has to run before
            // anything is renumbered.
            const bool dropped =
                _isReactionClass(_objects[i].classId()) || _explicitReactionObjectIndexes.find(i);
            if (!dropped)
                kept.push_back(_objects.release(i));
        }
        // The survivors are already held in kept, so this deletes just the dropped objects. The
        // lists must be emptied too, since their positions refer to the old order.
        _objects.clear();
        _clearIndexes();
        // Adding again assigns new positions and refills the class lists. With an arrow at 0, a
        // marked text at 1 and an image at 2, the image ends up at 0.
        for (auto& object : kept)
            addMetaObject(std::move(object));
    }

    void MetaDataStorage::clone(const MetaDataStorage& other)
    {
        // Clearing first would empty other as well when it is this storage.
        if (&other == this)
            return;
        clear();
        append(other);
    }

    void MetaDataStorage::append(const MetaDataStorage& other)
    {
        // Copies start at this position, so a mark on index 1 of other becomes 4 when three
        // objects are already here.
        const int base = _objects.size();
        // Taken before adding anything: other may be this storage, whose count and marks
        // grow while the copies go in.
        const int count = other._objects.size();
        std::vector<int> marked;
        for (int i = other._explicitReactionObjectIndexes.begin(); i != other._explicitReactionObjectIndexes.end();
             i = other._explicitReactionObjectIndexes.next(i))
            marked.push_back(other._explicitReactionObjectIndexes.key(i));

        // The copies go in unmarked; the loop after this one carries the marks over.
        for (int i = 0; i < count; i++)
            addMetaObject(other._objects[i].clone());
        for (int index : marked)
            _explicitReactionObjectIndexes.find_or_insert(base + index);
    }

    void MetaDataStorage::clear()
    {
        _objects.clear();
        _clearIndexes();
    }

    Array<int>* MetaDataStorage::_indexList(uint32_t classId)
    {
        // The const overload holds the only switch. Casting const away is valid because this
        // overload runs on a non-const storage.
        return const_cast<Array<int>*>(static_cast<const MetaDataStorage*>(this)->_indexList(classId));
    }

    const Array<int>* MetaDataStorage::_indexList(uint32_t classId) const
    {
        switch (classId)
        {
        case ReactionPlusObject::CID:
            return &_plusIndexes;
        case ReactionArrowObject::CID:
            return &_arrowIndexes;
        case ReactionMultitailArrowObject::CID:
            return &_multitailArrowIndexes;
        case SimpleGraphicsObject::CID:
            return &_simpleGraphicsIndexes;
        case SimpleTextObject::CID:
            return &_textIndexes;
        case EmbeddedImageObject::CID:
            return &_imageIndexes;
        default:
            // An object of any other class is still stored and appears in metaData, but no
            // per-class count or lookup reaches it.
            return nullptr;
        }
    }

    const Array<int>& MetaDataStorage::_checkedIndexList(uint32_t classId) const
    {
        const Array<int>* list = _indexList(classId);
        // Counting treats an unlisted class as zero objects, but a fetch has nothing to return, so
        // it throws.
        if (list == nullptr)
            throw Error("Unknown meta type");
        return *list;
    }

    bool MetaDataStorage::_isReactionClass(uint32_t classId)
    {
        return classId == ReactionArrowObject::CID || classId == ReactionPlusObject::CID ||
               classId == ReactionMultitailArrowObject::CID;
    }

    // Has to accompany every clearing of the object array; otherwise the lists and marks would
    // point at positions that no longer exist.
    void MetaDataStorage::_clearIndexes()
    {
        _plusIndexes.clear();
        _arrowIndexes.clear();
        _multitailArrowIndexes.clear();
        _simpleGraphicsIndexes.clear();
        _textIndexes.clear();
        _imageIndexes.clear();
        _explicitReactionObjectIndexes.clear();
    }
}
