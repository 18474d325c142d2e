#include "cdx/cdx_walk.h"

#include "cdx/cdx_element.h"

using namespace velmor;

namespace
{
    uint64_t available(const uint8_t* p, const uint8_t* end)
    {
        return p < end ? static_cast<uint64_t>(end - p) : 0;
    }
}

uint16_t CdxWalk::tagAt(const uint8_t* t, const uint8_t* end)
{
    if (available(t, end) < 2)
        throw CDXElement::Error("the data ends before the end tag of an object");
    return u16(t);
}

CdxWalk::Extent CdxWalk::property(const uint8_t* t, const uint8_t* end)
{
    const uint64_t room = available(t, end);
    if (room < 4)
        throw CDXElement::Error("the data ends inside the header of a property");
    const uint16_t tag = u16(t);
    uint64_t length = u16(t + 2);
    uint64_t header = 4;
    if (length == 0xFFFF)
    {
        if (room < 8)
            throw CDXElement::Error("the data ends inside the header of property %u", tag);
        length = u32(t + 4);
        header = 8;
    }
    if (header + length > room)
        throw CDXElement::Error("property %u of %llu bytes runs past the end of the data", tag,
                                static_cast<unsigned long long>(length));
    return {t + header, static_cast<uint32_t>(length), t + header + length};
}

const uint8_t* CdxWalk::skipObject(const uint8_t* q, const uint8_t* end, CancellationPoll& cancellation)
{
    if (available(q, end) < 4)
        throw CDXElement::Error("the data ends inside the id of an object");
    const uint8_t* t = q + 4;
    uint64_t open = 1;
    while (true)
    {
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
            if (available(t, end) < 6)
                throw CDXElement::Error("the data ends inside the id of an object");
            t += 6;
            ++open;
        }
        else
            t = property(t, end).next;
    }
}

void CdxWalk::poll(CancellationPoll& cancellation, unsigned steps)
{
    if (cancellation.cancelled(steps))
        throw CDXElement::Error("reading has been cancelled: %s", cancellation.message());
}
