#include "molecule/dearomatizer.h"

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

Dearomatizer::GraphMatchingFixed::GraphMatchingFixed(BaseMolecule& molecule, const Dbitset& fixedVertices,
                                                     const Dbitset& fixedEdges)
    : GraphPerfectMatching(molecule, USE_EDGES_MAPPING | USE_VERTICES_SET), _fixedVertices(fixedVertices),
      _fixedEdges(fixedEdges)
{
}

bool Dearomatizer::GraphMatchingFixed::isVertexAllowed(int vertex) const
{
    return !_fixedVertices.get(vertex);
}

bool Dearomatizer::GraphMatchingFixed::isEdgeAllowed(int edge) const
{
    return !_fixedEdges.get(edge);
}

Dearomatizer::Dearomatizer(BaseMolecule& molecule, const int* externalConnectivity, const AromaticityOptions& options)
    : _molecule(molecule), _options(options), _groups(molecule, options.ignore_superatoms), _groupCount(0),
      _isQuery(molecule.isQueryMolecule()), _activeGroup(-1), _firstOnly(false), _accepted(false), _storage(nullptr), _matching(molecule, _fixedVertices, _fixedEdges),
      _cancellation(getCancellationHandler())
{
    _groupCount = _groups.findAromaticGroups(externalConnectivity);

    _fixedVertices.resize(molecule.vertexEnd());
    for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
    {
        if (molecule.getAtomAromaticity(v) == 2)
            _fixedVertices.set(v);
    }

    _fixedEdges.resize(molecule.edgeEnd());
    for (int e = molecule.edgeBegin(); e != molecule.edgeEnd(); e = molecule.edgeNext(e))
    {
        const bool aromatic = _isQuery ? molecule.possibleAromaticBond(e) : molecule.getBondOrder(e) == 4;
        if (!aromatic)
            _fixedEdges.set(e);
    }
}

Dearomatizer::~Dearomatizer() = default;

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

    for (int g = 0; g < _groupCount; g++)
    {
        _setUpGroup(g);
        _enumerateGroup(g);
    }
    _storage = nullptr;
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
    if (_options.dearomatize_check)
        _buildSubmolecule();

    for (int i = 0; i < _groupData.vertices.size(); i++)
    {
        const int v = _groupData.vertices[i];
        _fixedVertices.set(v, !_groups.canTakeDoubleBond(v));
    }
    for (int i = 0; i < _groupData.heteroatoms.size(); i++)
        _fixedVertices.set(_groupData.heteroatoms[i]);

    _matching.reset();
    _matching.setEdgesMappingPtr(_groupData.bondsPosition.ptr());
    _matching.setVerticesSetPtr(_groupData.vertices.ptr(), _groupData.vertices.size());
}

void Dearomatizer::_buildSubmolecule()
{
    if (!_submolecule)
        _submolecule = _molecule.neu();
    Filter filter(_groupData.verticesFilter.ptr(), Filter::EQ, 1);
    _submolecule->makeSubmolecule(_molecule, filter, &_submoleculeMapping, nullptr, SUBMOLECULE_SKIP_ALL);

    BaseMolecule& sub = *_submolecule;
    Array<int> singleBonds;
    for (int e = sub.edgeBegin(); e != sub.edgeEnd(); e = sub.edgeNext(e))
    {
        if (sub.getBondOrder(e) == 1)
            singleBonds.push(e);
    }
    if (singleBonds.size() > 0)
        sub.removeBonds(singleBonds);

    for (int e = sub.edgeBegin(); e != sub.edgeEnd(); e = sub.edgeNext(e))
    {
        if (sub.getBondTopology(e) != 1)
            continue;
        const Edge& edge = sub.getEdge(e);
        int source = _molecule.findEdgeIndex(_submoleculeMapping[edge.beg], _submoleculeMapping[edge.end]);
        if (source != -1 && _groupData.bondsPosition[source] == -1)
            source = -1;
        _ringBonds.push(e);
        _ringBondSource.push(source);
        _ringBondOrder.push(sub.getBondOrder(e));
    }
}

void Dearomatizer::_enumerateGroup(int group)
{
    const Array<int>& heteroatoms = _groupData.heteroatoms;
    Array<unsigned char> switchedOn;
    switchedOn.resize(heteroatoms.size());
    for (int i = 0; i < switchedOn.size(); i++)
        switchedOn[i] = 0;

    // A heteroatom switched on is free to take a double bond; one switched off is fixed
    // (keeps its lone pair or hydrogen). The matching is repaired from state to state.
    GrayCodeWalker walker(heteroatoms.size(), false);
    // The walk visits 2^heteroatoms states: a group of many heteroatoms (a hostile ring of
    // twenty aromatic nitrogens) is searched over its first states only, so that a load
    // ends whether or not a time-out is set.
    long long states = 0;
    while (true)
    {
        _checkCancellation();
        if (++states > MAX_GROUP_STATES)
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
            _fixedVertices.reset(atom);
        }
        else
        {
            switchedOn[t] = 0;
            if (_matching.isVertexInMatching(atom))
                _matching.removeVertexFromMatching(atom);
            _fixedVertices.set(atom);
        }
    }
}

void Dearomatizer::_acceptMatching(int group)
{
    if (_options.dearomatize_check)
    {
        BaseMolecule& sub = *_submolecule;

        // Ring bonds that are not aromatic in the molecule keep their own order: writing a
        // single bond over a real double bond would make the check judge another molecule.
        // A query bond of open order cannot be written back and is left as it is.
        for (int r = 0; r < _ringBonds.size(); r++)
        {
            const int source = _ringBondSource[r];
            const int order = source == -1 ? _ringBondOrder[r] : (_matching.isEdgeMatching(source) ? 2 : 1);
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
                return;
        }
    }

    const Array<int>& bonds = _groupData.bonds;
    _structure.resize(bitGetSize(bonds.size()));
    for (int i = 0; i < _structure.size(); i++)
        _structure[i] = 0;
    for (int k = 0; k < bonds.size(); k++)
    {
        if (_matching.isEdgeMatching(bonds[k]))
            bitSetBit(_structure.ptr(), k, 1);
    }
    _storage->addGroupDearomatization(group, _structure.ptr());
    _accepted = true;
}

void Dearomatizer::_checkCancellation()
{
    if (_cancellation && _cancellation->isCancelled())
        throw DearomatizationException("%s", _cancellation->cancelledRequestMessage());
}
