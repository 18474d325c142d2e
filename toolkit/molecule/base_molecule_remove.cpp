// Editing of BaseMolecule in place: removing atoms and bonds with everything that refers
// to them, removing S-groups and unused R-groups, bond flips, atom merging.
#include "molecule/base_molecule.h"

#include <cstring>

#include "graph/filter.h"

using namespace velmor;

// ---------------------------------------------------------------- removal

void BaseMolecule::removeAtoms(const Array<int>& atoms)
{
    // Every listed index is checked (range and slot in use) before anything changes.
    Array<int> mapping;
    // Surviving atoms map to their own index, while removed atoms and free slots map to -1;
    // nothing is renumbered. With atoms 0, 1 and 3 in use and 1 listed, the array reads 0, -1, -1,
    // 3.
    mapping.expandFill(vertexEnd(), -1);
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
        mapping[i] = i;
    for (int k = 0; k < atoms.size(); k++)
    {
        mapping[atoms[k]] = -1;
        getVertex(atoms[k]);
    }

    // Handing the children of a removed group to its parent walks every group; where no
    // group names a parent there is nothing to hand over.
    bool parents = false;
    // Decided before the next loop, because that loop takes groups out of the pool. The search
    // ends at the first group that names a parent; a parent id of 0 or a negative parent index
    // counts as none.
    for (int i = sgroups.begin(); i != sgroups.end() && !parents; i = sgroups.next(i))
    {
        const SGroup& group = sgroups.getSGroup(i);
        parents = (group.parent_id.hasValue() && group.parent_id.get() != 0) ||
                  (group.parent_index.hasValue() && group.parent_index.get() >= 0);
    }

    // Groups are trimmed while the atoms and bonds they refer to are still in the graph. The size
    // test below does not ask who emptied a group, so one that had no atoms before the call is
    // dropped as well.
    for (int i = sgroups.begin(); i != sgroups.end(); i = sgroups.next(i))
    {
        SGroup& group = sgroups.getSGroup(i);
        _removeAtomsFromSGroup(group, mapping);
        if (group.type == SGroup::SG_TYPE_SUP)
            _removeAtomsFromSuperatom(static_cast<Superatom&>(group), mapping);
        else if (group.type == SGroup::SG_TYPE_MUL)
            _removeAtomsFromMultipleGroup(static_cast<MultipleGroup&>(group), mapping);

        if (group.atoms.size() == 0)
        {
            if (parents)
            {
                // The children are handed over while the group is still in the pool, since
                // _reparentSGroupChildren gets only its index.
                const int parentId = group.parent_id.hasValue() ? group.parent_id.get() : 0;
                _checkSgroupHierarchy(parentId, group.id);
                _reparentSGroupChildren(i);
            }
            sgroups.remove(i);
        }
    }

    hapticBonds.onAtomsRemoved(mapping);
    // Dropping atoms can make whole attachment groups disappear. Their indices are collected here
    // and passed on, so that haptic bonds lose references to groups as well as to atoms.
    Array<int> removedGroups;
    attachmentGroups.onAtomsRemoved(mapping, removedGroups);
    for (int k = 0; k < removedGroups.size(); k++)
        hapticBonds.onGroupRemoved(removedGroups[k]);

    removeAtomsStereocenters(atoms);
    buildOnSubmoleculeCisTrans(*this, mapping.ptr());
    removeAtomsAlleneStereo(atoms);

    // The bonds of a removed atom are cleaned up now, while its neighbour list can still be
    // walked. A bond between two listed atoms is met from both ends; the second time its direction
    // is already 0.
    for (int k = 0; k < atoms.size(); k++)
    {
        const int atom = atoms[k];
        unhighlightAtom(atom);
        const Vertex& vertex = getVertex(atom);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int bond = vertex.neiEdge(i);
            unhighlightBond(bond);
            if (getBondDirection(bond) > 0)
                setBondDirection(bond, 0);
        }
    }

    for (int k = 0; k < atoms.size(); k++)
    {
        unselectAtom(atoms[k]);
        if (isAlias(atoms[k]))
            removeAlias(atoms[k]);
    }

    // The hook runs before the vertices are deleted, so whatever it does can still look at them
    // and at their bonds.
    _removeAtoms(atoms, mapping.ptr());

    // A repeated index was removed by its first occurrence.
    for (int k = 0; k < atoms.size(); k++)
        if (hasVertex(atoms[k]))
            removeVertex(atoms[k]);

    updateEditRevision();
}

