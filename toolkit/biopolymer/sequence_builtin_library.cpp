/*
 * Turns the built-in JSON template document into entries of a monomer library. addBuiltinTemplates
 * parses the text, gives the phosphate an IDT alias and then hands each fitting member to the
 * document loader's template parser. builtinTemplateLibrary runs it once on a library of its own
 * and returns that same object on later calls.
 */
#include "biopolymer/sequence_builtin_library.h"

#include <cstring>

#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "biopolymer/dov_document_json_loader.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/monomer_templates_document.h"

namespace velmor
{
    void addBuiltinTemplates(MonomerTemplateLibrary& library)
    {
        rapidjson::Document document;
        document.Parse(monomerTemplatesDocument());
        if (document.HasParseError() || !document.IsObject())
            return;
        // The phosphate is what IDT writes as /5Phos/, /iPhos/ and /3Phos/: a strand that
        // begins or ends with a phosphate reads into the built-in one.
        auto phosphate = document.FindMember("monomerTemplate-P");
        // Has to come before the loop below, which parses the changed member. Aliases that the
        // document already gives are kept.
        if (phosphate != document.MemberEnd() && phosphate->value.IsObject() &&
            !phosphate->value.HasMember("idtAliases"))
        {
            rapidjson::Value aliases(rapidjson::kObjectType);
            aliases.AddMember("base", "Phos", document.GetAllocator());
            phosphate->value.AddMember("idtAliases", aliases, document.GetAllocator());
        }
        for (auto& member : document.GetObject())
        {
            const rapidjson::Value& value = member.value;
            if (!value.IsObject())
                continue;
            auto type = value.FindMember("type");
            auto id = value.FindMember("id");
            // An id the library already holds is passed over, so a caller's own template wins over
            // the built-in one.
            if (type == value.MemberEnd() || !type->value.IsString() ||
                std::strcmp(type->value.GetString(), "monomerTemplate") != 0 || id == value.MemberEnd() ||
                !id->value.IsString() || library.monomerTemplates().count(id->value.GetString()) != 0)
                continue;
            DovDocumentJsonLoader::parseMonomerTemplate(value, library);
        }
    }

    MonomerTemplateLibrary& builtinTemplateLibrary()
    {
        // Initialised once even when several threads arrive together, and never deleted, so
        // references to it stay valid while other static objects are destroyed at exit.
        static MonomerTemplateLibrary* const library = [] {
            auto* made = new MonomerTemplateLibrary();
            addBuiltinTemplates(*made);
            return made;
        }();
        return *library;
    }
}
