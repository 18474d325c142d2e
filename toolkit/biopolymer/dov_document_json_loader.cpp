/*
 * Turns parsed JSON values into monomer templates, ambiguous monomer templates and monomer group
 * templates that live in a library or a document. The readers copy the identifying fields into
 * locals, checking their JSON types, then have the owner create the object and fill in the
 * remaining parts through the reference they get back. Creation goes through callbacks for plain
 * templates and groups, so one parsing body serves different owners. Malformed input ends in an
 * Error exception, not in a default value. For a library, the plain templates must be read before
 * the groups that name them, since the group reader looks up its members there.
 */
#include "biopolymer/dov_document_json_loader.h"

#include <cfloat>

#include "base/cancellation_poll.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "biopolymer/dov_document.h"
#include "biopolymer/monomer_group_template.h"
#include "biopolymer/monomer_template.h"
#include "biopolymer/monomer_template_library.h"

namespace velmor
{
    namespace
    {
        // The key serves only the error text. The length is passed on explicitly, so a string with
        // an embedded zero character is kept whole and not cut at it.
        std::string stringOf(const rapidjson::Value& value, const char* key)
        {
            if (!value.IsString())
                throw DovDocumentJsonLoader::Error("\"%s\" is not a string", key);
            return std::string(value.GetString(), value.GetStringLength());
        }

        // A weight of an ambiguous monomer option, within the range of a float.
        float weightOf(const rapidjson::Value& value, const char* key)
        {
            // Integers and fractions both pass here, so 1 and 0.5 are equally good weights; a
            // number written as a string is refused.
            if (!value.IsNumber())
                throw DovDocumentJsonLoader::Error("\"%s\" is not a number", key);
            const double number = value.GetDouble();
            // The test is written as a negation so that NaN, for which both comparisons are false,
            // is refused together with the infinities. It has to come before the cast, because
            // converting a double outside the float range is undefined: 1e39 stops here, while
            // 1e38 passes. Negative weights are within the range and pass.
            if (!(number >= -FLT_MAX && number <= FLT_MAX))
                throw DovDocumentJsonLoader::Error("\"%s\" is out of range", key);
            return static_cast<float>(number);
        }

        // Returns null only when the key is absent. A key present with a JSON null gives a
        // non-null pointer, so an "alias" of null fails later as not a string and is not treated
        // as missing. The caller must already know that the value is an object, as FindMember
        // requires one. The pointer refers into the parsed value and holds only while that value
        // is unchanged.
        const rapidjson::Value* member(const rapidjson::Value& object, const char* key)
        {
            auto found = object.FindMember(key);
            return found == object.MemberEnd() ? nullptr : &found->value;
        }
    }

    // ownerFormat is a printf-style format with one %s, which receives owner; this lets templates
    // and groups report a missing base in their own words. The format must therefore come from the
    // code and not from the input.
    IdtAlias DovDocumentJsonLoader::parseIdtAlias(const rapidjson::Value& value, const char* ownerFormat,
                                                  const std::string& owner)
    {
        if (!value.IsObject())
            throw Error("\"idtAliases\" is not an object");
        std::string base;
        if (const rapidjson::Value* baseValue = member(value, "base"))
            base = stringOf(*baseValue, "base");
        // A missing "base" and an empty one end in the same error, because base is still empty in
        // both cases.
        if (base.empty())
            throw Error(ownerFormat, owner.c_str());
        IdtAlias alias(base);
        if (const rapidjson::Value* modifications = member(value, "modifications"))
        {
            if (!modifications->IsObject())
                throw Error("\"modifications\" is not an object");
            std::string names[3];
            const char* keys[3] = {"endpoint5", "internal", "endpoint3"};
            // Each modification is optional, and an absent one stays an empty string. With only
            // "internal" given, the call below receives an empty first name, the internal name,
            // and an empty third name. The order of keys has to match the argument order of
            // setModifications.
            for (int i = 0; i < 3; i++)
                if (const rapidjson::Value* name = member(*modifications, keys[i]))
                    names[i] = stringOf(*name, keys[i]);
            alias.setModifications(names[0], names[1], names[2]);
        }
        return alias;
    }

