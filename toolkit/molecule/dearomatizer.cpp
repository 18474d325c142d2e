#include "molecule/dearomatizer.h"

#include <algorithm>

#include "base/bit_array.h"
#include "base/cancellation_handler.h"
#include "graph/filter.h"
#include "graph/gray_code_walker.h"
#include "molecule/aromatizer.h"
#include "molecule/base_molecule.h"
#include "molecule/dearomatizations_storage.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // Every skip flag of the submolecule copy: only atoms, bonds and their chemistry.
    constexpr int SUBMOLECULE_SKIP_ALL = 1023;
}

Dearomatizer::GraphMatchingFixed::GraphMatchingFixed(BaseMolecule& molecule, const Array<unsigned char>& fixed)
    : GraphPerfectMatching(molecule, USE_EDGES_MAPPING | USE_VERTICES_SET), _fixed(fixed),
      _edgeOffset(molecule.vertexEnd())
{
}

bool Dearomatizer::GraphMatchingFixed::isVertexAllowed(int vertex) const
{
    return _fixed[vertex] == 0;
}

bool Dearomatizer::GraphMatchingFixed::isEdgeAllowed(int edge) const
{
    return _fixed[_edgeOffset + edge] == 0;
}

Dearomatizer::Dearomatizer(BaseMolecule& molecule, const int* externalConnectivity, const AromaticityOptions& options,
                           std::unique_ptr<BaseMolecule>* submoleculeStore)
    : _molecule(molecule), _options(options), _groups(molecule, options.ignore_superatoms), _groupCount(0),
      _isQuery(molecule.isQueryMolecule()), _activeGroup(-1), _firstOnly(false), _accepted(false), _checkNeeded(false), _deferChecks(false), _submoleculeStore(_isQuery ? nullptr : submoleculeStore), _storage(nullptr), _edgeOffset(molecule.vertexEnd()), _matching(molecule, _fixed),
      _cancellation(getCancellationHandler())
{
    // The store only ever holds the concrete molecule that neu() gives a concrete molecule.
    if (_submoleculeStore != nullptr)
        _submolecule = std::move(*_submoleculeStore);
    _groupCount = _groups.findAromaticGroups(externalConnectivity);

    _fixed.resize(_edgeOffset + molecule.edgeEnd());
    for (int i = 0; i < _fixed.size(); i++)
        _fixed[i] = 0;
    for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
    {
        if (molecule.getAtomAromaticity(v) == 2)
            _fixed[v] = 1;
    }

    for (int e = molecule.edgeBegin(); e != molecule.edgeEnd(); e = molecule.edgeNext(e))
    {
        const bool aromatic = _isQuery ? molecule.possibleAromaticBond(e) : molecule.getBondOrder(e) == 4;
        if (!aromatic)
            _fixed[_edgeOffset + e] = 1;
    }
}

Dearomatizer::~Dearomatizer()
{
    if (_submoleculeStore != nullptr)
        *_submoleculeStore = std::move(_submolecule);
}

void Dearomatizer::enumerateDearomatizations(DearomatizationsStorage& storage)
{
    _firstOnly = false;
    _fillStorage(storage);
}

void Dearomatizer::findFirstDearomatizations(DearomatizationsStorage& storage)
{
    _firstOnly = true;
    _fillStorage(storage);
}

void Dearomatizer::_fillStorage(DearomatizationsStorage& storage)
{
    storage.clear();
    if (_groupCount == 0)
        return;

    _storage = &storage;
    storage.setGroupCount(_groupCount);
    storage.setMode(DearomatizationsStorage::PARAMS_SAVE_ALL_DEAROMATIZATIONS);
    _groups.writeGroupsToStorage(storage);

    // The walk of a group never depends on which of its matchings pass the check, so the
    // checks can wait until every group is walked; most groups then have one matching, and
    // those are all checked in one copy at once.
    _deferChecks = _options.dearomatize_check && !_firstOnly && !_isQuery;
    _candidateBits.clear();
    _candidateStart.clear();
    _candidateCount.clear();
    _candidateStart.reserve(_groupCount);
    _candidateCount.reserve(_groupCount);
    // Room for one structure per group, the usual case.
    if (_deferChecks)
    {
        int oneEach = 0;
        for (int g = 0; g < _groupCount; g++)
            oneEach += bitGetSize(storage.getGroupBondCount(g));
        _candidateBits.reserve(oneEach);
    }
    for (int g = 0; g < _groupCount; g++)
    {
        _candidateStart.push(_candidateBits.size());
        _candidateCount.push(0);
        _setUpGroup(g);
        _enumerateGroup(g);
    }
    if (_deferChecks)
        _checkCandidates();
    _deferChecks = false;
    _storage = nullptr;
}

