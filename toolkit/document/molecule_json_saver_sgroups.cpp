// The "sgroups" of a molecule node, and the template form of superatom attachment points.
#include <cstring>
#include <map>
#include <string>

#include "base/json_writer.h"
#include "document/molecule_json_saver.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/monomer_naming.h"
#include "molecule/base_molecule.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"

namespace velmor
{
    namespace
    {
        // Writes the value only, so the caller must have written the key or be inside an array. An
        // empty input gives an empty array.
        void writeIntArray(JsonWriter& writer, const Array<int>& values)
        {
            writer.StartArray();
            for (int k = 0; k < values.size(); k++)
                writer.Int(values[k]);
            writer.EndArray();
        }

        // Used for repeating units and copolymers. The key is always written: an unset value
        // counts as head-to-tail, and a value that is neither of the two named ones becomes "EU".
        void writeConnectivity(JsonWriter& writer, const Nullable<int>& connectivity)
        {
            writer.Key("connectivity");
            if (!connectivity.hasValue())
                writer.String("HT");
            else if (connectivity.get() == RepeatingUnit::HEAD_TO_HEAD)
                writer.String("HH");
            else if (connectivity.get() == RepeatingUnit::HEAD_TO_TAIL)
                writer.String("HT");
            else
                writer.String("EU");
        }

        // Tells whether at least one atom has a positive component id. saveSGroups needs this
        // before it writes its key, since components alone are reason enough for the array.
        bool hasQueryComponents(BaseMolecule& mol)
        {
            // asQueryMolecule() is called only once the molecule is known to be a query.
            if (!mol.isQueryMolecule())
                return false;
            const Array<int>& components = mol.asQueryMolecule().component_ids;
            // component_ids may be shorter than the atom range. Atoms beyond its end count as
            // having no component.
            for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
                if (atom < components.size() && components[atom] > 0)
                    return true;
            return false;
        }
    }

    // Puts the S-groups first and then at most one "queryComponent" entry into the same array.
    // With neither, no member is written.
    void MoleculeJsonSaver::saveSGroups(BaseMolecule& mol, JsonWriter& writer)
    {
        const bool components = hasQueryComponents(mol);
        if (mol.sgroups.getSGroupCount() == 0 && !components)
            return;
        writer.Key("sgroups");
        writer.StartArray();
        for (const SGroupInfo& info : mol.sgroups.getOrderedSGroups())
        {
            // Polled before each group, so that a long list can be interrupted between groups.
            _pollCancellation();
            saveSGroup(info.sgroup, writer);
        }
        if (components)
        {
            // Every component is written as one: the format has no component numbers.
            const Array<int>& ids = mol.asQueryMolecule().component_ids;
            writer.StartObject();
            writer.Key("type");
            writer.String("queryComponent");
            writer.Key("atoms");
            writer.StartArray();
            // The same test as in hasQueryComponents, so the list has at least one atom. Ids of 1,
            // 2 and 0 for atoms 0, 1 and 2 give the atoms 0 and 1, with the difference between the
            // two components lost.
            for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
                if (atom < ids.size() && ids[atom] > 0)
                    writer.Int(atom);
            writer.EndArray();
            writer.EndObject();
        }
        writer.EndArray();
    }

