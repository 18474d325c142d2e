// Template groups of a molecule as "monomerTemplate" objects.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "document/molecule_json_saver.h"
#include "molecule/base_molecule.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/monomer_naming.h"
#include "molecule/sgroup.h"

namespace velmor
{
    namespace
    {
        void writeText(JsonWriter& writer, const char* key, const std::string& value)
        {
            writer.Key(key);
            writer.String(value);
        }
    }

    // Gathers the indices of the fragment's superatoms, then writes each one as attachment points
    // and removes it. The group passed in loses those S-groups for good, so a caller that still
    // needs them must pass a copy. A group without a fragment writes nothing.
    void MoleculeJsonSaver::saveMonomerAttachmentPoints(TGroup& tgroup, JsonWriter& writer)
    {
        if (!tgroup.fragment)
            return;
        BaseMolecule& fragment = *tgroup.fragment;
        std::vector<int> superatoms;
        // Only indices are taken during this walk; removing S-groups here would change the
        // collection while it is being iterated.
        for (int s = fragment.sgroups.begin(); s != fragment.sgroups.end(); s = fragment.sgroups.next(s))
            if (fragment.sgroups.getSGroup(s).type == SGroup::SG_TYPE_SUP)
                superatoms.push_back(s);
        for (int s : superatoms)
        {
            // Has to come before the removal, because the reference points at the very S-group
            // that the next statement drops.
            saveSuperatomAttachmentPoints(static_cast<Superatom&>(fragment.sgroups.getSGroup(s)), writer);
            fragment.removeSGroup(s);
        }
    }

    // Adds one key and its object to the object that the caller has open in the writer. Type, id
    // and alias are written for every group; the other fields depend on what the group holds.
    void MoleculeJsonSaver::saveMonomerTemplate(TGroup& tgroup, JsonWriter& writer)
    {
        // The same id serves twice, as the key's suffix and as the "id" field, so the two match:
        // id "X" gives the key "monomerTemplate-X".
        const std::string id = monomerTemplateId(tgroup);
        writer.Key(("monomerTemplate-" + id).c_str());
        writer.StartObject();
        writeText(writer, "type", "monomerTemplate");
        writeText(writer, "id", id);

        const std::string monomerClass = charArrayText(tgroup.template_class);
        if (!monomerClass.empty())
        {
            // Linker classes are written as "CHEM". The HELM class is derived from the raw class
            // text, not from this normalized form.
            const std::string normalized = normalizeMonomerClass(monomerClass);
            writeText(writer, "class", isLinkerClassName(normalized) ? std::string("CHEM") : normalized);
            writeText(writer, "classHELM", monomerClassToPolymerType(monomerClass));
        }
        const std::string alias = tgroupAlias(tgroup);
        writeText(writer, "alias", alias);
        const std::string name = charArrayText(tgroup.template_name);
        if (!name.empty())
            writeText(writer, "name", name);
        const std::string fullName = charArrayText(tgroup.full_name);
        if (!fullName.empty())
            writeText(writer, "fullName", fullName);

        // The first source that applies wins: the explicit replacement, then an alias with a
        // three-letter form, then a name that shortening makes different in length. If none
        // applies, no analog field is written.
        std::string source;
        bool hasSource = true;
        if (tgroup.natreplace.size() > 0)
            source = charArrayText(tgroup.natreplace);
        else if (hasThreeLetterForm(monomerClass, alias))
            source = alias;
        else if (!name.empty() && shortenMonomerAlias(monomerClass, name).size() != name.size())
            source = shortenMonomerAlias(monomerClass, name);
        else
            hasSource = false;
        if (hasSource)
        {
            // The short form is written whenever there is a source; the long one only when it has
            // more than one character, so an analog "A" gives no "naturalAnalog".
            const std::string analog = normalizeMonomerName(source);
            writeText(writer, "naturalAnalogShort", shortenMonomerAlias(monomerClass, analog));
            if (analog.size() > 1)
                writeText(writer, "naturalAnalog", analog);
        }
        const std::string comment = charArrayText(tgroup.comment);
        if (!comment.empty())
            writeText(writer, "comment", comment);
        if (tgroup.unresolved)
        {
            writer.Key("unresolved");
            writer.Bool(true);
            // IDT aliases are written for unresolved groups only, and the one base text stands for
            // all three positions.
            const std::string idt = charArrayText(tgroup.idt_alias_base);
            if (!idt.empty())
            {
                writer.Key("idtAliases");
                writer.StartObject();
                writeText(writer, "base", idt);
                writer.Key("modifications");
                writer.StartObject();
                writeText(writer, "endpoint5", idt);
                writeText(writer, "internal", idt);
                writeText(writer, "endpoint3", idt);
                writer.EndObject();
                writer.EndObject();
            }
        }
        if (tgroup.modification_types.size() > 0)
        {
            writer.Key("modificationTypes");
            writer.StartArray();
            for (int k = 0; k < tgroup.modification_types.size(); k++)
                writer.String(charArrayText(*tgroup.modification_types.getPtr(k)));
            writer.EndArray();
        }
        // The flag decides here, not the text, so an empty HELM alias is still written when the
        // flag is set.
        if (tgroup.has_helm_alias)
            writeText(writer, "aliasHELM", charArrayText(tgroup.helm_alias));
        const std::string axolabs = charArrayText(tgroup.axolabs_alias);
        if (!axolabs.empty())
            writeText(writer, "aliasAxoLabs", axolabs);
        const std::string biln = charArrayText(tgroup.biln_alias);
        if (!biln.empty())
            writeText(writer, "aliasBILN", biln);

        // The superatoms are written as attachment points and then dropped, on a copy.
        TGroup copy;
        copy.copy(tgroup);
        saveMonomerAttachmentPoints(copy, writer);
        // Runs after the attachment points are written, so the fragment saved here no longer has
        // its superatoms.
        if (copy.fragment)
            saveFragment(*copy.fragment, writer);
        writer.EndObject();
    }
}
