#include "search/tautomer_super_structure.h"

#include <algorithm>

#include "base/exception.h"

using namespace velmor;

namespace
{
    // Unreached atoms; distances past the search bound stay at this value.
    constexpr int UNREACHED = 0x3fffffff;
    // A reached heteroatom whose connecting path cannot carry the hydrogen shift.
    constexpr int REFUSED = 0x7fffffff;

    // Sized and filled in one pass: growing an array one value at a time costs more than
    // the searches that read it.
    template <typename T> void fillArray(Array<T>& array, int size, T value)
    {
        array.resize(size);
        T* data = array.ptr();
        for (int i = 0; i < size; i++)
            data[i] = value;
    }

    bool isAcceptingElement(int number)
    {
        switch (number)
        {
        case 7:
        case 8:
        case 15:
        case 16:
        case 33:
        case 34:
        case 51:
        case 52:
            return true;
        default:
            return false;
        }
    }
}

namespace
{
    // The path test of _findMinDistance over the search's parent bonds from target back to
    // source.
    bool isRefusedPath(Molecule& mol, int source, int target, const int* parentEdge)
    {
        int ringBonds = 0;
        int doubleBonds = 0;
        int tripleBonds = 0;
        for (int atom = target; atom != source;)
        {
            const int edge = parentEdge[atom];
            if (mol.Molecule::getBondTopology(edge) == TOPOLOGY_RING)
                ringBonds++;
            const int order = mol.Molecule::getBondOrder(edge);
            if (order == 2)
                doubleBonds++;
            else if (order == 3)
                tripleBonds++;
            const Edge& link = mol.getEdge(edge);
            atom = link.beg == atom ? link.end : link.beg;
        }
        return ringBonds > 1 || (ringBonds == 0 && (doubleBonds > 1 || tripleBonds > 0));
    }

    // An atom whose hydrogens cannot be counted may carry some.
    // The atom's neighbours are given from begin to end.
    bool mayCarryHydrogen(Molecule& mol, int atom, const int* begin, const int* end)
    {
        if (mol.getImplicitH_NoThrow(atom, 1) > 0)
            return true;
        for (const int* n = begin; n != end; n++)
            if (mol.getAtomNumber(*n) == 1)
                return true;
        return false;
    }

    // The carbon rule of _collectAtomProperties, which reads no hydrogens, over the double
    // (or triple) and aromatic bond counts of every atom, for a carbon whose neighbours are
    // given from begin to end.
    bool isCandidateCarbon(Molecule& mol, int atom, const int* doubles, const int* aromatics, const int* begin,
                           const int* end)
    {
        if (!(doubles[atom] == 1 || aromatics[atom] > 0))
            return false;
        int heteroatoms = 0;
        for (const int* n = begin; n != end; n++)
            if (isAcceptingElement(mol.getAtomNumber(*n)))
                heteroatoms++;
        if (heteroatoms != 1)
            return false;
        for (const int* n = begin; n != end; n++)
        {
            const int number = mol.getAtomNumber(*n);
            if (number != 8 && number != 7)
                continue;
            if (doubles[*n] <= 1)
                return true;
        }
        return false;
    }
}

