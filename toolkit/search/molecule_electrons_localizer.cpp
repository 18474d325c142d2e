// Construction of the b-matching network and the fixing and releasing of atoms and bonds.
// Units throughout are orbitals: a pi bond uses one orbital at each end, a lone pair one
// orbital of its atom.

#include "search/molecule_electrons_localizer.h"

#include <algorithm>

#include "base/ptr_array.h"
#include "graph/graph_constrained_b_matching_finder.h"
#include "molecule/base_molecule.h"
#include "molecule/element.h"

using namespace velmor;

namespace
{
    // Atoms with more outer electrons than this (oxygen, halogens...) fill their octet.
    constexpr int OCTET_ELECTRONS = 5;
}

// Clones the skeleton and gives each atom an extra lone-pair vertex, so that a unit on a bond edge
// stands for a pi bond and a unit on the extra edge for a lone pair. The steps depend on each
// other: the finder is built on the completed graph, arc capacities need the finder and the atom
// states, and bond capacities need the states of both ends.
MoleculeElectronsLocalizer::MoleculeElectronsLocalizer(BaseMolecule& skeleton)
    : _skeleton(skeleton), _nDoubleBonds(0), _nPrimaryLonePairs(0), _nSecondaryLonePairs(0), _nSingleElectrons(0),
      _nLonePairs(0), _fixedOwnUnits(0), _fixedEmptyUnits(0), _fixedPrimaryLonePairs(0), _fixedSecondaryLonePairs(0),
      _fixedBondsOwnUnits(0), _fixedBondsEmptyUnits(0), _octetUnits(0)
{
    // Indexed by edge slot, not by edge count, because a skeleton with removed bonds has indices
    // beyond its count.
    _bondFixedOrder.expandFill(skeleton.edgeEnd(), _BOND_FREE);
    _atomInfo.resize(skeleton.vertexEnd());

    Array<int> vertexMapping;
    // The clone may number its vertices and edges differently, so both mappings are kept to get
    // from the skeleton to the network.
    _extendedSkeleton.cloneGraph(skeleton, &vertexMapping);
    _edgeMapping.expandFill(skeleton.edgeEnd(), -1);
    for (int e = skeleton.edgeBegin(); e != skeleton.edgeEnd(); e = skeleton.edgeNext(e))
        _edgeMapping[e] = Graph::findMappedEdge(skeleton, _extendedSkeleton, e, vertexMapping.ptr());

    for (int v = skeleton.vertexBegin(); v != skeleton.vertexEnd(); v = skeleton.vertexNext(v))
    {
        _AtomInfo& info = _atomInfo[v];
        info.atomVertex = vertexMapping[v];
        info.fixed = false;
        info.connectivityFixed = false;
        info.octetFixed = false;
        info.fixedConnectivity = -1;
        info.fixedLonePairs = -1;
        info.sigmaBonds = -1;
        // Joined to its atom alone, so the units on its edge are orbitals that this atom uses for
        // lone pairs.
        info.lonePairsVertex = _extendedSkeleton.addVertex();
        info.lonePairsEdge = _extendedSkeleton.addEdge(info.atomVertex, info.lonePairsVertex);
    }

    _buildFinder();

    for (int v = skeleton.vertexBegin(); v != skeleton.vertexEnd(); v = skeleton.vertexNext(v))
    {
        _AtomInfo& info = _atomInfo[v];
        // Neighbours and implicit hydrogens take one sigma bond each. A carbon with one neighbour
        // and two hydrogens has 3, which leaves 4 - 3 = 1 free orbital.
        info.sigmaBonds = skeleton.getVertex(v).degree() + skeleton.getImplicitH(v, false);
        info.freeOrbitals = 4 - info.sigmaBonds - Element::radicalOrbitals(skeleton.getAtomRadical(v));
        // Four valence orbitals are all this model has: five sigma bonds would leave 4 - 5 = -1.
        if (info.freeOrbitals < 0)
            throw Error("%s", "Atoms with d-obitals used are not supported");
        // The neutral state is the reference that tells an atom's own orbitals from its empty
        // ones.
        const _ElectronState state = _electronState(v, 0);
        if (!state.valid)
            throw Error("%s", "Invalid atom");
        // Can be negative: nitrogen with four sigma bonds has three single electrons when neutral,
        // so 3 - 4 = -1. Readers that need a count clamp it to 0.
        info.singleElectrons = state.singleElectrons - info.sigmaBonds;
        info.lonePairs = state.lonePairs;
    }

    for (int v = skeleton.vertexBegin(); v != skeleton.vertexEnd(); v = skeleton.vertexNext(v))
    {
        _updateAtomSetArcs(v);
        _updateLonePairSetArcs(v);
    }
    for (int e = skeleton.edgeBegin(); e != skeleton.edgeEnd(); e = skeleton.edgeNext(e))
    {
        const Edge& edge = skeleton.getEdge(e);
        // A bond cannot hold more pi bonds than the end with fewer free orbitals can supply.
        _finder->setEdgeCapacity(_edgeMapping[e],
                                 std::min(_atomInfo[edge.beg].freeOrbitals, _atomInfo[edge.end].freeOrbitals));
    }

    for (int v = skeleton.vertexBegin(); v != skeleton.vertexEnd(); v = skeleton.vertexNext(v))
    {
        _AtomInfo& info = _atomInfo[v];
        _nSingleElectrons += std::max(info.singleElectrons, 0);
        _nLonePairs += info.lonePairs;
        // Recorded before any bond is fixed; releaseAll() restores the bond capacities from it.
        info.initialFreeOrbitals = info.freeOrbitals;
    }

    // Must follow the arc setup, since _fixOctet() closes the arcs that _updateAtomSetArcs()
    // opens.
    for (int v = skeleton.vertexBegin(); v != skeleton.vertexEnd(); v = skeleton.vertexNext(v))
        if (Element::electrons(skeleton.getAtomNumber(v), 0) > OCTET_ELECTRONS)
            _fixOctet(v);
}

