// Monomers of a molecule (template atoms) in the editor JSON: their numbers and nodes, the
// bonds that touch them as connections, and the template groups they refer to.
#include <string>

#include "base/json_writer.h"
#include "document/molecule_json_saver.h"
#include "molecule/base_molecule.h"
#include "molecule/dov_annotation.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/monomer_naming.h"
#include "molecule/transformation.h"

namespace velmor
{
    namespace
    {
        // Writes template atoms as monomers, spread over several sections of the JSON that point
        // to each other by name. _numberMonomers comes first: it gives each template atom a
        // running number and writes its reference, and _saveMonomers later asks for that number to
        // build the key of the node. _saveMonomerConnections collects the attachment point ids of
        // the template atoms before it writes the bonds that touch them. _saveTemplateRefs and
        // _saveTemplates both go through the template groups with the same test, a non-empty id
        // plus either the ambiguous flag or a fragment, so that references and definitions match.
        bool isSavableTemplate(const TGroup& group)
        {
            return (group.ambiguous || group.fragment != nullptr) && !monomerTemplateId(group).empty();
        }

        void writeRef(JsonWriter& writer, const std::string& ref)
        {
            writer.StartObject();
            writer.Key("$ref");
            writer.String(ref);
            writer.EndObject();
        }

        std::string text(const Array<char>& value)
        {
            // The characters are read up to the terminating zero. An empty array has none, so it
            // is turned into an empty string without touching its pointer.
            return value.size() > 0 ? std::string(value.ptr()) : std::string();
        }
    }

    void MoleculeJsonSaver::_numberMonomers(BaseMolecule& mol, JsonWriter& writer)
    {
        // Numbers run from 0 without gaps whatever the atom indexes are: template atoms 2, 5 and 9
        // become monomer0, monomer1 and monomer2.
        int n = 0;
        for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
        {
            _pollCancellation();
            if (!mol.isTemplateAtom(atom))
                continue;
            writeRef(writer, "monomer" + std::to_string(n));
            // The number is raised only here, after the reference was written, so reference and
            // map entry agree. An entry already there for the atom would be kept by emplace, so
            // the map must not hold numbers of another molecule.
            _monomerNumbers.emplace(atom, n++);
        }
    }

    bool MoleculeJsonSaver::_hasMonomers(BaseMolecule& mol)
    {
        // Either one is enough: a molecule may carry template groups without using them, or
        // template atoms whose template is not among its groups.
        return mol.tgroups.getTGroupCount() > 0 || mol.countTemplateAtoms() > 0;
    }

    void MoleculeJsonSaver::_saveMonomerConnections(BaseMolecule& mol, JsonWriter& writer)
    {
        // The ids are keyed by atom index, which means something only within one molecule, so
        // those of an earlier molecule must go first.
        _templateAttachmentIds.clear();
        for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
        {
            if (!mol.isTemplateAtom(atom))
                continue;
            for (int k = 0; k < mol.getTemplateAtomAttachmentPointsCount(atom); k++)
            {
                _pollCancellation();
                Array<char> id;
                mol.getTemplateAtomAttachmentPointId(atom, k, id);
                // The key joins the template atom with the value of its k-th attachment point. If
                // two points of an atom give the same key, the id of the first one stays.
                _templateAttachmentIds.emplace(std::make_pair(atom, mol.getTemplateAtomAttachmentPoint(atom, k)),
                                               std::string(id.ptr()));
            }
        }
        const std::map<int, DovObjectAnnotation>& annotations = mol.getBondAnnotations();
        for (int bond = mol.edgeBegin(); bond != mol.edgeEnd(); bond = mol.edgeNext(bond))
        {
            _pollCancellation();
            const Edge& edge = mol.getEdge(bond);
            // One template atom at either end makes the bond a connection; bonds between two
            // ordinary atoms are passed over.
            if (!mol.isTemplateAtom(edge.beg) && !mol.isTemplateAtom(edge.end))
                continue;
            // Order 10 is the hydrogen bond, the same number _saveBond writes for one. Any other
            // order is written as "single".
            const bool hydrogen = mol.getBondOrder(bond) == 10;
            writer.StartObject();
            writer.Key("connectionType");
            writer.String(hydrogen ? "hydrogen" : "single");
            // Each call names its own atom first and the partner second, so the second call has
            // the two swapped.
            saveEndpoint(mol, "endpoint1", edge.beg, edge.end, writer, hydrogen);
            saveEndpoint(mol, "endpoint2", edge.end, edge.beg, writer, hydrogen);
            auto annotation = annotations.find(bond);
            if (annotation != annotations.end())
                saveAnnotation(writer, annotation->second);
            writer.EndObject();
        }
    }

    void MoleculeJsonSaver::_saveTemplateRefs(BaseMolecule& mol, JsonWriter& writer)
    {
        writer.Key("templates");
        writer.StartArray();
        for (int k = mol.tgroups.begin(); k != mol.tgroups.end(); k = mol.tgroups.next(k))
        {
            TGroup& group = mol.tgroups.getTGroup(k);
            // The prefix and id must spell exactly the key under which the template is defined, as
            // saveAmbiguousMonomerTemplate does for the ambiguous ones.
            if (isSavableTemplate(group))
                writeRef(writer, (group.ambiguous ? "ambiguousMonomerTemplate-" : "monomerTemplate-") +
                                     monomerTemplateId(group));
        }
        writer.EndArray();
    }

