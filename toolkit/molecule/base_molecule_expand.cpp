// Monomer expansion: placing a template's fragment where its template atom is drawn,
// replacing expanded monomers by real atoms, and turning template atoms into superatom
// S-groups for the file writers.
#include "molecule/base_molecule.h"

#include <cstring>
#include <string>

#include "molecule/base_molecule_edit_support.h"
#include "molecule/fragment_placement.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    using edit_support::pollCancellation;
    using edit_support::textOf;

    // A null text reads as an empty string, so names can be compared and looked up without a
    // separate null test.
    std::string textOf(const char* text)
    {
        return text == nullptr ? std::string() : std::string(text);
    }

    // Calls visit with each attachment point recorded at the atom until it returns true.
    template <typename Visit>
    void visitAttachmentPoints(BaseMolecule& mol, int atom, Visit visit)
    {
        // An atom past the end of the index array has no recorded points, so the visit ends
        // without a call.
        if (atom >= mol.templateAttachmentIndex.size())
            return;
        ObjPool<int>& slots = mol.templateAttachmentIndex.at(atom);
        for (int j = slots.begin(); j != slots.end(); j = slots.next(j))
        {
            // Removing a point from templateAttachmentPoints, as _processMonomerAttachmentPoints
            // does, leaves its slot number in this list; the slot is therefore tested before it is
            // read.
            const int slot = slots.at(j);
            if (mol.templateAttachmentPoints.hasElement(slot) && visit(mol.templateAttachmentPoints.at(slot)))
                return;
        }
    }

    // The index of the pool slot that holds group, or -1.
    int tgroupIndexOf(MoleculeTGroups& tgroups, const TGroup& group)
    {
        // Groups are compared by address, so the argument must come from this very pool: an equal
        // copy of a group gives -1.
        for (int i = tgroups.begin(); i != tgroups.end(); i = tgroups.next(i))
            if (&tgroups.getTGroup(i) == &group)
                return i;
        return -1;
    }
}

std::unique_ptr<BaseMolecule> BaseMolecule::applyTransformation(const Transformation& transform, Vec3f position)
{
    return applyTransformation(transform, Vec2f(position.x, position.y));
}

// Works on a copy with the same atom and bond indices. The template's own fragment stays as it was
// and can be placed again for the next monomer that uses it.
std::unique_ptr<BaseMolecule> BaseMolecule::applyTransformation(const Transformation& transform, Vec2f position)
{
    std::unique_ptr<BaseMolecule> result = neu();
    result->clone_KeepIndices(*this);
    BaseMolecule& m = *result;

    const FragmentPlacement placement(m, transform, position);
    // A mirror image reverses the sense of wedge bonds, so their directions must change along with
    // the coordinates, or the drawing would show the opposite configuration.
    if (placement.mirrors())
    {
        // Every bond in use: a copy keeping indices may have holes below its last bond.
        for (int e = m.edgeBegin(); e != m.edgeEnd(); e = m.edgeNext(e))
        {
            const int direction = m.getBondDirection(e);
            const int mirrored = placement.direction(direction);
            if (mirrored != direction)
                m.setBondDirection(e, mirrored);
        }
    }
    for (int i = m.vertexBegin(); i != m.vertexEnd(); i = m.vertexNext(i))
        m.getAtomXyz(i) = placement.place(m.getAtomXyz(i));
    return result;
}

