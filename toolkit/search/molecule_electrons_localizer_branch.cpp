// Set capacities for the wanted counts, the flow runs, and the branching on atoms whose
// matching puts a lone pair beside an empty orbital or misses a demanded connectivity.

#include <algorithm>
#include <cstdlib>

#include "graph/graph_constrained_b_matching_finder.h"
#include "molecule/base_molecule.h"
#include "molecule/element.h"
#include "search/molecule_electrons_localizer.h"

using namespace velmor;

// Every own orbital is used when there are enough uses; the uses beyond the own orbitals
// come from empty ones.
bool MoleculeElectronsLocalizer::_setupAtomSetsCapacities()
{
    // Both sums count orbitals: a lone pair or a single electron owns one, a double bond uses one
    // at each end. With six single electrons and three double bonds, own and use are both 6; one
    // more primary lone pair makes use 7, so one empty orbital is needed.
    const int own = _nLonePairs + _nSingleElectrons;
    const int use = _nSecondaryLonePairs + 2 * _nDoubleBonds + _nPrimaryLonePairs;

    // Units held by fixed atoms and fixed bonds are already spent, so only the remainder is
    // offered to the matching.
    const int ownCapacity = std::min(own, use) - _fixedOwnUnits - _fixedBondsOwnUnits;
    const int emptyCapacity = std::max(use - own, 0) - _fixedEmptyUnits - _fixedBondsEmptyUnits;
    const int freeCapacity = ownCapacity + emptyCapacity - _octetUnits;
    // A negative remainder means the fixed parts exceed the wanted counts. The finder has not been
    // touched yet, so its earlier capacities stay in place.
    if (ownCapacity < 0 || emptyCapacity < 0 || freeCapacity < 0)
        return false;

    _finder->setNodeSetCapacity(_SET_OWN, ownCapacity);
    _finder->setNodeSetCapacity(_SET_EMPTY, emptyCapacity);
    _finder->setNodeSetCapacity(_SET_FREE_ATOMS, freeCapacity);
    _finder->setNodeSetCapacity(_SET_FIXED_ATOMS, std::max(_octetUnits + _fixedEmptyUnits + _fixedOwnUnits, 0));
    return true;
}

bool MoleculeElectronsLocalizer::_setupLonePairSetsCapacities(bool relaxed)
{
    const int primary = _nPrimaryLonePairs - _fixedPrimaryLonePairs;
    const int secondary = _nSecondaryLonePairs - _fixedSecondaryLonePairs;
    if (primary < 0 || secondary < 0)
        return false;

    // In relaxed mode either kind may fill the whole total, and _SET_FREE_LP alone caps the sum.
    // With 1 primary and 2 secondary pairs left, the limits are 3 and 3 instead of 1 and 2.
    _finder->setNodeSetCapacity(_SET_PRIMARY_LP, relaxed ? primary + secondary : primary);
    _finder->setNodeSetCapacity(_SET_SECONDARY_LP, relaxed ? primary + secondary : secondary);
    _finder->setNodeSetCapacity(_SET_FREE_LP, primary + secondary);
    _finder->setNodeSetCapacity(_SET_FIXED_LP, _fixedPrimaryLonePairs + _fixedSecondaryLonePairs);
    return true;
}

bool MoleculeElectronsLocalizer::localize(bool relaxed)
{
    if (!_setupAtomSetsCapacities() || !_setupLonePairSetsCapacities(relaxed))
        return false;

    const int fixedBondUnits = _fixedBondsOwnUnits + _fixedBondsEmptyUnits;
    // A fixed pi bond adds one unit per end, so an odd sum means the bookkeeping is broken.
    if (fixedBondUnits % 2 != 0)
        throw Error("%s", "Internal error in localize");
    // Each fixed pi bond took one unit at each end and is no longer part of the matching.
    const int cardinality = _nSecondaryLonePairs + _nPrimaryLonePairs + _nDoubleBonds - fixedBondUnits / 2;

    if (relaxed)
        return _finder->findMatching(cardinality);
    return _branchOnLonepairs(cardinality);
}

