// Shared by the CDX and CDXML fuzz targets: a reader over the input, and a walk that asks
// everything of every element and property of its tree. A toolkit error is an answer;
// anything else (a sanitizer report, a standard library exception) is a finding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "cdx/base_cdx_element.h"
#include "cdx/base_cdx_property.h"

namespace zolta_fuzz
{
    inline void walkCdxElement(velmor::BaseCDXElement& element)
    {
        element.name();
        element.getText();
        for (auto p = element.firstProperty(); p->isValid(); p = p->next())
        {
            p->name();
            try
            {
                p->value();
            }
            catch (velmor::Exception&)
            {
            }
        }
        element.findProperty("id");
        // Both trees bound their depth (the binary reader's object limit, the XML parser's
        // element limit), so this recursion is bounded too.
        for (auto child = element.firstChildElement(); child->isValid(); child = child->nextSiblingElement())
            walkCdxElement(*child);
    }

    template <typename Reader> void walkCdxTree(const uint8_t* data, size_t size)
    {
        try
        {
            velmor::BufferScanner scanner(data, static_cast<int>(size));
            auto reader = Reader::create(scanner);
            reader->parse();
            auto root = reader->rootElement();
            if (root->isValid())
                walkCdxElement(*root);
        }
        catch (velmor::Exception&)
        {
        }
    }
}