std::unique_ptr<BaseMolecule> BaseMolecule::expandedMonomersToAtoms()
{
    std::unique_ptr<BaseMolecule> result = neu();
    result->clone(*this, nullptr, nullptr);
    BaseMolecule& r = *result;

    // The template atoms are listed before any fragment is merged, so template atoms that a
    // fragment brings in are not expanded in this pass.
    Array<int> templateAtoms;
    for (int i = r.vertexBegin(); i != r.vertexEnd(); i = r.vertexNext(i))
        if (r.isTemplateAtom(i))
            templateAtoms.push(i);

    // The map is built from this molecule, not from the clone. Its groups are only read below,
    // since applyTransformation returns a moved copy.
    MonomerTemplatesMap map;
    getTemplatesMap(map);

    Array<int> toRemove;
    Array<int> attached;
    for (int k = 0; k < templateAtoms.size(); k++)
    {
        pollCancellation();
        const int d = templateAtoms[k];
        if (r.getTemplateAtomDisplayOption(d) != DisplayOption::Expanded)
            continue;

        TGroup* group = nullptr;
        // An index stored at the atom wins over its name and class, and it counts in the clone's
        // own groups.
        const int templateIndex = r.getTemplateAtomTemplateIndex(d);
        if (templateIndex != -1)
            group = &r.tgroups.getTGroup(templateIndex);
        else
        {
            auto found = findTemplateInMap(textOf(r.getTemplateAtom(d)), textOf(r.getTemplateAtomClass(d)), map);
            if (found)
                group = &found->get();
        }
        // Unresolvable monomers, and templates without a structure, stay template atoms.
        if (group == nullptr || group->unresolved || !group->fragment)
            continue;

        const Vec3f& position = r.getAtomXyz(d);
        std::unique_ptr<BaseMolecule> fragment =
            group->fragment->applyTransformation(r.getTemplateAtomTransform(d), Vec2f(position.x, position.y));

        // This must happen before the merge: it reads the attachment points from the fragment's
        // superatom groups and strips those groups, which would otherwise end up in the result.
        MonomerConnections points;
        Array<int> leaving;
        _processMonomerAttachmentPoints(d, r, *fragment, points, leaving);

        Array<int> mapping;
        r.mergeWithMolecule(*fragment, &mapping);
        _connectMonomerToNeighbors(d, r, *fragment, mapping, points, map);

        // Removal waits until the loop is over. Neighbouring monomers still to be expanded keep
        // their indices, and the bonds to this atom stay findable until they have been moved.
        toRemove.push(d);
        for (int j = 0; j < leaving.size(); j++)
            if (leaving[j] >= 0 && leaving[j] < mapping.size() && mapping[leaving[j]] >= 0)
                toRemove.push(mapping[leaving[j]]);
        for (const auto& point : points)
        {
            const int attachment = point.second.first;
            if (attachment >= 0 && attachment < mapping.size() && mapping[attachment] >= 0)
                attached.push(mapping[attachment]);
        }
    }

    if (toRemove.size() > 0)
        r.removeAtoms(toRemove);

    // A centre at either end of a new connection (the attachment atom or one bonded to it)
    // keeps its configuration, but its wedge was drawn towards an atom that has gone: drawn
    // again, it tells the same from the new neighbour's position.
    for (int k = 0; k < attached.size(); k++)
    {
        const int atom = attached[k];
        if (!r.hasVertex(atom))
            continue;
        if (r.stereocenters.exists(atom))
            r.stereocenters.markBond(r, atom);
        const Vertex& vertex = r.getVertex(atom);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            if (r.stereocenters.exists(vertex.neiVertex(i)))
                r.stereocenters.markBond(r, vertex.neiVertex(i));
    }
    return result;
}

// Pairs the template atom's attachment points with the fragment's points of the same name. If "Al"
// leads to neighbour 7 and the fragment's "Al" has atom 1 and leaving atom 4, then points[7]
// becomes (1, 4) and 4 joins leavingAtoms. The neighbour is in target's numbering, the other two
// in the fragment's.
void BaseMolecule::_processMonomerAttachmentPoints(int templateAtom, BaseMolecule& target, BaseMolecule& fragment,
                                                   MonomerConnections& points, Array<int>& leavingAtoms)
{
    for (int s = fragment.sgroups.begin(); s != fragment.sgroups.end();)
    {
        const int following = fragment.sgroups.next(s);
        SGroup& group = fragment.sgroups.getSGroup(s);
        if (group.type != SGroup::SG_TYPE_SUP)
        {
            s = following;
            continue;
        }
        Superatom& superatom = static_cast<Superatom&>(group);
        if (superatom.attachment_points.size() > 0)
        {
            std::map<std::string, int> byName;
            for (int p = superatom.attachment_points.begin(); p != superatom.attachment_points.end();
                 p = superatom.attachment_points.next(p))
            {
                // Points without a name cannot be matched, and of two points with the same name
                // the first one is kept.
                const std::string name = textOf(superatom.attachment_points.at(p).id);
                if (!name.empty())
                    byName.emplace(name, p);
            }

            // A negative template atom is a caller's fault and raises the array's error.
            if (templateAtom < 0 || templateAtom < target.templateAttachmentIndex.size())
            {
                ObjPool<int>& slots = target.templateAttachmentIndex.at(templateAtom);
                for (int j = slots.begin(); j != slots.end(); j = slots.next(j))
                {
                    const int slot = slots.at(j);
                    if (!target.templateAttachmentPoints.hasElement(slot))
                        continue;
                    const TemplateAttPoint& tap = target.templateAttachmentPoints.at(slot);
                    auto named = byName.find(textOf(tap.id));
                    if (named != byName.end())
                    {
                        const Superatom::_AttachmentPoint& point = superatom.attachment_points.at(named->second);
                        // A neighbour gets one connection: a second point leading to it is refused
                        // by the map, and its leaving atom is then not listed for removal.
                        if (points.emplace(tap.destination, std::make_pair(point.atom, point.leaving_atom)).second &&
                            point.leaving_atom != -1)
                            leavingAtoms.push(point.leaving_atom);
                    }
                    // The record goes whether or not a name matched, so a further superatom group
                    // in the fragment finds no points left to pair.
                    target.templateAttachmentPoints.remove(slot);
                }
            }
        }
        fragment.sgroups.remove(s);
        s = following;
    }
}

