// MolfileLoader, nucleotides: a nucleotide drawn as one template atom becomes three, the
// phosphate, the sugar and the base, each tied to a template group copied once from the
// built-in parts.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/vec3f.h"
#include "formats/molfile_loader.h"
#include "formats/nucleotide_splitter.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/monomer_naming.h"

namespace velmor
{
    namespace
    {
        std::string textOf(const Array<char>& text)
        {
            // The string is built up to the first zero byte, so an array with no bytes must be
            // caught first: it has no terminator to stop at.
            return text.size() == 0 || text[0] == 0 ? std::string() : std::string(text.ptr());
        }

        // The collapse of superatoms may have removed groups seen before it.
        bool groupInUse(BaseMolecule& mol, int index)
        {
            // The pool is walked over its live entries, so an index noted before the collapse is
            // looked up without touching a removed slot.
            for (int i = mol.tgroups.begin(); i != mol.tgroups.end(); i = mol.tgroups.next(i))
                if (i == index)
                    return true;
            return false;
        }

        // Moves the bond atom-destination to from-destination and re-points the
        // destination's attachment point from atom to from.
        void moveConnection(BaseMolecule& mol, int atom, int from, int destination, const char* id)
        {
            // An attachment can be recorded without a bond; the removal is then skipped and the
            // new bond is still made.
            const int bond = mol.findEdgeIndex(atom, destination);
            if (bond != -1)
                mol.removeBond(bond);
            // Two ids may lead to the same destination. The second one finds the bond already
            // there and goes on to record just its id.
            if (mol.findEdgeIndex(from, destination) == -1)
                mol.addBond_Silent(from, destination, 1);
            mol.updateTemplateAtomAttachmentDestination(destination, atom, from);
            mol.setTemplateAtomAttachmentOrder(from, destination, id);
        }
    }

    // The key holds class and name together, so parts of the same name but different classes get
    // separate groups, while a part shared by many nucleotides is copied once per load.
    int MolfileLoader::_insertTemplate(const std::string& monomerClass, const std::string& name, const TGroup& group,
                                       NucleotidePartMap& parts)
    {
        const auto key = std::make_pair(monomerClass, name);
        const auto found = parts.find(key);
        if (found != parts.end())
            return found->second;
        const int index = _bmol->tgroups.addTGroup();
        TGroup& copy = _bmol->tgroups.getTGroup(index);
        copy.copy(group);
        // Set after the copy so that the id follows this molecule's numbering, one above the pool
        // index: index 3 gives id 4.
        copy.template_id = index + 1;
        parts.emplace(key, index);
        return index;
    }

