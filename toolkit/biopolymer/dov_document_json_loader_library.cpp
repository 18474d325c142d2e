// DovDocumentJsonLoader::loadMonomerLibrary: a document of monomer templates and group
// templates read into a monomer template library.
#include "biopolymer/dov_document_json_loader.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/cancellation_poll.h"
#include "base/reader_failures.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "biopolymer/monomer_template_library.h"
#include "document/molecule_json_loader.h"

namespace velmor
{
    namespace
    {
        // The result points into the parsed JSON, so it stays valid as long as that document lives
        // unchanged. The argument must already be known to be an object, because FindMember
        // requires one.
        const rapidjson::Value* find(const rapidjson::Value& object, const char* key)
        {
            auto found = object.FindMember(key);
            return found == object.MemberEnd() ? nullptr : &found->value;
        }

        // Supplies the word for the "got %s" part of an error. Its caller has already skipped null
        // and accepted objects, so "unknown" is a fallback for those two kinds.
        const char* kindOf(const rapidjson::Value& value)
        {
            if (value.IsBool())
                return "boolean";
            if (value.IsNumber())
                return "number";
            if (value.IsString())
                return "string";
            return value.IsArray() ? "array" : "unknown";
        }

        // The first reference name, in name order, that lists id and starts with prefix.
        const std::string* refOf(const std::map<std::string, std::string>& idByRef, const std::string& id,
                                 const std::string& prefix)
        {
            // The map iterates in name order, so the first hit is the smallest name. With prefix
            // "P-" and both "P-a" and "P-b" listing id "A", the answer is "P-a". A name shorter
            // than the prefix compares unequal and is passed over.
            for (const auto& entry : idByRef)
                if (entry.second == id && entry.first.compare(0, prefix.size(), prefix) == 0)
                    return &entry.first;
            return nullptr;
        }
    }

    // Works in stages: collect the referenced objects and their ids, add the monomer templates,
    // then add the group templates. Nothing here takes back templates already added when a later
    // one fails.
    void DovDocumentJsonLoader::loadMonomerLibrary(const std::string& text, MonomerTemplateLibrary& library)
    {
        withContainerFailuresAs<Error>([&] {
            rapidjson::Document json;
            try
            {
                parseText(text, json);
            }
            catch (Error&)
            {
                // The parser's own message and offset are dropped here, so a syntax error and too
                // deep nesting both surface as this one text, under the molecule loader's error
                // type.
                throw MoleculeJsonLoader::Error("Invalid JSON input");
            }
            const rapidjson::Value* root = json.IsObject() ? find(json, "root") : nullptr;
            if (root == nullptr || !root->IsObject())
                throw MoleculeJsonLoader::Error("Invalid JSON input");

            // These pointers refer into json, which is declared in the same lambda and not
            // modified after parsing, so they hold for both passes below.
            std::vector<const rapidjson::Value*> templates;
            std::map<std::string, std::string> idByRef;
            CancellationPoll poll(16);
            // Without a "templates" member nothing is collected, both passes run over an empty
            // list, and the load succeeds without adding anything.
            if (const rapidjson::Value* list = find(*root, "templates"))
            {
                if (!list->IsArray())
                    throw Error("\"templates\" is not an array");
                for (const rapidjson::Value& element : list->GetArray())
                {
                    if (poll.cancelled())
                        throw Error("reading the library has been cancelled: %s", poll.message());
                    const rapidjson::Value* ref = element.IsObject() ? find(element, "$ref") : nullptr;
                    if (ref == nullptr || !ref->IsString())
                        throw Error("a template reference has no string \"$ref\"");
                    const std::string name(ref->GetString(), ref->GetStringLength());
                    const rapidjson::Value* object = find(json, name.c_str());
                    // A reference to an absent or null member is skipped silently, while a member
                    // of another wrong kind is an error.
                    if (object == nullptr || object->IsNull())
                        continue;
                    if (!object->IsObject())
                        throw MoleculeJsonLoader::Error("Template reference '%s' points to invalid value (expected object, "
                                                        "got %s). This may indicate corrupted DOV JSON data.",
                                                        name.c_str(), kindOf(*object));
                    const rapidjson::Value* id = find(*object, "id");
                    if (id == nullptr)
                        throw MoleculeJsonLoader::Error("Template reference '%s' points to object missing required 'id' "
                                                        "field. This may indicate corrupted DOV JSON data.",
                                                        name.c_str());
                    if (!id->IsString())
                        throw Error("template '%s' has an \"id\" that is not a string", name.c_str());
                    idByRef.emplace(name, std::string(id->GetString(), id->GetStringLength()));
                    templates.push_back(object);
                }
            }

            // An object whose "type" is missing, not a string or some other word matches neither
            // pass and is left out without an error.
            auto isOfType = [](const rapidjson::Value& object, const char* type) {
                const rapidjson::Value* value = find(object, "type");
                return value != nullptr && value->IsString() && *value == type;
            };
            // A reference name that lists another template's id may also be a template's own
            // default reference: a name already in use is not taken again, so that the library
            // writes every template under a name of its own.
            std::set<std::string> used;
            for (const auto& entry : library.monomerTemplates())
                used.insert(entry.second.ref());
            // Monomer templates go in first, whatever their place in the list, because a group is
            // made from member templates found in the library. A group may therefore be listed
            // before its members.
            for (const rapidjson::Value* object : templates)
            {
                if (!isOfType(*object, "monomerTemplate"))
                    continue;
                MonomerTemplate& added = parseMonomerTemplate(*object, library);
                const std::string* ref = refOf(idByRef, added.id(), MonomerTemplate::ref_prefix);
                // If the chosen name is taken, the template keeps the reference it already has; a
                // second matching name is not tried.
                if (ref != nullptr && used.count(*ref) == 0)
                    added.setRef(*ref);
                // Recorded after the possible setRef, so the set holds the name the template
                // really ends up with, be it adopted or its own.
                used.insert(added.ref());
            }

            const std::string prefix = MonomerTemplate::ref_prefix;
            // The table wins over the prefix rule. If "monomerTemplate-1" is listed with id "Ala",
            // it gives "Ala"; an unlisted "monomerTemplate-Gly" loses its prefix and gives "Gly";
            // a plain "Gly" comes back unchanged.
            auto templateIdOf = [&idByRef, &prefix](const std::string& name) {
                auto found = idByRef.find(name);
                if (found != idByRef.end())
                    return found->second;
                return name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
            };
            for (const rapidjson::Value* object : templates)
            {
                if (!isOfType(*object, "monomerGroupTemplate"))
                    continue;
                MonomerGroupTemplate& group = parseMonomerGroupTemplate(*object, library, templateIdOf);
                const std::string* ref = refOf(idByRef, group.id(), MonomerGroupTemplate::ref_prefix);
                // Groups share the set of used names with the monomer templates, so a group cannot
                // adopt a name given out in the first pass.
                if (ref != nullptr && used.count(*ref) == 0)
                    group.setRef(*ref);
                used.insert(group.ref());
            }
        });
    }
}
