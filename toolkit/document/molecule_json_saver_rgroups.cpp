// R-group nodes, attachment groups, haptic connections and connection end points.
#include <string>

#include "base/array_output.h"
#include "base/json_writer.h"
#include "document/molecule_json_saver.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/base_molecule.h"

namespace velmor
{
    namespace
    {
        // Both kinds of endpoint build their moleculeId here, so references to one node agree:
        // node 2 gives "mol2".
        std::string moleculeName(int node)
        {
            return "mol" + std::to_string(node);
        }
    }

    // Writes one "rg<n>" member, so the caller must have an object open. An R-group with no
    // fragments, no occurrence, no positive if_then and a zero rest_h is skipped before its key is
    // written. One that has logic but no fragments still gets a node with "rlogic" and "type".
    void MoleculeJsonSaver::saveRGroup(RGroup& rgroup, int n, JsonWriter& writer)
    {
        const int fragments = rgroup.fragments.size();
        if (fragments == 0 && rgroup.occurrence.size() == 0 && rgroup.if_then <= 0 && rgroup.rest_h == 0)
            return;
        writer.Key(("rg" + std::to_string(n)).c_str());
        writer.StartObject();
        writer.Key("rlogic");
        writer.StartObject();
        writer.Key("number");
        writer.Int(n);
        if (rgroup.occurrence.size() > 0)
        {
            Array<char> range;
            ArrayOutput output(range);
            rgroup.writeOccurrence(output);
            writer.Key("range");
            writer.String(range.ptr(), static_cast<unsigned>(range.size()), true);
        }
        if (rgroup.if_then > 0)
        {
            writer.Key("ifthen");
            writer.Int(rgroup.if_then);
        }
        if (rgroup.rest_h != 0)
        {
            writer.Key("resth");
            writer.Bool(true);
        }
        writer.EndObject();
        writer.Key("type");
        writer.String("rgroup");
        // Two or more fragments go into an array, each in an object of its own, while a single
        // fragment is written straight into the R-group object next to "type". saveFragment
        // therefore has to write members only, and the braces are opened here.
        if (fragments >= 2)
        {
            writer.Key("fragments");
            writer.StartArray();
            // The pool is walked with begin and next because fragment indexes need not be
            // consecutive. The single-fragment branch asks for begin() instead of 0 for the same
            // reason.
            for (int f = rgroup.fragments.begin(); f != rgroup.fragments.end(); f = rgroup.fragments.next(f))
            {
                writer.StartObject();
                saveFragment(rgroup.fragments.at(f), writer);
                writer.EndObject();
            }
            writer.EndArray();
        }
        else if (fragments == 1)
            saveFragment(rgroup.fragments.at(rgroup.fragments.begin()), writer);
        writer.EndObject();
    }

    // Hands every non-empty attachment group to the saved molecule that holds its first atom. It
    // needs _savedMolecules and _atomToMoleculeNumber to be filled, and has to run before
    // saveAttachmentGroups and attachmentGroupRef, which both read its result. The place of a
    // group in its node's list becomes its id: if groups 0 and 3 fall to node 1, they are "0" and
    // "1" there.
    void MoleculeJsonSaver::collectAttachmentGroups(BaseMolecule& mol)
    {
        // Starts again with one empty list per saved molecule, so nothing from an earlier call
        // remains and each molecule number is a valid index.
        _savedAttachmentGroups.assign(_savedMolecules.size(), {});
        for (int g = mol.attachmentGroups.begin(); g != mol.attachmentGroups.end(); g = mol.attachmentGroups.next(g))
        {
            const AttachmentGroup& group = mol.attachmentGroups.group(g);
            // An empty group has no first atom to place it by. It gets no id, so a haptic bond
            // that refers to it makes attachmentGroupRef throw.
            if (group.atoms().empty())
                continue;
            // Only the first atom decides the node. That the other atoms lie in the same node is
            // checked later, when saveAttachmentGroups maps them.
            auto found = _atomToMoleculeNumber.find(group.atoms().front());
            if (found == _atomToMoleculeNumber.end())
                throw Error("Attachment group %d belongs to no saved molecule", g);
            _savedAttachmentGroups[found->second].push_back(g);
        }
    }

    // Searches the lists built by collectAttachmentGroups and returns the node and the position in
    // that node's list. The position equals the "id" that saveAttachmentGroups writes, so the two
    // must keep counting in the same way.
    std::pair<int, int> MoleculeJsonSaver::attachmentGroupRef(int group) const
    {
        for (size_t node = 0; node < _savedAttachmentGroups.size(); node++)
        {
            const std::vector<int>& groups = _savedAttachmentGroups[node];
            for (size_t p = 0; p < groups.size(); p++)
                if (groups[p] == group)
                    return {static_cast<int>(node), static_cast<int>(p)};
        }
        throw Error("Attachment group %d was not distributed over the saved molecules", group);
    }

