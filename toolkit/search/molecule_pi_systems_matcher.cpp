// Finding the pi-systems of the target: conjugated, acyclic groups of atoms of which at
// least one is charged, a radical or electron-deficient.

#include "search/molecule_pi_systems_matcher.h"

#include "graph/filter.h"
#include "graph/graph_decomposer.h"
#include "graph/spanning_tree.h"
#include "molecule/element.h"

using namespace velmor;

namespace
{
    // Kept out of pi-systems by _isCandidate even where Element::canBeAromatic accepts them.
    enum
    {
        ELEM_TL = 81,
        ELEM_PB = 82
    };

    // An atom takes part in a conjugated system through at most four orbitals holding at
    // most an octet.
    constexpr int MAX_CONNECTIVITY = 4;
    constexpr int OCTET = 8;

    // Asked before implicit hydrogens or element properties are looked up, because these atoms
    // have no element to look them up by.
    bool hasNoElementData(Molecule& molecule, int atom)
    {
        return molecule.isPseudoAtom(atom) || molecule.isRSite(atom) || molecule.isTemplateAtom(atom);
    }
}

MoleculePiSystemsMatcher::MoleculePiSystemsMatcher(Molecule& target)
    : _target(target), _decomposer(std::make_unique<GraphDecomposer>(target))
{
    // _assignPiSystems reads the connectivity and overwrites the marks, so both arrays must be
    // filled to the full range of atom indices first.
    _computeConnectivity(target, _connectivity);
    _atomPiSystemIdx.expandFill(target.vertexEnd(), _NOT_IN_PI_SYSTEM);
    // One slot per component number of the last decomposition. A number whose only atom was
    // dropped keeps its slot, so the indices stored per atom stay valid.
    _piSystems.resize(_assignPiSystems());
}

MoleculePiSystemsMatcher::~MoleculePiSystemsMatcher() = default;

// Atoms added to the target after construction (unfolded hydrogens) belong to no system.
int MoleculePiSystemsMatcher::_systemOf(int atom) const
{
    return atom >= 0 && atom < _atomPiSystemIdx.size() ? _atomPiSystemIdx[atom] : _NOT_IN_PI_SYSTEM;
}

bool MoleculePiSystemsMatcher::atomInPiSystem(int atom) const
{
    return _systemOf(atom) != _NOT_IN_PI_SYSTEM;
}

bool MoleculePiSystemsMatcher::bondInPiSystem(int bond) const
{
    const Edge& edge = _target.getEdge(bond);
    const int system = _systemOf(edge.beg);
    // The first test is needed because two atoms outside all systems carry the same mark and would
    // compare equal.
    return system != _NOT_IN_PI_SYSTEM && system == _systemOf(edge.end);
}

// The sum of the bond orders of each atom (an aromatic bond counting 4) plus its implicit
// hydrogens.
void MoleculePiSystemsMatcher::_computeConnectivity(Molecule& molecule, Array<int>& connectivity)
{
    connectivity.clear();
    connectivity.expandFill(molecule.vertexEnd(), 0);
    for (int e = molecule.edgeBegin(); e != molecule.edgeEnd(); e = molecule.edgeNext(e))
    {
        const Edge& edge = molecule.getEdge(e);
        const int order = molecule.getBondOrder(e);
        connectivity[edge.beg] += order;
        connectivity[edge.end] += order;
    }
    for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
        if (!hasNoElementData(molecule, v))
            connectivity[v] += molecule.getImplicitH(v);
}

// Expects the connectivity to be a real sum. Atoms with aromatic bonds, whose entry is overwritten
// with -1, are not passed here.
bool MoleculePiSystemsMatcher::_isCandidate(int atom)
{
    if (hasNoElementData(_target, atom))
        return false;
    const int number = _target.getAtomNumber(atom);
    if (!Element::canBeAromatic(number) || number == ELEM_TL || number == ELEM_PB)
        return false;

    const int electrons = Element::electrons(number, _target.getAtomCharge(atom));
    const int connectivity = _connectivity[atom];
    const int radical = _target.getAtomRadical(atom);
    // Without a radical, connectivity 4 with 4 electrons makes 8 and passes, while 5 electrons
    // make 9 and fail.
    if (connectivity + 2 * Element::radicalOrbitals(radical) + electrons > OCTET || connectivity > MAX_CONNECTIVITY)
        return false;
    // Four single bonds leave nothing to conjugate.
    if (_target.getVertex(atom).degree() + _target.getImplicitH(atom) == connectivity &&
        connectivity == MAX_CONNECTIVITY)
        return false;
    // An odd sum would leave an electron neither bonded, paired nor declared as a radical.
    // Connectivity 3 with 5 electrons and no radical gives 8 and passes; connectivity 2 gives 7
    // and fails.
    return (Element::radicalElectrons(radical) + connectivity + electrons) % 2 == 0;
}