void BaseMolecule::removeAtoms(const Filter& filter)
{
    // The filter is run to the end before the first removal, so it sees the molecule unchanged.
    Array<int> atoms;
    filter.collectGraphVertices(*this, atoms);
    removeAtoms(atoms);
}

void BaseMolecule::removeAtom(int atom)
{
    Array<int> atoms;
    atoms.push(atom);
    removeAtoms(atoms);
}

void BaseMolecule::removeBonds(const Array<int>& bonds)
{
    Array<int> mapping;
    mapping.expandFill(edgeEnd(), -1);
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
        mapping[e] = e;
    for (int k = 0; k < bonds.size(); k++)
    {
        mapping[bonds[k]] = -1;
        getEdge(bonds[k]);
    }

    // Groups lose only their references to the bonds. Unlike in removeAtoms, no group is deleted
    // here, even if its bond list becomes empty.
    for (int i = sgroups.begin(); i != sgroups.end(); i = sgroups.next(i))
    {
        SGroup& group = sgroups.getSGroup(i);
        _removeBondsFromSGroup(group, mapping);
        if (group.type == SGroup::SG_TYPE_SUP)
            _removeBondsFromSuperatom(static_cast<Superatom&>(group), mapping);
    }

    // This hook and the two stereo updates after it take bond indices, so they come before
    // removeEdge, while the ends of each bond can still be looked up.
    _removeBonds(bonds);

    removeBondsStereocenters(bonds);
    removeBondsAlleneStereo(bonds);

    for (int k = 0; k < bonds.size(); k++)
    {
        const int bond = bonds[k];
        // A bond listed twice is gone by its second occurrence, and the calls below need an
        // existing bond.
        if (!hasEdge(bond))
            continue;
        unhighlightBond(bond);
        if (getBondDirection(bond) > 0)
            setBondDirection(bond, 0);
        removeEdge(bond);
        // Annotations are keyed by bond index, so an entry left behind would outlive its bond.
        bondAnnotations.erase(bond);
    }

    updateEditRevision();
}

void BaseMolecule::removeBond(int bond)
{
    Array<int> bonds;
    bonds.push(bond);
    removeBonds(bonds);
}

void BaseMolecule::removeSGroup(int index)
{
    SGroup& group = sgroups.getSGroup(index);
    // Only the group goes; its atoms and bonds stay. An id of 0 stands for no parent, and the
    // children are passed on before the group leaves the pool.
    const int parentId = group.parent_id.hasValue() ? group.parent_id.get() : 0;
    _checkSgroupHierarchy(parentId, group.id);
    _reparentSGroupChildren(index);
    sgroups.remove(index);
}

void BaseMolecule::removeSGroupWithBasis(int index)
{
    SGroup& group = sgroups.getSGroup(index);
    const int parentId = group.parent_id.hasValue() ? group.parent_id.get() : 0;
    _checkSgroupHierarchy(parentId, group.id);

    // The group itself goes in removeAtoms, left without atoms.
    Array<int> atoms;
    // A copy is needed because removeAtoms edits group.atoms and finally removes the group, while
    // still reading the list it was given.
    atoms.copy(group.atoms);
    removeAtoms(atoms);
}

