// The shared re-aromatization check's shortcut for groups made of Hueckel rings.
//
// In the check's submolecule an atom of such a ring keeps only its bonds to atoms of its
// own group that are not single. A carbon or nitrogen with no explicit valence, no charge
// and no radical always has a hydrogen count there (its own, copied when it keeps all its
// bonds, else the one of its remaining bonds), so when its only double bond there is a ring
// bond it gets the pi label 1; a neutral N, O or S whose copied bonds are all single ring
// bonds, with a hydrogen or third bond for nitrogen, gets 2. A ring of such atoms whose
// doubles alternate and whose electrons add up to 4n + 2 passes the double-bond test of
// every atom and is found by the cycle walk (at most 22 atoms), so all its bonds come out
// aromatic: the perception asks nothing else of a ring, however many lone pairs it holds. A
// group whose every aromatic bond lies on one such ring passes the check whatever its other
// rings do, without its copy being made.
//
// A neutral carbon with two single ring bonds and a double bond to an oxygen that has no
// other bond (the C=O of a pyridone or a quinolone) keeps all three bonds in the copy, so its
// hydrogen count there is zero; the C=O bond is a bridge of the copy, which method 1 accepts
// as an outgoing double bond: the perception gives the carbon 0 pi electrons and lets it
// pass the double-bond test, and the ring around it counts the electrons of the others.
//
// A nitrogen of charge +1 (pyridinium, imidazolium) with one double bond there and at most
// three copied bonds has a hydrogen count there too (its own, or the one of four bonds to
// a cation); the perception labels it 1 by its ring double bond alone, as it does carbon.

#include "base/bit_array.h"
#include "molecule/dearomatizations_storage.h"
#include "molecule/dearomatizer.h"
#include "molecule/molecule.h"

using namespace velmor;

void Dearomatizer::_fillSharedOrders()
{
    const int bondEnd = _molecule.edgeEnd();
    for (int e = 0; e < bondEnd; e++)
        _sharedOrders[e] = -1;
    for (int e = _molecule.edgeBegin(); e != bondEnd; e = _molecule.edgeNext(e))
    {
        const Edge& edge = _molecule.getEdge(e);
        const int group = _sharedFilter[edge.beg];
        if (group == -1 || _sharedFilter[edge.end] != group)
            continue;
        const int order = _molecule.getBondOrder(e);
        const int position = _sharedPosition[e];
        if (order == 1)
            _sharedOrders[e] = 0;
        else if (position == -1)
            _sharedOrders[e] = static_cast<char>(order > 3 ? 4 : order);
        else
            _sharedOrders[e] = bitGetBit(_candidateBits.ptr() + _candidateStart[group], position) ? 2 : 1;
    }
}

bool Dearomatizer::_ringIsHueckel(int length)
{
    int donors = 0;
    int carbonyls = 0;
    for (int i = 0; i < length; i++)
    {
        const int atom = _ringPath[i];
        const int doubles = (_sharedOrders[_ringEdges[(i + length - 1) % length]] == 2 ? 1 : 0) +
                            (_sharedOrders[_ringEdges[i]] == 2 ? 1 : 0);
        if (_plainAtoms[atom] == 1)
        {
            if (doubles != 1)
                return false;
            continue;
        }
        if (doubles != 0)
            return false;
        if (_plainAtoms[atom] == 2)
            donors++;
        else
            carbonyls++;
    }
    // One electron per double-bonded atom, two per lone pair, none per carbonyl carbon: 4n + 2.
    const int electrons = length - carbonyls + donors;
    return electrons >= 6 && (electrons - 2) % 4 == 0;
}

bool Dearomatizer::_onSettledRing(int group, int bond, int first, int second)
{
    // A depth-first walk over the group's copied bonds for a ring through the bond
    // first-second, kept on a fixed stack. Past a double-bonded atom the orders must
    // alternate and a lone-pair atom has single bonds only, so a double step has one choice
    // and only the single steps branch.
    Molecule& mol = _molecule.asMolecule();
    _ringPath[0] = first;
    _ringPath[1] = second;
    _ringEdges[0] = bond;
    int incoming[MAX_SETTLED_RING];
    int cursor[MAX_SETTLED_RING];
    incoming[1] = _sharedOrders[_ringEdges[0]];
    cursor[1] = 0;
    int depth = 1;
    while (depth >= 1)
    {
        const int atom = _ringPath[depth];
        const Vertex& vertex = mol.getVertex(atom);
        int wanted = 1;
        if (_plainAtoms[atom] == 1)
            wanted = incoming[depth] == 2 ? 1 : 2;
        else if (incoming[depth] != 1)
            wanted = 0;
        bool advanced = false;
        for (int k = cursor[depth] == 0 ? vertex.neiBegin() : vertex.neiNext(cursor[depth] - 1);
             wanted != 0 && k != vertex.neiEnd(); k = vertex.neiNext(k))
        {
            const int next = vertex.neiVertex(k);
            if (_sharedFilter[next] != group || _plainAtoms[next] == 0)
                continue;
            const int edge = vertex.neiEdge(k);
            if (_sharedOrders[edge] != wanted)
                continue;
            _ringEdges[depth] = edge;
            if (next == first)
            {
                if (depth >= 4 && _ringIsHueckel(depth + 1))
                {
                    _ringLength = depth + 1;
                    return true;
                }
                continue;
            }
            if (depth + 1 == MAX_SETTLED_RING)
                continue;
            bool onPath = false;
            for (int i = 1; i <= depth; i++)
                onPath = onPath || _ringPath[i] == next;
            if (onPath)
                continue;
            cursor[depth] = k + 1;
            depth++;
            _ringPath[depth] = next;
            incoming[depth] = wanted;
            cursor[depth] = 0;
            advanced = true;
            break;
        }
        if (!advanced)
        {
            cursor[depth] = 0;
            depth--;
        }
    }
    return false;
}