void Dearomatizer::_checkCandidates()
{
    DearomatizationsStorage& storage = *_storage;
    const bool sharedCheck = _checkSingleCandidateGroups();
    for (int g = 0; g < _groupCount; g++)
    {
        const int count = _candidateCount[g];
        if (count == 0)
            continue;
        const int size = bitGetSize(storage.getGroupBondCount(g));
        const unsigned char* first = _candidateBits.ptr() + _candidateStart[g];
        if (count == 1 && sharedCheck)
        {
            if (_sharedVerdict[g])
                storage.addGroupDearomatization(g, first);
            continue;
        }

        // The group's own copy, checked matching after matching in the order found (each
        // check sees the copy as the one before left it).
        _activeGroup = g;
        _groups.collectGroupData(g, DearomatizationsGroups::GET_VERTICES_FILTER, _groupData);
        _ringBonds.clear();
        _ringBondSource.clear();
        _ringBondOrder.clear();
        _buildSubmolecule();
        for (int j = 0; j < count; j++)
        {
            _checkCancellation();
            const unsigned char* bits = first + j * size;
            if (!_checkNeeded || _passesCheck(bits, _groupData.bondsPosition))
                storage.addGroupDearomatization(g, bits);
        }
    }
}

bool Dearomatizer::_checkSingleCandidateGroups()
{
    DearomatizationsStorage& storage = *_storage;
    const int atomEnd = _molecule.vertexEnd();
    const int bondEnd = _molecule.edgeEnd();

    // Verdicts, then the benzenoid check's orders, atom kinds and settled bonds.
    _sharedBytes.resize(_groupCount + bondEnd + atomEnd + bondEnd);
    _sharedVerdict = _sharedBytes.ptr();
    _sharedOrders = _sharedVerdict + _groupCount;
    _plainAtoms = _sharedOrders + bondEnd;
    _settledBonds = _plainAtoms + atomEnd;
    for (int v = 0; v < atomEnd; v++)
        _plainAtoms[v] = 0;
    _sharedInts.resize(atomEnd + bondEnd);
    _sharedFilter = _sharedInts.ptr();
    _sharedPosition = _sharedFilter + atomEnd;

    // Atoms of the groups with exactly one matching; their aromatic bonds by position.
    int singles = 0;
    for (int g = 0; g < _groupCount; g++)
    {
        _sharedVerdict[g] = _candidateCount[g] == 1 ? 1 : 0;
        singles += _sharedVerdict[g];
    }
    if (singles == 0)
        return false;

    _sharedAtoms.clear();
    _sharedAtoms.reserve(_molecule.vertexCount());
    for (int v = 0; v < atomEnd; v++)
        _sharedFilter[v] = -1;
    for (int v = _molecule.vertexBegin(); v != atomEnd; v = _molecule.vertexNext(v))
    {
        const int g = _groups.getGroupIndex(v);
        if (g >= 0 && g < _groupCount && _sharedVerdict[g] == 1)
        {
            _sharedFilter[v] = g;
            _sharedAtoms.push(v);
        }
    }

    for (int e = 0; e < bondEnd; e++)
        _sharedPosition[e] = -1;
    for (int g = 0; g < _groupCount; g++)
    {
        if (_sharedVerdict[g] == 0)
            continue;
        const int* bonds = storage.getGroupBonds(g);
        const int count = storage.getGroupBondCount(g);
        for (int k = 0; k < count; k++)
            _sharedPosition[bonds[k]] = k;
    }

    _settleBenzenoidGroups();
    if (_sharedAtoms.size() == 0)
        return true;

    // The copy is the disjoint union of the groups' own copies only when no copied bond
    // joins two groups; the aromatizer judges every ring of one such piece by that piece
    // alone. Otherwise each group keeps its own copy.
    _submoleculeEdges.clear();
    _submoleculeEdges.reserve(_molecule.edgeCount());
    for (int e = _molecule.edgeBegin(); e != bondEnd; e = _molecule.edgeNext(e))
    {
        const Edge& edge = _molecule.getEdge(e);
        const int g = _sharedFilter[edge.beg];
        if (g == -1 || _sharedFilter[edge.end] == -1 || _molecule.getBondOrder(e) == 1)
            continue;
        if (_sharedFilter[edge.end] != g)
            return false;
        _submoleculeEdges.push(e);
    }

    if (!_submolecule)
        _submolecule = _molecule.neu();
    _submolecule->makeEdgeSubmolecule(_molecule, _sharedAtoms, _submoleculeEdges, &_submoleculeMapping,
                                      SUBMOLECULE_SKIP_ALL);
    BaseMolecule& sub = *_submolecule;
    const bool dense = sub.edgeBegin() == 0 && sub.edgeEnd() == _submoleculeEdges.size() &&
                       sub.edgeCount() == _submoleculeEdges.size();

    // Each group's ring bonds take the order of its one matching.
    _ringBonds.clear();
    _ringBondSource.clear();
    _ringBonds.reserve(_submoleculeEdges.size());
    _ringBondSource.reserve(_submoleculeEdges.size());
    bool anyRing = false;
    for (int e = sub.edgeBegin(); e != sub.edgeEnd(); e = sub.edgeNext(e))
    {
        if (sub.getBondTopology(e) != 1)
            continue;
        int source;
        if (dense)
            source = _submoleculeEdges[e];
        else
        {
            const Edge& edge = sub.getEdge(e);
            source = _molecule.findEdgeIndex(_sharedAtoms[edge.beg], _sharedAtoms[edge.end]);
        }
        if (source == -1 || _sharedPosition[source] == -1)
            continue;
        const int g = _sharedFilter[_molecule.getEdge(source).beg];
        const unsigned char* bits = _candidateBits.ptr() + _candidateStart[g];
        const int order = bitGetBit(bits, _sharedPosition[source]) ? 2 : 1;
        if (sub.getBondOrder(e) != order)
            sub.replaceBondOrder(e, order, false);
        _ringBonds.push(e);
        _ringBondSource.push(source);
        anyRing = true;
    }
    if (!anyRing)
        return true;

    // The copy is built afresh for every use, so the verdict is read without writing it.
    MoleculeAromatizer::perceiveAromaticBondFlags(sub.asMolecule(), _options, _sharedAromatic);
    for (int r = 0; r < _ringBonds.size(); r++)
    {
        if (_sharedAromatic[_ringBonds[r]] == 0)
            _sharedVerdict[_sharedFilter[_molecule.getEdge(_ringBondSource[r]).beg]] = 0;
    }
    return true;
}

