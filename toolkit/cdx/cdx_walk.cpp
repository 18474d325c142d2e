/*
 * Holds the failures of the inline steps, each thrown as a CDXElement::Error, and the walk that
 * finds where an object ends by counting open objects.
 */
#include "cdx/cdx_walk.h"

#include "cdx/cdx_element.h"

using namespace velmor;

void CdxWalk::_failTag()
{
    throw CDXElement::Error("the data ends before the end tag of an object");
}

void CdxWalk::_failHeader()
{
    throw CDXElement::Error("the data ends inside the header of a property");
}

void CdxWalk::_failLongHeader(uint16_t tag)
{
    throw CDXElement::Error("the data ends inside the header of property %u", tag);
}

void CdxWalk::_failLength(uint16_t tag, uint64_t length)
{
    throw CDXElement::Error("property %u of %llu bytes runs past the end of the data", tag,
                            static_cast<unsigned long long>(length));
}

void CdxWalk::_failCancelled(CancellationPoll& cancellation)
{
    throw CDXElement::Error("reading has been cancelled: %s", cancellation.message());
}

const uint8_t* CdxWalk::skipObject(const uint8_t* q, const uint8_t* end, CancellationPoll& cancellation)
{
    if (_available(q, end) < 4)
        throw CDXElement::Error("the data ends inside the id of an object");
    const uint8_t* t = q + 4;
    // The object itself counts as open. An id, an empty child and two end tags take 4 + 6 + 2 + 2
    // bytes, so the result is q + 14.
    uint64_t open = 1;
    while (true)
    {
        // Polled for each tag, so a long object can be cancelled midway.
        poll(cancellation);
        const uint16_t tag = tagAt(t, end);
        if (tag == 0)
        {
            t += 2;
            if (--open == 0)
                return t;
        }
        else if (isObjectTag(tag))
        {
            if (_available(t, end) < 6)
                throw CDXElement::Error("the data ends inside the id of an object");
            // Two bytes of tag and four of id; the child's contents follow directly.
            t += 6;
            ++open;
        }
        else
            t = property(t, end).next;
    }
}