// Replaces the marks by component numbers from 0 to count - 1. Each call numbers afresh, so
// numbers from an earlier call must not be used after it.
int MoleculePiSystemsMatcher::_decomposeCandidates()
{
    Filter inRunning(_atomPiSystemIdx.ptr(), Filter::NEQ, _NOT_IN_PI_SYSTEM);
    const int count = _decomposer->decompose(&inRunning);
    for (int v = _target.vertexBegin(); v != _target.vertexEnd(); v = _target.vertexNext(v))
    {
        const int component = _decomposer->getComponent(v);
        _atomPiSystemIdx[v] = component >= 0 ? component : _NOT_IN_PI_SYSTEM;
    }
    return count;
}

// Relies on the marks and the decomposer describing the same run, so it must come after
// _decomposeCandidates and before the next one.
void MoleculePiSystemsMatcher::_dropSingleAtomComponents()
{
    for (int v = _target.vertexBegin(); v != _target.vertexEnd(); v = _target.vertexNext(v))
    {
        const int component = _atomPiSystemIdx[v];
        if (component >= 0 && _decomposer->getComponentVerticesCount(component) == 1)
            _atomPiSystemIdx[v] = _NOT_IN_PI_SYSTEM;
    }
}

// Narrows the marks step by step: candidates, connected components, those with a charge or the
// like, then what remains once rings are taken out. Returns the number of components in the last
// split, including any emptied as single atoms.
int MoleculePiSystemsMatcher::_assignPiSystems()
{
    Molecule& target = _target;
    for (int v = target.vertexBegin(); v != target.vertexEnd(); v = target.vertexNext(v))
        _atomPiSystemIdx[v] = _CANDIDATE;
    for (int e = target.edgeBegin(); e != target.edgeEnd(); e = target.edgeNext(e))
    {
        if (target.getBondOrder(e) != Molecule::BOND_AROMATIC)
            continue;
        const Edge& edge = target.getEdge(e);
        // Aromatic atoms skip the candidate test but still join components. The decomposition
        // overwrites this mark, so the -1 in the connectivity is what identifies them later.
        _atomPiSystemIdx[edge.beg] = _atomPiSystemIdx[edge.end] = _AROMATIC;
        _connectivity[edge.beg] = _connectivity[edge.end] = -1;
    }
    for (int v = target.vertexBegin(); v != target.vertexEnd(); v = target.vertexNext(v))
        if (_atomPiSystemIdx[v] == _CANDIDATE && !_isCandidate(v))
            _atomPiSystemIdx[v] = _NOT_IN_PI_SYSTEM;

    const int count = _decomposeCandidates();

    // Only a system whose electrons can be drawn in more than one way is worth the work:
    // one with a charge, a radical or an atom with a vacant pi orbital.
    Array<char> charged;
    charged.expandFill(count, 0);
    bool anyCharged = false;
    for (int v = target.vertexBegin(); v != target.vertexEnd(); v = target.vertexNext(v))
    {
        const int component = _atomPiSystemIdx[v];
        // Aromatic atoms do not qualify a system by themselves, and -1 is no connectivity to
        // compute vacant orbitals from.
        if (component < 0 || _connectivity[v] == -1)
            continue;
        if (target.getAtomCharge(v) != 0 || target.getAtomRadical(v) != 0 ||
            target.getVacantPiOrbitals(v, _connectivity[v], nullptr) > 0)
        {
            charged[component] = 1;
            anyCharged = true;
        }
    }
    // Runs before the early return so that, with nothing charged, every atom is already marked as
    // outside.
    for (int v = target.vertexBegin(); v != target.vertexEnd(); v = target.vertexNext(v))
        if (_atomPiSystemIdx[v] >= 0 && !charged[_atomPiSystemIdx[v]])
            _atomPiSystemIdx[v] = _NOT_IN_PI_SYSTEM;
    if (!anyCharged)
        return 0;

    _dropSingleAtomComponents();

    // Rings are left to the aromaticity model: a pi-system is a chain.
    {
        Filter inRunning(_atomPiSystemIdx.ptr(), Filter::NEQ, _NOT_IN_PI_SYSTEM);
        SpanningTree tree(target, &inRunning, nullptr);
        Array<int> inCycle;
        inCycle.expandFill(target.edgeEnd(), 0);
        // All cycles are marked before any atom is dropped, so removing one ring cannot hide
        // another fused to it. Only atoms still in a system are walked: a ring closed through an
        // outside atom counts as a chain.
        tree.markAllEdgesInCycles(inCycle.ptr(), 1);
        for (int e = target.edgeBegin(); e != target.edgeEnd(); e = target.edgeNext(e))
        {
            if (!inCycle[e])
                continue;
            const Edge& edge = target.getEdge(e);
            _atomPiSystemIdx[edge.beg] = _atomPiSystemIdx[edge.end] = _NOT_IN_PI_SYSTEM;
        }
    }

    // Taking out a ring can split a system into several pieces, or leave a lone atom beside it, so
    // components are numbered again and single atoms dropped once more.
    const int systems = _decomposeCandidates();
    _dropSingleAtomComponents();
    return systems;
}