MoleculeElectronsLocalizer::~MoleculeElectronsLocalizer() = default;

// Sets 0 and 1 split the used orbitals of a free atom into those holding its own electrons
// and those empty in the neutral atom; both feed set 2. Set 3 takes the orbitals of fixed
// and octet-fixed atoms. Sets 4 to 7 do the same for the lone pairs.
void MoleculeElectronsLocalizer::_buildFinder()
{
    PtrArray<Array<int>> sets;
    sets.resize(_SET_COUNT);
    for (int v = _skeleton.vertexBegin(); v != _skeleton.vertexEnd(); v = _skeleton.vertexNext(v))
    {
        const _AtomInfo& info = _atomInfo[v];
        sets[_SET_OWN].push(info.atomVertex);
        sets[_SET_EMPTY].push(info.atomVertex);
        sets[_SET_FIXED_ATOMS].push(info.atomVertex);
        sets[_SET_PRIMARY_LP].push(info.lonePairsVertex);
        sets[_SET_SECONDARY_LP].push(info.lonePairsVertex);
        sets[_SET_FIXED_LP].push(info.lonePairsVertex);
    }
    Array<int> parents;
    // A -1 marks a set without a parent. _SET_FREE_ATOMS and _SET_FREE_LP get no vertices in the
    // loop above, because their units arrive through their two child sets.
    const int parentOf[_SET_COUNT] = {_SET_FREE_ATOMS, _SET_FREE_ATOMS, -1, -1, _SET_FREE_LP, _SET_FREE_LP, -1, -1};
    parents.copy(parentOf, _SET_COUNT);
    _finder = std::make_unique<GraphConstrainedBMatchingFinder>(_extendedSkeleton, sets, &parents);
}

