/*
 * Splits atoms into groups joined by aromatic bonds and judges whether each atom may take a double
 * bond and whether it may keep only single ones. findAromaticGroups must run first, as the later
 * calls rely on its group indices and flags. writeGroupsToStorage lays the groups' bonds out in
 * the storage and keeps a copy, from which collectGroupData can describe one group without walking
 * all bonds. The cached lists carry the molecule's edit revision, so after an edit
 * collectGroupData goes back to the molecule. Group indices and flags are not refreshed that way;
 * they stand until the next findAromaticGroups.
 */
#include "molecule/dearomatizations_groups.h"

#include <algorithm>

#include "molecule/base_molecule.h"
#include "molecule/dearomatizations_storage.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    constexpr int ELEMENT_N = 7;
    constexpr int ELEMENT_S = 16;
    constexpr int ELEMENT_AS = 33;
    constexpr int ELEMENT_SE = 34;

    bool isChemicalElement(int number)
    {
        return number >= 1 && number <= 118;
    }
}

DearomatizationsGroups::DearomatizationsGroups(BaseMolecule& molecule, bool skipSuperatoms)
    : _molecule(molecule), _isQuery(molecule.isQueryMolecule()), _groupCount(0)
{
    if (skipSuperatoms)
    {
        MoleculeSGroups& sgroups = molecule.sgroups;
        for (int i = sgroups.begin(); i != sgroups.end(); i = sgroups.next(i))
        {
            SGroup& group = sgroups.getSGroup(i);
            if (group.type != SGroup::SG_TYPE_SUP)
                continue;
            // Atoms of superatom S-groups are set aside here, and findAromaticGroups starts no
            // group from them. An atom listed in several S-groups is stored once.
            for (int k = 0; k < group.atoms.size(); k++)
                _skippedAtoms.find_or_insert(group.atoms[k]);
        }
    }
}

// Asked for every bond of every pass over the bonds: kept inline.
inline int DearomatizationsGroups::_aromaticityOrder(int bond)
{
    const int order = _molecule.getBondOrder(bond);
    // A query bond of open order counts as aromatic when it may be; one that may not
    // keeps -1.
    if (order == -1 && _isQuery)
        return _molecule.possibleAromaticBond(bond) ? 4 : -1;
    return order;
}

// Returns the number of groups, numbered from 0 in the order of their first atoms; -1 in the group
// index means no group. With externalConnectivity given, its entry for an atom is counted and
// implicit hydrogens are not asked for.
int DearomatizationsGroups::findAromaticGroups(const int* externalConnectivity)
{
    const int atomEnd = _molecule.vertexEnd();
    _groupIndex.resize(atomEnd);
    _doubleBondFlag.resize(atomEnd);
    _singleBondFlag.resize(atomEnd);
    for (int v = 0; v < atomEnd; v++)
    {
        _groupIndex[v] = -1;
        _doubleBondFlag[v] = 0;
        _singleBondFlag[v] = 0;
    }
    _groupCount = 0;
    // Lists from an earlier run describe the old groups; -1 makes collectGroupData ignore them
    // even when the molecule's revision is unchanged.
    _listsRevision = -1;
    _vertexListsRevision = -1;
    // Every atom is pushed at most once.
    _stack = _stackBlock.take(_molecule.vertexCount());
    _stackSize = 0;
    // Every atom is asked below (and again by the Dearomatizer).
    if (!_isQuery)
        _molecule.asMolecule().settleAtomAromaticity();

    for (int v = _molecule.vertexBegin(); v != _molecule.vertexEnd(); v = _molecule.vertexNext(v))
    {
        if (_groupIndex[v] != -1 || _skippedAtoms.find(v))
            continue;
        if (_molecule.getAtomAromaticity(v) == 2)
            continue;
        if (_molecule.isPseudoAtom(v) || _molecule.isTemplateAtom(v))
            continue;
        if (_molecule.getAtomNumber(v) == -1)
            continue;
        // A query atom whose charge or radical is constrained but not fixed cannot be judged.
        if (_isQuery && _molecule.hasAtomChargeConstraint(v) && _molecule.getAtomCharge(v) == -100)
            continue;
        if (_isQuery && _molecule.hasAtomRadicalConstraint(v) && _molecule.getAtomRadical(v) == -1)
            continue;

        _groupIndex[v] = _groupCount++;
        _visitAromaticAtom(v, externalConnectivity);
    }

    // An exocyclic double bond brings its outer atom into the group, as an atom that
    // takes no further double bond.
    for (int e = _molecule.edgeBegin(); e != _molecule.edgeEnd(); e = _molecule.edgeNext(e))
    {
        const Edge& edge = _molecule.getEdge(e);
        // Equal indices also cover two atoms without a group. For a ring carbon in group 0 double
        // bonded to an oxygen in none, the oxygen gets index 0 and the flags below: no double bond
        // to take, single bonds allowed.
        if (_groupIndex[edge.beg] == _groupIndex[edge.end] || _molecule.getBondOrder(e) != 2)
            continue;
        int taker;
        if (_groupIndex[edge.beg] != -1)
        {
            _groupIndex[edge.end] = _groupIndex[edge.beg];
            taker = edge.end;
        }
        else
        {
            _groupIndex[edge.beg] = _groupIndex[edge.end];
            taker = edge.beg;
        }
        _doubleBondFlag[taker] = 0;
        _singleBondFlag[taker] = 1;
    }
    return _groupCount;
}

