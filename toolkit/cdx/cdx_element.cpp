/*
 * Presents one object of a binary CDX buffer as an element, holding only its tag, a pointer just
 * behind that tag and the end of the data; nothing is copied, so the buffer must outlive the
 * views. Navigation is a forward walk over the bytes: _placeAt finds the next object, text
 * property or end tag, and _elementFrom makes the matching view. Children are sought behind the
 * object's four-byte id, siblings behind the whole object, whose end _skip supplies. A null data
 * pointer marks the invalid element that ends a walk.
 */
#include "cdx/cdx_element.h"

#include "cdx/cdx_property.h"
#include "cdx/cdx_text_element.h"
#include "cdx/cdx_vocabulary.h"
#include "cdx/cdx_walk.h"

using namespace velmor;

CDXElement::CDXElement() : CDXElement(0, nullptr, 0, nullptr, 0)
{
}

CDXElement::CDXElement(uint16_t tag, const uint8_t* data, uint32_t size, const uint8_t* end, int depth)
    : _tag(tag), _data(data), _size(size), _end(end), _depth(depth)
{
}

bool CDXElement::isValid() const
{
    return _data != nullptr;
}

std::unique_ptr<BaseCDXElement> CDXElement::clone() const
{
    return std::make_unique<CDXElement>(_tag, _data, _size, _end, _depth);
}

std::unique_ptr<BaseCDXProperty> CDXElement::firstProperty()
{
    return std::make_unique<CDXProperty>(CDXProperty::objectId(this, _data, _end));
}

// The object id comes first because it is stored ahead of the tagged properties. A name outside
// the vocabulary throws.
std::unique_ptr<BaseCDXProperty> CDXElement::findProperty(const std::string& name)
{
    std::unique_ptr<BaseCDXProperty> first = firstProperty();
    if (first->name() == name)
        return first;
    const cdx::CdxPropertyInfo* info = cdx::property_by_name.find(name);
    if (info == nullptr)
        throw Error("Property %s not found", name.c_str());
    return _findPropertyByTag(info->tag);
}

std::unique_ptr<BaseCDXProperty> CDXElement::_findPropertyByTag(uint16_t tag)
{
    if (_data == nullptr)
        return std::make_unique<CDXProperty>(this);
    return CDXProperty::propertyAt(this, _data + 4, _end, tag);
}

std::unique_ptr<BaseCDXElement> CDXElement::firstChildElement()
{
    if (_data == nullptr)
        return std::make_unique<CDXElement>();
    const Place place = _placeAt(_data + 4, _depth + 1);
    // Without children, the end tag just found is this object's own, so the position two bytes on
    // is remembered and _skip need not scan the object again.
    if (place.kind == Place::END && place.at != nullptr)
        _behind = place.at + 2;
    return _elementFrom(place, _depth + 1);
}

const uint8_t* CDXElement::_skip() const
{
    if (_behind != nullptr)
        return _behind;
    CancellationPoll cancellation;
    return CdxWalk::skipObject(_data, _end, cancellation);
}

std::unique_ptr<BaseCDXElement> CDXElement::nextSiblingElement()
{
    if (_data == nullptr)
        return std::make_unique<CDXElement>();
    return _elementAt(_skip(), _depth);
}

bool CDXElement::advanceToNextSibling()
{
    if (_data == nullptr)
        return true;
    const Place place = _placeAt(_skip(), _depth);
    // A text property needs a CDXTextElement, which this object cannot turn into; step() then
    // calls nextSiblingElement().
    if (place.kind == Place::TEXT)
        return false;
    // Assigning a whole new element also replaces _behind, which belonged to the object left.
    if (place.kind == Place::END)
        *this = CDXElement();
    else
        *this = CDXElement(place.tag, place.at, static_cast<uint32_t>(_end - place.at), _end, _depth);
    return true;
}

CDXElement::Place CDXElement::_placeAt(const uint8_t* t, int depth) const
{
    CancellationPoll cancellation;
    while (true)
    {
        CdxWalk::poll(cancellation);
        // Behind the document object the data may simply end; inside an object it must
        // reach the object's end tag.
        if (depth == 0 && t >= _end)
            return {Place::END, 0, nullptr};
        const uint16_t tag = CdxWalk::tagAt(t, _end);
        if (tag == cdx::TAG_END)
            return {Place::END, 0, t};
        if (CdxWalk::isObjectTag(tag))
        {
            if (depth > MAX_DEPTH)
                throw Error("objects are nested deeper than %d", MAX_DEPTH);
            // Two bytes of tag and four of id.
            if (_end - t < 6)
                throw Error("the data ends inside the id of an object");
            return {Place::OBJECT, tag, t + 2};
        }
        const CdxWalk::Extent extent = CdxWalk::property(t, _end);
        // Other properties are passed over. The place keeps the address of the tag, since
        // _elementFrom reads the extent again from there.
        if (tag == cdx::TAG_TEXT)
            return {Place::TEXT, tag, t};
        t = extent.next;
    }
}

std::unique_ptr<BaseCDXElement> CDXElement::_elementAt(const uint8_t* t, int depth) const
{
    return _elementFrom(_placeAt(t, depth), depth);
}

std::unique_ptr<BaseCDXElement> CDXElement::_elementFrom(const Place& place, int depth) const
{
    if (place.kind == Place::END)
        return std::make_unique<CDXElement>();
    if (place.kind == Place::OBJECT)
        return std::make_unique<CDXElement>(place.tag, place.at, static_cast<uint32_t>(_end - place.at), _end, depth);
    const CdxWalk::Extent extent = CdxWalk::property(place.at, _end);
    return std::make_unique<CDXTextElement>(place.tag, extent.value, extent.length, 0, _end, depth);
}

std::string CDXElement::name()
{
    if (_tag == 0)
        return "CDXML";
    const std::string* found = cdx::object_to_str.find(_tag);
    // An unknown tag gives the empty name, not an error.
    return found ? *found : std::string();
}

std::string CDXElement::value()
{
    return name();
}

std::string CDXElement::getText()
{
    if (_data != nullptr && _tag == cdx::TAG_TEXT_OBJECT)
    {
        // The first text property's first run; objects between are passed over.
        for (std::unique_ptr<BaseCDXElement> child = firstChildElement(); child->isValid();
             BaseCDXElement::step(child))
        {
            // The children made by _elementFrom are CDXElement or CDXTextElement views, which the
            // cast relies on.
            auto* binary = static_cast<CDXElement*>(child.get());
            if (binary->tag() == cdx::TAG_TEXT)
                return child->getText();
        }
    }
    return name();
}
