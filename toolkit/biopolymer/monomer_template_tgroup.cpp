// MonomerTemplate::getTGroup: a template into the template group that the editor JSON reader
// makes of its JSON object.
#include "biopolymer/monomer_template.h"

#include <utility>

#include "base/json_writer.h"
#include "base/rapidjson_config.h"
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>

#include "biopolymer/dov_document_json_saver.h"
#include "document/molecule_json_loader.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/sgroup.h"
#include "search/query_molecule.h"

namespace velmor
{
    // Passes the template through JSON text and the molecule loader, so the group is built by the
    // same code that reads templates from a document. With labels requested, each leaving group
    // atom is first replaced by an R-group label node. The caller owns the returned group.
    std::unique_ptr<TGroup> MonomerTemplate::getTGroup(bool withLeavingGroupLabels) const
    {
        auto result = std::make_unique<TGroup>();

        rapidjson::StringBuffer buffer;
        std::unique_ptr<JsonWriter> writer = JsonWriter::createJsonWriter(false);
        writer->Reset(buffer);
        writer->StartObject();
        if (!withLeavingGroupLabels)
            DovDocumentJsonSaver::saveMonomerTemplate(*writer, *this, false);
        else
        {
            // The labels go into a working copy, since this method is const and the template
            // itself must keep its atoms.
            MonomerTemplate work(_id, _monomerClass, IdtAlias(), _unresolved);
            work.copy(*this);
            for (const auto& entry : _attachmentPoints)
            {
                const std::string& label = entry.second.getStringProp(DovAttachmentPoint::LABEL);
                // Drops the first character of the label, so "R1" becomes "rg-1". An empty label
                // is handled apart because substr(1) throws on an empty string.
                const std::string rgroup = "rg-" + (label.empty() ? std::string() : label.substr(1));
                const auto leaving = entry.second.leavingGroup();
                if (!leaving)
                    continue;
                for (int atom : *leaving)
                {
                    if (atom < 0 || static_cast<size_t>(atom) >= work._atoms.size())
                        throw Error("leaving group atom %d of attachment point %s is not an atom of template %s", atom,
                                    entry.first.c_str(), _id.c_str());
                    auto node = std::make_shared<DovRgLabel>();
                    node->setRefs({rgroup});
                    // The node is replaced in its own slot rather than removed and added, so the
                    // indices of the other atoms, and whatever refers to them, stay valid.
                    work._atoms[static_cast<size_t>(atom)] = std::move(node);
                }
            }
            DovDocumentJsonSaver::saveMonomerTemplate(*writer, work, false);
        }
        writer->EndObject();

        rapidjson::Document document;
        document.Parse(buffer.GetString(), buffer.GetSize());
        // The ref may hold any bytes, a NUL too: looked up with its length.
        auto found = document.FindMember(rapidjson::StringRef(_ref.data(), _ref.size()));
        if (document.HasParseError() || found == document.MemberEnd())
            throw Error("template %s could not be written as JSON", _id.c_str());
        const rapidjson::Value& member = found->value;

        StereocentersOptions options;
        options.ignore_errors = true;
        Molecule molecule;
        QueryMolecule query;
        // Records which of the two molecules received the template. An ordinary molecule is tried
        // first; if the loader refuses it, the same JSON is read as a query molecule, and an error
        // from that second attempt goes to the caller.
        BaseMolecule* target = &molecule;
        int index = -1;
        try
        {
            index = MoleculeJsonLoader::parseMonomerTemplate(member, molecule, options);
        }
        catch (MoleculeJsonLoader::Error&)
        {
            target = &query;
            index = MoleculeJsonLoader::parseMonomerTemplate(member, query, options);
        }
        TGroup& group = target->tgroups.getTGroup(index);
        if (_unresolved)
        {
            // The unresolved state is set by hand in two places, on the group and on the first
            // superatom of its fragment; a fragment without a superatom is an error.
            group.unresolved = true;
            BaseMolecule& fragment = *group.fragment;
            int first = -1;
            for (int s = fragment.sgroups.begin(); s != fragment.sgroups.end(); s = fragment.sgroups.next(s))
                if (fragment.sgroups.getSGroup(s).type == SGroup::SG_TYPE_SUP)
                {
                    first = s;
                    break;
                }
            if (first < 0)
                throw Error("template %s has no superatom", _id.c_str());
            static_cast<Superatom&>(fragment.sgroups.getSGroup(first)).unresolved = true;
        }
        // The group belongs to one of the local molecules, so it must be copied before they are
        // destroyed on return.
        result->copy(group);
        return result;
    }
}
