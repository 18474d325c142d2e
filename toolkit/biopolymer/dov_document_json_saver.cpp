#include "biopolymer/dov_document_json_saver.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "base/json_writer.h"
#include "biopolymer/monomer_template.h"
#include "molecule/dov_atom_nodes.h"

namespace velmor
{
    namespace
    {
        bool isLinkerName(const std::string& name)
        {
            static const char linker[] = "linker";
            if (name.size() != sizeof(linker) - 1)
                return false;
            for (size_t i = 0; i < name.size(); i++)
                if (std::tolower(static_cast<unsigned char>(name[i])) != linker[i])
                    return false;
            return true;
        }

        void saveAtom(JsonWriter& writer, const DovBaseAtomType& node)
        {
            writer.StartObject();
            switch (node.getType())
            {
            case DovBaseAtomType::atype::atom: {
                const auto& atom = static_cast<const DovAtom&>(node);
                writer.Key("label");
                writer.String(atom.label());
                if (atom.customQuery() || atom.queryProperties())
                {
                    writer.Key("queryProperties");
                    writer.StartObject();
                    if (atom.customQuery())
                    {
                        writer.Key("customQuery");
                        writer.String(*atom.customQuery());
                    }
                    else
                        atom.queryProperties()->saveOptsToDov(writer);
                    writer.EndObject();
                }
                break;
            }
            case DovBaseAtomType::atype::atom_list: {
                const auto& list = static_cast<const DovAtomList&>(node);
                writer.Key("type");
                writer.String("atom-list");
                writer.Key("elements");
                writer.StartArray();
                for (const std::string& element : list.atomList())
                    writer.String(element);
                writer.EndArray();
                if (list.queryProperties())
                {
                    writer.Key("queryProperties");
                    writer.StartObject();
                    list.queryProperties()->saveOptsToDov(writer);
                    writer.EndObject();
                }
                break;
            }
            case DovBaseAtomType::atype::rg_label: {
                const auto& label = static_cast<const DovRgLabel&>(node);
                writer.Key("type");
                writer.String("rg-label");
                if (label.attachmentOrder())
                {
                    writer.Key("attachmentOrder");
                    writer.StartArray();
                    for (const auto& pair : *label.attachmentOrder())
                    {
                        writer.StartObject();
                        writer.Key("attachmentAtom");
                        writer.Int(pair.first);
                        writer.Key("attachmentId");
                        writer.Int(pair.second);
                        writer.EndObject();
                    }
                    writer.EndArray();
                }
                if (label.refs())
                {
                    writer.Key("$refs");
                    writer.StartArray();
                    for (const std::string& ref : *label.refs())
                        writer.String(ref);
                    writer.EndArray();
                }
                break;
            }
            }
            if (node.location())
            {
                writer.Key("location");
                writer.StartArray();
                DovDocumentJsonSaver::writeFloat(writer, node.location()->x);
                DovDocumentJsonSaver::writeFloat(writer, node.location()->y);
                DovDocumentJsonSaver::writeFloat(writer, node.location()->z);
                writer.EndArray();
            }
            if (node.getType() != DovBaseAtomType::atype::rg_label)
                node.saveOptsToDov(writer);
            writer.EndObject();
        }
    }

    void DovDocumentJsonSaver::writeFloat(JsonWriter& writer, float value)
    {
        char text[64];
        const int length = std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
        writer.RawNumber(text, static_cast<unsigned>(length), true);
    }

    void DovDocumentJsonSaver::saveIdtAlias(JsonWriter& writer, const IdtAlias& idtAlias)
    {
        if (idtAlias.getBase().empty() && !idtAlias.hasModifications())
            return;
        writer.Key("idtAliases");
        writer.StartObject();
        if (!idtAlias.getBase().empty())
        {
            writer.Key("base");
            writer.String(idtAlias.getBase());
        }
        if (idtAlias.hasModifications())
        {
            writer.Key("modifications");
            writer.StartObject();
            if (idtAlias.hasFivePrimeEnd())
            {
                writer.Key("endpoint5");
                writer.String(idtAlias.getFivePrimeEnd());
            }
            if (idtAlias.hasInternal())
            {
                writer.Key("internal");
                writer.String(idtAlias.getInternal());
            }
            if (idtAlias.hasThreePrimeEnd())
            {
                writer.Key("endpoint3");
                writer.String(idtAlias.getThreePrimeEnd());
            }
            writer.EndObject();
        }
        writer.EndObject();
    }

    void DovDocumentJsonSaver::saveDovAtoms(JsonWriter& writer, const MonomerTemplate& monomerTemplate)
    {
        writer.Key("atoms");
        writer.StartArray();
        for (const auto& atom : monomerTemplate.atoms())
            if (atom)
                saveAtom(writer, *atom);
        writer.EndArray();
    }

    void DovDocumentJsonSaver::saveDovBonds(JsonWriter& writer, const MonomerTemplate& monomerTemplate)
    {
        writer.Key("bonds");
        writer.StartArray();
        for (const DovBond& bond : monomerTemplate.bonds())
        {
            writer.StartObject();
            writer.Key("type");
            writer.Int(bond.getType());
            writer.Key("atoms");
            writer.StartArray();
            writer.Int(bond.atoms().first);
            writer.Int(bond.atoms().second);
            writer.EndArray();
            bond.saveOptsToDov(writer);
            writer.EndObject();
        }
        writer.EndArray();
    }

    void DovDocumentJsonSaver::saveMonomerTemplate(JsonWriter& writer, const MonomerTemplate& monomerTemplate,
                                                   bool withIdtAlias)
    {
        writer.Key(monomerTemplate.ref());
        writer.StartObject();
        writer.Key("type");
        writer.String("monomerTemplate");
        writer.Key("id");
        writer.String(monomerTemplate.id());
        const std::string& className = monomerTemplate.monomerClassStr();
        if (!className.empty())
        {
            writer.Key("class");
            writer.String(isLinkerName(className) ? std::string("CHEM") : className);
        }
        monomerTemplate.saveOptsToDov(writer);
        if (monomerTemplate.unresolved())
        {
            writer.Key("unresolved");
            writer.Bool(true);
            saveIdtAlias(writer, monomerTemplate.idtAlias());
        }
        else if (withIdtAlias)
            saveIdtAlias(writer, monomerTemplate.idtAlias());
        if (!monomerTemplate.modificationTypes().empty())
        {
            writer.Key("modificationTypes");
            writer.StartArray();
            for (const std::string& type : monomerTemplate.modificationTypes())
                writer.String(type);
            writer.EndArray();
        }
        if (!monomerTemplate.attachmentPoints().empty())
        {
            writer.Key("attachmentPoints");
            writer.StartArray();
            for (const auto& entry : monomerTemplate.attachmentPoints())
            {
                const DovAttachmentPoint& point = entry.second;
                writer.StartObject();
                writer.Key("attachmentAtom");
                writer.Int(point.attachment_atom());
                point.saveOptsToDov(writer);
                const auto leaving = point.leavingGroup();
                if (leaving)
                {
                    writer.Key("leavingGroup");
                    writer.StartObject();
                    writer.Key("atoms");
                    writer.StartArray();
                    for (int atom : *leaving)
                        writer.Int(atom);
                    writer.EndArray();
                    writer.EndObject();
                }
                writer.EndObject();
            }
            writer.EndArray();
        }
        saveDovAtoms(writer, monomerTemplate);
        saveDovBonds(writer, monomerTemplate);
        writer.EndObject();
    }
}
