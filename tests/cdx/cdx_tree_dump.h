// Test helpers over the CDX element tree: readers over bytes, and an outline of a whole
// tree (each element's name, its properties with their values, the text of style runs),
// which is how the tests compare walks and both encodings of one drawing.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "base/buffer_scanner.h"
#include "cdx/base_cdx_element.h"
#include "cdx/base_cdx_property.h"
#include "cdx/cdx_reader.h"
#include "cdx/cdxml_reader.h"

namespace cdx_test
{
    // A reader with the scanner it reads (the reader keeps a copy of the bytes).
    template <typename Reader> struct Opened
    {
        explicit Opened(const std::string& bytes)
            : scanner(bytes.data(), static_cast<int>(bytes.size())), reader(Reader::create(scanner))
        {
            reader->parse();
        }

        std::unique_ptr<velmor::BaseCDXElement> root()
        {
            return reader->rootElement();
        }

        velmor::BufferScanner scanner;
        std::unique_ptr<Reader> reader;
    };

    using Binary = Opened<velmor::CDXReader>;
    using Xml = Opened<velmor::CDXMLReader>;

    // The colour and font tables are elements in CDXML and properties in binary CDX.
    inline bool isTable(const std::string& name)
    {
        return name == "colortable" || name == "fonttable";
    }

    // inPlace: step with BaseCDXProperty::step and BaseCDXElement::step, which move a view
    // in place where they can, instead of taking a new view from next() and
    // nextSiblingElement(); both walks must give the same outline.
    inline void outline(velmor::BaseCDXElement& element, int depth, std::string& out, bool skipRootId,
                        bool inPlace = false)
    {
        out += std::string(depth, ' ') + element.name();
        bool first = true;
        auto nextProperty = [inPlace](std::unique_ptr<velmor::BaseCDXProperty>& p) {
            if (inPlace)
                velmor::BaseCDXProperty::step(p);
            else
                p = p->next();
        };
        auto nextChild = [inPlace](std::unique_ptr<velmor::BaseCDXElement>& child) {
            if (inPlace)
                velmor::BaseCDXElement::step(child);
            else
                child = child->nextSiblingElement();
        };
        for (auto p = element.firstProperty(); p->isValid(); nextProperty(p), first = false)
        {
            const std::string name = p->name();
            if ((first && skipRootId && depth == 0 && name == "id") || isTable(name))
                continue;
            out += " " + name + "=\"" + p->value() + "\"";
        }
        if (element.name() == "s")
            out += " text=\"" + element.getText() + "\"";
        out += "\n";
        for (auto child = element.firstChildElement(); child->isValid(); nextChild(child))
            if (!isTable(child->name()))
                outline(*child, depth + 1, out, skipRootId, inPlace);
    }

    // skipRootId: leave out the document object's id, which CDXML does not write.
    inline std::string outline(velmor::BaseCDXElement& root, bool skipRootId = false, bool inPlace = false)
    {
        std::string out;
        outline(root, 0, out, skipRootId, inPlace);
        return out;
    }
}