// Spreads the outer electrons at the given charge over the orbitals that no radical occupies: one
// electron in each as far as possible, then pairs. Sigma bonds are not subtracted, so callers do
// that themselves.
MoleculeElectronsLocalizer::_ElectronState MoleculeElectronsLocalizer::_electronState(int atom, int charge)
{
    const int radical = _skeleton.getAtomRadical(atom);
    const int electrons = Element::electrons(_skeleton.getAtomNumber(atom), 0) - charge -
                          Element::radicalElectrons(radical);
    const int radicalOrbitals = Element::radicalOrbitals(radical);
    _ElectronState state = {false, 0, 0};
    // Each remaining orbital holds at most two electrons. Outside this range the charge is
    // impossible and valid stays false.
    if (electrons < 0 || electrons > 8 - 2 * radicalOrbitals)
        return state;
    state.valid = true;
    if (electrons > 4 - radicalOrbitals)
    {
        // Neutral oxygen without a radical has 6 electrons in 4 orbitals: 6 - 4 = 2 lone pairs and
        // 8 - 6 = 2 single electrons. Together they fill the 4 orbitals.
        state.lonePairs = electrons - (4 - radicalOrbitals);
        state.singleElectrons = 8 - 2 * radicalOrbitals - electrons;
    }
    else
        state.singleElectrons = electrons;
    return state;
}

// The orbitals that hold electrons in the neutral atom after its sigma bonds are made. An oxygen
// with one sigma bond has 2 lone pairs and 2 - 1 = 1 single electron, so 3.
int MoleculeElectronsLocalizer::_ownOrbitals(int atom) const
{
    const _AtomInfo& info = _atomInfo[atom];
    return info.lonePairs + std::max(info.singleElectrons, 0);
}

// The sum over the neutral atoms, taken in the constructor. Fixing and releasing atoms or bonds
// does not change it.
int MoleculeElectronsLocalizer::getLonePairsCount() const
{
    return _nLonePairs;
}

// Stores the totals and touches neither the network nor the fixed atoms and bonds.
void MoleculeElectronsLocalizer::setCounts(int doubleBonds, int primaryLonePairs, int secondaryLonePairs)
{
    _nDoubleBonds = doubleBonds;
    _nPrimaryLonePairs = primaryLonePairs;
    _nSecondaryLonePairs = secondaryLonePairs;
}

// Opens the arcs of an atom that is neither fixed nor octet-fixed. Calling it for an octet-fixed
// atom would undo _fixOctet(), which is why the callers test for that first.
void MoleculeElectronsLocalizer::_updateAtomSetArcs(int atom)
{
    const _AtomInfo& info = _atomInfo[atom];
    const int own = _ownOrbitals(atom);
    _finder->setNodeSetArcCapacity(info.atomVertex, own, _SET_OWN);
    // Boron with three sigma bonds has one free orbital and no own one, so its capacity here is 1.
    // The clamp covers atoms whose neutral lone pairs exceed their free orbitals.
    _finder->setNodeSetArcCapacity(info.atomVertex, std::max(info.freeOrbitals - own, 0), _SET_EMPTY);
    _finder->setNodeSetArcCapacity(info.atomVertex, 0, _SET_FIXED_ATOMS);
}

// Primary lone pairs are those of the neutral atom; secondary ones need further orbitals. An
// oxygen with one sigma bond has 3 free orbitals and 2 lone pairs, which leaves room for 1
// secondary pair, the third one of an alkoxide.
void MoleculeElectronsLocalizer::_updateLonePairSetArcs(int atom)
{
    const _AtomInfo& info = _atomInfo[atom];
    _finder->setNodeSetArcCapacity(info.lonePairsVertex, info.lonePairs, _SET_PRIMARY_LP);
    _finder->setNodeSetArcCapacity(info.lonePairsVertex, std::max(info.freeOrbitals - info.lonePairs, 0),
                                   _SET_SECONDARY_LP);
    _finder->setNodeSetArcCapacity(info.lonePairsVertex, 0, _SET_FIXED_LP);
    _finder->setEdgeCapacity(info.lonePairsEdge, info.freeOrbitals);
}