void DearomatizationsGroups::_visitAromaticAtom(int atom, const int* externalConnectivity)
{
    // Every atom reached through aromatic bonds joins the group; an atom's flags depend
    // only on its own bonds, so the visiting order does not matter.
    _stackSize = 0;
    _stack[_stackSize++] = atom;
    while (_stackSize > 0)
    {
        const int v = _stack[--_stackSize];
        const Vertex& vertex = _molecule.getVertex(v);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int w = vertex.neiVertex(i);
            if (_aromaticityOrder(vertex.neiEdge(i)) == 4 && _groupIndex[w] == -1)
            {
                // Marking before pushing keeps a ring atom from being pushed from both sides, so
                // the stack never outgrows the vertexCount entries taken for it.
                _groupIndex[w] = _groupIndex[v];
                _stack[_stackSize++] = w;
            }
        }
        _computeAtomFlags(v, externalConnectivity);
    }
}

// Compares the connectivity c, in which an aromatic bond counts as 1, with the maximum the atom
// can have; the spare d decides the flags. A benzene carbon has two aromatic bonds and one
// hydrogen, so c = 3 against 4 and d = 1: it must take a double bond. A pyrrole nitrogen with its
// hydrogen has c = 3 against 3 and d = 0: single bonds only.
void DearomatizationsGroups::_computeAtomFlags(int v, const int* externalConnectivity)
{
    BaseMolecule& molecule = _molecule;
    int c = externalConnectivity != nullptr ? externalConnectivity[v] : 0;
    int aromaticBonds = 0;

    const Vertex& vertex = molecule.getVertex(v);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int order = _aromaticityOrder(vertex.neiEdge(i));
        // A query bond that cannot be aromatic lowers the count by one. Dative and
        // hydrogen bonds are not part of the atom's connectivity: their codes (9 and 10)
        // are not bond valences.
        if (order == -1 && _isQuery)
        {
            c--;
            continue;
        }
        if (order < 0 || order == Molecule::BOND_DATIVE || order == Molecule::BOND_HYDROGEN)
            continue;
        if (order == 4)
        {
            c++;
            aromaticBonds++;
        }
        else
            c += order;
    }

    // Stays false when external connectivity is given or the hydrogen count is unknown; spare
    // valence then leaves both flags set, unless one of the element cases below settles the atom.
    bool known = false;
    if (externalConnectivity == nullptr)
    {
        const int h = _isQuery ? molecule.getSureImplicitH(v) : molecule.asMolecule().getImplicitH_NoThrow(v, -1);
        if (h != -1)
        {
            c += h;
            known = true;
        }
    }

    const int number = molecule.getAtomNumber(v);
    // Atoms without element data (pseudo atoms, template atoms reached through an
    // aromatic bond) cannot be judged: they take part in no double bond.
    if (!isChemicalElement(number))
    {
        _doubleBondFlag[v] = 0;
        _singleBondFlag[v] = 0;
        return;
    }
    int charge = molecule.getAtomCharge(v);
    if (charge == -100)
        charge = 0;
    int radical = molecule.getAtomRadical_NoThrow(v, 0);
    if (radical < 0)
        radical = 0;

    int maxConnectivity = -1;
    bool decided = false;
    if (_isQuery)
    {
        if (molecule.possibleNitrogenV5(v))
        {
            maxConnectivity = 5;
            decided = true;
        }
    }
    else if (externalConnectivity == nullptr)
    {
        // Only a neutral nitrogen can be one; the question itself walks the bonds again.
        if (number == ELEMENT_N && molecule.getAtomCharge(v) == 0 && molecule.asMolecule().isNitrogenV5(v))
        {
            maxConnectivity = 5;
            decided = true;
        }
    }
    else if (molecule.asMolecule().isNitrogenV5ForConnectivity(v, c + 1))
    {
        // With c + 1 as the maximum, d becomes 1 and the nitrogen has room for one double bond.
        // This is tried before c alone, which gives d = 0 and would rule the double bond out.
        maxConnectivity = c + 1;
        decided = true;
    }
    else if (molecule.asMolecule().isNitrogenV5ForConnectivity(v, c))
    {
        maxConnectivity = c;
        decided = true;
    }

    if (!decided && aromaticBonds == 2)
    {
        // The value of c tells whether room for a double bond is left: a neutral sulfur gets
        // maximum 4, so c = 3 gives d = 1 and c = 4 gives d = 0. A neutral selenium with c = 2 is
        // held at 2 and keeps single bonds.
        if (number == ELEMENT_SE && charge == 0 && c == 2)
            maxConnectivity = 2, decided = true;
        else if ((number == ELEMENT_SE || number == ELEMENT_S) && charge == 0 && (c == 3 || c == 4))
            maxConnectivity = 4, decided = true;
        else if (number == ELEMENT_SE && charge == 1 && (c == 2 || c == 3))
            maxConnectivity = 3, decided = true;
        else if (number == ELEMENT_AS && charge == 0 && (c == 2 || c == 3))
            maxConnectivity = 3, decided = true;
        else if (number == ELEMENT_N && charge == 0 && c == 4)
            maxConnectivity = 5, decided = true;
        // An element case counts as a full answer, so d = 1 then demands the double bond rather
        // than merely allowing it.
        if (decided)
            known = true;
    }

    if (!decided)
        maxConnectivity = Element::getMaximumConnectivity(number, charge, radical, false);
    // A maximum below c cannot describe the bonds the atom already has, so the second form of the
    // question is asked only then.
    if (maxConnectivity < c)
        maxConnectivity = Element::getMaximumConnectivity(number, charge, radical, true);

    const int d = maxConnectivity - c;
    if (d < 0)
    {
        _doubleBondFlag[v] = 0;
        _singleBondFlag[v] = 0;
    }
    else if (d == 0)
    {
        _doubleBondFlag[v] = 0;
        _singleBondFlag[v] = 1;
    }
    else
    {
        _doubleBondFlag[v] = 1;
        // A ring nitrogen with two aromatic bonds and unknown hydrogens has c = 2 against 3. The
        // spare 1 may be a double bond or an uncounted hydrogen, so both flags are set.
        _singleBondFlag[v] = known ? 0 : 1;
    }
}

