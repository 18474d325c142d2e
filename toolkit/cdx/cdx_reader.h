// CDXReader: reads a binary CDX document (the bytes from the scanner's position to its
// end, the first of them starting the document object) and hands it out as the element
// tree the CDX and CDXML loaders walk. Also the base of the XML reader, CDXMLReader.
#pragma once

#include <memory>
#include <string>

namespace velmor
{
    class BaseCDXElement;
    class Scanner;

    class CDXReader
    {
    public:
        // Reads the rest of the scanner whole; nothing is interpreted yet.
        explicit CDXReader(Scanner& scanner);
        static std::unique_ptr<CDXReader> create(Scanner& scanner);

        CDXReader(const CDXReader&) = delete;
        CDXReader& operator=(const CDXReader&) = delete;

        // The document object; fails with CDXElement::Error when the input is too short to
        // hold an object's tag and id.
        virtual std::unique_ptr<BaseCDXElement> rootElement();
        // Binary input needs no preparation; the XML reader parses here.
        virtual void parse();
        virtual ~CDXReader();

    protected:
        std::string _buffer;
        Scanner* _scanner;
    };
}