// Moves all free orbitals of the atom to the fixed set and counts them in _octetUnits. The split
// between bonds and lone pairs stays open, so the lone-pair arcs are left as they are.
void MoleculeElectronsLocalizer::_fixOctet(int atom)
{
    _AtomInfo& info = _atomInfo[atom];
    if (info.fixed)
        throw Error("%s", "Such call sequence wasn't expected");
    if (info.octetFixed)
        return;
    _finder->setNodeSetArcCapacity(info.atomVertex, 0, _SET_OWN);
    _finder->setNodeSetArcCapacity(info.atomVertex, 0, _SET_EMPTY);
    _finder->setNodeSetArcCapacity(info.atomVertex, info.freeOrbitals, _SET_FIXED_ATOMS);
    _octetUnits += info.freeOrbitals;
    info.octetFixed = true;
}

// Settles how many orbitals go to pi bonds and how many to lone pairs. The tests all come before
// the first change, so a false return leaves the atom and the network as they were.
bool MoleculeElectronsLocalizer::_fixAtom(int atom, int connectivity, int lonePairs)
{
    _AtomInfo& info = _atomInfo[atom];
    const int total = connectivity + lonePairs;
    if (total > info.freeOrbitals || info.fixed)
        return false;
    // A connectivity set earlier by fixValence() is binding for a charge fixed later.
    if (info.connectivityFixed && info.fixedConnectivity != connectivity)
        return false;
    // An empty orbital may stay only on an atom without lone pairs that need not fill its octet.
    if (total < info.freeOrbitals && (lonePairs != 0 || info.octetFixed))
        return false;

    // Own orbitals are used up first. Boron with three sigma bonds and charge -1 has connectivity
    // 1 but no own orbital, so it adds 0 own units and 1 empty unit.
    const int own = _ownOrbitals(atom);
    _fixedOwnUnits += std::min(total, own);
    _fixedEmptyUnits += std::max(total - own, 0);
    _finder->setNodeSetArcCapacity(info.atomVertex, 0, _SET_OWN);
    _finder->setNodeSetArcCapacity(info.atomVertex, 0, _SET_EMPTY);
    _finder->setNodeSetArcCapacity(info.atomVertex, std::max(total, 0), _SET_FIXED_ATOMS);

    // An oxygen with one sigma bond and charge -1 has 3 lone pairs, 2 of them neutral ones, so it
    // counts as 2 primary and 1 secondary.
    _fixedPrimaryLonePairs += std::min(lonePairs, info.lonePairs);
    _fixedSecondaryLonePairs += std::max(lonePairs - info.lonePairs, 0);
    _finder->setNodeSetArcCapacity(info.lonePairsVertex, 0, _SET_PRIMARY_LP);
    _finder->setNodeSetArcCapacity(info.lonePairsVertex, 0, _SET_SECONDARY_LP);
    _finder->setNodeSetArcCapacity(info.lonePairsVertex, lonePairs, _SET_FIXED_LP);

    info.fixed = true;
    info.fixedConnectivity = connectivity;
    info.fixedLonePairs = lonePairs;
    // The orbitals of a fixed atom leave the octet total. For an octet-fixed atom, total equals
    // freeOrbitals here, since a smaller one was refused above.
    if (info.octetFixed)
        _octetUnits -= total;
    return true;
}

// Takes back the counts that _fixAtom() added, using the same formulas. lonePairs, singleElectrons
// and freeOrbitals must therefore still be those of the fixing, which is why _moveBondOrder()
// calls this before it changes them.
void MoleculeElectronsLocalizer::_unfixAtom(int atom)
{
    _AtomInfo& info = _atomInfo[atom];
    if (!info.fixed)
        throw Error("%s", "Can't unfix atom that wasn't fixed");

    const int lonePairs = info.fixedLonePairs;
    const int total = info.fixedConnectivity + lonePairs;
    const int own = _ownOrbitals(atom);
    _fixedOwnUnits -= std::min(total, own);
    _fixedEmptyUnits -= std::max(total - own, 0);
    _fixedPrimaryLonePairs -= std::min(lonePairs, info.lonePairs);
    _fixedSecondaryLonePairs -= std::max(lonePairs - info.lonePairs, 0);
    if (info.octetFixed)
        _octetUnits += total;

    info.fixed = false;
    // A connectivity that came from fixValence() outlives the release of the charge.
    if (!info.connectivityFixed)
        info.fixedConnectivity = -1;
    info.fixedLonePairs = -1;
    // An octet-fixed atom keeps its capacity in the fixed set. _fixAtom() set it to the full
    // number of free orbitals, which is also what the octet needs.
    if (!info.octetFixed)
        _updateAtomSetArcs(atom);
    _updateLonePairSetArcs(atom);
}