// Counting sort of the atoms by group. Counts go one slot to the right so that summing turns them
// into starts: group sizes 3 and 2 give 0, 3, 2 and then 0, 3, 5. Group g occupies the entries
// from its start up to, but not including, the start of g + 1.
void DearomatizationsGroups::_makeVertexLists()
{
    _vertexStart = _vertexStartBlock.take(_groupCount + 1);
    std::fill(_vertexStart, _vertexStart + _groupCount + 1, 0);
    for (int v = _molecule.vertexBegin(); v != _molecule.vertexEnd(); v = _molecule.vertexNext(v))
    {
        const int g = _groupIndex[v];
        if (g >= 0 && g < _groupCount)
            _vertexStart[g + 1]++;
    }
    for (int g = 0; g < _groupCount; g++)
        _vertexStart[g + 1] += _vertexStart[g];
    _vertexList = _vertexListBlock.take(_vertexStart[_groupCount]);
    int* nextPosition = _nextPositionBlock.take(_groupCount + 1);
    // A working copy moves forward as atoms are placed; _vertexStart itself must keep the starts
    // for collectGroupData.
    std::copy(_vertexStart, _vertexStart + _groupCount + 1, nextPosition);
    for (int v = _molecule.vertexBegin(); v != _molecule.vertexEnd(); v = _molecule.vertexNext(v))
    {
        const int g = _groupIndex[v];
        if (g >= 0 && g < _groupCount)
            _vertexList[nextPosition[g]++] = v;
    }
    _vertexListsRevision = _molecule.getEditRevision();
}

