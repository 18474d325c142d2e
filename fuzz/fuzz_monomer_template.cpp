// Fuzz target: the editor JSON "monomerTemplate" reader into a template library, and every
// template that reads turned into a template group (with and without leaving-group labels)
// and back into a template of a fresh library.
#include <cstdint>
#include <memory>
#include <string>

#include "base/exception.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "biopolymer/dov_document_json_loader.h"
#include "biopolymer/monomer_template_library.h"
#include "fuzz_input.h"
#include "molecule/molecule_tgroups.h"

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (zolta_fuzz::tooLarge(size))
        return 0;
    rapidjson::Document document;
    document.Parse(reinterpret_cast<const char*>(data), size);
    if (document.HasParseError() || !document.IsObject())
        return 0;

    MonomerTemplateLibrary library;
    // A document of templates, or one template object alone.
    for (auto& member : document.GetObject())
    {
        try
        {
            if (member.value.IsObject())
                DovDocumentJsonLoader::parseMonomerTemplate(member.value, library);
        }
        catch (Exception&)
        {
        }
    }
    try
    {
        DovDocumentJsonLoader::parseMonomerTemplate(document, library);
    }
    catch (Exception&)
    {
    }

    MonomerTemplateLibrary again;
    for (const auto& entry : library.monomerTemplates())
    {
        for (bool labels : {false, true})
        {
            try
            {
                std::unique_ptr<TGroup> group = entry.second.getTGroup(labels);
                if (!labels)
                    again.addMonomerTemplate(*group, IdtAlias());
            }
            catch (Exception&)
            {
            }
        }
    }
    return 0;
}
