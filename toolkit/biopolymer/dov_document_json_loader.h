// DovDocumentJsonLoader: reads editor JSON objects into the editor document model. For now
// the "monomerTemplate" object, into a template that a creation step makes (a library's,
// or one of the caller's choosing); the monomer library's conversions use it.
#pragma once

#include <functional>
#include <string>

#include "base/exception.h"
#include "base/rapidjson_config.h"
#include <rapidjson/fwd.h>

namespace velmor
{
    class IdtAlias;
    class MonomerTemplate;
    class MonomerTemplateLibrary;

    class DovDocumentJsonLoader
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "DovDocument json loader: ");

        // (id, class name, IDT names, unresolved) -> the template to fill.
        using CreateTemplate =
            std::function<MonomerTemplate&(const std::string&, const std::string&, const IdtAlias&, bool)>;

        static MonomerTemplate& parseMonomerTemplate(const rapidjson::Value& value, const CreateTemplate& create);
        static MonomerTemplate& parseMonomerTemplate(const rapidjson::Value& value, MonomerTemplateLibrary& library);
        // The "idtAliases" object; owner names the template in the error for a missing base.
        static IdtAlias parseIdtAlias(const rapidjson::Value& value, const char* ownerFormat, const std::string& owner);
    };
}