// The flags choose the optional parts; vertices, bonds and bond positions are filled in any case.
// A group outside the valid range, such as -1, gathers the atoms and aromatic bonds carrying that
// index by a full scan.
void DearomatizationsGroups::collectGroupData(int group, int flags, AromaticGroupData& data)
{
    // What the previous collection into this record marked is cleared entry by entry when
    // the arrays still have this molecule's sizes; otherwise every slot is set afresh.
    const bool sameSizes = data.marksOnlyLists && data.bondsPosition.size() == _molecule.edgeEnd();
    if (sameSizes)
        for (int i = 0; i < data.bonds.size(); i++)
            data.bondsPosition[data.bonds[i]] = -1;
    const bool filterSized = data.verticesFilter.size() == _molecule.vertexEnd();
    const bool clearFilterByList = sameSizes && data.filterFilled && filterSized;
    if ((flags & GET_VERTICES_FILTER) && clearFilterByList)
        for (int i = 0; i < data.vertices.size(); i++)
            data.verticesFilter[data.vertices[i]] = 0;
    const bool filterClean = (flags & GET_VERTICES_FILTER) && clearFilterByList;
    // Set back to true only once the lists are complete; if filling is broken off by an exception,
    // the next call resets every slot.
    data.marksOnlyLists = false;

    data.bonds.clear();
    data.vertices.clear();
    data.heteroatoms.clear();
    // Room for the largest group at once: growing by pushes was a run of reallocations for
    // every group of every molecule.
    data.bonds.reserve(_molecule.edgeCount());
    data.vertices.reserve(_molecule.vertexCount());
    if (flags & GET_HETERATOMS_INDICES)
        data.heteroatoms.reserve(_molecule.vertexCount());
    if (!sameSizes)
    {
        data.bondsPosition.resize(_molecule.edgeEnd());
        for (int e = 0; e < data.bondsPosition.size(); e++)
            data.bondsPosition[e] = -1;
    }
    if ((flags & GET_VERTICES_FILTER) && !filterClean)
    {
        data.verticesFilter.resize(_molecule.vertexEnd());
        for (int v = 0; v < data.verticesFilter.size(); v++)
            data.verticesFilter[v] = 0;
    }
    // A call without the filter replaces the vertex list but leaves old filter marks behind, so
    // the next call that wants the filter must reset it whole.
    data.filterFilled = (flags & GET_VERTICES_FILTER) != 0;

    auto visit = [&](int v) {
        data.vertices.push(v);
        if (flags & GET_VERTICES_FILTER)
            data.verticesFilter[v] = 1;

        if ((flags & GET_HETERATOMS_INDICES) == 0)
            return;
        const int number = _molecule.getAtomNumber(v);
        if (!isChemicalElement(number) || _doubleBondFlag[v] == 0 || _singleBondFlag[v] == 0)
            return;
        int charge = _molecule.getAtomCharge(v);
        if (charge == -100)
            charge = 0;
        int radical = _molecule.getAtomRadical_NoThrow(v, 0);
        if (radical < 0)
            radical = 0;
        int lonePairs = 0;
        const int vacant = BaseMolecule::getVacantPiOrbitals(
            Element::group(number), charge, radical, Element::getMaximumConnectivity(number, charge, radical, false),
            &lonePairs);
        // A vacant orbital or a lone pair is what lets such an atom take part in the ring without
        // a double bond.
        if (vacant > 0 || lonePairs > 0)
            data.heteroatoms.push(v);
    };
    if (group >= 0 && group < _groupCount)
    {
        if (_vertexListsRevision < 0 || _vertexListsRevision != _molecule.getEditRevision())
            _makeVertexLists();
        for (int k = _vertexStart[group]; k < _vertexStart[group + 1]; k++)
            visit(_vertexList[k]);
    }
    else
        for (int v = _molecule.vertexBegin(); v != _molecule.vertexEnd(); v = _molecule.vertexNext(v))
            if (_groupIndex[v] == group)
                visit(v);

    // The lists written to the storage hold the same bonds in the same order, as long as no
    // bond changed since.
    if (_listsRevision >= 0 && _listsRevision == _molecule.getEditRevision() && group >= 0 && group < _groupCount)
    {
        for (int k = _listStart[group]; k < _listStart[group + 1]; k++)
        {
            const int e = _listBonds[k];
            // The size before the push is the index the bond is about to get, so looking up bonds
            // at bondsPosition[e] gives e again.
            data.bondsPosition[e] = data.bonds.size();
            data.bonds.push(e);
        }
        data.marksOnlyLists = true;
        return;
    }
    for (int e = _molecule.edgeBegin(); e != _molecule.edgeEnd(); e = _molecule.edgeNext(e))
    {
        if (_aromaticityOrder(e) != 4 || _groupIndex[_molecule.getEdge(e).beg] != group)
            continue;
        data.bondsPosition[e] = data.bonds.size();
        data.bonds.push(e);
    }
    data.marksOnlyLists = true;
}

