/*
 * Rebuilds an editor document as a molecule in which each monomer is one template atom. Template
 * groups come first, plain and then ambiguous, and are remembered by template id. The atoms then
 * look up their group there and are themselves remembered by monomer reference, which the
 * connections need to find their two ends. The steps therefore cannot change places. A cancelled
 * or failed run throws and leaves in the molecule what was built so far.
 */
#include "biopolymer/sequence_document_molecule.h"

#include <map>
#include <memory>
#include <string>

#include "base/cancellation_poll.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/sequence_loader.h"
#include "document/molecule_json_loader.h"
#include "molecule/base_molecule.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/molecule_tgroups.h"

namespace velmor
{
    namespace
    {
        // The copy takes only the characters, so the closing zero is pushed separately to let the
        // array be read as a C string.
        void setText(Array<char>& target, const std::string& text)
        {
            target.copy(text.data(), static_cast<int>(text.size()));
            target.push(0);
        }

        // A template without atoms (an unresolved one made while reading) has no structure
        // to convert; its group keeps the names only.
        int addTemplateGroup(BaseMolecule& mol, const MonomerTemplate& monomerTemplate)
        {
            // The group is filled in place through the reference. Its structure is copied when the
            // template has atoms; otherwise class, alias and name are set by hand, with the
            // template id standing in for a missing alias.
            const int index = mol.tgroups.addTGroup();
            TGroup& group = mol.tgroups.getTGroup(index);
            if (!monomerTemplate.atoms().empty())
                group.copy(*monomerTemplate.getTGroup(false));
            else
            {
                setText(group.template_class,
                        MoleculeJsonLoader::monomerMolClass(MonomerTemplate::MonomerClassToStr(monomerTemplate.monomerClass())));
                const std::string alias = monomerTemplate.hasStringProp(MonomerTemplate::ALIAS)
                                              ? monomerTemplate.getStringProp(MonomerTemplate::ALIAS)
                                              : monomerTemplate.id();
                setText(group.alias, alias);
                setText(group.template_name, alias);
                group.unresolved = monomerTemplate.unresolved();
            }
            setText(group.text_id, monomerTemplate.id());
            // Template ids count from one: the group at index 0 gets 1. Both ids are set after the
            // branch, so groups with and without atoms carry them alike.
            group.template_id = index + 1;
            return index;
        }

        // Makes a group that lists its options by template id instead of holding a structure. The
        // class name is passed in because the caller may have to work it out from the options.
        int addAmbiguousGroup(BaseMolecule& mol, const DovAmbiguousMonomerTemplate& ambiguous,
                              const std::string& className)
        {
            const int index = mol.tgroups.addTGroup();
            TGroup& group = mol.tgroups.getTGroup(index);
            group.ambiguous = true;
            group.mixture = ambiguous.subtype() == "mixture";
            setText(group.template_class, className);
            setText(group.alias, ambiguous.alias());
            setText(group.template_name, ambiguous.alias());
            setText(group.text_id, ambiguous.id());
            for (const DovAmbiguousMonomerOption& option : ambiguous.options())
            {
                setText(group.option_ids.add(), option.templateId());
                // A mixture is weighted by ratios, other ambiguous monomers by probabilities. An
                // option without a weight pushes -1, which keeps option_ratios in step with
                // option_ids: a mixture with ratios 3 and none stores 3 and -1.
                const std::optional<float>& weight = group.mixture ? option.ratio() : option.probability();
                group.option_ratios.push(weight ? *weight : -1.0f);
            }
            group.template_id = index + 1;
            return index;
        }
    }

