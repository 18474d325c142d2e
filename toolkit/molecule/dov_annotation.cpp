/*
 * Implements a text-only annotation and a larger one that also owns a JSON document. The larger
 * one treats its two parts differently: options are always copied, while the JSON is handed over
 * on a move and duplicated by copy(), which goes through setExtended().
 */
#include "molecule/dov_annotation.h"

#include <utility>

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

namespace velmor
{
    DovObjectAnnotation::DovObjectAnnotation() = default;

    DovObjectAnnotation::DovObjectAnnotation(const DovObjectAnnotation& other) = default;

    DovObjectAnnotation& DovObjectAnnotation::operator=(const DovObjectAnnotation& other) = default;

    DovObjectAnnotation::DovObjectAnnotation(DovObjectAnnotation&& other) noexcept = default;

    DovObjectAnnotation& DovObjectAnnotation::operator=(DovObjectAnnotation&& other) noexcept = default;

    DovObjectAnnotation::~DovObjectAnnotation() = default;

    const DovObjWithProps::KeyTable& DovObjectAnnotation::getStringPropStrToIdx() const
    {
        static const KeyTable table = {{"text", TEXT}};
        return table;
    }

    DovAnnotation::DovAnnotation() = default;

    // The option maps are copied, not moved: option storage never moves between nodes.
    DovAnnotation::DovAnnotation(DovAnnotation&& other)
        : DovObjWithProps(other), _extended(std::move(other._extended))
    {
    }

    DovAnnotation& DovAnnotation::operator=(DovAnnotation&& other)
    {
        // With the guard, assigning an annotation to itself changes nothing. Otherwise the source
        // keeps its options but loses its JSON, so its extended() returns null afterwards.
        if (&other != this)
        {
            DovObjWithProps::operator=(other);
            _extended = std::move(other._extended);
        }
        return *this;
    }

    // Defined here because the unique_ptr needs the complete Document type to delete it, and the
    // header only has a forward declaration.
    DovAnnotation::~DovAnnotation() = default;

    // The annotation keeps ownership; the pointer dangles once setExtended() or an assignment
    // replaces the document.
    const rapidjson::Document* DovAnnotation::extended() const
    {
        return _extended.get();
    }

    void DovAnnotation::setExtended(const rapidjson::Value& data)
    {
        // The new document is complete before the old one is released, so data may safely be a
        // value inside the current extended document.
        auto copy = std::make_unique<rapidjson::Document>();
        copy->CopyFrom(data, copy->GetAllocator());
        _extended = std::move(copy);
    }

    void DovAnnotation::copy(const DovAnnotation& other)
    {
        if (&other == this)
            return;
        DovObjWithProps::copy(other);
        // A Document is itself a Value, its root, so it can be passed to the setter directly.
        if (other._extended)
            setExtended(*other._extended);
    }
}