void DearomatizationsGroups::writeGroupsToStorage(DearomatizationsStorage& storage)
{
    // A storage that already has groups is not given a new count; its own must then match this
    // one, since the groups are addressed by index below.
    if (storage.getGroupCount() == 0 && _groupCount > 0)
        storage.setGroupCount(_groupCount);

    // One pass over the bonds counts each group's aromatic bonds, a second puts them in
    // place: group after group, each in increasing bond index, as collectGroupData lists
    // them.
    for (int g = 0; g < _groupCount; g++)
        storage.getGroup(g).bondCount = 0;
    int total = 0;
    for (int e = _molecule.edgeBegin(); e != _molecule.edgeEnd(); e = _molecule.edgeNext(e))
    {
        const int group = _groupIndex[_molecule.getEdge(e).beg];
        if (group >= 0 && group < _groupCount && _aromaticityOrder(e) == 4)
        {
            storage.getGroup(group).bondCount++;
            total++;
        }
    }
    int offset = 0;
    for (int g = 0; g < _groupCount; g++)
    {
        DearomatizationGroupInfo& info = storage.getGroup(g);
        // Bond counts of 6 and 5 give offsets 0 and 6 and a total of 11.
        info.bondOffset = offset;
        offset += info.bondCount;
    }

    Array<int>& bonds = storage.getAromaticBonds();
    bonds.clear();
    bonds.resize(total);
    int* nextPosition = _nextPositionBlock.take(_groupCount);
    for (int g = 0; g < _groupCount; g++)
        nextPosition[g] = storage.getGroup(g).bondOffset;
    for (int e = _molecule.edgeBegin(); e != _molecule.edgeEnd(); e = _molecule.edgeNext(e))
    {
        const int group = _groupIndex[_molecule.getEdge(e).beg];
        if (group >= 0 && group < _groupCount && _aromaticityOrder(e) == 4)
            bonds[nextPosition[group]++] = e;
    }

    _listBonds = _listBondsBlock.take(total);
    std::copy(bonds.ptr(), bonds.ptr() + total, _listBonds);
    _listStart = _listStartBlock.take(_groupCount + 1);
    for (int g = 0; g < _groupCount; g++)
        _listStart[g] = storage.getGroup(g).bondOffset;
    // The extra entry closes the last group, so the end of each group reads as the start of the
    // next.
    _listStart[_groupCount] = total;
    _listsRevision = _molecule.getEditRevision();
}

int DearomatizationsGroups::getGroupCount() const
{
    return _groupCount;
}

// Needs findAromaticGroups to have run, and an atom index below the vertexEnd of that time. True
// also for an atom whose double bond is merely possible; false for one that must take a double
// bond, exceeds its maximum or has no element data.
bool DearomatizationsGroups::canKeepSingleBonds(int atom) const
{
    return _singleBondFlag[atom] != 0;
}
