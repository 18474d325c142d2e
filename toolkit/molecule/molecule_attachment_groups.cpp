/*
 * Keeps groups of distinct atom indices, each with an optional anchor atom, in an indexed pool and
 * carries them through renumbering of the atoms. Merging and atom removal both rest on the group's
 * two remap methods, which take an array from old to new index with negative values for atoms that
 * are gone. A group survives only if all its atoms do, whereas a lost anchor is merely reset to
 * -1. Atoms must be remapped before the anchor, because a failed atom remap means that the group
 * is dropped.
 */
#include "molecule/molecule_attachment_groups.h"

#include <algorithm>

namespace velmor
{
    // ---------------------------------------------------------------- AttachmentGroup

    AttachmentGroup::AttachmentGroup()
    {
        _reset();
    }

    AttachmentGroup::~AttachmentGroup() = default;

    void AttachmentGroup::_reset()
    {
        _atoms.clear();
        _anchor_atom = -1;
    }

    void AttachmentGroup::reuse()
    {
        _reset();
    }

    const std::vector<int>& AttachmentGroup::atoms() const
    {
        return _atoms;
    }

    int AttachmentGroup::anchorAtom() const
    {
        return _anchor_atom;
    }

    void AttachmentGroup::setAnchorAtom(int atom)
    {
        // The anchor is independent of the atom list: it need not be a member, and -1 means none.
        _anchor_atom = atom;
    }

    void AttachmentGroup::addAtom(int atom)
    {
        if (!hasAtom(atom))
            _atoms.push_back(atom);
    }

    bool AttachmentGroup::hasAtom(int atom) const
    {
        return std::find(_atoms.begin(), _atoms.end(), atom) != _atoms.end();
    }

    void AttachmentGroup::setAtoms(const std::vector<int>& atoms)
    {
        // Keeps the first occurrence of each atom in the given order, so {4, 2, 4} becomes {4, 2}.
        // The list is built aside and swapped in last, so the argument may be this group's own
        // list.
        std::vector<int> distinct;
        distinct.reserve(atoms.size());
        for (int atom : atoms)
            if (std::find(distinct.begin(), distinct.end(), atom) == distinct.end())
                distinct.push_back(atom);
        _atoms.swap(distinct);
    }

    bool AttachmentGroup::remapAtoms(const Array<int>& mapping)
    {
        // All atoms are checked before one is changed, so a false result leaves the group as it
        // was. With mapping {0, -1, 1, 2}, atoms {0, 3} become {0, 2}, while {1, 3} fails.
        // Duplicates are not looked for again, so the mapping must be one to one to keep the atoms
        // distinct.
        for (int atom : _atoms)
            if (atom < 0 || atom >= mapping.size() || mapping[atom] < 0)
                return false;
        for (int& atom : _atoms)
            atom = mapping[atom];
        return true;
    }

    void AttachmentGroup::remapAnchorAtom(const Array<int>& mapping)
    {
        if (_anchor_atom < 0)
            return;
        // An anchor beyond the mapping is treated like a removed one.
        _anchor_atom = _anchor_atom < mapping.size() ? mapping[_anchor_atom] : -1;
    }

    // ---------------------------------------------------------------- MoleculeAttachmentGroups

    MoleculeAttachmentGroups::MoleculeAttachmentGroups() = default;

    MoleculeAttachmentGroups::~MoleculeAttachmentGroups() = default;

    void MoleculeAttachmentGroups::_check(int index) const
    {
        if (!_groups.hasElement(index))
            throw Error("attachment group %d does not exist", index);
    }

    int MoleculeAttachmentGroups::addGroup()
    {
        return _groups.add();
    }

    AttachmentGroup& MoleculeAttachmentGroups::group(int index)
    {
        _check(index);
        return _groups.at(index);
    }

    const AttachmentGroup& MoleculeAttachmentGroups::group(int index) const
    {
        _check(index);
        return _groups.at(index);
    }

    bool MoleculeAttachmentGroups::hasGroup(int index) const
    {
        return _groups.hasElement(index);
    }

    int MoleculeAttachmentGroups::groupCount() const
    {
        return _groups.count();
    }

    bool MoleculeAttachmentGroups::isEmpty() const
    {
        return _groups.isEmpty();
    }

    // Indices can have gaps after removals, so walk the groups with begin(), next() and end()
    // rather than counting up to groupCount().
    int MoleculeAttachmentGroups::begin() const
    {
        return _groups.begin();
    }

    int MoleculeAttachmentGroups::next(int index) const
    {
        return _groups.next(index);
    }

    int MoleculeAttachmentGroups::end() const
    {
        return _groups.end();
    }

    void MoleculeAttachmentGroups::clear()
    {
        _groups.clear();
    }

    void MoleculeAttachmentGroups::removeGroup(int index)
    {
        _check(index);
        _groups.remove(index);
    }

    void MoleculeAttachmentGroups::mergeWithSubmolecule(const MoleculeAttachmentGroups& source,
                                                        const Array<int>& atomMapping, Array<int>& groupMapping)
    {
        // Fixed before adding: source may be this pool.
        const int sourceEnd = source.end();
        // Indexed by source group; -1 remains for groups that were empty or could not be copied
        // whole.
        groupMapping.clear();
        groupMapping.expandFill(sourceEnd, -1);
        // Compared with < because next() may step past sourceEnd once groups have been added to
        // the same pool.
        for (int i = source.begin(); i < sourceEnd; i = source.next(i))
        {
            if (source._groups.at(i).atoms().empty())
                continue;
            const int index = addGroup();
            AttachmentGroup& copy = _groups.at(index);
            // Fetched again after addGroup(), because adding to the same pool may move its
            // elements.
            const AttachmentGroup& original = source._groups.at(i);
            copy.setAtoms(original.atoms());
            copy.setAnchorAtom(original.anchorAtom());
            if (!copy.remapAtoms(atomMapping))
            {
                // An atom without an image discards the whole copy, so a group is never merged in
                // part.
                _groups.remove(index);
                continue;
            }
            copy.remapAnchorAtom(atomMapping);
            groupMapping[i] = index;
        }
    }

    // Renumbers the groups in place after atoms have left. The indices of dropped groups go to
    // removedGroups, so the caller can clear references to them; an empty group has no atom to
    // lose and stays.
    void MoleculeAttachmentGroups::onAtomsRemoved(const Array<int>& atomMapping, Array<int>& removedGroups)
    {
        removedGroups.clear();
        for (int i = begin(); i != end(); i = next(i))
        {
            AttachmentGroup& group = _groups.at(i);
            if (group.remapAtoms(atomMapping))
                group.remapAnchorAtom(atomMapping);
            else
            {
                _groups.remove(i);
                removedGroups.push(i);
            }
        }
    }
}