    void MoleculeJsonSaver::_saveMonomers(BaseMolecule& mol, const MonomerTemplatesMap& templates,
                                          JsonWriter& writer)
    {
        for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
        {
            _pollCancellation();
            if (!mol.isTemplateAtom(atom))
                continue;
            // Relies on _numberMonomers having run for this molecule, as the number forms both the
            // key and the id of the node.
            const int n = getMonomerNumber(atom);
            const int index = mol.getTemplateAtomTemplateIndex(atom);
            const TGroup* group = nullptr;
            // An index that is negative or past the end leaves the group null; the template is
            // then searched for by alias and class further down.
            if (index >= 0 && index < mol.tgroups.end())
                group = &mol.tgroups.getTGroup(index);
            writer.Key(("monomer" + std::to_string(n)).c_str());
            writer.StartObject();
            writer.Key("type");
            writer.String(group != nullptr && group->ambiguous ? "ambiguousMonomer" : "monomer");
            writer.Key("id");
            writer.String(std::to_string(n));
            const int seqid = mol.getTemplateAtomSeqid(atom);
            // The value -1 means that the atom has no sequence number, and the key is left out.
            if (seqid != -1)
            {
                writer.Key("seqid");
                writer.Int(seqid);
            }
            const Vec3f& xyz = mol.getAtomXyz(atom);
            writer.Key("position");
            writer.StartObject();
            writer.Key("x");
            writeFloat(writer, xyz.x);
            writer.Key("y");
            writeFloat(writer, xyz.y);
            writer.EndObject();
            const DisplayOption display = mol.getTemplateAtomDisplayOption(atom);
            // Three states are kept apart: expanded gives true, any other defined option false,
            // and an undefined one no key at all.
            if (display != DisplayOption::Undefined)
            {
                writer.Key("expanded");
                writer.Bool(display == DisplayOption::Expanded);
            }
            if (mol.isAtomSelected(atom))
            {
                writer.Key("selected");
                writer.Bool(true);
            }
            const Transformation& transformation = mol.getTemplateAtomTransform(atom);
            // Only the parts that differ from zero are written, so a pure rotation gives an object
            // with "rotate" alone, and an identity gives no object.
            if (!transformation.isIdentity())
            {
                writer.Key("transformation");
                writer.StartObject();
                if (transformation.rotate() != 0)
                {
                    writer.Key("rotate");
                    writeFloat(writer, transformation.rotate());
                }
                if (transformation.shift().x != 0 || transformation.shift().y != 0)
                {
                    writer.Key("shift");
                    writer.StartObject();
                    writer.Key("x");
                    writeFloat(writer, transformation.shift().x);
                    writer.Key("y");
                    writeFloat(writer, transformation.shift().y);
                    writer.EndObject();
                }
                if (transformation.flip() != 0)
                {
                    writer.Key("flip");
                    writer.String(transformation.getFlip());
                }
                writer.EndObject();
            }
            const std::string alias = mol.getTemplateAtom(atom);
            writer.Key("alias");
            writer.String(alias);
            std::string templateId;
            // The atom's own group has priority, and the passed map is asked only when there is
            // none. If neither gives an id, the monomer is written without "templateId".
            if (group != nullptr)
                templateId = monomerTemplateId(*group);
            else
            {
                const char* monomerClass = mol.getTemplateAtomClass(atom);
                auto found = findTemplateInMap(alias, monomerClass != nullptr ? monomerClass : "", templates);
                if (found)
                    templateId = monomerTemplateId(found->get());
            }
            if (!templateId.empty())
            {
                writer.Key("templateId");
                writer.String(templateId);
            }
            if (mol.hasTemplateAtomAnnotation(atom))
                saveAnnotation(writer, mol.getTemplateAtomAnnotation(atom));
            writer.EndObject();
        }
    }

    void MoleculeJsonSaver::_saveTemplates(BaseMolecule& mol, JsonWriter& writer)
    {
        for (int k = mol.tgroups.begin(); k != mol.tgroups.end(); k = mol.tgroups.next(k))
        {
            _pollCancellation();
            TGroup& group = mol.tgroups.getTGroup(k);
            // This must stay the same test as in _saveTemplateRefs, or a reference would be
            // written without its definition.
            if (!isSavableTemplate(group))
                continue;
            if (group.ambiguous)
                saveAmbiguousMonomerTemplate(group, writer);
            else
                saveMonomerTemplate(group, writer);
        }
    }

    void MoleculeJsonSaver::saveAmbiguousMonomerTemplate(TGroup& tgroup, JsonWriter& writer)
    {
        const std::string id = monomerTemplateId(tgroup);
        // The key goes straight into the object the caller has open, next to the other templates
        // and monomers.
        writer.Key(("ambiguousMonomerTemplate-" + id).c_str());
        writer.StartObject();
        writer.Key("type");
        writer.String("ambiguousMonomerTemplate");
        writer.Key("subtype");
        writer.String(tgroup.mixture ? "mixture" : "alternatives");
        writer.Key("id");
        writer.String(id);
        writer.Key("alias");
        writer.String(text(tgroup.alias));
        writer.Key("options");
        writer.StartArray();
        for (int k = 0; k < tgroup.option_ids.size(); k++)
        {
            _pollCancellation();
            writer.StartObject();
            writer.Key("templateId");
            writer.String(text(tgroup.option_ids.at(k)));
            // The list of ratios may be shorter than that of options, and a negative ratio counts
            // as not given. Three options with ratios 0.7 and -1 give a number for the first
            // option only.
            if (k < tgroup.option_ratios.size() && tgroup.option_ratios[k] >= 0)
            {
                // The mixture flag that chose the subtype above also chooses the name of this
                // value, so the two always fit together.
                writer.Key(tgroup.mixture ? "ratio" : "probability");
                writeFloat(writer, tgroup.option_ratios[k]);
            }
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
    }
}
