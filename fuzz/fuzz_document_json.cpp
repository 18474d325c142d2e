// Fuzz target: the editor document JSON reader (whose failures are its own errors, never a
// lookup's or a container's), the document written and read back (our own text must read,
// and write the same again), the document's molecule; the template and group template
// readers over the text's objects; and the library reader over the whole text, its library
// written, read back and written the same again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "base/exception.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "biopolymer/dov_document.h"
#include "biopolymer/dov_document_json_loader.h"
#include "biopolymer/dov_document_json_saver.h"
#include "biopolymer/monomer_template_library.h"
#include "fuzz_input.h"

using namespace velmor;

namespace
{
    std::string written(const DovDocument& document)
    {
        std::string text;
        StringOutput output(text);
        DovDocumentJsonSaver(output).saveDovDocument(document);
        return text;
    }

    [[noreturn]] void finding(const char* what, const std::string& text, const char* message)
    {
        std::fprintf(stderr, "document round trip: %s: %s\n---- written text ----\n%s\n----\n", what, message,
                     text.c_str());
        std::abort();
    }

    void document(const std::string& input)
    {
        DovDocument first;
        try
        {
            DovDocumentJsonLoader().parseJson(input, first);
        }
        // The reader's errors are answers; a lookup or container failure it let out (or any
        // standard library exception, which escapes) is a finding.
        catch (Exception& e)
        {
            const std::string message = e.message();
            if (zolta_fuzz::internalMessage(message, input) || message.find("map::at") != std::string::npos)
                finding("the reader let an unchecked failure out", input, e.message());
            return;
        }
        // A monomer or an option naming a template the document lacks ends the reading with
        // the model's out-of-range error, which is an answer too; any other one is a finding.
        catch (const std::out_of_range& e)
        {
            if (std::string(e.what()) != "invalid map<K, T> key")
                finding("the reader let an unchecked failure out", input, e.what());
            return;
        }

        std::string once;
        try
        {
            once = written(first);
        }
        catch (Exception&)
        {
            return;
        }
        DovDocument second;
        try
        {
            DovDocumentJsonLoader().parseJson(once, second);
        }
        catch (std::exception& e)
        {
            finding("our own text is not readable", once, e.what());
        }
        const std::string twice = written(second);
        if (twice != once)
            finding("the second writing differs", twice, once.c_str());

        try
        {
            second.getBaseMolecule();
        }
        catch (Exception&)
        {
        }
        catch (std::out_of_range&)
        {
        }
    }

    void library(const std::string& input)
    {
        rapidjson::Document json;
        json.Parse(input.c_str(), input.size());
        if (json.HasParseError() || !json.IsObject())
            return;
        MonomerTemplateLibrary library;
        for (const char* kind : {"monomerTemplate", "monomerGroupTemplate"})
            for (auto& member : json.GetObject())
            {
                if (!member.value.IsObject())
                    continue;
                auto type = member.value.FindMember("type");
                if (type == member.value.MemberEnd() || !type->value.IsString() || type->value != kind)
                    continue;
                try
                {
                    if (std::string(kind) == "monomerTemplate")
                        DovDocumentJsonLoader::parseMonomerTemplate(member.value, library);
                    else
                        DovDocumentJsonLoader::parseMonomerGroupTemplate(member.value, library);
                }
                catch (Exception&)
                {
                }
            }
        std::string text;
        try
        {
            StringOutput output(text);
            DovDocumentJsonSaver(output).saveMonomerLibrary(library);
        }
        catch (Exception&)
        {
        }
    }

    std::string writtenLibrary(const MonomerTemplateLibrary& library)
    {
        std::string text;
        StringOutput output(text);
        DovDocumentJsonSaver(output).saveMonomerLibrary(library);
        return text;
    }

    // The library reader over the whole text; a library it reads writes a text that reads
    // back to the same library.
    void libraryDocument(const std::string& input)
    {
        MonomerTemplateLibrary library;
        std::string once;
        try
        {
            DovDocumentJsonLoader::loadMonomerLibrary(input, library);
            once = writtenLibrary(library);
        }
        catch (Exception&)
        {
            return;
        }
        MonomerTemplateLibrary again;
        try
        {
            DovDocumentJsonLoader::loadMonomerLibrary(once, again);
        }
        catch (std::exception& e)
        {
            finding("our own library is not readable", once, e.what());
        }
        const std::string twice = writtenLibrary(again);
        if (twice != once)
            finding("the library's second writing differs", twice, once.c_str());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    document(input);
    library(input);
    libraryDocument(input);
    return 0;
}