void BaseMolecule::removeUnusedRGroups()
{
    RedBlackSet<int> used;
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
    {
        if (!isRSite(i))
            continue;
        // Bit k stands for R-group k + 1, so bits of 5 (binary 101) mark groups 1 and 3 as used.
        const unsigned bits = getRSiteBits(i);
        for (int k = 0; k < 32; k++)
            if (bits & (1u << k))
                used.find_or_insert(k + 1);
    }

    const int count = rgroups.getRGroupCount();
    // An R-group is also in use when a fragment of a used R-group refers to it, so the set is
    // grown until a pass adds nothing. The set is extended while it is being walked, and a number
    // inserted behind the current position is only reached in the next pass: with 3 in use and its
    // fragment naming 1, group 1 is searched one pass later.
    bool added = true;
    while (added)
    {
        added = false;
        for (int u = used.begin(); u != used.end(); u = used.next(u))
        {
            const int n = used.key(u);
            // A site can name any number up to 32, even where the molecule has fewer R-groups;
            // such a number has no fragments to search.
            if (n < 1 || n > count)
                continue;
            PtrReusablePool<BaseMolecule>& fragments = rgroups.getRGroup(n).fragments;
            for (int f = fragments.begin(); f != fragments.end(); f = fragments.next(f))
            {
                BaseMolecule& fragment = fragments.at(f);
                for (int a = fragment.vertexBegin(); a != fragment.vertexEnd(); a = fragment.vertexNext(a))
                {
                    if (!fragment.isRSite(a))
                        continue;
                    const unsigned bits = fragment.getRSiteBits(a);
                    for (int k = 0; k < 32; k++)
                        if ((bits & (1u << k)) && !used.find_or_insert(k + 1))
                            added = true;
                }
            }
        }
    }

    // Unused groups are emptied rather than taken out, so the other groups keep their numbers and
    // the site bits stay valid.
    for (int n = 1; n <= count; n++)
        if (!used.find(n))
            rgroups.getRGroup(n).clear();
}

// ---------------------------------------------------------------- bond flips

void BaseMolecule::flipBond(int parent, int from, int to)
{
    // Stereo data is told about the change first, while the bond from parent to from still exists.
    stereocenters.flipBond(parent, from, to);
    cisTrans.flipBond(*this, parent, from, to);

    // No bond is added in this method itself; the lookup of parent and to further down relies on
    // this hook for it.
    _flipBond(parent, from, to);

    const int oldBond = findEdgeIndex(parent, from);
    removeEdge(oldBond);

    const int newBond = findEdgeIndex(parent, to);
    if (newBond >= 0)
        setBondDirection(newBond, 0);

    // Groups refer to bonds by index, and the replacement bond has an index of its own, so each
    // reference to the old one is rewritten.
    for (int i = sgroups.begin(); i != sgroups.end(); i = sgroups.next(i))
    {
        SGroup& group = sgroups.getSGroup(i);
        _flipSGroupBond(group, oldBond, newBond);
        if (group.type == SGroup::SG_TYPE_SUP)
            _flipSuperatomBond(static_cast<Superatom&>(group), oldBond, newBond);
    }

    updateEditRevision();
}

void BaseMolecule::_flipSGroupBond(SGroup& group, int oldBond, int newBond)
{
    // Only the first match is replaced, which suffices as long as a group lists a bond once. The
    // new bond takes the old one's place in the list.
    Array<int>& bonds = group.getBonds();
    for (int k = 0; k < bonds.size(); k++)
    {
        if (bonds[k] == oldBond)
        {
            bonds[k] = newBond;
            return;
        }
    }
}

void BaseMolecule::_flipSuperatomBond(Superatom& group, int oldBond, int newBond)
{
    for (int k = 0; k < group.bond_vectors.size(); k++)
        if (group.bond_vectors[k].bond == oldBond)
            group.bond_vectors[k].bond = newBond;
}

void BaseMolecule::_flipTemplateAtomAttachmentPoint(int templateAtom, int from, Array<char>& identifier, int to)
{
    for (int i = templateAttachmentPoints.begin(); i != templateAttachmentPoints.end();
         i = templateAttachmentPoints.next(i))
    {
        TemplateAttPoint& point = templateAttachmentPoints.at(i);
        if (point.templateAtom != templateAtom || point.destination != from)
            continue;
        // Identifiers must agree in length as well as in bytes, so one stored with a trailing zero
        // does not match one without. Two empty identifiers match without memcmp being called.
        if (point.id.size() == identifier.size() &&
            (identifier.size() == 0 || std::memcmp(point.id.ptr(), identifier.ptr(), identifier.size()) == 0))
            point.destination = to;
    }
}