bool TautomerSuperStructure::mayAddBonds(Molecule& source)
{
    // The heteroatoms taken here are a superset of the built ones (an atom whose hydrogens
    // cannot be counted is taken), and distances do not depend on the atom order of the
    // copy.
    const int slots = source.vertexEnd();
    // A molecule has no loop bonds: every bond is listed at both of its ends.
    const int ends = 2 * source.edgeCount();
    // One block for the tables of the test, most molecules being decided before the search:
    // per atom its double (or triple) and aromatic bond counts and whether it is a
    // heteroatom of the rule, the carbons of the rule, the search's distances, parent bonds
    // and queue, and the neighbours and bonds of every atom in graph order (atom a's from
    // first[a] to first[a + 1]), read by the checks and the searches instead of the graph's
    // linked lists.
    Array<int> block;
    block.resize(8 * slots + 1 + 2 * ends);
    int* const doubles = block.ptr();
    int* const aromatics = doubles + slots;
    int* const heteroatom = aromatics + slots;
    int* const carbons = heteroatom + slots;
    int* const distance = carbons + slots;
    int* const parentEdge = distance + slots;
    int* const queue = parentEdge + slots;
    int* const first = queue + slots;
    int* const neighbours = first + slots + 1;
    int* const bonds = neighbours + ends;
    for (int i = 0; i < 3 * slots; i++)
        doubles[i] = 0;

    for (int bond = source.edgeBegin(); bond != source.edgeEnd(); bond = source.edgeNext(bond))
    {
        // The stored order: the source has no candidate bonds.
        const int order = source.Molecule::getBondOrder(bond);
        const Edge& edge = source.getEdge(bond);
        if (order == 2 || order == 3)
        {
            doubles[edge.beg]++;
            doubles[edge.end]++;
        }
        else if (order == 4)
        {
            aromatics[edge.beg]++;
            aromatics[edge.end]++;
        }
    }

    // The copy lists every atom's bonds in ascending order; where the source does too, its
    // breadth-first search takes the same paths as the one of the build.
    bool sameOrder = true;
    int listed = 0;
    int unused = 0;
    for (int atom = source.vertexBegin(); atom != source.vertexEnd(); atom = source.vertexNext(atom))
    {
        for (; unused < atom; unused++)
            first[unused] = listed;
        unused = atom + 1;
        first[atom] = listed;
        const Vertex& vertex = source.getVertex(atom);
        int previous = -1;
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int bond = vertex.neiEdge(i);
            sameOrder = sameOrder && bond > previous;
            previous = bond;
            neighbours[listed] = vertex.neiVertex(i);
            bonds[listed] = bond;
            listed++;
        }
    }
    for (; unused <= slots; unused++)
        first[unused] = listed;

    int carbonCount = 0;
    bool anyHeteroatom = false;
    for (int atom = source.vertexBegin(); atom != source.vertexEnd(); atom = source.vertexNext(atom))
    {
        const int number = source.getAtomNumber(atom);
        if (doubles[atom] == 0 && isAcceptingElement(number) &&
            (aromatics[atom] > 0 || mayCarryHydrogen(source, atom, neighbours + first[atom], neighbours + first[atom + 1])))
        {
            heteroatom[atom] = 1;
            anyHeteroatom = true;
        }
        if (number == 6 && isCandidateCarbon(source, atom, doubles, aromatics, neighbours + first[atom],
                                             neighbours + first[atom + 1]))
            carbons[carbonCount++] = atom;
    }
    if (!anyHeteroatom || carbonCount == 0)
        return false;

    if (!sameOrder)
        return true;

    for (int i = 0; i < slots; i++)
        distance[i] = UNREACHED;
    for (int c = 0; c < carbonCount; c++)
    {
        int head = 0;
        int tail = 0;
        distance[carbons[c]] = 0;
        queue[tail++] = carbons[c];
        bool found = false;
        while (head < tail && !found)
        {
            const int atom = queue[head++];
            const int next = distance[atom] + 1;
            if (next == 6)
                break;
            for (int i = first[atom]; i < first[atom + 1]; i++)
            {
                const int neighbour = neighbours[i];
                if (distance[neighbour] != UNREACHED)
                    continue;
                distance[neighbour] = next;
                parentEdge[neighbour] = bonds[i];
                queue[tail++] = neighbour;
                if (next >= 4 && heteroatom[neighbour] && !isRefusedPath(source, carbons[c], neighbour, parentEdge))
                    found = true;
            }
        }
        if (found)
            return true;
        for (int i = 0; i < tail; i++)
            distance[queue[i]] = UNREACHED;
    }
    return false;
}

