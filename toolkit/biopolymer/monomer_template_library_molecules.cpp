// MonomerTemplateLibrary: templates from the template groups of a molecule, and one
// template or group template from a molecule with its descriptive properties.
#include "biopolymer/monomer_template_library.h"

#include <cstring>
#include <unordered_map>

#include "base/json_writer.h"
#include "base/null_output.h"
#include "base/properties_map.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>

#include "biopolymer/dov_document_json_loader.h"
#include "biopolymer/tgroup_inchi.h"
#include "document/molecule_json_saver.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/monomer_naming.h"

namespace velmor
{
    namespace
    {
        // A missing key and a null value both come back as an empty string, so callers that must
        // tell an absent property from an empty one ask contains themselves.
        std::string property(const PropertiesMap& properties, const char* key)
        {
            const char* value = properties.contains(key) ? properties.at(key) : nullptr;
            return value == nullptr ? std::string() : std::string(value);
        }

        // "key=value" pieces joined by ';' (or by ',' when ';' gives a single piece).
        IdtAlias parseIdtAliases(const std::string& value)
        {
            IdtAlias alias;
            // The separator is chosen once for the whole value. "base=A;ep5=X,Y" gives "base=A"
            // and "ep5=X,Y", so the comma stays inside the second value, while "base=A,ep5=X" is a
            // single piece at first and is then split at the comma.
            std::vector<std::string> pieces = splitString(value, ';');
            if (pieces.size() == 1)
                pieces = splitString(value, ',');
            for (const std::string& piece : pieces)
            {
                const std::vector<std::string> parts = splitString(piece, '=');
                // A piece that is not exactly one key and one value is passed over without an
                // error, and so is a piece whose key matches none of the names below.
                if (parts.size() != 2)
                    continue;
                if (parts[0] == "base")
                    alias.setBase(parts[1]);
                else if (parts[0] == "ep5")
                    alias.setModification(IdtModification::FIVE_PRIME_END, parts[1]);
                else if (parts[0] == "internal")
                    alias.setModification(IdtModification::INTERNAL, parts[1]);
                else if (parts[0] == "ep3")
                    alias.setModification(IdtModification::THREE_PRIME_END, parts[1]);
            }
            return alias;
        }

        // The standard library has no hash for a pair, so the label map in addMonomersFromMolecule
        // needs this adapter around the hash of the template keys.
        struct LabelKeyHash
        {
            size_t operator()(const std::pair<std::string, std::string>& key) const
            {
                return MonomerTemplateKeyHash()(key);
            }
        };
    }

    // Returns the id unchanged when it is free, otherwise appends counters until no template has
    // it. The counter belongs to the string being tried, not to the first id: with "A" taken the
    // result is "A_1", and if that is taken too, the counter of "A_1" starts and gives "A_1_1".
    // Counters are kept between calls, so the next clash on "A" tries "A_2".
    std::string MonomerTemplateLibrary::_freeId(const std::string& id)
    {
        std::string result = id;
        while (_templates.count(result) != 0)
        {
            const int counter = ++_idCounters[result];
            result = result + "_" + std::to_string(counter);
        }
        return result;
    }

    // Looks the group up by class and alias first and returns the template already stored when the
    // structures agree. Otherwise the group is written as JSON and read back by the document
    // loader, which fills a new library entry. The idtAlias goes only into a new entry; a template
    // that was already there keeps its own.
    MonomerTemplate& MonomerTemplateLibrary::addMonomerTemplate(TGroup& tgroup, const IdtAlias& idtAlias)
    {
        // Checked before the lookup and the add, so a group refused here leaves the library as it
        // was.
        if (tgroup.template_class.size() == 0 || tgroup.template_name.size() == 0)
            throw Error("TGroup should have name and class to be converted to monomer template.");
        // The normalized class serves both the lookup and the new entry, so a template is stored
        // under the same class name by which it is searched later.
        const std::string className = normalizeMonomerClass(charArrayText(tgroup.template_class));
        const std::string alias = tgroupAlias(tgroup);

        MonomerTemplate* result = nullptr;
        const std::string& existingId =
            getMonomerTemplateIdByAlias(MonomerTemplate::StrToMonomerClass(className), alias);
        if (!existingId.empty())
        {
            MonomerTemplate& existing = _templates.at(existingId);
            // The stored template is turned back into a template group so that both sides pass
            // through the same InChI function. The false keeps the leaving atoms as atoms instead
            // of replacing them with R-group labels.
            std::unique_ptr<TGroup> existingGroup = existing.getTGroup(false);
            if (tgroupInChI(*existingGroup) != tgroupInChI(tgroup))
                throw Error("Monomer %s with alias %s and same structure already in the library.", className.c_str(),
                            alias.c_str());
            result = &existing;
        }
        else
        {
            // The lookup above compared class and alias only, so the id derived from the group may
            // still belong to a template of another class or alias and has to be made unique.
            const std::string id = _freeId(tgroupLibraryId(tgroup));

            std::unique_ptr<JsonWriter> writer = JsonWriter::createJsonDocumentWriter();
            // The saver's constructor wants an output, but the template goes to the JSON writer
            // passed below, so the output can discard whatever it gets.
            NullOutput output;
            MoleculeJsonSaver saver(output);
            writer->StartObject();
            saver.saveMonomerTemplate(tgroup, *writer);
            writer->EndObject();
            const rapidjson::Document& document = writer->GetDocument();
            // The enclosing object holds the template as its first member, and the loader wants
            // that member's value, not its key. The value lives in the writer's document, so the
            // writer has to outlive the parsing.
            const rapidjson::Value& object = document.MemberBegin()->value;

            // The loader asks this callback for the template to fill. The id, class and alias it
            // read from the JSON are ignored in favour of the unique id, the normalized class and
            // the caller's alias.
            result = &DovDocumentJsonLoader::parseMonomerTemplate(
                object, [this, &id, &className, &idtAlias](const std::string&, const std::string&, const IdtAlias&,
                                                            bool) -> MonomerTemplate& {
                    return addMonomerTemplate(id, className, idtAlias, false);
                });
        }
        // A group without a full name gets its template name instead; this also applies when an
        // existing template was found.
        if (charArrayText(tgroup.full_name).empty())
            result->setStringProp(MonomerTemplate::FULL_NAME, charArrayText(tgroup.template_name));
        return *result;
    }