namespace
{
    // Rank of a drawn direction when two wedges compete for one bond.
    int directionRank(int direction)
    {
        // Directions 1 and 2 rank highest, then 3, then 4 and 5. Direction 0 and values outside
        // the table rank 0.
        static const int ranks[] = {0, 3, 3, 2, 1, 1};
        return (direction >= 0 && direction <= 5) ? ranks[direction] : 0;
    }
}

bool BaseMolecule::_hasFullPyramid(int atom)
{
    // The fourth place holds -1 when the centre has only three listed neighbours. A full pyramid
    // has no room for one more, which decides the order of steps in flipBondWithDirection and can
    // rule out a merge.
    const int* pyramid = stereocenters.getPyramid(atom);
    return pyramid != nullptr && pyramid[3] != -1;
}

namespace
{
    // A stereocentre's pyramid as it should be once a bond of the centre has been moved
    // from one neighbour to another: the new neighbour in the old one's place.
    struct PyramidAfterMove
    {
        int centre = -1;
        int pyramid[4] = {-1, -1, -1, -1};

        void record(MoleculeStereocenters& stereocenters, int atom, int oldNeighbour, int newNeighbour)
        {
            centre = -1;
            if (atom < 0 || oldNeighbour < 0 || !stereocenters.exists(atom) || !stereocenters.isTetrahydral(atom))
                return;
            const int* current = stereocenters.getPyramid(atom);
            if (current == nullptr)
                return;
            // With pyramid 4, 7, 2, -1, old neighbour 7 and new neighbour 9, the result is 4, 9,
            // 2, -1. If the old neighbour is not in the pyramid, centre stays -1 and apply does
            // nothing.
            bool found = false;
            for (int k = 0; k < 4; k++)
            {
                pyramid[k] = current[k] == oldNeighbour ? newNeighbour : current[k];
                found = found || current[k] == oldNeighbour;
            }
            if (found)
                centre = atom;
        }

        void apply(BaseMolecule& mol, MoleculeStereocenters& stereocenters) const
        {
            if (centre < 0 || !stereocenters.exists(centre))
                return;
            // The recorded pyramid is written only if each neighbour in it is really bonded to the
            // centre now; otherwise the centre is left as the bond changes made it.
            for (int k = 0; k < 4; k++)
                if (pyramid[k] >= 0 && mol.findEdgeIndex(centre, pyramid[k]) == -1)
                    return;
            int* current = stereocenters.getPyramid(centre);
            if (current == nullptr)
                return;
            for (int k = 0; k < 4; k++)
                current[k] = pyramid[k];
        }
    };
}

