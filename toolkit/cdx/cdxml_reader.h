// CDXMLReader: parses a CDXML text (the rest of the scanner) and hands it out through the
// same element tree as the binary reader: XML elements are the elements, their attributes
// the properties, names and values exactly as the text spells them.
#pragma once

#include <memory>

#include "base/exception.h"
#include "cdx/cdx_reader.h"

namespace tinyxml2
{
    class XMLDocument;
}

namespace velmor
{
    class CDXMLReader : public CDXReader
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "CDXML reader: ");

        explicit CDXMLReader(Scanner& scanner);
        static std::unique_ptr<CDXMLReader> create(Scanner& scanner);

        // The document's first element, normally "CDXML"; invalid when it has none.
        std::unique_ptr<BaseCDXElement> rootElement() override;
        // Fails with "XML parsing error: %s" on malformed or empty text and on elements
        // nested beyond the parser's depth limit of 100 (98 elements, the root included),
        // which bounds every walk of the tree.
        void parse() override;
        ~CDXMLReader() override;

    private:
        std::unique_ptr<tinyxml2::XMLDocument> _document;
    };
}