    // Writes one group in three steps: the members common to all types, those of its own type, and
    // the bonds. A new type has to be added to the first switch to be accepted, and to the second
    // if it has members of its own.
    void MoleculeJsonSaver::saveSGroup(SGroup& sgroup, JsonWriter& writer)
    {
        // Unsupported types are refused before the object is started, so the exception leaves no
        // half-written group behind.
        switch (sgroup.type)
        {
        case SGroup::SG_TYPE_GEN:
        case SGroup::SG_TYPE_DAT:
        case SGroup::SG_TYPE_SUP:
        case SGroup::SG_TYPE_SRU:
        case SGroup::SG_TYPE_MUL:
        case SGroup::SG_TYPE_COP:
            break;
        default: {
            // The name can be null for a type without one, and passing null to %s is undefined.
            const char* name = SGroup::typeToString(sgroup.type);
            throw Error("SG_TYPE_%s not implemented in velmor yet", name != nullptr ? name : "?");
        }
        }

        writer.StartObject();
        writer.Key("type");
        writer.String(SGroup::typeToString(sgroup.type));
        writer.Key("atoms");
        // A multiple group lists its parent atoms instead of all its atoms; the repeat count
        // follows as "mul".
        if (sgroup.type == SGroup::SG_TYPE_MUL)
            writeIntArray(writer, static_cast<MultipleGroup&>(sgroup).parent_atoms);
        else
            writeIntArray(writer, sgroup.atoms);

        switch (sgroup.type)
        {
        case SGroup::SG_TYPE_DAT: {
            DataSGroup& data = static_cast<DataSGroup&>(sgroup);
            const std::pair<const char*, const Array<char>*> texts[] = {{"fieldName", &data.field_name},
                                                                        {"fieldData", &data.field_data},
                                                                        // "fieldType" carries the field description (FIELDINFO), as the reader takes it.
                                                                        {"fieldType", &data.field_info},
                                                                        {"queryType", &data.query_type},
                                                                        {"queryOp", &data.query_op}};
            // Empty texts are left out, so a data group may have none of these members.
            for (const auto& entry : texts)
            {
                const std::string value = charArrayText(*entry.second);
                if (!value.empty())
                {
                    writer.Key(entry.first);
                    writer.String(value);
                }
            }
            if (data.display_pos.hasValue())
            {
                writer.Key("x");
                writeFloat(writer, data.display_pos.get().x);
                writer.Key("y");
                writeFloat(writer, data.display_pos.get().y);
            }
            // Only false is written, so a detached group shows no member. The two flags below work
            // the other way round and are written only when true.
            if (!data.detached)
            {
                writer.Key("dataDetached");
                writer.Bool(false);
            }
            if (data.relative)
            {
                writer.Key("placement");
                writer.Bool(true);
            }
            if (data.display_units)
            {
                writer.Key("display");
                writer.Bool(true);
            }
            // A zero character and a space both count as no tag.
            if (data.tag.hasValue() && data.tag.get() != 0 && data.tag.get() != ' ')
            {
                writer.Key("tag");
                writer.String(std::string(1, data.tag.get()));
            }
            // Values below 1 are treated like an unset count.
            if (data.displayed_chars.hasValue() && data.displayed_chars.get() >= 1)
            {
                writer.Key("displayedChars");
                writer.Int(data.displayed_chars.get());
            }
            break;
        }
        case SGroup::SG_TYPE_SUP: {
            Superatom& superatom = static_cast<Superatom&>(sgroup);
            // The name is written even when it is empty, unlike the class below.
            writer.Key("name");
            writer.String(charArrayText(superatom.label));
            // Only an explicit 0 marks the group as expanded. An unset option or another value
            // writes nothing.
            if (superatom.display_option.hasValue() && superatom.display_option.get() == 0)
            {
                writer.Key("expanded");
                writer.Bool(true);
            }
            const std::string className = charArrayText(superatom.class_name);
            if (!className.empty())
            {
                writer.Key("class");
                writer.String(className);
            }
            // Here every point is written in pool order, with or without an id.
            // saveSuperatomAttachmentPoints, in contrast, sorts by id and drops points that have
            // none.
            if (superatom.attachment_points.size() > 0)
            {
                writer.Key("attachmentPoints");
                writer.StartArray();
                for (int p = superatom.attachment_points.begin(); p != superatom.attachment_points.end();
                     p = superatom.attachment_points.next(p))
                {
                    const Superatom::_AttachmentPoint& point = superatom.attachment_points.at(p);
                    writer.StartObject();
                    writer.Key("attachmentAtom");
                    writer.Int(point.atom);
                    // -1 means that the point has no leaving atom.
                    if (point.leaving_atom != -1)
                    {
                        writer.Key("leavingAtom");
                        writer.Int(point.leaving_atom);
                    }
                    const std::string id = charArrayText(point.id);
                    if (!id.empty())
                    {
                        writer.Key("attachmentId");
                        writer.String(apLabelToRLabel(id));
                    }
                    writer.EndObject();
                }
                writer.EndArray();
            }
            break;
        }
        case SGroup::SG_TYPE_SRU: {
            RepeatingUnit& unit = static_cast<RepeatingUnit&>(sgroup);
            const std::string subscript = charArrayText(unit.label);
            if (!subscript.empty())
            {
                writer.Key("subscript");
                writer.String(subscript);
            }
            writeConnectivity(writer, unit.connectivity);
            break;
        }
        case SGroup::SG_TYPE_MUL: {
            MultipleGroup& group = static_cast<MultipleGroup&>(sgroup);
            writer.Key("mul");
            // An unset multiplier is written as 0, so "mul" is always present.
            writer.Int(group.multiplier.hasValue() ? group.multiplier.get() : 0);
            break;
        }
        case SGroup::SG_TYPE_COP: {
            CopolymerGroup& group = static_cast<CopolymerGroup&>(sgroup);
            // The range check protects the index into names: 1 gives "ALT", 2 gives "RAN" and 3
            // gives "BLO". For other values the subtype is left out, but the connectivity is still
            // written.
            if (group.subtype.hasValue() && group.subtype.get() >= 1 && group.subtype.get() <= 3)
            {
                static const char* const names[] = {"ALT", "RAN", "BLO"};
                writer.Key("subtype");
                writer.String(names[group.subtype.get() - 1]);
            }
            writeConnectivity(writer, group.connectivity);
            break;
        }
        // Generic groups end up here, as they have no members beyond the common ones.
        default:
            break;
        }

        // Bonds are optional for every type, while "atoms" is written even if it is empty.
        if (sgroup.bonds.size() > 0)
        {
            writer.Key("bonds");
            writeIntArray(writer, sgroup.bonds);
        }
        writer.EndObject();
    }

