// S-group upkeep of BaseMolecule: carrying a group across a merge, dropping removed atoms
// and bonds from groups, and keeping the parent links when a group goes away.
#include "molecule/base_molecule.h"

using namespace velmor;

namespace
{
    // Keeps the elements for which keep() holds, in order.
    template <typename T, typename Keep> void filterInPlace(Array<T>& array, Keep keep)
    {
        int kept = 0;
        for (int i = 0; i < array.size(); i++)
            if (keep(array[i]))
                array[kept++] = array[i];
        array.resize(kept);
    }
}

bool BaseMolecule::_mergeSGroupWithSubmolecule(SGroup& target, SGroup& source, BaseMolecule& sourceMolecule,
                                               Array<int>& mapping, Array<int>& bondMapping)
{
    bool merged = false;

    target.parent_id = source.parent_id;
    target.subtype = source.subtype;
    target.brackets.copy(source.brackets);

    target.atoms.reserve(target.atoms.size() + source.atoms.size());
    for (int i = 0; i < source.atoms.size(); i++)
    {
        const int atom = mapping[source.atoms[i]];
        if (atom >= 0)
        {
            target.atoms.push(atom);
            merged = true;
        }
    }

    // A bond comes along when the merge copied it; a copied bond always has both ends
    // copied, anything else is an inconsistent mapping.
    const Array<int>& sourceBonds = source.getBonds();
    Array<int>& targetBonds = target.getBonds();
    targetBonds.reserve(targetBonds.size() + sourceBonds.size());
    for (int i = 0; i < sourceBonds.size(); i++)
    {
        const int bond = sourceBonds[i];
        if (bond < 0 || bond >= bondMapping.size() || bondMapping[bond] < 0)
            continue;
        const Edge& edge = sourceMolecule.getEdge(bond);
        if (mapping[edge.beg] < 0 || mapping[edge.end] < 0)
            throw Error("internal: edge is not mapped");
        targetBonds.push(bondMapping[bond]);
        merged = true;
    }

    if (source.type == SGroup::SG_TYPE_MUL)
    {
        const MultipleGroup& multiple = static_cast<const MultipleGroup&>(source);
        for (int i = 0; i < multiple.parent_atoms.size(); i++)
        {
            const int atom = multiple.parent_atoms[i];
            if (atom >= 0 && atom < mapping.size() && mapping[atom] >= 0)
                merged = true;
        }
    }
    else if (source.type == SGroup::SG_TYPE_SUP && static_cast<const Superatom&>(source).unresolved)
    {
        // The flag is what keeps the copy: set it here, the type-specific copy does not.
        static_cast<Superatom&>(target).unresolved = true;
        merged = true;
    }

    if (merged)
        updateEditRevision();
    return merged;
}

void BaseMolecule::_removeAtomsFromSGroup(SGroup& group, Array<int>& mapping)
{
    filterInPlace(group.atoms, [&mapping](int atom) { return mapping[atom] != -1; });

    // Bonds that no longer exist cannot stay in a group either.
    auto keepBond = [this, &mapping](int bond) {
        if (!hasEdge(bond))
            return false;
        const Edge& edge = getEdge(bond);
        return mapping[edge.beg] != -1 && mapping[edge.end] != -1;
    };
    filterInPlace(group.getBonds(), keepBond);
    // A data group's crossing bonds name bonds as well; left alone they would point at
    // removed (and later reused) bond indices.
    if (group.type == SGroup::SG_TYPE_DAT)
        filterInPlace(group.bonds, keepBond);

    updateEditRevision();
}

void BaseMolecule::_removeAtomsFromSuperatom(Superatom& group, Array<int>& mapping)
{
    filterInPlace(group.bond_vectors, [this, &mapping](const Superatom::_BondVector& vector) {
        if (!hasEdge(vector.bond))
            return false;
        const Edge& edge = getEdge(vector.bond);
        return mapping[edge.beg] != -1 && mapping[edge.end] != -1;
    });

    PtrReusablePool<Superatom::_AttachmentPoint>& points = group.attachment_points;
    for (int i = points.begin(); i != points.end(); i = points.next(i))
    {
        Superatom::_AttachmentPoint& point = points.at(i);
        if (point.atom >= 0 && mapping[point.atom] == -1)
            points.remove(i);
        else if (point.leaving_atom >= 0 && mapping[point.leaving_atom] == -1)
            point.leaving_atom = -1;
    }

    updateEditRevision();
}

void BaseMolecule::_removeAtomsFromMultipleGroup(MultipleGroup& group, Array<int>& mapping)
{
    filterInPlace(group.parent_atoms, [&mapping](int atom) { return mapping[atom] != -1; });
    updateEditRevision();
}

void BaseMolecule::_removeBondsFromSGroup(SGroup& group, Array<int>& bondMapping)
{
    auto keepBond = [&bondMapping](int bond) { return bondMapping[bond] != -1; };
    filterInPlace(group.getBonds(), keepBond);
    if (group.type == SGroup::SG_TYPE_DAT)
        filterInPlace(group.bonds, keepBond);
    updateEditRevision();
}

void BaseMolecule::_removeBondsFromSuperatom(Superatom& group, Array<int>& bondMapping)
{
    filterInPlace(group.bond_vectors,
                  [&bondMapping](const Superatom::_BondVector& vector) { return bondMapping[vector.bond] != -1; });
    updateEditRevision();
}

void BaseMolecule::_checkSgroupHierarchy(int newParent, int oldId)
{
    // Identifier 0 means "no identifier": no group can name such a group as its parent,
    // and a parent identifier of 0 means "no parent".
    if (oldId == 0)
        return;
    for (int i = sgroups.begin(); i != sgroups.end(); i = sgroups.next(i))
    {
        SGroup& group = sgroups.getSGroup(i);
        if (group.parent_id.hasValue() && group.parent_id.get() == oldId)
            group.parent_id.set(newParent);
    }
}

void BaseMolecule::_reparentSGroupChildren(int index)
{
    const SGroup& removed = sgroups.getSGroup(index);
    const int newParent = removed.parent_index.hasValue() ? removed.parent_index.get() : -1;
    for (int i = sgroups.begin(); i != sgroups.end(); i = sgroups.next(i))
    {
        if (i == index)
            continue;
        SGroup& group = sgroups.getSGroup(i);
        if (group.parent_index.hasValue() && group.parent_index.get() == index)
            group.parent_index.set(newParent);
    }
}
