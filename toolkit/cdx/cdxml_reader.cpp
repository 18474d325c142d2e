/*
 * Parses the buffered text into one tinyxml2 document and hands out views into it; until parse()
 * has succeeded there is no tree to walk.
 */
#include "cdx/cdxml_reader.h"

#include <tinyxml2.h>

#include "cdx/cdxml_element.h"

using namespace velmor;

static_assert(TINYXML2_MAX_ELEMENT_DEPTH <= 100, "CDXML element nesting must stay bounded");

CDXMLReader::CDXMLReader(Scanner& scanner)
    : CDXReader(scanner), _document(std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE))
{
}

std::unique_ptr<CDXMLReader> CDXMLReader::create(Scanner& scanner)
{
    return std::make_unique<CDXMLReader>(scanner);
}

// Defined here because unique_ptr needs the complete XMLDocument to delete it, and the header only
// declares the class.
CDXMLReader::~CDXMLReader() = default;

void CDXMLReader::parse()
{
    // The text ends at its first NUL byte, as a C string would.
    if (_document->Parse(_buffer.c_str()) != tinyxml2::XML_SUCCESS)
        throw Error("XML parsing error: %s", _document->ErrorStr());
}

std::unique_ptr<BaseCDXElement> CDXMLReader::rootElement()
{
    return std::make_unique<CDXMLElement>(_document->FirstChildElement());
}