void Dearomatizer::_setUpGroup(int group)
{
    _activeGroup = group;
    _groups.collectGroupData(group,
                             DearomatizationsGroups::GET_HETERATOMS_INDICES | DearomatizationsGroups::GET_VERTICES_FILTER,
                             _groupData);

    // The submolecule only serves the re-aromatization check.
    _ringBonds.clear();
    _ringBondSource.clear();
    _ringBondOrder.clear();
    _checkNeeded = false;
    if (_options.dearomatize_check && !_deferChecks)
        _buildSubmolecule();

    for (int i = 0; i < _groupData.vertices.size(); i++)
    {
        const int v = _groupData.vertices[i];
        _fixed[v] = _groups.canTakeDoubleBond(v) ? 0 : 1;
    }
    for (int i = 0; i < _groupData.heteroatoms.size(); i++)
        _fixed[_groupData.heteroatoms[i]] = 1;

    // Only the group's atoms and bonds take part in its matching: the bonds that leave the
    // group have no position, so the rest of the molecule is never reached.
    _matching.setEdgesMappingPtr(_groupData.bondsPosition.ptr());
    _matching.setVerticesSetPtr(_groupData.vertices.ptr(), _groupData.vertices.size());
    _matching.resetVerticesSet(_groupData.bonds.size());
}

void Dearomatizer::_buildSubmolecule()
{
    if (!_submolecule)
        _submolecule = _molecule.neu();

    // The check never looks at single bonds, so the copy is made without them rather than
    // copied whole and pruned: the pruning cost as much as the copy.
    // The bonds are found from the group's atoms, each once from its first end, and put
    // in increasing index: the bonds of the whole molecule, walked for each of many small
    // groups, cost the square of its size.
    const Array<int>& inGroup = _groupData.verticesFilter;
    _submoleculeEdges.clear();
    for (int i = 0; i < _groupData.vertices.size(); i++)
    {
        const int v = _groupData.vertices[i];
        const Vertex& vertex = _molecule.getVertex(v);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
        {
            const int e = vertex.neiEdge(k);
            const Edge& edge = _molecule.getEdge(e);
            if (edge.beg == v && inGroup[edge.end] == 1 && _molecule.getBondOrder(e) != 1)
                _submoleculeEdges.push(e);
        }
    }
    std::sort(_submoleculeEdges.ptr(), _submoleculeEdges.ptr() + _submoleculeEdges.size());
    _submolecule->makeEdgeSubmolecule(_molecule, _groupData.vertices, _submoleculeEdges, &_submoleculeMapping,
                                      SUBMOLECULE_SKIP_ALL);

    BaseMolecule& sub = *_submolecule;
    // A fresh copy numbers its bonds in the order they were given.
    const bool dense = sub.edgeBegin() == 0 && sub.edgeEnd() == _submoleculeEdges.size() &&
                       sub.edgeCount() == _submoleculeEdges.size();
    _checkNeeded = false;
    for (int e = sub.edgeBegin(); e != sub.edgeEnd(); e = sub.edgeNext(e))
    {
        if (sub.getBondTopology(e) != 1)
            continue;
        int source;
        if (dense)
            source = _submoleculeEdges[e];
        else
        {
            const Edge& edge = sub.getEdge(e);
            source = _molecule.findEdgeIndex(_groupData.vertices[edge.beg], _groupData.vertices[edge.end]);
        }
        if (source != -1 && _groupData.bondsPosition[source] == -1)
            source = -1;
        if (source != -1)
            _checkNeeded = true;
        _ringBonds.push(e);
        _ringBondSource.push(source);
        _ringBondOrder.push(sub.getBondOrder(e));
    }
}

