// Template expansion to the full structure: every template atom is replaced by a placed
// copy of its template's fragment, whose base superatom stays as an S-group of the
// molecule and takes over the template atom's connections.
#include "molecule/base_molecule.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "molecule/base_molecule_edit_support.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    using edit_support::containsAtom;
    using edit_support::pollCancellation;

    // Leaving groups are superatoms whose class names "LGRP" in any letter case.
    bool isLeavingGroupClass(const Array<char>& className)
    {
        const size_t length = strnlen(className.ptr(), static_cast<size_t>(className.size()));
        std::string upper(className.ptr(), length);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper.find("LGRP") != std::string::npos;
    }

    bool hasTGroupAt(const MoleculeTGroups& tgroups, int index)
    {
        for (int i = tgroups.begin(); i != tgroups.end(); i = tgroups.next(i))
            if (i == index)
                return true;
        return false;
    }

    // One attachment point of the base superatom that the template atom is connected by.
    struct UsedPoint
    {
        int connected;   // the atom outside the template atom
        int attachment;  // fragment atom
        int leaving;     // fragment atom or -1
        Array<char> id;
    };
}

int BaseMolecule::transformSCSRtoFullCTAB()
{
    Array<int> templateAtoms;
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
        if (isTemplateAtom(i))
            templateAtoms.push(i);

    // Atom indices stay valid while atoms are removed, so the list needs no adjustment.
    for (int k = 0; k < templateAtoms.size(); k++)
    {
        pollCancellation();
        _transformTGroupToSGroup(templateAtoms[k], -1);
    }

    if (templateAtoms.size() > 0)
    {
        tgroups.clear();
        templateAttachmentPoints.clear();
        templateAttachmentIndex.clear();
    }
    return 0;
}