int BaseMolecule::flipBondWithDirection(int parent, int from, int to, int toNeighbour)
{
    // The result is the index of the bond between parent and to, or -1 with nothing changed if
    // parent and from are not bonded. A negative toNeighbour means that to has no bond to give up.
    const int e1 = findEdgeIndex(parent, from);
    if (e1 == -1)
        return -1;

    // Whichever bond is kept, parent ends up where from was and to takes parent in the place
    // of toNeighbour: each centre keeps its configuration with the new neighbour in the old
    // one's position. Moving one bond and removing the other in the other order would put
    // the new neighbour where the implicit hydrogen was and invert the centre.
    PyramidAfterMove atTo;
    PyramidAfterMove atParent;
    // Both pyramids are recorded before any bond changes, because the steps below alter the stereo
    // data they are read from.
    atTo.record(stereocenters, to, toNeighbour, parent);
    atParent.record(stereocenters, parent, from, to);

    const int d1 = getBondDirection(e1);
    const int e2 = toNeighbour >= 0 ? findEdgeIndex(to, toNeighbour) : -1;
    const int d2 = e2 >= 0 ? getBondDirection(e2) : 0;

    const int r1 = directionRank(d1);
    int r2 = directionRank(d2);
    // If this bond were moved, parent would take over its beginning, and the direction would start
    // from parent instead of to. A rank of -1 is below all others, so e1 is kept.
    if (e2 >= 0 && getEdge(e2).beg == toNeighbour)
        r2 = -1;

    int result;
    int direction;
    // The higher ranked wedge survives and a tie keeps e1. With d1 = 3 (rank 2) and d2 = 1 (rank
    // 3), the bond of to is moved and e1 removed.
    if (e2 >= 0 && r2 > r1)
    {
        // For a moment parent would be bonded to both from and to. With a full pyramid there is no
        // place for the extra neighbour, so the old bond goes first; otherwise the new one arrives
        // before the old one leaves.
        if (_hasFullPyramid(parent))
        {
            removeBond(e1);
            _moveBondEnd(to, toNeighbour, parent);
        }
        else
        {
            _moveBondEnd(to, toNeighbour, parent);
            removeBond(e1);
        }
        result = findEdgeIndex(to, parent);
        direction = d2;
    }
    else
    {
        // Read before the move, which puts to in the place of from in this bond.
        const bool fromWasEnd = getEdge(e1).end == from;
        if (e2 >= 0)
        {
            if (_hasFullPyramid(to))
            {
                removeBond(e2);
                _moveBondEnd(parent, from, to);
            }
            else
            {
                _moveBondEnd(parent, from, to);
                removeBond(e2);
            }
            // When two wedges of equal rank meet and e1 began at parent, neither is kept: d1 = 1
            // and d2 = 2 both rank 3, so the bond ends up with direction 0. If from was the
            // beginning, d1 stands.
            direction = (d1 > 0 && r1 == r2 && fromWasEnd) ? 0 : d1;
        }
        else
        {
            _moveBondEnd(parent, from, to);
            direction = d1;
        }
        result = findEdgeIndex(parent, to);
    }

    // This has to wait until both bond changes are done, since apply checks the final neighbours.
    atTo.apply(*this, stereocenters);
    atParent.apply(*this, stereocenters);

    if (result >= 0)
        setBondDirection(result, direction);
    updateEditRevision();
    return result;
}

void BaseMolecule::_moveBondEnd(int pivot, int old, int newEnd)
{
    const int e = findEdgeIndex(pivot, old);
    if (e == -1)
        throw Error("flipBondWithDirection: edge not found between %d and %d", pivot, old);

    // A working copy: it finds out which end moves and supplies the ends for the error text. The
    // graph itself changes only in moveEdgeEnd.
    Edge edge = getEdge(e);
    if (edge.beg == old)
        edge.beg = newEnd;
    else if (edge.end == old)
        edge.end = newEnd;
    else
        throw Error("flipBondWithDirection: edge ends mismatch for %d", e);

    // The move keeps the bond index and the bond's place in the pivot's neighbour list,
    // which walks and writers follow; the graph's own checks run before anything changes.
    if (getVertex(pivot).findNeiEdge(e) == -1)
        throw Error("flipBondWithDirection: inconsistency at pivot %d", pivot);
    if (getVertex(old).findNeiEdge(e) == -1)
        throw Error("flipBondWithDirection: inconsistency at old neighbor %d", old);
    // Called only for its check that newEnd is an existing atom.
    getVertex(newEnd);
    if (newEnd == pivot)
        throw Graph::Error("can't have loop-edge on vertex %d", pivot);
    if (findEdgeIndex(pivot, newEnd) != -1)
        throw Graph::Error("already have edge between vertices %d and %d", edge.beg, edge.end);

    // As in flipBond, stereo data is updated before the graph. S-groups need no update here
    // because the bond index stays the same.
    stereocenters.flipBond(pivot, old, newEnd);
    cisTrans.flipBond(*this, pivot, old, newEnd);
    moveEdgeEnd(e, old, newEnd);
}