    void MoleculeJsonSaver::saveAttachmentGroups(BaseMolecule& mol, int node, JsonWriter& writer)
    {
        // A node without groups gets no "attachmentGroups" member at all, rather than an empty
        // array.
        if (node < 0 || node >= static_cast<int>(_savedAttachmentGroups.size()) || _savedAttachmentGroups[node].empty())
            return;
        const Array<int>& mapping = _savedMoleculeMappings.at(node);
        writer.Key("attachmentGroups");
        writer.StartArray();
        const std::vector<int>& groups = _savedAttachmentGroups[node];
        for (size_t p = 0; p < groups.size(); p++)
        {
            writer.StartObject();
            writer.Key("id");
            // The id is the position within this node, not the group's index in the molecule, so
            // ids start at "0" again in each node.
            writer.String(std::to_string(p));
            writer.Key("atoms");
            writer.StartArray();
            for (int atom : mol.attachmentGroups.group(groups[p]).atoms())
            {
                // Atoms are written with their index inside the node. An atom that is outside the
                // mapping or maps to a negative number is not part of this node, and the group
                // cannot be expressed by one node's atom list.
                const int local = atom >= 0 && atom < mapping.size() ? mapping[atom] : -1;
                if (local < 0)
                    throw Error("Attachment group %d is split across molecules", groups[p]);
                writer.Int(local);
            }
            writer.EndArray();
            writer.EndObject();
        }
        writer.EndArray();
    }

    // Applies the same type test as saveHapticConnections, so it returns true exactly when that
    // method has at least one object to write.
    bool MoleculeJsonSaver::hasHapticConnections(BaseMolecule& mol)
    {
        for (int h = mol.hapticBonds.begin(); h != mol.hapticBonds.end(); h = mol.hapticBonds.next(h))
            if (mol.hapticBonds.at(h).type() == BaseMolecule::HAPTIC_ATTACH_ALL)
                return true;
        return false;
    }

    // Writes bare objects with no key or array around them, so the caller must have an array open.
    // Haptic bonds of other types are passed over without an error.
    void MoleculeJsonSaver::saveHapticConnections(BaseMolecule& mol, JsonWriter& writer)
    {
        for (int h = mol.hapticBonds.begin(); h != mol.hapticBonds.end(); h = mol.hapticBonds.next(h))
        {
            const HapticBond& bond = mol.hapticBonds.at(h);
            if (bond.type() != BaseMolecule::HAPTIC_ATTACH_ALL)
                continue;
            writer.StartObject();
            writer.Key("type");
            writer.String("haptic");
            saveHapticEndpoint("endpoint1", bond.begin(), writer);
            saveHapticEndpoint("endpoint2", bond.end(), writer);
            writer.EndObject();
        }
    }

    // endpoint.index has two meanings: an atom index, or an attachment group index when isGroup()
    // holds. The output tells them apart by "atomId" or "attachmentGroupId".
    void MoleculeJsonSaver::saveHapticEndpoint(const std::string& key, const HapticBond::Endpoint& endpoint,
                                               JsonWriter& writer)
    {
        if (!endpoint.isGroup())
        {
            saveAtomEndpoint(key, endpoint.index, writer);
            return;
        }
        // The lookup can throw, so it is done before the key is written.
        const std::pair<int, int> ref = attachmentGroupRef(endpoint.index);
        writer.Key(key);
        writer.StartObject();
        writer.Key("moleculeId");
        writer.String(moleculeName(ref.first));
        writer.Key("attachmentGroupId");
        writer.String(std::to_string(ref.second));
        writer.EndObject();
    }

    // Turns an atom index of the whole molecule into a node name and an index inside that node. If
    // atom 17 was saved in node 1 and that node's mapping gives 4 for it, the result is moleculeId
    // "mol1" and atomId "4", both as strings.
    void MoleculeJsonSaver::saveAtomEndpoint(const std::string& key, int atom, JsonWriter& writer)
    {
        auto found = _atomToMoleculeNumber.find(atom);
        if (found == _atomToMoleculeNumber.end())
            throw Error("Atom %d not found", atom);
        const Array<int>& mapping = _savedMoleculeMappings.at(found->second);
        writer.Key(key);
        writer.StartObject();
        writer.Key("moleculeId");
        writer.String(moleculeName(found->second));
        writer.Key("atomId");
        writer.String(std::to_string(mapping[atom]));
        writer.EndObject();
    }

    // Ordinary atoms go to saveAtomEndpoint, and template atoms are written as a monomer with an
    // optional attachment point. otherAtom is the atom at the far end of the connection, needed
    // because one monomer can have several connections.
    void MoleculeJsonSaver::saveEndpoint(BaseMolecule& mol, const std::string& key, int atom, int otherAtom,
                                         JsonWriter& writer, bool hydrogenBond)
    {
        if (!mol.isTemplateAtom(atom))
        {
            saveAtomEndpoint(key, atom, writer);
            return;
        }
        const int monomer = getMonomerNumber(atom);
        // The key is an ordered pair with this end first. Swapping the atoms would look up the
        // attachment point of the other end.
        auto found = _templateAttachmentIds.find({atom, otherAtom});
        // Only a hydrogen bond may lack an attachment point, and then "monomerId" stands alone. If
        // an id is recorded for it, it is written as for other bonds.
        if (found == _templateAttachmentIds.end() && !hydrogenBond)
            throw Error("Attachment point not found!!!");
        writer.Key(key);
        writer.StartObject();
        writer.Key("monomerId");
        writer.String("monomer" + std::to_string(monomer));
        if (found != _templateAttachmentIds.end())
        {
            writer.Key("attachmentPointId");
            writer.String(apLabelToRLabel(found->second));
        }
        writer.EndObject();
    }
}