void Dearomatizer::_enumerateGroup(int group)
{
    const Array<int>& heteroatoms = _groupData.heteroatoms;
    Array<unsigned char>& switchedOn = _switchedOn;
    switchedOn.resize(heteroatoms.size());
    for (int i = 0; i < switchedOn.size(); i++)
        switchedOn[i] = 0;

    // A heteroatom switched on is free to take a double bond; one switched off is fixed
    // (keeps its lone pair or hydrogen). The matching is repaired from state to state.
    GrayCodeWalker walker(heteroatoms.size(), false);
    // The walk visits 2^heteroatoms states: a group of many heteroatoms (a hostile ring of
    // twenty aromatic nitrogens) is searched over its first states only, so that a load
    // ends whether or not a time-out is set.
    if (_groupData.vertices.size() > GREEDY_START_ATOMS)
        _matching.matchGreedily();
    const long long groupAtoms = _groupData.vertices.size() > 0 ? _groupData.vertices.size() : 1;
    const long long maxStates = std::max(1LL, std::min(MAX_GROUP_STATES, MAX_GROUP_WORK / groupAtoms));
    long long states = 0;
    while (true)
    {
        _checkCancellation();
        if (++states > maxStates)
            break;
        _accepted = false;
        if (_matching.findMatching())
            _acceptMatching(group);
        if (_accepted && _firstOnly)
            break;

        walker.next();
        if (walker.isDone())
            break;

        const int t = walker.getChangedBit();
        const int atom = heteroatoms[t];
        if (switchedOn[t] == 0)
        {
            switchedOn[t] = 1;
            _fixed[atom] = 0;
        }
        else
        {
            switchedOn[t] = 0;
            if (_matching.isVertexInMatching(atom))
                _matching.removeVertexFromMatching(atom);
            _fixed[atom] = 1;
        }
    }
}

void Dearomatizer::_acceptMatching(int group)
{
    const Array<int>& bonds = _groupData.bonds;
    const int size = bitGetSize(bonds.size());
    // A deferred structure is written straight behind the group's earlier ones.
    Array<unsigned char>& target = _deferChecks ? _candidateBits : _structure;
    const int start = _deferChecks ? _candidateBits.size() : 0;
    target.resize(start + size);
    unsigned char* bits = target.ptr() + start;
    for (int i = 0; i < size; i++)
        bits[i] = 0;
    for (int k = 0; k < bonds.size(); k++)
    {
        if (_matching.isEdgeMatching(bonds[k]))
            bitSetBit(bits, k, 1);
    }

    if (_deferChecks)
    {
        _candidateCount[group]++;
        return;
    }

    // Without a ring bond of the group the check can reject nothing.
    if (_options.dearomatize_check && _checkNeeded && !_passesCheck(_structure.ptr(), _groupData.bondsPosition))
        return;
    _storage->addGroupDearomatization(group, _structure.ptr());
    _accepted = true;
}

bool Dearomatizer::_passesCheck(const unsigned char* bits, const Array<int>& bondPosition)
{
    BaseMolecule& sub = *_submolecule;

    // Ring bonds that are not aromatic in the molecule keep their own order: writing a
    // single bond over a real double bond would make the check judge another molecule.
    // A query bond of open order cannot be written back and is left as it is.
    for (int r = 0; r < _ringBonds.size(); r++)
    {
        const int source = _ringBondSource[r];
        const int order = source == -1 ? _ringBondOrder[r] : (bitGetBit(bits, bondPosition[source]) ? 2 : 1);
        if (order != -1 && sub.getBondOrder(_ringBonds[r]) != order)
            sub.replaceBondOrder(_ringBonds[r], order, false);
    }

    // A query's own aromatize runs the query aromatizer over the bonds.
    if (_isQuery)
        sub.aromatize(_options);
    else
        MoleculeAromatizer::perceiveAromaticBonds(sub.asMolecule(), _options);
    for (int r = 0; r < _ringBonds.size(); r++)
    {
        if (_ringBondSource[r] != -1 && sub.getBondOrder(_ringBonds[r]) != 4)
            return false;
    }
    return true;
}

void Dearomatizer::_checkCancellation()
{
    if (_cancellation && _cancellation->isCancelled())
        throw DearomatizationException("%s", _cancellation->cancelledRequestMessage());
}
