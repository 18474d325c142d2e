/*
 * Takes the whole input into one buffer and describes the root object by raw pointers into it, so
 * the reader has to outlive whatever still reads through them.
 */
#include "cdx/cdx_reader.h"

#include "base/scanner.h"
#include "cdx/cdx_element.h"
#include "cdx/cdx_walk.h"

using namespace velmor;

CDXReader::CDXReader(Scanner& scanner) : _scanner(&scanner)
{
    scanner.readAll(_buffer);
}

std::unique_ptr<CDXReader> CDXReader::create(Scanner& scanner)
{
    return std::make_unique<CDXReader>(scanner);
}

CDXReader::~CDXReader() = default;

void CDXReader::parse()
{
}

std::unique_ptr<BaseCDXElement> CDXReader::rootElement()
{
    // A tag and a 32-bit id at the least.
    if (_buffer.size() < 6)
        throw CDXElement::Error("a document of %zu bytes is too short to hold an object", _buffer.size());
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(_buffer.data());
    const uint8_t* end = begin + _buffer.size();
    // The size counts from the id, behind the tag: a 6-byte document gives 4, an id without
    // content.
    return std::make_unique<CDXElement>(CdxWalk::u16(begin), begin + 2, static_cast<uint32_t>(_buffer.size() - 2), end,
                                        0);
}