bool Dearomatizer::_isTerminalCarbonyl(int atom, int position)
{
    // The bond is copied (a double bond between two atoms of the group), so the oxygen is
    // of the group and the bond joins nothing else in the copy.
    Molecule& mol = _molecule.asMolecule();
    const Vertex& vertex = mol.getVertex(atom);
    const int other = vertex.neiVertex(position);
    return mol.getAtomNumber(atom) == 6 && mol.getAtomNumber(other) == 8 && mol.getVertex(other).degree() == 1 &&
           _sharedPosition[vertex.neiEdge(position)] == -1;
}

bool Dearomatizer::_isLonePairDonor(int atom, int number, int copiedBonds)
{
    // Oxygen and sulfur with their two ring bonds keep two lone pairs. Nitrogen needs its
    // third bond or hydrogen: three copied bonds, or a bond left out of the copy (then the
    // copy gives it a hydrogen), or a hydrogen of its own that the copy keeps.
    Molecule& mol = _molecule.asMolecule();
    if (number == 8 || number == 16)
        return copiedBonds == 2;
    if (number != 7)
        return false;
    if (copiedBonds == 3)
        return true;
    if (copiedBonds != 2)
        return false;
    if (mol.getVertex(atom).degree() > 2)
        return true;
    return mol.isImplicitHSet(atom) && mol.getImplicitH_NoThrow(atom, -1) == 1;
}

void Dearomatizer::_settleBenzenoidGroups()
{
    DearomatizationsStorage& storage = *_storage;
    Molecule& mol = _molecule.asMolecule();

    _fillSharedOrders();
    for (int i = 0; i < _sharedAtoms.size(); i++)
    {
        const int v = _sharedAtoms[i];
        const int g = _sharedFilter[v];
        const int number = mol.getAtomNumber(v);
        const int charge = mol.getAtomCharge(v);
        const bool cation = number == 7 && charge == 1;
        bool plain = (number == 6 || number == 7 || number == 8 || number == 16) && (charge == 0 || cation) &&
                     !mol.isExplicitValenceSet(v) && mol.getStoredRadical(v) == 0;
        int doubles = 0;
        int copied = 0;
        int carbonyls = 0;
        const Vertex& vertex = mol.getVertex(v);
        for (int k = vertex.neiBegin(); plain && k != vertex.neiEnd(); k = vertex.neiNext(k))
        {
            const int other = _sharedFilter[vertex.neiVertex(k)];
            const int bond = vertex.neiEdge(k);
            if (other != g)
            {
                // A copied bond into another group: that copy would join the two.
                if (other != -1 && mol.getBondOrder(bond) != 1)
                    plain = false;
                continue;
            }
            const int order = _sharedOrders[bond];
            if (order != 0)
                copied++;
            if (order == 2 && number == 6 && _isTerminalCarbonyl(v, k))
                carbonyls++;
            else if (order == 2)
                doubles++;
            else if (order != 0 && order != 1)
                plain = false;
        }
        _plainAtoms[v] = 0;
        if (!plain)
            continue;
        if (cation)
        {
            if (doubles == 1 && copied <= 3)
                _plainAtoms[v] = 1;
        }
        else if (carbonyls > 0)
        {
            if (carbonyls == 1 && doubles == 0 && copied == 3 && number == 6 && _options.method == 1)
                _plainAtoms[v] = 3;
        }
        else if ((number == 6 || number == 7) && doubles == 1)
            _plainAtoms[v] = 1;
        else if (doubles == 0 && _isLonePairDonor(v, number, copied))
            _plainAtoms[v] = 2;
    }

    for (int e = 0; e < mol.edgeEnd(); e++)
        _settledBonds[e] = 0;

    bool anySettled = false;
    for (int g = 0; g < _groupCount; g++)
    {
        if (_sharedVerdict[g] == 0)
            continue;
        const int* bonds = storage.getGroupBonds(g);
        const int count = storage.getGroupBondCount(g);
        bool settled = count > 0;
        for (int k = 0; settled && k < count; k++)
        {
            const int bond = bonds[k];
            if (_settledBonds[bond] != 0)
                continue;
            const Edge& edge = mol.getEdge(bond);
            if (_plainAtoms[edge.beg] == 0 || _plainAtoms[edge.end] == 0 || !_onSettledRing(g, bond, edge.beg, edge.end))
            {
                settled = false;
                break;
            }
            for (int i = 0; i < _ringLength; i++)
                _settledBonds[_ringEdges[i]] = 1;
        }
        if (!settled)
            continue;
        anySettled = true;
        // Marks the group's atoms as taken out; the verdict stays a pass.
        _sharedVerdict[g] = 2;
    }
    if (!anySettled)
        return;

    int kept = 0;
    for (int i = 0; i < _sharedAtoms.size(); i++)
    {
        const int v = _sharedAtoms[i];
        if (_sharedVerdict[_sharedFilter[v]] == 2)
            _sharedFilter[v] = -1;
        else
            _sharedAtoms[kept++] = v;
    }
    _sharedAtoms.resize(kept);
    for (int g = 0; g < _groupCount; g++)
        if (_sharedVerdict[g] == 2)
            _sharedVerdict[g] = 1;
}