// Turns a charge into a connectivity and a lone pair count. An oxygen with one sigma bond and
// charge -1 has 7 electrons: 3 lone pairs and 1 single electron, which the sigma bond uses, so
// connectivity is 0.
bool MoleculeElectronsLocalizer::fixCharge(int atom, int charge)
{
    const _ElectronState state = _electronState(atom, charge);
    if (!state.valid)
        return false;
    const int connectivity = state.singleElectrons - _atomInfo[atom].sigmaBonds;
    // The atom has too few single electrons at this charge even for its sigma bonds.
    if (connectivity < 0)
        return false;
    return _fixAtom(atom, connectivity, state.lonePairs);
}

// Records the pi bonds left after the sigma bonds, so valence 4 with 3 sigma bonds gives
// connectivity 1. No arc capacity changes here; the value restricts what _fixAtom() accepts later.
// A second call for the same atom returns false.
bool MoleculeElectronsLocalizer::fixValence(int atom, int valence)
{
    _AtomInfo& info = _atomInfo[atom];
    if (info.connectivityFixed)
        return false;
    const int connectivity = valence - info.sigmaBonds;
    if (info.fixed && info.fixedConnectivity != connectivity)
        return false;
    info.connectivityFixed = true;
    info.fixedConnectivity = connectivity;
    return true;
}

bool MoleculeElectronsLocalizer::fixBondOrder(int bond, int order)
{
    if (order < 1 || order > 3)
        throw Error("%s", "Only single, double and triple bonds are supported");
    if (_bondFixedOrder[bond] != _BOND_FREE)
        throw Error("%s", "Bond has already been fixed");

    // Both ends are tested before either is changed, so a refusal at the second end leaves the
    // first one untouched.
    const Edge& edge = _skeleton.getEdge(bond);
    for (int end : {edge.beg, edge.end})
    {
        const _AtomInfo& info = _atomInfo[end];
        if (info.freeOrbitals < order - 1)
            return false;
        // Fixed and octet-fixed atoms have their orbitals in the fixed set, so that arc must be
        // able to give up order - 1 units.
        if ((info.fixed || info.octetFixed) &&
            _finder->getNodeSetArcCapacity(info.atomVertex, _SET_FIXED_ATOMS) < order - 1)
            return false;
    }

    _moveBondOrder(edge.beg, order, true);
    _moveBondOrder(edge.end, order, true);
    // The pi bonds are now part of the sigma count, so the matching must not place more on this
    // edge. A bond fixed as single moves no orbitals but is closed here just the same.
    _finder->setEdgeCapacity(_edgeMapping[bond], 0);
    _bondFixedOrder[bond] = order;
    return true;
}