int BaseMolecule::_transformTGroupToSGroup(int templateAtom, int groupIndex)
{
    if (groupIndex == -1)
    {
        // The atom's own template index names its group exactly; the name alone may be
        // shared by templates of different classes.
        const int own = getTemplateAtomTemplateIndex(templateAtom);
        if (hasTGroupAt(tgroups, own))
            groupIndex = own;
        else
            groupIndex = tgroups.findTGroup(getTemplateAtom(templateAtom));
    }
    TGroup& tgroup = tgroups.getTGroup(groupIndex);

    if (tgroup.ambiguous)
        throw Error("Ambiguous monomer cannot be transform to SGroup.");
    if (!tgroup.fragment)
        throw Error("transformTGroupToSGroup(): wrong template structure found (no base SGroup detected)");

    const Vec3f position = getAtomXyz(templateAtom);
    std::unique_ptr<BaseMolecule> fragment =
        tgroup.fragment->applyTransformation(getTemplateAtomTransform(templateAtom), position);
    BaseMolecule& f = *fragment;

    int base = -1;
    Array<int> leavingGroups;
    for (int s = f.sgroups.begin(); s != f.sgroups.end(); s = f.sgroups.next(s))
    {
        SGroup& group = f.sgroups.getSGroup(s);
        if (group.type != SGroup::SG_TYPE_SUP)
            continue;
        if (isLeavingGroupClass(static_cast<Superatom&>(group).class_name))
        {
            leavingGroups.push(s);
            continue;
        }
        if (base != -1)
            throw Error("transformTGroupToSGroup(): wrong template structure found (more then one base SGroup detected)");
        base = s;
    }
    // A base superatom without atoms would not survive the merge and could take no
    // connections: it counts as missing.
    if (base == -1 || f.sgroups.getSGroup(base).atoms.size() == 0)
        throw Error("transformTGroupToSGroup(): wrong template structure found (no base SGroup detected)");
    Superatom& fragmentBase = static_cast<Superatom&>(f.sgroups.getSGroup(base));

    std::vector<UsedPoint> used;
    for (int p = fragmentBase.attachment_points.begin(); p != fragmentBase.attachment_points.end();
         p = fragmentBase.attachment_points.next(p))
    {
        Superatom::_AttachmentPoint& point = fragmentBase.attachment_points.at(p);
        const int connected = getTemplateAtomAttachmentPointById(templateAtom, point.id);
        // A record naming an atom that is gone (or the template atom itself) connects nothing.
        if (connected < 0 || connected == templateAtom || !hasVertex(connected))
            continue;
        used.emplace_back();
        UsedPoint& entry = used.back();
        entry.connected = connected;
        entry.attachment = point.atom;
        entry.leaving = point.leaving_atom;
        entry.id.copy(point.id);
        point.leaving_atom = -1;
    }

    Array<int> groupsBefore;
    for (int s = sgroups.begin(); s != sgroups.end(); s = sgroups.next(s))
        groupsBefore.push(s);

    Array<int> mapping;
    mergeWithMolecule(f, &mapping);
    auto mapped = [&mapping](int atom) { return (atom >= 0 && atom < mapping.size()) ? mapping[atom] : -1; };

    Array<int> toRemove;
    for (int k = 0; k < leavingGroups.size(); k++)
    {
        const SGroup& group = f.sgroups.getSGroup(leavingGroups[k]);
        bool replaced = false;
        for (const UsedPoint& point : used)
            replaced = replaced || (point.leaving >= 0 && containsAtom(group.atoms, point.leaving));
        // The whole leaving group goes: an explicit hydrogen of a hydroxyl must not stay
        // behind as a loose atom.
        if (replaced)
            for (int j = 0; j < group.atoms.size(); j++)
                if (mapped(group.atoms[j]) >= 0 && !containsAtom(toRemove, mapped(group.atoms[j])))
                    toRemove.push(mapped(group.atoms[j]));
    }

    Array<int> baseAtoms;
    for (int j = 0; j < fragmentBase.atoms.size(); j++)
        if (mapped(fragmentBase.atoms[j]) >= 0)
            baseAtoms.push(mapped(fragmentBase.atoms[j]));

    // The merged base is the one new superatom that is no leaving group; the fragment
    // has exactly one such.
    int mergedBase = -1;
    for (int s = sgroups.begin(); s != sgroups.end() && mergedBase == -1; s = sgroups.next(s))
    {
        if (containsAtom(groupsBefore, s))
            continue;
        SGroup& group = sgroups.getSGroup(s);
        if (group.type == SGroup::SG_TYPE_SUP && !isLeavingGroupClass(static_cast<Superatom&>(group).class_name))
            mergedBase = s;
    }
    if (mergedBase == -1)
        throw Error("transformTGroupToSGroup(): wrong template structure found (no base SGroup detected)");
    Superatom& merged = static_cast<Superatom&>(sgroups.getSGroup(mergedBase));

    merged.seqid.set(getTemplateAtomSeqid(templateAtom));
    merged.natreplace.copy(tgroup.natreplace);
    merged.display_option.set(static_cast<int>(getTemplateAtomDisplayOption(templateAtom)));

    for (UsedPoint& point : used)
    {
        const int t = point.connected;
        const int c = mapped(point.attachment);
        const int l = mapped(point.leaving);
        if (c < 0)
            continue;

        if (findEdgeIndex(t, templateAtom) != -1)
            flipBondWithDirection(t, templateAtom, c, l);
        else if (isTemplateAtom(t))
        {
            if (t < templateAttachmentIndex.size())
            {
                ObjPool<int>& slots = templateAttachmentIndex.at(t);
                for (int j = slots.begin(); j != slots.end(); j = slots.next(j))
                {
                    const int slot = slots.at(j);
                    if (!templateAttachmentPoints.hasElement(slot))
                        continue;
                    TemplateAttPoint& tap = templateAttachmentPoints.at(slot);
                    if (tap.destination != templateAtom)
                        continue;
                    if (findEdgeIndex(t, c) == -1)
                        addBond(t, c, 1);
                    Array<char> id;
                    id.copy(tap.id);
                    _flipTemplateAtomAttachmentPoint(t, templateAtom, id, c);
                }
            }
        }
        else if (findEdgeIndex(t, c) == -1)
        {
            // A plain atom recorded as connected without a bond: the record is the only
            // trace of the connection, which must not vanish with the template atom.
            addBond(t, c, 1);
        }

        if (isTemplateAtom(t))
            updateTemplateAtomAttachmentDestination(t, templateAtom, c);

        const int bond = findEdgeIndex(t, c);
        if (bond != -1 && !containsAtom(merged.bonds, bond))
            merged.bonds.push(bond);
    }

    // Groups around the monomer (a repeating unit, a multiple group) keep covering it.
    for (int s = sgroups.begin(); s != sgroups.end(); s = sgroups.next(s))
    {
        SGroup& group = sgroups.getSGroup(s);
        if (containsAtom(group.atoms, templateAtom))
            for (int j = 0; j < baseAtoms.size(); j++)
                group.atoms.push(baseAtoms[j]);
    }

    toRemove.push(templateAtom);
    removeAtoms(toRemove);

    // A centre that took a new neighbour keeps its configuration, but its wedge was drawn
    // towards the atom that left, which lies elsewhere: drawn again, the wedge tells the
    // same configuration from the new position.
    for (const UsedPoint& point : used)
    {
        const int ends[] = {point.connected, mapped(point.attachment)};
        for (int atom : ends)
            if (atom >= 0 && hasVertex(atom) && stereocenters.exists(atom))
                stereocenters.markBond(*this, atom);
    }
    return 0;
}