// Takes any matching of the right size, looks for the first atom that breaks a rule and splits the
// search on it. Each branch undoes its changes before returning, on success as well as on failure.
bool MoleculeElectronsLocalizer::_branchOnLonepairs(int cardinality)
{
    if (!_finder->findMatching(cardinality))
        return false;

    int conflictAtom = -1;
    bool lonePairConflict = false;
    for (int v = _skeleton.vertexBegin(); v != _skeleton.vertexEnd(); v = _skeleton.vertexNext(v))
    {
        const _AtomInfo& info = _atomInfo[v];
        const int degree = _finder->getNodeMatchedDegree(info.atomVertex);
        const int lonePairs = _finder->getEdgeMultiplicity(info.lonePairsEdge);
        // The degree includes the lone pairs. With three free orbitals, degree 2 and one lone
        // pair, an orbital stays empty beside the pair, which is a conflict.
        if (degree != info.freeOrbitals && lonePairs != 0)
        {
            conflictAtom = v;
            lonePairConflict = true;
            break;
        }
        // Taking the lone pairs off the degree leaves the pi bonds: degree 2 without lone pairs
        // misses a demanded connectivity of 1.
        if (info.connectivityFixed && degree - lonePairs != info.fixedConnectivity)
        {
            conflictAtom = v;
            break;
        }
    }
    if (conflictAtom == -1)
        return true;
    if (!lonePairConflict)
        return _branchOnConnectivity(cardinality, conflictAtom);

    _AtomInfo& info = _atomInfo[conflictAtom];
    if (info.fixed || info.octetFixed)
        throw Error("%s", "Internal algorithm error in _branchOnLonepairs");

    // Either the atom keeps no lone pair at all...
    const int savedCapacity = _finder->getEdgeCapacity(info.lonePairsEdge);
    _finder->setEdgeCapacity(info.lonePairsEdge, 0);
    const bool withoutLonePairs = _branchOnLonepairs(cardinality);
    // Restored before the result is examined, so both outcomes leave the edge as it was.
    _finder->setEdgeCapacity(info.lonePairsEdge, savedCapacity);
    if (withoutLonePairs)
        return true;

    // ...or it uses every orbital it has.
    _fixOctet(conflictAtom);
    // _octetUnits enters the free capacity, so the capacities are recomputed first; if they do not
    // fit, the search is skipped.
    const bool withOctet = _setupAtomSetsCapacities() && _branchOnLonepairs(cardinality);

    if (info.fixed)
        throw Error("%s", "Such call sequence wasn't expected");
    if (info.octetFixed)
    {
        _octetUnits -= info.freeOrbitals;
        _updateAtomSetArcs(conflictAtom);
        info.octetFixed = false;
    }
    // These capacities were feasible on entry, so a failure here means the undo did not balance.
    if (!_setupAtomSetsCapacities())
        throw Error("%s", "Internal algorithm error in _branchOnLonepairs #2");
    return withOctet;
}

// Tries no lone pairs, then as many as fill the orbitals left over. With three free orbitals and
// connectivity 1 that is 0 or 2; a single pair would sit beside an empty orbital.
bool MoleculeElectronsLocalizer::_branchOnConnectivity(int cardinality, int atom)
{
    const int connectivity = _atomInfo[atom].fixedConnectivity;
    const int lonePairOptions[2] = {0, _atomInfo[atom].freeOrbitals - connectivity};
    for (int lonePairs : lonePairOptions)
    {
        // Negative when the demanded connectivity exceeds the free orbitals.
        if (lonePairs < 0)
            continue;
        if (!_fixAtom(atom, connectivity, lonePairs))
            continue;
        // A fixed atom spends both orbital and lone-pair units, so both groups of capacities are
        // recomputed, here and after the undo.
        const bool found = _setupAtomSetsCapacities() && _setupLonePairSetsCapacities(false) &&
                           _branchOnLonepairs(cardinality);
        _unfixAtom(atom);
        if (!_setupAtomSetsCapacities() || !_setupLonePairSetsCapacities(false))
            throw Error("%s", "Internal algorithm error in _branchOnConnectivity");
        if (found)
            return true;
    }
    return false;
}

void MoleculeElectronsLocalizer::_atomUse(int atom, int& connectivity, int& lonePairs) const
{
    const _AtomInfo& info = _atomInfo[atom];
    if (info.fixed)
    {
        connectivity = info.fixedConnectivity;
        lonePairs = info.fixedLonePairs;
        return;
    }
    lonePairs = _finder->getEdgeMultiplicity(info.lonePairsEdge);
    connectivity = _finder->getNodeMatchedDegree(info.atomVertex) - lonePairs;
}

bool MoleculeElectronsLocalizer::allOrbitalsUsed() const
{
    for (int v = _skeleton.vertexBegin(); v != _skeleton.vertexEnd(); v = _skeleton.vertexNext(v))
    {
        int connectivity = 0;
        int lonePairs = 0;
        _atomUse(v, connectivity, lonePairs);
        if (connectivity + lonePairs != _atomInfo[v].freeOrbitals)
            return false;
    }
    return true;
}

int MoleculeElectronsLocalizer::totalAbsoluteCharge() const
{
    int total = 0;
    for (int v = _skeleton.vertexBegin(); v != _skeleton.vertexEnd(); v = _skeleton.vertexNext(v))
    {
        int connectivity = 0;
        int lonePairs = 0;
        _atomUse(v, connectivity, lonePairs);
        // With 5 electrons, three sigma bonds, one pi bond and no radical or lone pair, the charge
        // is 5 - 3 - 1 = +1; a lone pair in place of the pi bond gives 0.
        const int charge = Element::electrons(_skeleton.getAtomNumber(v), 0) - _atomInfo[v].sigmaBonds -
                           connectivity - Element::radicalElectrons(_skeleton.getAtomRadical(v)) - 2 * lonePairs;
        // Absolute values keep opposite charges from cancelling: +1 and -1 add up to 2.
        total += std::abs(charge);
    }
    return total;
}
