/*
 * Keeps multi-centre bonds in a pool, where the slot index identifies a bond, and keeps their ends
 * valid while the atoms and groups they name are renumbered, removed or merged. An end holds just
 * an index, so the atoms behind a group end are looked up in the attachment groups that the caller
 * passes to the query. Bonds enter through add, are walked with begin, next and end, and are
 * dropped when a remapping finds no new index for one of their ends. No atom list is cached, so a
 * change in a group's membership shows in the next query.
 */
#include "molecule/molecule_haptic_bonds.h"

#include "molecule/molecule_attachment_groups.h"

namespace velmor
{
    // ---------------------------------------------------------------- HapticBond

    HapticBond::Endpoint HapticBond::Endpoint::forAtom(int atom)
    {
        return Endpoint{ATOM, atom};
    }

    HapticBond::Endpoint HapticBond::Endpoint::forGroup(int group)
    {
        return Endpoint{GROUP, group};
    }

    bool HapticBond::Endpoint::isAtom() const
    {
        return kind == ATOM;
    }

    bool HapticBond::Endpoint::isGroup() const
    {
        // Every kind other than ATOM counts as a group, so isAtom and isGroup are exact opposites
        // and an end always takes one of the two paths.
        return kind != ATOM;
    }

    HapticBond::HapticBond()
    {
        _reset();
    }

    HapticBond::~HapticBond() = default;

    void HapticBond::_reset()
    {
        // The index -1 names no atom, so a bond whose ends were never set is refused by remapAtoms
        // instead of reading outside the mapping.
        _begin = Endpoint::forAtom(-1);
        _end = Endpoint::forAtom(-1);
        _type = -1;
    }

    void HapticBond::reuse()
    {
        _reset();
    }

    const HapticBond::Endpoint& HapticBond::begin() const
    {
        return _begin;
    }

    const HapticBond::Endpoint& HapticBond::end() const
    {
        return _end;
    }

    int HapticBond::type() const
    {
        return _type;
    }

    bool HapticBond::referencesGroup(int group) const
    {
        // The kind is tested together with the index because atoms and groups are numbered
        // separately: an end on atom 3 must not match group 3.
        return (_begin.isGroup() && _begin.index == group) || (_end.isGroup() && _end.index == group);
    }

    // Works in two passes, check then write, so a failure leaves both ends as they were. With the
    // mapping {0, -1, 1}, atom ends 0 and 2 become 0 and 1, while ends 0 and 1 return false
    // unchanged. An index outside the mapping counts as unmapped. When no end is of the given
    // kind, nothing changes and the result is true.
    bool HapticBond::_remap(uint8_t kind, const Array<int>& mapping)
    {
        Endpoint* ends[2] = {&_begin, &_end};
        auto affected = [kind](const Endpoint& end) { return kind == Endpoint::ATOM ? end.isAtom() : end.isGroup(); };
        for (Endpoint* end : ends)
            if (affected(*end) && (end->index < 0 || end->index >= mapping.size() || mapping[end->index] < 0))
                return false;
        for (Endpoint* end : ends)
            if (affected(*end))
                end->index = mapping[end->index];
        return true;
    }

    bool HapticBond::remapAtoms(const Array<int>& mapping)
    {
        return _remap(Endpoint::ATOM, mapping);
    }

    bool HapticBond::remapGroups(const Array<int>& mapping)
    {
        return _remap(Endpoint::GROUP, mapping);
    }

    // ---------------------------------------------------------------- MoleculeHapticBonds

    MoleculeHapticBonds::MoleculeHapticBonds() = default;

    MoleculeHapticBonds::~MoleculeHapticBonds() = default;

    // Turns a stale or wrong index into an Error before the pool is touched; at and remove both go
    // through it.
    void MoleculeHapticBonds::_check(int index) const
    {
        if (!_bonds.hasElement(index))
            throw Error("haptic bond %d does not exist", index);
    }

    int MoleculeHapticBonds::add(HapticBond::Endpoint begin, HapticBond::Endpoint end, int type)
    {
        const int index = _bonds.add();
        HapticBond& bond = _bonds.at(index);
        // All three fields are overwritten, so nothing from an earlier use of the slot can remain.
        bond._begin = begin;
        bond._end = end;
        bond._type = type;
        return index;
    }

    HapticBond& MoleculeHapticBonds::at(int index)
    {
        _check(index);
        return _bonds.at(index);
    }

    const HapticBond& MoleculeHapticBonds::at(int index) const
    {
        _check(index);
        return _bonds.at(index);
    }

    bool MoleculeHapticBonds::has(int index) const
    {
        return _bonds.hasElement(index);
    }

    int MoleculeHapticBonds::count() const
    {
        return _bonds.count();
    }

    bool MoleculeHapticBonds::isEmpty() const
    {
        return _bonds.isEmpty();
    }

    int MoleculeHapticBonds::begin() const
    {
        return _bonds.begin();
    }