    // The shared body for plain templates. create decides where the template is stored and must
    // return a reference to the stored object, since the options, atoms, bonds and attachment
    // points are written through it afterwards.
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
        // Only a literal true counts. An absent key, false, or a value of another type such as 1
        // or "true" gives false without an error.
        const bool unresolved = unresolvedValue != nullptr && unresolvedValue->IsTrue();

        // Everything is checked before the template is made, so that a failing object
        // leaves nothing half-filled behind.
        struct Point
        {
            std::string id;
            int atom;
            // Points into the JSON value being read, so that the point's options and leaving group
            // can be read in the second pass without copying them. It is valid because the value
            // outlives this call and is not changed by it.
            const rapidjson::Value* object;
        };
        std::vector<Point> points;
        if (const rapidjson::Value* array = member(value, "attachmentPoints"))
        {
            if (!array->IsArray())
                throw Error("\"attachmentPoints\" is not an array");
            // Side points are numbered from 3 because left and right take R1 and R2. The types
            // left, right, side, side give R1, R2, R3, R4, and the counter moves only on side
            // points, wherever they stand in the array.
            int side = 3;
            for (rapidjson::SizeType position = 0; position < array->Size(); position++)
            {
                const rapidjson::Value& object = (*array)[position];
                if (!object.IsObject())
                    throw Error("an attachment point is not an object");
                std::string pointId;
                // The name comes from "type" if present, else from "label", else from the place in
                // the array. A point with both type and label ignores the label.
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
                // A point without "attachmentAtom" is taken to sit on atom 0.
                int atom = 0;
                if (const rapidjson::Value* atomValue = member(object, "attachmentAtom"))
                {
                    if (!atomValue->IsInt())
                        throw Error("\"attachmentAtom\" is not an integer");
                    atom = atomValue->GetInt();
                }
                // A second point of one id would be merged into the first and lose its data.
                for (const Point& earlier : points)
                    if (earlier.id == pointId)
                        throw Error("Monomer template %s has two attachment points named %s", id.c_str(),
                                    pointId.c_str());
                // The fallback name counts all points before it, not just the unnamed ones. An
                // array holding a right point and then an unnamed one gives R2 for both, which the
                // duplicate check above refuses; an unnamed point in third place becomes R3.
                points.push_back({pointId, atom, &object});
            }
        }
        // Collected before creation, so an entry that is not a string fails while the owner is
        // still unchanged.
        std::vector<std::string> modificationTypes;
        if (const rapidjson::Value* types = member(value, "modificationTypes"))
        {
            if (!types->IsArray())
                throw Error("\"modificationTypes\" is not an array");
            for (const auto& type : types->GetArray())
                modificationTypes.push_back(stringOf(type, "modificationTypes"));
        }

        // From here on the owner holds the template, and the steps below write into that stored
        // object.
        MonomerTemplate& result = create(id, className, idtAlias, unresolved);
        result.parseOptsFromDov(value);
        for (const std::string& type : modificationTypes)
            result.addModificationType(type);
        if (const rapidjson::Value* atoms = member(value, "atoms"))
            result.parseAtoms(*atoms);
        if (const rapidjson::Value* bonds = member(value, "bonds"))
            result.parseBonds(*bonds);
        CancellationPoll poll;
        // Second pass, in array order: each point is registered under the name and atom worked out
        // above, then completed from its own JSON object.
        for (const Point& point : points)
        {
            // Polled once per point; a cancelled read leaves through the same exception type as
            // bad input, so callers need one handler.
            if (poll.cancelled())
                throw Error("reading a monomer template has been cancelled: %s", poll.message());
            DovAttachmentPoint& target = result.AddAttachmentPointId(point.id, point.atom);
            target.parseOptsFromDov(*point.object);
            // The leaving group is optional: without it the point keeps its options and
            // setLeavingGroup is not called.
            const rapidjson::Value* leaving = member(*point.object, "leavingGroup");
            if (leaving == nullptr)
                continue;
            // A "leavingGroup" that is not an object is folded into the null case, so it shares
            // one error with a missing "atoms". An empty array is accepted and sets an empty list.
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
        // The return type of the lambda is spelled out because a deduced one would drop the
        // reference and return a copy, leaving the stored template unfilled. The same holds for
        // the other creation callbacks here.
        return parseMonomerTemplate(value, [&library](const std::string& id, const std::string& className,
                                                      const IdtAlias& idtAlias, bool unresolved) -> MonomerTemplate& {
            return library.addMonomerTemplate(id, className, idtAlias, unresolved);
        });
    }