// The order - 1 pi bonds of a fixed bond become sigma bonds of the atom (fix) or pi bonds
// again (release).
void MoleculeElectronsLocalizer::_moveBondOrder(int atom, int order, bool fix)
{
    _AtomInfo& info = _atomInfo[atom];
    const int n = order - 1;
    const int delta = fix ? n : -n;

    // _unfixAtom() resets these fields, so they are saved to fix the atom again once its orbital
    // counts have changed.
    const int savedConnectivity = info.fixedConnectivity;
    const int savedLonePairs = info.fixedLonePairs;
    const bool wasFixed = info.fixed;
    if (wasFixed)
        _unfixAtom(atom);

    int ownUnits = 0;
    int emptyUnits = 0;
    // Divides the n orbitals of the bond at this atom into own and empty ones, own first. With n =
    // 2 and one own orbital, the result is 1 and 1.
    auto split = [&]() {
        const int own = _ownOrbitals(atom);
        if (n < own)
            ownUnits = n, emptyUnits = 0;
        else
            ownUnits = own, emptyUnits = n - own;
    };

    // The split is taken with the bond's orbitals still free: before the counts shrink on fixing,
    // after they have grown back on release.
    if (fix)
        split();
    info.sigmaBonds += delta;
    info.freeOrbitals -= delta;
    // May fall below 0 when the bond uses empty orbitals. The value is kept unclamped so that a
    // release adds back the right number.
    info.singleElectrons -= delta;
    if (!fix)
        split();

    // Orbitals given to a fixed bond no longer belong to the octet total. A release has a negative
    // delta and adds them again.
    if (info.octetFixed)
        _octetUnits -= delta;

    // Connectivity and free orbitals change by the same delta while the lone pairs stay.
    // Connectivity 1 with 2 lone pairs becomes 0 with 2 after a double bond is fixed.
    if (wasFixed)
    {
        if (!_fixAtom(atom, savedConnectivity - delta, savedLonePairs))
            throw Error("%s", "Internal error while fixing atom");
    }
    else if (info.octetFixed)
        _finder->setNodeSetArcCapacity(
            info.atomVertex, _finder->getNodeSetArcCapacity(info.atomVertex, _SET_FIXED_ATOMS) - delta,
            _SET_FIXED_ATOMS);
    else
        _updateAtomSetArcs(atom);

    // The recorded connectivity counts pi bonds outside fixed bonds. If 2 were required and a
    // double bond is fixed, 1 remains.
    if (info.connectivityFixed && !info.fixed)
        info.fixedConnectivity -= delta;

    if (fix)
    {
        _fixedBondsOwnUnits += ownUnits;
        _fixedBondsEmptyUnits += emptyUnits;
    }
    else
    {
        _fixedBondsOwnUnits -= ownUnits;
        _fixedBondsEmptyUnits -= emptyUnits;
    }
}

// Caps the bond at one pi bond without choosing its order, so no orbitals move. The bond then
// counts as fixed, and a later fixBondOrder() on it raises an error.
bool MoleculeElectronsLocalizer::limitBondToDouble(int bond)
{
    if (_bondFixedOrder[bond] != _BOND_FREE)
        throw Error("%s", "Bond has already been fixed");
    _finder->setEdgeCapacity(_edgeMapping[bond], 1);
    _bondFixedOrder[bond] = _BOND_SINGLE_OR_DOUBLE;
    return true;
}

// Undoes what was fixed by charge, valence or bond, while the octet fixing from the constructor
// stays. Bonds go first: their atoms may still be fixed, and _moveBondOrder() fixes them again
// with the returned orbitals.
void MoleculeElectronsLocalizer::releaseAll()
{
    for (int e = _skeleton.edgeBegin(); e != _skeleton.edgeEnd(); e = _skeleton.edgeNext(e))
    {
        const int order = _bondFixedOrder[e];
        if (order == _BOND_FREE)
            continue;
        const Edge& edge = _skeleton.getEdge(e);
        // A bond limited to double moved no orbitals, so only its capacity and its mark need
        // resetting.
        if (order != _BOND_SINGLE_OR_DOUBLE)
        {
            _moveBondOrder(edge.beg, order, false);
            _moveBondOrder(edge.end, order, false);
        }
        // The current free orbitals may still be reduced by other fixed bonds that this loop has
        // not reached, so the initial ones are used.
        _finder->setEdgeCapacity(_edgeMapping[e], std::min(_atomInfo[edge.beg].initialFreeOrbitals,
                                                           _atomInfo[edge.end].initialFreeOrbitals));
        _bondFixedOrder[e] = _BOND_FREE;
    }

    for (int v = _skeleton.vertexBegin(); v != _skeleton.vertexEnd(); v = _skeleton.vertexNext(v))
    {
        _AtomInfo& info = _atomInfo[v];
        if (!info.fixed && !info.connectivityFixed)
            continue;
        // Cleared before _unfixAtom(), which otherwise would keep the fixed connectivity instead
        // of resetting it to -1.
        info.connectivityFixed = false;
        if (info.fixed)
            _unfixAtom(v);
        else
            info.fixedConnectivity = -1;
    }
}