    int MoleculeHapticBonds::next(int index) const
    {
        return _bonds.next(index);
    }

    int MoleculeHapticBonds::end() const
    {
        return _bonds.end();
    }

    void MoleculeHapticBonds::clear()
    {
        _bonds.clear();
    }

    void MoleculeHapticBonds::remove(int index)
    {
        _check(index);
        _bonds.remove(index);
    }

    // Appends without clearing, which lets collectVertices gather both ends in one list. A group
    // that no longer exists adds nothing rather than raising an error.
    void MoleculeHapticBonds::_appendEndAtoms(const HapticBond::Endpoint& end, const MoleculeAttachmentGroups& groups,
                                              std::vector<int>& atoms)
    {
        if (end.isAtom())
        {
            atoms.push_back(end.index);
            return;
        }
        if (!groups.hasGroup(end.index))
            return;
        const std::vector<int>& members = groups.group(end.index).atoms();
        atoms.insert(atoms.end(), members.begin(), members.end());
    }

    void MoleculeHapticBonds::collectVertices(int index, const MoleculeAttachmentGroups& groups,
                                              std::vector<int>& atoms) const
    {
        const HapticBond& bond = at(index);
        // Cleared here so that a caller can pass the same vector for one bond after another, as
        // collectConnectivitySets does.
        atoms.clear();
        _appendEndAtoms(bond.begin(), groups, atoms);
        _appendEndAtoms(bond.end(), groups, atoms);
    }

    // Gives the first atom of the begin end, or -1 when that end is a missing or empty group; the
    // other end is not tried instead.
    int MoleculeHapticBonds::firstAtom(int index, const MoleculeAttachmentGroups& groups) const
    {
        std::vector<int> atoms;
        _appendEndAtoms(at(index).begin(), groups, atoms);
        return atoms.empty() ? -1 : atoms.front();
    }

    // Mirrors firstAtom on the other side: the last atom of the end end, so for a group the last
    // member in its stored order.
    int MoleculeHapticBonds::lastAtom(int index, const MoleculeAttachmentGroups& groups) const
    {
        std::vector<int> atoms;
        _appendEndAtoms(at(index).end(), groups, atoms);
        return atoms.empty() ? -1 : atoms.back();
    }

    void MoleculeHapticBonds::collectConnectivitySets(const MoleculeAttachmentGroups& groups,
                                                      ConnectivitySets& sets) const
    {
        std::vector<int> atoms;
        for (int i = begin(); i != end(); i = next(i))
        {
            collectVertices(i, groups, atoms);
            // A bond that yields fewer than two atoms, such as an atom joined to a missing group,
            // connects nothing and gives no set.
            if (atoms.size() >= 2)
                sets.emplace_back(atoms.begin(), atoms.end());
        }
    }

    // Looks at atom ends alone: an atom that takes part through a group end is not reported, since
    // no groups are passed in to expand it.
    bool MoleculeHapticBonds::referencesAtom(int atom) const
    {
        for (int i = begin(); i != end(); i = next(i))
        {
            const HapticBond& bond = _bonds.at(i);
            if ((bond.begin().isAtom() && bond.begin().index == atom) || (bond.end().isAtom() && bond.end().index == atom))
                return true;
        }
        return false;
    }

    void MoleculeHapticBonds::mergeWithSubmolecule(const MoleculeHapticBonds& source, const Array<int>& atomMapping,
                                                   const Array<int>& groupMapping)
    {
        // Fixed before adding: source may be this pool.
        const int sourceEnd = source.end();
        for (int i = source.begin(); i < sourceEnd; i = source.next(i))
        {
            const HapticBond& original = source._bonds.at(i);
            // The ends are taken by value before add runs, so the new bond does not rely on a
            // reference into a pool that may be the one being extended.
            const HapticBond::Endpoint first = original.begin();
            const HapticBond::Endpoint second = original.end();
            const int index = add(first, second, original.type());
            HapticBond& copy = _bonds.at(index);
            // If the atoms map but the groups do not, the copy is left half rewritten; that is
            // harmless because it is removed at once, and the source bond is untouched.
            if (!copy.remapAtoms(atomMapping) || !copy.remapGroups(groupMapping))
                _bonds.remove(index);
        }
    }

    // Bonds that keep their atoms get the new numbers, and those that lost an atom end are
    // dropped. A bond between two groups has no atom end and passes unchanged.
    void MoleculeHapticBonds::onAtomsRemoved(const Array<int>& atomMapping)
    {
        for (int i = begin(); i != end(); i = next(i))
            if (!_bonds.at(i).remapAtoms(atomMapping))
                _bonds.remove(i);
    }

    // Drops the bonds that name the group at either end; the remaining group ends keep their
    // index, so no renumbering of groups happens here.
    void MoleculeHapticBonds::onGroupRemoved(int group)
    {
        for (int i = begin(); i != end(); i = next(i))
            if (_bonds.at(i).referencesGroup(group))
                _bonds.remove(i);
    }
}
