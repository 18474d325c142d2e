// The shared re-aromatization check's shortcut for groups made of benzene-like rings.
//
// In the check's submolecule an atom of such a ring keeps only its bonds to atoms of its
// own group that are not single. A carbon or nitrogen with no explicit valence, no charge
// and no radical always has a hydrogen count there (its own, copied when it keeps all its
// bonds, else the one of its remaining bonds: 3 or 4), so when its only double bond there
// is a ring bond it gets the pi label 1; a six-ring of six such atoms with alternating bonds holds six pi electrons,
// passes the double-bond test of every atom and is found by the cycle walk, so all its
// bonds come out aromatic. A group whose every aromatic bond lies on one such ring passes
// the check whatever the other rings do, without its copy being made.

#include "base/bit_array.h"
#include "molecule/dearomatizations_storage.h"
#include "molecule/dearomatizer.h"
#include "molecule/molecule.h"

using namespace velmor;

int Dearomatizer::_sharedOrder(int bond, int group)
{
    const int order = _molecule.getBondOrder(bond);
    if (order == 1)
        return 0;
    const int position = _sharedPosition[bond];
    if (position == -1)
        return order;
    const unsigned char* bits = _candidateBits.ptr() + _candidateStart[group];
    return bitGetBit(bits, position) ? 2 : 1;
}

bool Dearomatizer::_onAlternatingSixRing(int group, int first, int second, int firstOrder)
{
    // Bond i of the ring joins _ringPath[i] and _ringPath[i + 1 mod 6]; the orders
    // alternate from firstOrder. Every atom has one double bond, so a double step has one
    // choice and only the single steps branch: the walk is a few dozen steps at most.
    _ringPath[0] = first;
    _ringPath[1] = second;
    int depth = 1;
    int cursor[6] = {0, 0, 0, 0, 0, 0};
    Molecule& mol = _molecule.asMolecule();
    while (depth >= 1)
    {
        const int atom = _ringPath[depth];
        const Vertex& vertex = mol.getVertex(atom);
        const int wanted = (depth % 2 == 0) == (firstOrder == 2) ? 2 : 1;
        bool advanced = false;
        for (int k = cursor[depth] == 0 ? vertex.neiBegin() : vertex.neiNext(cursor[depth] - 1); k != vertex.neiEnd();
             k = vertex.neiNext(k))
        {
            const int next = vertex.neiVertex(k);
            if (_sharedFilter[next] != group || _plainAtoms[next] == 0)
                continue;
            if (_sharedOrder(vertex.neiEdge(k), group) != wanted)
                continue;
            if (depth == 5)
            {
                if (next == first)
                    return true;
                continue;
            }
            bool onPath = false;
            for (int i = 0; i <= depth; i++)
                onPath = onPath || _ringPath[i] == next;
            if (onPath)
                continue;
            cursor[depth] = k + 1;
            _ringPath[++depth] = next;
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

void Dearomatizer::_settleBenzenoidGroups()
{
    DearomatizationsStorage& storage = *_storage;
    Molecule& mol = _molecule.asMolecule();
    const int atomEnd = mol.vertexEnd();

    _plainAtoms.clear();
    _plainAtoms.resize(atomEnd);
    for (int i = 0; i < _sharedAtoms.size(); i++)
    {
        const int v = _sharedAtoms[i];
        const int g = _sharedFilter[v];
        const int number = mol.getAtomNumber(v);
        bool plain = (number == 6 || number == 7) && mol.getAtomCharge(v) == 0 && !mol.isExplicitValenceSet(v) &&
                     mol.getStoredRadical(v) == 0;
        int doubles = 0;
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
            const int order = _sharedOrder(bond, g);
            if (order == 2)
                doubles++;
            else if (order != 0 && order != 1)
                plain = false;
        }
        _plainAtoms[v] = plain && doubles == 1 ? 1 : 0;
    }

    _settledBonds.clear();
    _settledBonds.resize(mol.edgeEnd());
    for (int e = 0; e < _settledBonds.size(); e++)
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
            if (_plainAtoms[edge.beg] == 0 || _plainAtoms[edge.end] == 0 ||
                !_onAlternatingSixRing(g, edge.beg, edge.end, _sharedOrder(bond, g)))
            {
                settled = false;
                break;
            }
            for (int i = 0; i < 6; i++)
            {
                const int ringBond = mol.findEdgeIndex(_ringPath[i], _ringPath[(i + 1) % 6]);
                if (ringBond >= 0)
                    _settledBonds[ringBond] = 1;
            }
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
