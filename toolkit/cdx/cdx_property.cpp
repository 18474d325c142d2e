/*
 * Walks the content of a binary object as a flat run of plain properties. Each property holds
 * pointers into a buffer it does not own, and the search for the following one starts where its
 * value stops. next() hands that one out as a new object, while advance() overwrites the present
 * one; both rely on findProperty, as propertyAt does. A null value pointer marks the end, and
 * stepping on from there gives an invalid property again.
 */
#include "cdx/cdx_property.h"

#include "cdx/cdx_vocabulary.h"
#include "cdx/cdx_walk.h"

using namespace velmor;

namespace
{
    struct Found
    {
        uint16_t tag;
        CdxWalk::Extent extent;
    };

    // The first plain property at or behind tag position t (of tag wantedTag when that is
    // not negative), passing over objects and text properties; a null value at the
    // content's end tag.
    Found findProperty(const uint8_t* t, const uint8_t* end, int32_t wantedTag)
    {
        CancellationPoll cancellation;
        while (true)
        {
            CdxWalk::poll(cancellation);
            const uint16_t tag = CdxWalk::tagAt(t, end);
            if (tag == cdx::TAG_END)
                return {0, {nullptr, 0, nullptr}};
            if (CdxWalk::isObjectTag(tag))
            {
                // t + 2 passes the object's own tag; its content goes with it, so nested
                // properties are not taken for the owner's.
                t = CdxWalk::skipObject(t + 2, end, cancellation);
                continue;
            }
            const CdxWalk::Extent extent = CdxWalk::property(t, end);
            if (tag != cdx::TAG_TEXT && (wantedTag < 0 || tag == wantedTag))
                return {tag, extent};
            t = extent.next;
        }
    }
}

CDXProperty::CDXProperty(BaseCDXElement* owner) : CDXProperty(owner, 0, nullptr, 0, nullptr)
{
}

CDXProperty::CDXProperty(BaseCDXElement* owner, uint16_t tag, const uint8_t* data, uint32_t size, const uint8_t* end)
    : _owner(owner), _tag(tag), _data(data), _size(size), _end(end),
      // Tag 0 (the id, the end of a list) is no vocabulary property; a keyed miss costs
      // a walk of its bucket.
      _info(tag != cdx::TAG_END ? cdx::property_by_tag.find(tag) : nullptr)
{
}

CDXProperty CDXProperty::objectId(BaseCDXElement* owner, const uint8_t* data, const uint8_t* end)
{
    // The size of 4 makes next() and advance() start at data + 4, the first tag of the object's
    // content.
    CDXProperty id(owner, 0, data, data ? 4 : 0, end);
    // An invalid property carries tag 0 as well, so name() and value() go by this flag instead.
    id._is_id = true;
    return id;
}

bool CDXProperty::isValid() const
{
    return _data != nullptr;
}

std::unique_ptr<BaseCDXProperty> CDXProperty::clone() const
{
    return std::make_unique<CDXProperty>(*this);
}

std::unique_ptr<BaseCDXProperty> CDXProperty::next()
{
    if (_data == nullptr)
        return std::make_unique<CDXProperty>(_owner);
    return propertyAt(_owner, _data + _size, _end);
}

bool CDXProperty::advance()
{
    // Assigning a fresh property also clears _is_id, so an invalid "id" loses its name here.
    if (_data == nullptr)
    {
        *this = CDXProperty(_owner);
        return true;
    }
    const Found found = findProperty(_data + _size, _end, -1);
    if (found.extent.value == nullptr)
        *this = CDXProperty(_owner);
    else
        *this = CDXProperty(_owner, found.tag, found.extent.value, found.extent.length, _end);
    return true;
}

std::unique_ptr<CDXProperty> CDXProperty::propertyAt(BaseCDXElement* owner, const uint8_t* t, const uint8_t* end,
                                                     int32_t wantedTag)
{
    const Found found = findProperty(t, end, wantedTag);
    if (found.extent.value == nullptr)
        return std::make_unique<CDXProperty>(owner);
    return std::make_unique<CDXProperty>(owner, found.tag, found.extent.value, found.extent.length, end);
}

std::string CDXProperty::name()
{
    if (_is_id)
        return "id";
    return _info ? _info->name : std::string();
}