    MonomerTemplate& DovDocumentJsonLoader::parseMonomerTemplate(const rapidjson::Value& value, DovDocument& document)
    {
        return parseMonomerTemplate(value, [&document](const std::string& id, const std::string& className,
                                                       const IdtAlias& idtAlias, bool unresolved) -> MonomerTemplate& {
            return document.addMonomerTemplate(id, className, idtAlias, unresolved);
        });
    }

    // All fields are gathered in locals and the document is touched only by the last call, so an
    // error or a cancellation before it leaves the document as it was. Missing "alias", "subtype"
    // and "options" become empty values, while "id" is required.
    void DovDocumentJsonLoader::parseVariantMonomerTemplate(const rapidjson::Value& value, DovDocument& document)
    {
        if (!value.IsObject())
            throw Error("an ambiguous monomer template is not an object");
        const rapidjson::Value* idValue = member(value, "id");
        if (idValue == nullptr)
            throw Error("Ambiguous monomer template without id");
        const std::string id = stringOf(*idValue, "id");
        std::string alias;
        if (const rapidjson::Value* aliasValue = member(value, "alias"))
            alias = stringOf(*aliasValue, "alias");
        std::string subtype;
        if (const rapidjson::Value* subtypeValue = member(value, "subtype"))
            subtype = stringOf(*subtypeValue, "subtype");
        IdtAlias idtAlias;
        if (const rapidjson::Value* aliases = member(value, "idtAliases"))
            idtAlias = parseIdtAlias(*aliases, "Monomer template %s contains IDT alias without base.", id);
        std::vector<DovAmbiguousMonomerOption> options;
        if (const rapidjson::Value* list = member(value, "options"))
        {
            if (!list->IsArray())
                throw Error("\"options\" is not an array");
            CancellationPoll poll;
            for (const auto& entry : list->GetArray())
            {
                if (poll.cancelled())
                    throw Error("reading an ambiguous monomer template has been cancelled: %s", poll.message());
                if (!entry.IsObject())
                    throw Error("an ambiguous monomer option is not an object");
                const rapidjson::Value* templateId = member(entry, "templateId");
                if (templateId == nullptr)
                    throw Error("an ambiguous monomer option of '%s' has no \"templateId\"", id.c_str());
                // The template id is passed on as read; this reader does not look it up in the
                // document.
                DovAmbiguousMonomerOption option(stringOf(*templateId, "templateId"));
                // Probability and ratio are independent: an option may carry either, both or
                // neither, and the setter is called only for a weight that is present.
                if (const rapidjson::Value* probability = member(entry, "probability"))
                {
                    option.setProbability(weightOf(*probability, "probability"));
                }
                if (const rapidjson::Value* ratio = member(entry, "ratio"))
                {
                    option.setRatio(weightOf(*ratio, "ratio"));
                }
                options.push_back(std::move(option));
            }
        }
        document.addAmbiguousMonomerTemplate(subtype, id, alias, idtAlias, options);
    }