    // The given atom keeps its index and its incoming side and turns into the phosphate; sugar and
    // base are new atoms. The later connections are taken off the atom first, then handed to the
    // sugar or the base under their old ids.
    bool MolfileLoader::_expandNucleotide(int atom, int group, NucleotidePartMap& parts)
    {
        BaseMolecule& mol = *_bmol;
        // This reference points into the pool that _insertTemplate grows further down, so it is
        // read before the first insertion and not after.
        const TGroup& nucleotide = mol.tgroups.getTGroup(group);
        NucleotideSplitter::Parts split;
        if (!NucleotideSplitter::split(textOf(nucleotide.template_class), textOf(nucleotide.template_name), split))
            return false;
        // Thrown before the molecule is touched, so no half-split nucleotide is left behind.
        if (split.sugar.group == nullptr || split.phosphate.group == nullptr || split.base.group == nullptr)
            throw Error("nucleotide %s lacks one of its parts", textOf(nucleotide.template_name).c_str());
        const int seqId = mol.getTemplateAtomSeqid(atom);

        // The connections beyond the incoming side ("Al" and ids before it stay).
        std::map<std::string, int> connections;
        if (atom < mol.templateAttachmentIndex.size())
        {
            ObjPool<int>& own = mol.templateAttachmentIndex[atom];
            for (int i = mol.templateAttachmentPoints.begin(); i != mol.templateAttachmentPoints.end();)
            {
                // Taken before the body may remove entry i, after which its successor could no
                // longer be asked for.
                const int next = mol.templateAttachmentPoints.next(i);
                const BaseMolecule::TemplateAttPoint& point = mol.templateAttachmentPoints.at(i);
                const std::string id = textOf(point.id);
                if (point.templateAtom == atom && std::strcmp(id.c_str(), "Al") > 0)
                {
                    // A point that leads nowhere, or back to the atom, is dropped with the record.
                    if (point.destination != atom && mol.hasVertex(point.destination))
                        connections.emplace(id, point.destination);
                    // The atom's own list holds indices into the shared pool of points. Its entry
                    // goes first, so that no index is left to a removed point.
                    for (int j = own.begin(); j != own.end(); j = own.next(j))
                        if (own.at(j) == i)
                        {
                            own.remove(j);
                            break;
                        }
                    mol.templateAttachmentPoints.remove(i);
                }
                i = next;
            }
        }

        mol.renameTemplateAtom(atom, split.phosphate.name.c_str());
        mol.setTemplateAtomClass(atom, split.phosphate.monomerClass.c_str());
        const int sugar = mol.addTemplateAtom(split.sugar.name.c_str());
        mol.setTemplateAtomClass(sugar, split.sugar.monomerClass.c_str());
        const int base = mol.addTemplateAtom(split.base.name.c_str());
        mol.setTemplateAtomClass(base, split.base.monomerClass.c_str());

        int next = -1;
        // "Br" leads on to the next unit and moves to the sugar; what remains goes to the base.
        // With Br to atom 7 and Cx to atom 9, the sugar is bonded to 7 and the base to 9.
        const auto outgoing = connections.find("Br");
        if (outgoing != connections.end())
        {
            next = outgoing->second;
            moveConnection(mol, atom, sugar, next, "Br");
            // Erased so that the loop over the remaining connections does not move it again, to
            // the base.
            connections.erase(outgoing);
        }
        for (const auto& connection : connections)
            moveConnection(mol, atom, base, connection.second, connection.first.c_str());

        // The chain is phosphate Br to sugar Al, then sugar Cx to base Al. The ids are free: the
        // phosphate's old "Br" was removed above, the sugar received at most "Br", and the base
        // received ids after "Al".
        mol.addBond_Silent(atom, sugar, 1);
        mol.setTemplateAtomAttachmentOrder(atom, sugar, "Br");
        mol.setTemplateAtomAttachmentOrder(sugar, atom, "Al");
        mol.addBond_Silent(sugar, base, 1);
        mol.setTemplateAtomAttachmentOrder(sugar, base, "Cx");
        mol.setTemplateAtomAttachmentOrder(base, sugar, "Al");

        Vec3f place;
        if (next < 0 || !mol.getMiddlePoint(atom, next, place))
        {
            // With no next atom or no middle point, a phosphate at (2, 0, 0) puts the sugar at (3,
            // 0, 0) and the base at (3, -1, 0).
            place = mol.getAtomXyz(atom);
            place.x += 1.0f;
        }
        mol.setAtomXyz(sugar, place);
        mol.setAtomXyz(base, place.x, place.y - 1.0f, place.z);

        // An unset sequence id stays unset on the new atoms.
        mol.setTemplateAtomSeqid(sugar, seqId >= 0 ? seqId + 1 : -1);
        // Sugar and base share one number: an atom with id 5 leaves the phosphate at 5 and both
        // new atoms at 6.
        mol.setTemplateAtomSeqid(base, seqId >= 0 ? seqId + 1 : -1);

        mol.setTemplateAtomTemplateIndex(
            atom, _insertTemplate(split.phosphate.monomerClass, split.phosphate.name, *split.phosphate.group, parts));
        mol.setTemplateAtomTemplateIndex(
            sugar, _insertTemplate(split.sugar.monomerClass, split.sugar.name, *split.sugar.group, parts));
        mol.setTemplateAtomTemplateIndex(
            base, _insertTemplate(split.base.monomerClass, split.base.name, *split.base.group, parts));
        return true;
    }

    void MolfileLoader::_postLoadTemplates()
    {
        BaseMolecule& mol = *_bmol;
        // Nucleotide templates by name, taken before the superatoms are collapsed; the
        // first of a repeated name wins.
        std::map<std::string, int> byName;
        for (int i = mol.tgroups.begin(); i != mol.tgroups.end(); i = mol.tgroups.next(i))
        {
            const TGroup& group = mol.tgroups.getTGroup(i);
            if (isNucleotideClass(textOf(group.template_class)))
                byName.emplace(textOf(group.template_name), i);
        }

        // Superatoms that stand for monomers become template atoms; template bodies keep theirs.
        if (!_disable_sgroups_conversion && mol.sgroups.getSGroupCount() > 0 &&
            (mol.tgroups.getTGroupCount() > 0 || _monomer_library != nullptr))
            mol.transformSuperatomsToTemplates(_max_template_id, _monomer_library);

        // The collapse above also serves queries and molecules without nucleotide templates; the
        // splitting below does not.
        if (byName.empty() || mol.isQueryMolecule())
            return;
        // Listed up front because splitting adds template atoms, which must not be visited in
        // turn.
        std::vector<int> atoms;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            if (mol.isTemplateAtom(v))
                atoms.push_back(v);

        NucleotidePartMap parts;
        std::set<int> split;
        for (int atom : atoms)
        {
            _pollCancellation();
            const char* cls = mol.getTemplateAtomClass(atom);
            // An index other than -1 means the atom is already tied to a group, so it is left
            // whole.
            if (cls == nullptr || !isNucleotideClass(cls) || mol.getTemplateAtomTemplateIndex(atom) != -1)
                continue;
            const auto found = byName.find(mol.getTemplateAtom(atom));
            if (found == byName.end() || !groupInUse(mol, found->second))
                continue;
            if (_expandNucleotide(atom, found->second, parts))
                split.insert(found->second);
        }
        // Removed after the loop, since several atoms may share one group: the first split must
        // not take it away from the next. Groups the splitter does not know are not in the set and
        // stay.
        for (int group : split)
            mol.tgroups.remove(group);
    }
}