    // Writes the points as a template needs them, sorted by id and without the points that have no
    // id. If none has an id, the member is left out. Byte-wise order puts "R10" before "R2", so
    // R1, R2 and R10 are written as R1, R10, R2.
    void MoleculeJsonSaver::saveSuperatomAttachmentPoints(Superatom& superatom, JsonWriter& writer)
    {
        // Ordered by id, byte-wise; of two points with one id the first in pool order wins.
        std::map<std::string, int> byId;
        for (int p = superatom.attachment_points.begin(); p != superatom.attachment_points.end();
             p = superatom.attachment_points.next(p))
        {
            const std::string id = charArrayText(superatom.attachment_points.at(p).id);
            if (!id.empty())
                byId.emplace(id, p);
        }
        if (byId.empty())
            return;
        writer.Key("attachmentPoints");
        writer.StartArray();
        // Counts the points written so far, including those that omit their id, because the order
        // check depends on the place in the output array.
        int position = 0;
        for (const auto& entry : byId)
        {
            const Superatom::_AttachmentPoint& point = superatom.attachment_points.at(entry.second);
            writer.StartObject();
            // When the id is the one expected at this position, the place in the array already
            // tells it, and id, type and label are left out together.
            if (!matchesAttachmentPointOrder(position, entry.first))
            {
                writer.Key("id");
                writer.String(entry.first);
                writer.Key("type");
                // The side follows from the id alone: Al or R1 is left, Br or R2 is right, and any
                // other id, such as R3, is a side point.
                if (entry.first == "Al" || entry.first == "R1")
                    writer.String("left");
                else if (entry.first == "Br" || entry.first == "R2")
                    writer.String("right");
                else
                    writer.String("side");
                writer.Key("label");
                // "id" keeps the stored text, while the label is converted to the R form.
                // saveSGroup writes only the converted form, as "attachmentId".
                writer.String(apLabelToRLabel(entry.first));
            }
            // A point read without its atom has none (-1): the member is left out, which
            // reads back the same, while -1 names no atom.
            if (point.atom >= 0)
            {
                writer.Key("attachmentAtom");
                writer.Int(point.atom);
            }
            // The leaving group is an array in the format, but a point stores a single atom, so
            // the array has exactly one element. Without a leaving atom the whole member is left
            // out.
            if (point.leaving_atom >= 0)
            {
                writer.Key("leavingGroup");
                writer.StartObject();
                writer.Key("atoms");
                writer.StartArray();
                writer.Int(point.leaving_atom);
                writer.EndArray();
                writer.EndObject();
            }
            writer.EndObject();
            position++;
        }
        writer.EndArray();
    }
}