// ---------------------------------------------------------------- geometry

bool BaseMolecule::getMiddlePoint(int a, int b, Vec3f& out)
{
    const int n = vertexCount() - 1;
    // In an empty molecule n is -1, so no index passes. When false is returned, out is left
    // untouched.
    if (a < 0 || a > n || b < 0 || b > n)
        return false;
    const Vec3f& pa = getAtomXyz(a);
    const Vec3f& pb = getAtomXyz(b);
    out.set((pa.x + pb.x) * 0.5f, (pa.y + pb.y) * 0.5f, (pa.z + pb.z) * 0.5f);
    return true;
}

// ---------------------------------------------------------------- merging atoms

namespace
{
    int firstGeomStereoBond(BaseMolecule& mol, int atom)
    {
        const Vertex& vertex = mol.getVertex(atom);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int bond = vertex.neiEdge(i);
            if (MoleculeCisTrans::isGeomStereoBond(mol, bond, nullptr, false))
                return bond;
        }
        return -1;
    }
}

int BaseMolecule::mergeAtoms(int a, int b)
{
    // The revision advances even when the merge is refused below. The result is the index of the
    // atom that remains, or -1 on refusal.
    updateEditRevision();

    const bool stereoA = stereocenters.exists(a);
    const bool stereoB = stereocenters.exists(b);
    const int cisTransA = firstGeomStereoBond(*this, a);
    const int cisTransB = firstGeomStereoBond(*this, b);
    const bool hasA = stereoA || cisTransA >= 0;
    const bool hasB = stereoB || cisTransB >= 0;

    // Two bonded atoms cannot be joined: the bond between them would become a loop.
    if (findEdgeIndex(a, b) != -1)
        return -1;

    // With stereo data on exactly one atom, that atom survives whichever argument it was, so the
    // caller has to use the returned index.
    if (hasA != hasB)
    {
        // keep carries the stereo data; drop (without it) gives up its single neighbour.
        const int keep = hasA ? a : b;
        const int drop = hasA ? b : a;
        const bool stereoKeep = hasA ? stereoA : stereoB;
        const bool cisTransKeep = (hasA ? cisTransA : cisTransB) >= 0;

        const Vertex& dropVertex = getVertex(drop);
        if (dropVertex.degree() != 1)
            return -1;
        // The merged atom gains a neighbour, so the pyramid needs a free place, and an end of a
        // stereo double bond may have only one substituent so far.
        if (stereoKeep && _hasFullPyramid(keep))
            return -1;
        if (cisTransKeep && getVertex(keep).degree() != 2)
            return -1;

        const int neighbour = dropVertex.neiVertex(dropVertex.neiBegin());
        // A neighbour already bonded to keep would end up with two bonds to the same atom.
        if (findEdgeIndex(neighbour, keep) != -1)
            return -1;
        flipBond(neighbour, drop, keep);
        removeAtom(drop);
        return keep;
    }

    // Here both atoms carry stereo data or neither does. Nothing is chosen between them: the
    // centres are dropped and the parities found above are reset to 0.
    for (int atom : {a, b})
    {
        if (stereocenters.exists(atom))
            stereocenters.remove(atom);
        const int bond = atom == a ? cisTransA : cisTransB;
        if (bond >= 0)
            cisTrans.setParity(bond, 0);
    }

    // Copied first, because flipBond changes the neighbour list of b during the walk.
    Array<int> neighbours;
    const Vertex& vertexB = getVertex(b);
    for (int i = vertexB.neiBegin(); i != vertexB.neiEnd(); i = vertexB.neiNext(i))
        neighbours.push(vertexB.neiVertex(i));
    // If a is bonded to 1 and 2, and b to 2 and 3, only the bond to 3 is moved. The bond between 2
    // and b disappears with b, so 2 keeps its single bond to a.
    for (int k = 0; k < neighbours.size(); k++)
        if (findEdgeIndex(neighbours[k], a) == -1)
            flipBond(neighbours[k], b, a);
    removeAtom(b);
    return a;
}