    void documentToMolecule(const DovDocument& document, BaseMolecule& mol)
    {
        mol.clear();
        CancellationPoll poll(64);
        auto pollCancellation = [&poll]() {
            if (poll.cancelled())
                throw SequenceLoader::Error("loading has been cancelled: %s", poll.message());
        };

        // Template id -> index of its group and the class name for its atoms. emplace keeps the
        // first entry, so a plain template wins over an ambiguous one with the same id.
        std::map<std::string, std::pair<int, std::string>> groupById;
        for (const std::string& id : document.templatesIds())
        {
            pollCancellation();
            const MonomerTemplate& monomerTemplate = document.templates().at(id);
            const std::string className =
                MoleculeJsonLoader::monomerMolClass(MonomerTemplate::MonomerClassToStr(monomerTemplate.monomerClass()));
            groupById.emplace(id, std::make_pair(addTemplateGroup(mol, monomerTemplate), className));
        }
        for (const std::string& id : document.ambiguousTemplatesIds())
        {
            pollCancellation();
            const DovAmbiguousMonomerTemplate& ambiguous = document.ambiguousTemplates().at(id);
            MonomerClass monomerClass = ambiguous.monomerClass();
            // The class the document has not derived yet is that of the options, when they agree.
            if (monomerClass == MonomerClass::Unknown && !ambiguous.options().empty())
            {
                // Only the front option is asked; if its template is not among the document's
                // plain templates, the class stays Unknown.
                auto first = document.templates().find(ambiguous.options().front().templateId());
                if (first != document.templates().end())
                    monomerClass = first->second.monomerClass();
            }
            const std::string className =
                MoleculeJsonLoader::monomerMolClass(MonomerTemplate::MonomerClassToStr(monomerClass));
            groupById.emplace(id, std::make_pair(addAmbiguousGroup(mol, ambiguous, className), className));
        }

        // Keyed by the monomer's ref, which is what connection end points name, and not by the id
        // that the loop below runs over.
        std::map<std::string, int> atomByRef;
        for (const std::string& id : document.monomersIds())
        {
            pollCancellation();
            const DovBaseMonomer& monomer = *document.monomers().at(id);
            const int atom = mol.addTemplateAtom(monomer.alias().c_str());
            atomByRef.emplace(monomer.ref(), atom);
            if (monomer.hasIntProp(DovBaseMonomer::SEQID))
                mol.setTemplateAtomSeqid(atom, monomer.getIntProp(DovBaseMonomer::SEQID));
            if (monomer.annotation())
                mol.setTemplateAtomAnnotation(atom, *monomer.annotation());
            if (monomer.position())
                mol.setAtomXyz(atom, monomer.position()->x, monomer.position()->y, 0);
            // An atom whose template id has no group is kept, but gets neither a class nor a
            // template index here.
            auto group = groupById.find(monomer.templateId());
            if (group != groupById.end())
            {
                mol.setTemplateAtomClass(atom, group->second.second.c_str());
                mol.setTemplateAtomTemplateIndex(atom, group->second.first);
            }
        }

        for (const DovConnection& connection : document.connections())
        {
            pollCancellation();
            const DovConnectionEndPoint& ep1 = connection.ep1();
            const DovConnectionEndPoint& ep2 = connection.ep2();
            // A connection with an end that names no monomer has no atom to attach to and is left
            // out, along with its annotation.
            if (!ep1.hasStringProp(DovConnectionEndPoint::MONOMER_ID) ||
                !ep2.hasStringProp(DovConnectionEndPoint::MONOMER_ID))
                continue;
            // at() throws std::out_of_range when an end point names a monomer that was not added
            // above.
            const int a = atomByRef.at(ep1.getStringProp(DovConnectionEndPoint::MONOMER_ID));
            const int b = atomByRef.at(ep2.getStringProp(DovConnectionEndPoint::MONOMER_ID));
            const bool hydrogen = connection.connectionType() == DovConnection::TYPE_NAME_HYDROGEN;
            if (!hydrogen)
            {
                // Each atom records the point it uses towards the other one. For a link from R2 to
                // R1, a notes "Br" towards b and b notes "Al" towards a. An end without an
                // attachment point sets nothing.
                if (ep1.hasStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID))
                    mol.setTemplateAtomAttachmentOrder(
                        a, b, rLabelToApLabel(ep1.getStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID)).c_str());
                if (ep2.hasStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID))
                    mol.setTemplateAtomAttachmentOrder(
                        b, a, rLabelToApLabel(ep2.getStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID)).c_str());
            }
            // A hydrogen connection becomes a bond of order 10 and takes no attachment points,
            // even if its ends name some; the others become single bonds.
            const int bond = mol.addBond_Silent(a, b, hydrogen ? 10 : 1);
            if (connection.annotation())
                mol.setBondAnnotation(bond, *connection.annotation());
        }
    }
}
