// BaseMolecule annotations: highlighting and selection by filter, counts, CIP shown marks,
// stereo-flag count, bond directions seen from an atom, and the chiral test.

#include "molecule/base_molecule.h"

#include "graph/filter.h"

using namespace velmor;

namespace
{
    // Sum of the flag values over the existing indices, stopping at the array's end.
    int countFlags(const Array<int>& flags, int begin, int end, const std::function<int(int)>& next)
    {
        // The sum equals a count only while the flags are 0 or 1. An array shorter than the index
        // range is allowed, and the indices past its end count as not set.
        int count = 0;
        for (int i = begin; i != end && i < flags.size(); i = next(i))
            count += flags[i];
        return count;
    }
}

// Adds to the present highlighting: the loop leaves atoms the filter rejects as they were. The
// edit revision is updated even when nothing matches.
void BaseMolecule::highlightAtoms(const Filter& filter)
{
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
    {
        if (filter.valid(i))
            highlightAtom(i);
    }
    updateEditRevision();
}

// The filter is asked about bond indices here, so it has to be built over edges and not over
// atoms.
void BaseMolecule::highlightBonds(const Filter& filter)
{
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
    {
        if (filter.valid(e))
            highlightBond(e);
    }
    updateEditRevision();
}

void BaseMolecule::selectAtoms(const Filter& filter)
{
    for (int i = vertexBegin(); i != vertexEnd(); i = vertexNext(i))
    {
        if (filter.valid(i))
            selectAtom(i);
    }
    updateEditRevision();
}

void BaseMolecule::selectBonds(const Filter& filter)
{
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
    {
        if (filter.valid(e))
            selectBond(e);
    }
    updateEditRevision();
}

// The mapping is indexed by atoms of sub and gives atoms of this molecule, negative where an atom
// has no image.
void BaseMolecule::selectSubmolecule(BaseMolecule& sub, const int* mapping, bool entire)
{
    _markMappedSubmolecule(sub, mapping, entire, true);
}

// Marks the images of the submolecule's atoms and bonds (all of them, or only those marked
// there): selected when `selection` is set, highlighted otherwise. A bond is marked only when
// both ends are mapped and joined here.
void BaseMolecule::_markMappedSubmolecule(BaseMolecule& sub, const int* mapping, bool entire, bool selection)
{
    for (int i = sub.vertexBegin(); i != sub.vertexEnd(); i = sub.vertexNext(i))
    {
        if (mapping[i] < 0 || !(entire || (selection ? sub.isAtomSelected(i) : sub.isAtomHighlighted(i))))
            continue;
        if (selection)
            selectAtom(mapping[i]);
        else
            highlightAtom(mapping[i]);
    }

    // Bonds are looked up through their mapped ends, as bond indices differ between the molecules:
    // with mapping[0] = 5 and mapping[1] = 7, the bond 0-1 of sub marks the bond 5-7 here.
    for (int e = sub.edgeBegin(); e != sub.edgeEnd(); e = sub.edgeNext(e))
    {
        if (!entire && !(selection ? sub.isBondSelected(e) : sub.isBondHighlighted(e)))
            continue;
        const Edge& edge = sub.getEdge(e);
        const int beg = mapping[edge.beg];
        const int end = mapping[edge.end];
        if (beg < 0 || end < 0)
            continue;
        const int bond = findEdgeIndex(beg, end);
        if (bond < 0)
            continue;
        if (selection)
            selectBond(bond);
        else
            highlightBond(bond);
    }
}

void BaseMolecule::unhighlightAll()
{
    updateEditRevision();
    // Emptying the arrays is enough, because the counting functions treat an index past the end as
    // not highlighted.
    highlightedAtoms.clear();
    highlightedBonds.clear();
}

int BaseMolecule::countHighlightedAtoms()
{
    return countFlags(highlightedAtoms, vertexBegin(), vertexEnd(), [this](int i) { return vertexNext(i); });
}

int BaseMolecule::countHighlightedBonds()
{
    return countFlags(highlightedBonds, edgeBegin(), edgeEnd(), [this](int i) { return edgeNext(i); });
}

int BaseMolecule::countSelectedAtoms()
{
    return countFlags(selectedAtoms, vertexBegin(), vertexEnd(), [this](int i) { return vertexNext(i); });
}

int BaseMolecule::countSelectedBonds()
{
    return countFlags(selectedBonds, edgeBegin(), edgeEnd(), [this](int i) { return edgeNext(i); });
}

bool BaseMolecule::hasHighlighting()
{
    return countHighlightedAtoms() > 0 || countHighlightedBonds() > 0;
}

bool BaseMolecule::hasSelection()
{
    return countSelectedAtoms() > 0 || countSelectedBonds() > 0;
}

// Replaces the previous content of the set. The size test in the loop is needed because
// selectedAtoms may be shorter than the range of atom indices.
void BaseMolecule::getAtomSelection(std::set<int>& atoms)
{
    atoms.clear();
    for (int i = vertexBegin(); i != vertexEnd() && i < selectedAtoms.size(); i = vertexNext(i))
    {
        if (selectedAtoms[i] != 0)
            atoms.insert(i);
    }
}

void BaseMolecule::setShowAtomCIP(int atom, bool show)
{
    // An existing entry is changed in place, so an atom keeps a single entry. Passing false stores
    // false and does not remove the entry.
    bool* stored = showAtomCip.findValue(atom);
    if (stored != nullptr)
        *stored = show;
    else
        showAtomCip.insert(atom, show);
}

int BaseMolecule::countStereoFlags() const
{
    return stereoFlagPositions.size();
}

// The direction belongs to the bond's first atom. For a bond from 4 to 9 with direction 1, the
// call (4, 9) gives 1 and (9, 4) gives 0. A missing bond throws, so 0 means that the bond exists
// but has no direction seen from a.
int BaseMolecule::getBondDirection2(int a, int b) const
{
    const int bond = findEdgeIndex(a, b);
    if (bond == -1)
        throw Error("getBondDirection2(): can not find bond");
    if (a != getEdge(bond).beg || bond >= bondDirections.size())
        return 0;
    return bondDirections[bond];
}

void BaseMolecule::clearBondDirections()
{
    // Bonds past the end of the array read as direction 0 in getBondDirection2(), so no zero
    // filling is needed.
    bondDirections.clear();
}

// All three conditions must hold, and a molecule without stereocentres fails at the first. Only
// stereocenters is consulted, so an allene centre alone does not make the molecule chiral by this
// test.
bool BaseMolecule::isChiral()
{
    return stereocenters.size() > 0 && stereocenters.haveAllAbsAny() && stereocenters.haveAbs();
}