    // The shared body for groups. create receives the member ids in JSON order and must have added
    // them to the group by the time it returns, because connections between the members are read
    // next.
    MonomerGroupTemplate& DovDocumentJsonLoader::parseMonomerGroupTemplate(const rapidjson::Value& value,
                                                                           const CreateGroup& create,
                                                                           const TemplateIdOf& templateIdOf)
    {
        if (!value.IsObject())
            throw Error("a monomer template group is not an object");
        const rapidjson::Value* idValue = member(value, "id");
        if (idValue == nullptr)
            throw Error("Monomer template group without id");
        const std::string id = stringOf(*idValue, "id");
        const rapidjson::Value* classValue = member(value, "class");
        if (classValue == nullptr)
            throw Error("Monomer template group without class");
        const std::string groupClass = stringOf(*classValue, "class");
        std::string name;
        if (const rapidjson::Value* nameValue = member(value, "name"))
            name = stringOf(*nameValue, "name");
        IdtAlias idtAlias;
        if (const rapidjson::Value* aliases = member(value, "idtAliases"))
            idtAlias = parseIdtAlias(*aliases, "Monomer template group %s contains IDT alias without base.", id);

        const std::string prefix = MonomerTemplate::ref_prefix;
        // Turns a reference into a template id. A caller's mapping, when set, takes over
        // completely; otherwise a leading ref_prefix is cut off and a reference without it is used
        // unchanged, so the prefix followed by A and a plain A both give A. The captures by
        // reference are fine because idOf is used only during this call.
        auto idOf = [&templateIdOf, &prefix](const std::string& ref) {
            if (templateIdOf)
                return templateIdOf(ref);
            return ref.compare(0, prefix.size(), prefix) == 0 ? ref.substr(prefix.size()) : ref;
        };
        std::vector<std::string> templateIds;
        if (const rapidjson::Value* templates = member(value, "templates"))
        {
            if (!templates->IsArray())
                throw Error("\"templates\" is not an array");
            for (const auto& entry : templates->GetArray())
            {
                // An entry that is not an object is treated like one without "$ref" and gets the
                // same error.
                const rapidjson::Value* ref = entry.IsObject() ? member(entry, "$ref") : nullptr;
                if (ref == nullptr)
                    throw Error("Monomer template group %s contains template without $ref.", id.c_str());
                templateIds.push_back(idOf(stringOf(*ref, "$ref")));
            }
        }

        MonomerGroupTemplate& group = create(id, name, groupClass, idtAlias, templateIds);
        if (const rapidjson::Value* axoLabs = member(value, "aliasAxoLabs"))
            group.setAliasAxoLabs(stringOf(*axoLabs, "aliasAxoLabs"));
        // The endpoints go through the same idOf as the member list, so that both name a template
        // by the same id. With another mapping here, a connection could refer to an id that the
        // group does not hold.
        if (const rapidjson::Value* connections = member(value, "connections"))
            parseConnections(
                *connections,
                [&group](const std::string& type, const DovConnectionEndPoint& ep1,
                         const DovConnectionEndPoint& ep2) -> DovConnection& {
                    return group.addConnection(type, ep1, ep2);
                },
                idOf);
        // Checked last, since whether the templates hang together can be judged only once both the
        // members and the connections are in the group.
        if (!group.isValid())
            throw Error("Monomer template group %s has disconnected templates.", id.c_str());
        return group;
    }

    MonomerGroupTemplate& DovDocumentJsonLoader::parseMonomerGroupTemplate(const rapidjson::Value& value,
                                                                           MonomerTemplateLibrary& library,
                                                                           const TemplateIdOf& templateIdOf)
    {
        return parseMonomerGroupTemplate(
            value,
            [&library](const std::string& id, const std::string& name, const std::string& groupClass,
                       const IdtAlias& idtAlias, const std::vector<std::string>& templateIds) -> MonomerGroupTemplate& {
                // A group is made only when all its members are known, so that a failing
                // object leaves no group behind.
                for (const std::string& templateId : templateIds)
                    library.getMonomerTemplateById(templateId);
                // A second group with the same id is refused before anything is added, so the
                // group already stored under it is not altered.
                if (library.monomerGroupTemplates().count(id) != 0)
                    throw Error("Monomer template group %s already exists.", id.c_str());
                library.addMonomerGroupTemplate(MonomerGroupTemplate(id, name, groupClass, idtAlias));
                // The group handed to the library above was a temporary, so the stored one is
                // fetched by id. The members and later the connections must go into that object.
                MonomerGroupTemplate& group = library.getMonomerGroupTemplateById(id);
                // Members are added in the order of the JSON array, and an id listed twice is
                // passed on twice.
                for (const std::string& templateId : templateIds)
                    group.addTemplate(library, templateId);
                return group;
            },
            templateIdOf);
    }
}