    // Has two modes, chosen by the "type" property, which defaults to "monomerTemplate". That mode
    // takes exactly one template group and returns early. In the other, every template group is
    // added, and when a group template was requested the bonds between template atoms become its
    // connections.
    void MonomerTemplateLibrary::addMonomersFromMolecule(Molecule& molecule, PropertiesMap& properties)
    {
        const std::string type =
            properties.contains("type") ? property(properties, "type") : std::string("monomerTemplate");
        const std::string aliasHELM = property(properties, "aliasHELM");
        const IdtAlias idtAlias =
            properties.contains("idtAliases") ? parseIdtAliases(property(properties, "idtAliases")) : IdtAlias();

        if (type == "monomerTemplate")
        {
            const std::string modificationTypes = property(properties, "modificationTypes");
            if (molecule.tgroups.getTGroupCount() != 1)
                throw Error("Molecule should contain exactly one TGroup to be converted to monomer template.");
            TGroup& group = molecule.tgroups.getTGroup(molecule.tgroups.begin());
            // Has to come before the add, which derives the library id from the group itself. It
            // changes the caller's molecule.
            if (properties.contains("templateId"))
                group.text_id.readString(property(properties, "templateId").c_str(), true);
            // A library error ends the operation with that error.
            MonomerTemplate& added = addMonomerTemplate(group, idtAlias);
            // These properties are set on the stored template after the add, so they also reach
            // one that was already in the library.
            if (properties.contains("templateRef"))
                added.setRef(property(properties, "templateRef"));
            for (const std::string& piece : splitString(modificationTypes, ';'))
                added.addModificationType(piece);
            if (!aliasHELM.empty())
                added.setStringProp(MonomerTemplate::ALIAS_HELM, aliasHELM);
            const std::string aliasBILN = property(properties, "aliasBILN");
            if (!aliasBILN.empty())
                added.setStringProp(MonomerTemplate::ALIAS_BILN, aliasBILN);
            return;
        }

        // Stays null unless the type, the class and the name of the group are all given; the
        // templates are then still added below, but no connections are built.
        MonomerGroupTemplate* groupTemplate = nullptr;
        if (type == "monomerGroupTemplate" && properties.contains("groupClass") && properties.contains("groupName"))
        {
            const std::string name = property(properties, "groupName");
            const std::string id = properties.contains("groupId") ? property(properties, "groupId") : name;
            const IdtAlias groupAlias = idtAlias.hasModifications() ? idtAlias : IdtAlias(idtAlias.getBase());
            addMonomerGroupTemplate(MonomerGroupTemplate(id, name, property(properties, "groupClass"), groupAlias));
            // Fetched back from the library so that the ref, templates and connections set from
            // here on go into the stored entry, not into the temporary passed to the add.
            groupTemplate = &getMonomerGroupTemplateById(id);
            if (properties.contains("groupRef"))
                groupTemplate->setRef(property(properties, "groupRef"));
            if (properties.contains("aliasAxoLabs"))
                groupTemplate->setAliasAxoLabs(property(properties, "aliasAxoLabs"));
        }

        // Both maps lead from a template atom to a library id: one by the index of its template
        // group, the other by name or alias together with the class. Ids must be remembered
        // because the add may have made them unique or reused an existing template.
        std::unordered_map<int, std::string> byIndex;
        std::unordered_map<std::pair<std::string, std::string>, std::string, LabelKeyHash> byLabel;
        MoleculeTGroups& groups = molecule.tgroups;
        for (int g = groups.begin(); g != groups.end(); g = groups.next(g))
        {
            TGroup& group = groups.getTGroup(g);
            // A library error ends the operation with that error.
            const std::string id = addMonomerTemplate(group, IdtAlias()).id();
            byIndex.emplace(g, id);
            const std::string name = charArrayText(group.template_name);
            const std::string alias = charArrayText(group.alias);
            const std::string groupClass = charArrayText(group.template_class);
            // With emplace, the first group that claims a label keeps it; later groups with the
            // same name and class do not replace it.
            if (!name.empty() && !groupClass.empty())
                byLabel.emplace(std::make_pair(name, groupClass), id);
            if (!alias.empty() && !groupClass.empty())
                byLabel.emplace(std::make_pair(alias, groupClass), id);
            if (groupTemplate != nullptr)
                groupTemplate->addTemplate(*this, id);
        }
        if (groupTemplate == nullptr)
            return;

        // Tries the template index stored on the atom first, as the most exact link, then the
        // atom's name and class among the groups of this molecule, then the alias lookup of the
        // whole library.
        auto resolve = [&](int atom) -> std::string {
            const int templateIndex = molecule.getTemplateAtomTemplateIndex(atom);
            auto byIdx = byIndex.find(templateIndex);
            if (byIdx != byIndex.end())
                return byIdx->second;
            const char* templateName = molecule.getTemplateAtom(atom);
            const std::string name = templateName == nullptr ? std::string() : std::string(templateName);
            const char* atomClass = molecule.getTemplateAtomClass(atom);
            const std::string classText = atomClass == nullptr ? std::string() : std::string(atomClass);
            auto byLbl = byLabel.find(std::make_pair(name, classText));
            if (byLbl != byLabel.end())
                return byLbl->second;
            const std::string& found =
                getMonomerTemplateIdByAlias(MonomerTemplate::StrToMonomerClass(classText), name);
            if (!found.empty())
                return found;
            bool validIndex = false;
            for (int g = groups.begin(); g != groups.end() && !validIndex; g = groups.next(g))
                validIndex = g == templateIndex;
            if (validIndex)
            {
                const std::string id = monomerTemplateId(groups.getTGroup(templateIndex));
                byIndex.emplace(templateIndex, id);
                return id;
            }
            throw Error("Template atom '%s' can not be resolved to monomer template id.", name.c_str());
        };

        for (int b = molecule.edgeBegin(); b != molecule.edgeEnd(); b = molecule.edgeNext(b))
        {
            const Edge& edge = molecule.getEdge(b);
            // Only bonds with a template atom at both ends can connect two templates; the others
            // are skipped.
            if (!molecule.isTemplateAtom(edge.beg) || !molecule.isTemplateAtom(edge.end))
                continue;
            DovConnectionEndPoint first;
            DovConnectionEndPoint second;
            first.setStringProp(DovConnectionEndPoint::TEMPLATE_ID, resolve(edge.beg));
            second.setStringProp(DovConnectionEndPoint::TEMPLATE_ID, resolve(edge.end));
            // Finds the attachment point of one atom that leads to the other and stores its R
            // label. If none leads there, the end point keeps only its template id.
            auto pointTowards = [&molecule](int atom, int other, DovConnectionEndPoint& endPoint) {
                const int count = molecule.getTemplateAtomAttachmentPointsCount(atom);
                for (int k = 0; k < count; k++)
                    if (molecule.getTemplateAtomAttachmentPoint(atom, k) == other)
                    {
                        Array<char> id;
                        molecule.getTemplateAtomAttachmentPointId(atom, k, id);
                        endPoint.setStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID,
                                               apLabelToRLabel(charArrayText(id)));
                        return;
                    }
            };
            pointTowards(edge.beg, edge.end, first);
            pointTowards(edge.end, edge.beg, second);
            const int order = molecule.getBondOrder(b);
            const char* connectionType = nullptr;
            // Only these two orders have a connection type here; for example, a double bond, order
            // 2, ends the operation with an error.
            if (order == 1)
                connectionType = "single";
            else if (order == 10)
                connectionType = "hydrogen";
            else
                throw Error("Unsupported bond type %d in monomer group template.", order);
            DovConnection& connection = groupTemplate->addConnection(connectionType, first, second);
            const auto& annotations = molecule.getBondAnnotations();
            auto annotation = annotations.find(b);
            if (annotation != annotations.end())
                connection.setAnnotation(annotation->second);
        }
        // Checked last, because whether the templates hang together is known only after every
        // connection has been added.
        if (!groupTemplate->isValid())
            throw Error("Monomer template group %s has disconnected templates.", groupTemplate->id().c_str());
    }
}
