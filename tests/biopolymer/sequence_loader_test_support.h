// One text read by a sequence loader into an editor document, and the table checks that the
// reader tests make of it: the monomers and connections a text reads into, the error a text
// is refused with, and the template made for a name no library knows.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "base/buffer_scanner.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_builtin_library.h"
#include "biopolymer/sequence_loader.h"
#include "sequence_document_text.h"

namespace sequence_test
{
    // The text, its scanner, the template library the loader reads against (the built-in
    // templates unless asked for an empty one), and the document it reads into.
    struct LoadedText
    {
        explicit LoadedText(const std::string& input, bool builtinTemplates = true)
            : text(input), scanner(text.c_str()), loader(scanner, library)
        {
            if (builtinTemplates)
                velmor::addBuiltinTemplates(library);
        }

        std::string text;
        velmor::BufferScanner scanner;
        velmor::MonomerTemplateLibrary library;
        velmor::SequenceLoader loader;
        velmor::DovDocument document;
    };

    // A loaded text that load() reads with the given reader.
    template <void (velmor::SequenceLoader::*Read)(velmor::DovDocument&)>
    struct ReadBy : LoadedText
    {
        using LoadedText::LoadedText;

        void load()
        {
            (loader.*Read)(document);
        }
    };

    struct LayoutCase
    {
        const char* text;
        const char* monomers;
        const char* connections;
    };

    // Loaded is built from a text and reads it with load().
    template <typename Loaded, std::size_t N>
    void expectLayouts(const LayoutCase (&cases)[N])
    {
        for (const LayoutCase& c : cases)
        {
            Loaded loaded(c.text);
            loaded.load();
            EXPECT_EQ(c.monomers, monomersOf(loaded.document)) << c.text;
            EXPECT_EQ(c.connections, connectionsOf(loaded.document)) << c.text;
        }
    }

    struct ErrorCase
    {
        const char* text;
        const char* message;
    };

    template <typename Loaded, std::size_t N>
    void expectErrors(const ErrorCase (&cases)[N])
    {
        for (const ErrorCase& c : cases)
        {
            Loaded loaded(c.text);
            EXPECT_EQ(c.message, errorOf([&] { loaded.load(); })) << c.text;
        }
    }

    // Read by Loaded, a name no library knows becomes the unresolved CHEM template id with
    // that many points.
    template <typename Loaded>
    void expectUnknownTemplate(const std::string& text, const std::string& id, std::size_t points)
    {
        Loaded loaded(text);
        loaded.load();
        const velmor::MonomerTemplate& made = loaded.document.templates().at(id);
        EXPECT_EQ(velmor::MonomerClass::CHEM, made.monomerClass());
        EXPECT_TRUE(made.unresolved());
        EXPECT_EQ(points, made.attachmentPoints().size());
    }
}
