#include "biopolymer/dov_document_json_loader.h"

#include "base/cancellation_poll.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "biopolymer/monomer_template.h"
#include "biopolymer/monomer_template_library.h"

namespace velmor
{
    namespace
    {
        std::string stringOf(const rapidjson::Value& value, const char* key)
        {
            if (!value.IsString())
                throw DovDocumentJsonLoader::Error("\"%s\" is not a string", key);
            return std::string(value.GetString(), value.GetStringLength());
        }

        const rapidjson::Value* member(const rapidjson::Value& object, const char* key)
        {
            auto found = object.FindMember(key);
            return found == object.MemberEnd() ? nullptr : &found->value;
        }
    }

    IdtAlias DovDocumentJsonLoader::parseIdtAlias(const rapidjson::Value& value, const char* ownerFormat,
                                                  const std::string& owner)
    {
        if (!value.IsObject())
            throw Error("\"idtAliases\" is not an object");
        std::string base;
        if (const rapidjson::Value* baseValue = member(value, "base"))
            base = stringOf(*baseValue, "base");
        if (base.empty())
            throw Error(ownerFormat, owner.c_str());
        IdtAlias alias(base);
        if (const rapidjson::Value* modifications = member(value, "modifications"))
        {
            if (!modifications->IsObject())
                throw Error("\"modifications\" is not an object");
            std::string names[3];
            const char* keys[3] = {"endpoint5", "internal", "endpoint3"};
            for (int i = 0; i < 3; i++)
                if (const rapidjson::Value* name = member(*modifications, keys[i]))
                    names[i] = stringOf(*name, keys[i]);
            alias.setModifications(names[0], names[1], names[2]);
        }
        return alias;
    }

    MonomerTemplate& DovDocumentJsonLoader::parseMonomerTemplate(const rapidjson::Value& value,
                                                                 const CreateTemplate& create)
    {
        if (!value.IsObject())
            throw Error("a monomer template is not an object");
        const rapidjson::Value* idValue = member(value, "id");
        if (idValue == nullptr)
            throw Error("Monomer template without id");
        const std::string id = stringOf(*idValue, "id");
        const rapidjson::Value* classValue = member(value, "class");
        if (classValue == nullptr)
            throw Error("Monomer template without class");
        const std::string className = stringOf(*classValue, "class");

        IdtAlias idtAlias;
        if (const rapidjson::Value* aliases = member(value, "idtAliases"))
            idtAlias = parseIdtAlias(*aliases, "Monomer template %s contains IDT alias without base.", id);
        const rapidjson::Value* unresolvedValue = member(value, "unresolved");
        const bool unresolved = unresolvedValue != nullptr && unresolvedValue->IsTrue();

        // Everything is checked before the template is made, so that a failing object
        // leaves nothing half-filled behind.
        struct Point
        {
            std::string id;
            int atom;
            const rapidjson::Value* object;
        };
        std::vector<Point> points;
        if (const rapidjson::Value* array = member(value, "attachmentPoints"))
        {
            if (!array->IsArray())
                throw Error("\"attachmentPoints\" is not an array");
            int side = 3;
            for (rapidjson::SizeType position = 0; position < array->Size(); position++)
            {
                const rapidjson::Value& object = (*array)[position];
                if (!object.IsObject())
                    throw Error("an attachment point is not an object");
                std::string pointId;
                if (const rapidjson::Value* type = member(object, "type"))
                {
                    const std::string typeName = stringOf(*type, "type");
                    if (typeName == "left")
                        pointId = "R1";
                    else if (typeName == "right")
                        pointId = "R2";
                    else if (typeName == "side")
                        pointId = "R" + std::to_string(side++);
                    else
                        throw Error("Unknown attachment point type %s", typeName.c_str());
                }
                else if (const rapidjson::Value* label = member(object, "label"))
                    pointId = stringOf(*label, "label");
                else
                    pointId = "R" + std::to_string(position + 1);
                int atom = 0;
                if (const rapidjson::Value* atomValue = member(object, "attachmentAtom"))
                {
                    if (!atomValue->IsInt())
                        throw Error("\"attachmentAtom\" is not an integer");
                    atom = atomValue->GetInt();
                }
                points.push_back({pointId, atom, &object});
            }
        }
        std::vector<std::string> modificationTypes;
        if (const rapidjson::Value* types = member(value, "modificationTypes"))
        {
            if (!types->IsArray())
                throw Error("\"modificationTypes\" is not an array");
            for (const auto& type : types->GetArray())
                modificationTypes.push_back(stringOf(type, "modificationTypes"));
        }

        MonomerTemplate& result = create(id, className, idtAlias, unresolved);
        result.parseOptsFromDov(value);
        for (const std::string& type : modificationTypes)
            result.addModificationType(type);
        if (const rapidjson::Value* atoms = member(value, "atoms"))
            result.parseAtoms(*atoms);
        if (const rapidjson::Value* bonds = member(value, "bonds"))
            result.parseBonds(*bonds);
        CancellationPoll poll;
        for (const Point& point : points)
        {
            if (poll.cancelled())
                throw Error("reading a monomer template has been cancelled: %s", poll.message());
            DovAttachmentPoint& target = result.AddAttachmentPointId(point.id, point.atom);
            target.parseOptsFromDov(*point.object);
            const rapidjson::Value* leaving = member(*point.object, "leavingGroup");
            if (leaving == nullptr)
                continue;
            const rapidjson::Value* atoms = leaving->IsObject() ? member(*leaving, "atoms") : nullptr;
            if (atoms == nullptr || !atoms->IsArray())
                throw Error("\"leavingGroup\" needs an \"atoms\" array");
            std::vector<int> list;
            for (const auto& atom : atoms->GetArray())
            {
                if (!atom.IsInt())
                    throw Error("a leaving group atom is not an integer");
                list.push_back(atom.GetInt());
            }
            target.setLeavingGroup(list);
        }
        return result;
    }

    MonomerTemplate& DovDocumentJsonLoader::parseMonomerTemplate(const rapidjson::Value& value,
                                                                 MonomerTemplateLibrary& library)
    {
        return parseMonomerTemplate(value, [&library](const std::string& id, const std::string& className,
                                                      const IdtAlias& idtAlias, bool unresolved) -> MonomerTemplate& {
            return library.addMonomerTemplate(id, className, idtAlias, unresolved);
        });
    }
}