TautomerSuperStructure::TautomerSuperStructure(Molecule& source) : _building(true)
{
    clone(source, &_invMapping, &_mapping);

    _collectAtomProperties();

    // Only heteroatoms within the bounded search of a carbon can pair with it, so each
    // search lists its own partners: a table of every carbon against every heteroatom
    // would grow with the square of a long chain's length. All pairs are found before
    // any bond is added, carbons in list order and each carbon's partners in the order
    // of the heteroatom list (ascending atom index).
    fillArray(_isHeteroatom, vertexEnd(), static_cast<char>(0));
    for (int j = 0; j < _heteroatoms.size(); j++)
        _isHeteroatom[_heteroatoms[j]] = 1;
    Array<int> pairCarbons;
    Array<int> pairHeteroatoms;
    Array<int> partners;
    for (int i = 0; i < _carbons.size(); i++)
    {
        _findPartners(_carbons[i], 6, partners);
        std::sort(partners.ptr(), partners.ptr() + partners.size());
        for (int k = 0; k < partners.size(); k++)
        {
            pairCarbons.push(_carbons[i]);
            pairHeteroatoms.push(partners[k]);
        }
    }

    Array<int> added;
    for (int k = 0; k < pairCarbons.size(); k++)
        if (findEdgeIndex(pairCarbons[k], pairHeteroatoms[k]) == -1)
            added.push(addEdge(pairCarbons[k], pairHeteroatoms[k]));

    fillArray(_addedBonds, edgeEnd(), static_cast<char>(0));
    for (int i = 0; i < added.size(); i++)
        _addedBonds[added[i]] = 1;
    _building = false;
}

TautomerSuperStructure::~TautomerSuperStructure()
{
}

void TautomerSuperStructure::clear()
{
    if (_building)
    {
        Molecule::clear();
        return;
    }
    throw Exception("clear(): not supported");
}

const int* TautomerSuperStructure::getMapping() const
{
    return _mapping.ptr();
}

const Array<int>& TautomerSuperStructure::getInvMapping() const
{
    return _invMapping;
}

int TautomerSuperStructure::getAtomTotalH(int atom)
{
    if (_building)
        return Molecule::getAtomTotalH(atom);
    return _totalH[atom];
}

int TautomerSuperStructure::getBondOrder(int bond) const
{
    if (!_building && isZeroedBond(bond))
        return -1;
    return Molecule::getBondOrder(bond);
}

int TautomerSuperStructure::getBondTopology(int bond)
{
    if (!_building && isZeroedBond(bond))
        return -1;
    return Molecule::getBondTopology(bond);
}

bool TautomerSuperStructure::possibleBondOrder(int bond, int order)
{
    if (!_building && isZeroedBond(bond))
        return order == 0 || order == 1;
    return Molecule::possibleBondOrder(bond, order);
}

int TautomerSuperStructure::getSubgraphType(const Array<int>& /*vertices*/, const Array<int>& edges) const
{
    // Fragments are small: a pairwise check of the candidate bonds beats a per-atom table.
    int addedCount = 0;
    const int n = edges.size();
    for (int i = 0; i < n; i++)
    {
        if (!isZeroedBond(edges[i]))
            continue;
        addedCount++;
        const Edge& first = getEdge(edges[i]);
        for (int j = 0; j < i; j++)
        {
            if (!isZeroedBond(edges[j]))
                continue;
            const Edge& second = getEdge(edges[j]);
            if (first.beg == second.beg || first.beg == second.end || first.end == second.beg ||
                first.end == second.end)
                return 0;
        }
    }
    return addedCount > 0 ? 1 : 2;
}

bool TautomerSuperStructure::_isAcceptingHeteroatom(int atom)
{
    return isAcceptingElement(getAtomNumber(atom));
}

bool TautomerSuperStructure::_isEmittingHeteroatom(int atom)
{
    const int number = getAtomNumber(atom);
    return number == 8 || number == 7;
}

int TautomerSuperStructure::_hetroatomsCount(int atom)
{
    int count = 0;
    const Vertex& vertex = getVertex(atom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        if (_isAcceptingHeteroatom(vertex.neiVertex(i)))
            count++;
    return count;
}

void TautomerSuperStructure::_getDoubleBondsCount(int atom, int& doubleCount, int& aromaticCount)
{
    doubleCount = 0;
    aromaticCount = 0;
    const Vertex& vertex = getVertex(atom);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int edge = vertex.neiEdge(i);
        if (isZeroedBond(edge))
            continue;
        const int order = Molecule::getBondOrder(edge);
        if (order == 2 || order == 3)
            doubleCount++;
        else if (order == 4)
            aromaticCount++;
    }
}