// Moves the template atom's single bonds over to the merged fragment atoms. A neighbour without an
// entry in points, or joined by another bond order, keeps its bond to the template atom, and that
// bond goes when the caller removes the atom.
void BaseMolecule::_connectMonomerToNeighbors(int templateAtom, BaseMolecule& target, BaseMolecule&,
                                              const Array<int>& mapping, const MonomerConnections& points,
                                              const MonomerTemplatesMap&)
{
    // The loop moves bonds away from the template atom: its neighbours are listed first.
    Array<int> neighbours;
    const Vertex& vertex = target.getVertex(templateAtom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        neighbours.push(vertex.neiVertex(i));

    for (int k = 0; k < neighbours.size(); k++)
    {
        const int n = neighbours[k];
        const int bond = target.findEdgeIndex(templateAtom, n);
        if (bond == -1 || target.getBondOrder(bond) != 1)
            continue;
        auto entry = points.find(n);
        if (entry == points.end())
            continue;

        const int attachment = entry->second.first;
        const int leaving = entry->second.second;
        if (attachment < 0 || attachment >= mapping.size() || mapping[attachment] < 0)
            continue;
        const int g = mapping[attachment];
        const int leavingAtom = (leaving >= 0 && leaving < mapping.size()) ? mapping[leaving] : -1;

        int parent = n;
        visitAttachmentPoints(target, n, [&](TemplateAttPoint& tap) {
            if (!target.hasVertex(tap.destination) || target.findEdgeIndex(tap.destination, templateAtom) == -1)
                return false;
            parent = tap.destination;
            return true;
        });

        target.flipBondWithDirection(parent, templateAtom, g, leavingAtom);

        // The neighbour's own records still name the template atom that is about to go. They are
        // redirected to g, so that if the neighbour is expanded later, its connection is found
        // under the right atom.
        visitAttachmentPoints(target, n, [&](TemplateAttPoint& tap) {
            if (tap.destination == templateAtom)
                tap.destination = g;
            return false;
        });
    }
}

// Returns whether an atom was converted. With keepPlainContracted, a template atom that has an
// identity transform and is not expanded stays; a rotated or expanded one is converted. Atoms
// whose template cannot be found stay in both cases.
bool BaseMolecule::convertTemplateAtomsToSuperatoms(bool keepPlainContracted)
{
    if (tgroups.getTGroupCount() == 0)
        return false;

    MonomerTemplatesMap map;
    getTemplatesMap(map);

    // Conversion adds atoms: only the atoms present now are visited.
    Array<int> atoms;
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
        atoms.push(i);

    bool converted = false;
    for (int k = 0; k < atoms.size(); k++)
    {
        pollCancellation();
        const int atom = atoms[k];
        if (!hasVertex(atom) || !isTemplateAtom(atom))
            continue;
        if (keepPlainContracted && getTemplateAtomTransform(atom).isIdentity() &&
            getTemplateAtomDisplayOption(atom) != DisplayOption::Expanded)
            continue;

        int groupIndex = getTemplateAtomTemplateIndex(atom);
        if (groupIndex < 0)
        {
            auto found = findTemplateInMap(textOf(getTemplateAtom(atom)), textOf(getTemplateAtomClass(atom)), map);
            // The pool slot of the group found, rather than its stored id, which a
            // reader may have numbered differently.
            groupIndex = found ? tgroupIndexOf(tgroups, found->get()) : -1;
            if (groupIndex < 0)
                continue;
        }
        _transformTGroupToSGroup(atom, groupIndex);
        converted = true;
    }
    return converted;
}

// The groups are cleared after the conversion, which still needs them. A template atom that
// matched no group stays in the molecule but loses its recorded attachment points here. Without
// template groups nothing is cleared.
void BaseMolecule::transformTemplatesToSuperatoms()
{
    if (tgroups.getTGroupCount() == 0)
        return;
    convertTemplateAtomsToSuperatoms(false);
    tgroups.clear();
    templateAttachmentPoints.clear();
    templateAttachmentIndex.clear();
}