void TautomerSuperStructure::_collectAtomProperties()
{
    _carbons.clear();
    _heteroatoms.clear();
    fillArray(_totalH, vertexEnd(), 0);

    const bool ignoreBadValence = getIgnoreBadValenceFlag();
    setIgnoreBadValenceFlag(true);

    for (int atom = vertexBegin(); atom != vertexEnd(); atom = vertexNext(atom))
    {
        if (isPseudoAtom(atom) || isRSite(atom) || isTemplateAtom(atom))
            _totalH[atom] = 0;
        else
            _totalH[atom] = Molecule::getAtomTotalH(atom);

        int doubleCount;
        int aromaticCount;
        _getDoubleBondsCount(atom, doubleCount, aromaticCount);

        if (doubleCount == 0 && _isAcceptingHeteroatom(atom) && (aromaticCount > 0 || _totalH[atom] > 0))
            _heteroatoms.push(atom);

        if ((doubleCount == 1 || aromaticCount > 0) && getAtomNumber(atom) == 6 && _hetroatomsCount(atom) == 1)
        {
            const Vertex& vertex = getVertex(atom);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int neighbour = vertex.neiVertex(i);
                if (!_isEmittingHeteroatom(neighbour))
                    continue;
                int neighbourDouble;
                int neighbourAromatic;
                _getDoubleBondsCount(neighbour, neighbourDouble, neighbourAromatic);
                if (neighbourDouble <= 1)
                {
                    _carbons.push(atom);
                    break;
                }
            }
        }
    }

    setIgnoreBadValenceFlag(ignoreBadValence);
}

void TautomerSuperStructure::_findPartners(int source, int maxDistance, Array<int>& partners)
{
    partners.clear();
    // The search tables live across calls; only the atoms a search reached are reset.
    const int slots = vertexEnd();
    if (_distance.size() != slots)
    {
        fillArray(_distance, slots, UNREACHED);
        fillArray(_parentEdge, slots, -1);
        _queue.resize(slots);
    }
    int* distance = _distance.ptr();
    int* parentEdge = _parentEdge.ptr();
    int* queue = _queue.ptr();

    int head = 0;
    int tail = 0;
    distance[source] = 0;
    queue[tail++] = source;

    while (head < tail)
    {
        const int atom = queue[head++];
        if (distance[atom] == maxDistance)
            break;
        const Vertex& vertex = getVertex(atom);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int neighbour = vertex.neiVertex(i);
            if (distance[neighbour] != UNREACHED)
                continue;
            distance[neighbour] = distance[atom] + 1;
            parentEdge[neighbour] = vertex.neiEdge(i);
            queue[tail++] = neighbour;
        }
    }

    for (int k = 0; k < tail; k++)
    {
        const int target = queue[k];
        const int result = distance[target];
        // Only these distances make a candidate bond, and only they need their path
        // checked; the check asks for ring bonds, which costs a topology pass over the
        // molecule.
        if (result < 4 || result > 5 || !_isHeteroatom[target])
            continue;
        int ringBonds = 0;
        int doubleBonds = 0;
        int tripleBonds = 0;
        for (int atom = target; atom != source;)
        {
            const int edge = parentEdge[atom];
            if (Molecule::getBondTopology(edge) == TOPOLOGY_RING)
                ringBonds++;
            const int order = Molecule::getBondOrder(edge);
            if (order == 2)
                doubleBonds++;
            else if (order == 3)
                tripleBonds++;
            const Edge& link = getEdge(edge);
            atom = link.beg == atom ? link.end : link.beg;
        }
        if (!(ringBonds > 1 || (ringBonds == 0 && (doubleBonds > 1 || tripleBonds > 0))))
            partners.push(target);
    }

    for (int i = 0; i < tail; i++)
    {
        distance[queue[i]] = UNREACHED;
        parentEdge[queue[i]] = -1;
    }
}
