/*
 * Tells whether a bond of an aromatic group can be single or double beside the bonds already
 * fixed, by reworking stored Kekule structures. The first question numbers each group's bonds; a
 * structure is then a bit string over those positions, with 1 for a double bond. A question tries
 * the last accepted structure as it stands, then an alternating path within it, then the group's
 * other structures, and success can leave the storage edited. fixBond makes an answer binding and
 * unfixBond lifts it. Between calls, a group's last accepted structure agrees with all its fixed
 * bonds.
 */
#include "molecule/dearomatization_matcher.h"

#include "base/bit_array.h"
#include "molecule/base_molecule.h"
#include "molecule/dearomatizations_storage.h"

using namespace velmor;

DearomatizationMatcher::GraphMatchingEdgeFixed::GraphMatchingEdgeFixed(BaseMolecule& molecule)
    : GraphPerfectMatching(molecule, USE_EXTERNAL_EDGES_PTR | USE_EDGES_MAPPING | USE_VERTICES_SET),
      _fixedEdges(nullptr), _positions(nullptr)
{
}

void DearomatizationMatcher::GraphMatchingEdgeFixed::setFixedEdges(const unsigned char* fixedEdges,
                                                                   const int* positions)
{
    _fixedEdges = fixedEdges;
    _positions = positions;
}

bool DearomatizationMatcher::GraphMatchingEdgeFixed::isVertexAllowed(int) const
{
    return true;
}

bool DearomatizationMatcher::GraphMatchingEdgeFixed::isEdgeAllowed(int edge) const
{
    // Position -1 marks a bond outside the aromatic groups. Positions restart at 0 in each group,
    // so the fixed block must belong to the group being searched.
    if (_positions == nullptr || _positions[edge] == -1)
        return false;
    if (_fixedEdges == nullptr)
        return true;
    return bitGetBit(_fixedEdges, _positions[edge]) == 0;
}

DearomatizationMatcher::DearomatizationMatcher(DearomatizationsStorage& storage, BaseMolecule& molecule,
                                               const int* externalConnectivity, bool skipSuperatoms)
    : _storage(storage), _molecule(molecule), _groups(molecule, skipSuperatoms), _matching(molecule),
      _lastAskedBond(-1), _lastAskedOrder(-1), _needPreparation(true)
{
    _groups.findAromaticGroups(externalConnectivity);
}

void DearomatizationMatcher::_prepareAll()
{
    // The sequence of bonds in these lists gives the bit positions, so it has to be the one the
    // stored structures were enumerated with.
    _groups.writeGroupsToStorage(_storage);

    const int groups = _storage.getGroupCount();
    _groupStates.resize(groups);
    _groupOfBond.resize(_molecule.edgeEnd());
    _positionOfBond.resize(_molecule.edgeEnd());
    for (int e = 0; e < _groupOfBond.size(); e++)
    {
        _groupOfBond[e] = -1;
        _positionOfBond[e] = -1;
    }

    int total = 0;
    for (int g = 0; g < groups; g++)
    {
        // Each group owns whole bytes in the three bit arrays: groups of 6 and 10 bonds take 1 and
        // 2 bytes, so their offsets are 0 and 1 and the total is 3.
        _groupStates[g] = MatcherGroupState{total, 0};
        const int count = _storage.getGroupBondCount(g);
        const int* bonds = _storage.getGroupBonds(g);
        for (int k = 0; k < count; k++)
        {
            _groupOfBond[bonds[k]] = g;
            _positionOfBond[bonds[k]] = k;
        }
        total += bitGetSize(count);
    }

    _fixedBits.resize(total);
    _requiredBits.resize(total);
    _agreementBits.resize(total);
    for (int i = 0; i < total; i++)
    {
        _fixedBits[i] = 0;
        _requiredBits[i] = 0;
        _agreementBits[i] = 0;
    }

    _matching.setEdgesMappingPtr(_positionOfBond.ptr());
    _matching.setAllVerticesInMatching();
    _needPreparation = false;
    _lastAskedBond = -1;
    _lastAskedOrder = -1;
}

void DearomatizationMatcher::_pointMatchingAt(unsigned char* structure, const unsigned char* fixed)
{
    _matching.setMatchingEdgesPtr(structure);
    _matching.setEdgesMappingPtr(_positionOfBond.ptr());
    _matching.setFixedEdges(fixed, _positionOfBond.ptr());
}

bool DearomatizationMatcher::isAbleToFixBond(int bond, int order)
{
    if (_storage.getMode() == DearomatizationsStorage::PARAMS_NO_DEAROMATIZATIONS)
        return false;
    if (_needPreparation)
        _prepareAll();

    if (bond < 0 || bond >= _groupOfBond.size() || (order != 1 && order != 2))
        return false;
    const int group = _groupOfBond[bond];
    if (group == -1)
        return false;
    const int count = _storage.getGroupDearomatizationCount(group);
    if (count == 0)
        return false;

    MatcherGroupState& state = _groupStates[group];
    const int k = _positionOfBond[bond];
    unsigned char* fixed = _fixedBits.ptr() + state.offset;
    unsigned char* required = _requiredBits.ptr() + state.offset;

    // A bond already fixed cannot be edited: it fits only the order it was fixed to.
    if (bitGetBit(fixed, k))
    {
        if (bitGetBit(required, k) + 1 != order)
            return false;
        _lastAskedBond = bond;
        _lastAskedOrder = order;
        return true;
    }

    unsigned char* structure = _storage.getGroupDearomatization(group, state.lastAccepted);
    if (structure == nullptr)
        return false;

    if (bitGetBit(structure, k) + 1 == order)
    {
        bitSetBit(required, k, order - 1);
        _lastAskedBond = bond;
        _lastAskedOrder = order;
        return true;
    }

    _pointMatchingAt(structure, fixed);
    if (_changeBondInStructure(group, k, order))
    {
        bitSetBit(required, k, order - 1);
        _lastAskedBond = bond;
        _lastAskedOrder = order;
        return true;
    }

    // The bond counts as fixed for the moment, so that _adjustStructure forces the new order along
    // with the older ones.
    bitSetBit(fixed, k, 1);
    bitSetBit(required, k, order - 1);
    for (int i = 0; i < count - 1; i++)
    {
        // The other structures are tried in turn, leaving out the last accepted one: with count 3
        // and lastAccepted 1, d is 2 and then 0.
        const int d = (state.lastAccepted + 1 + i) % count;
        if (_adjustStructure(d, group, fixed, required))
        {
            bitSetBit(fixed, k, 0);
            state.lastAccepted = d;
            _lastAskedBond = bond;
            _lastAskedOrder = order;
            return true;
        }
    }
    bitSetBit(fixed, k, 0);
    return false;
}

// Expects the bond to have the opposite order now. Its end atoms must each keep one double bond,
// hence the alternating path between them: in a benzene ring, making a double bond single flips
// the other five bonds from single-double-single-double-single to
// double-single-double-single-double. Without a path nothing is changed.
bool DearomatizationMatcher::_changeBondInStructure(int group, int position, int order)
{
    const int bond = _storage.getGroupBonds(group)[position];
    const Edge& edge = _molecule.getEdge(bond);

    if (order == 1)
    {
        if (!_matching.findAlternatingPath(edge.beg, edge.end, false, false))
            return false;
        _matching.setEdgeMatching(bond, false);
        _matching.processPath();
        return true;
    }
    if (!_matching.findAlternatingPath(edge.beg, edge.end, true, true))
        return false;
    _matching.processPath();
    _matching.setEdgeMatching(bond, true);
    return true;
}

// Failure can leave the structure partly changed, though still a Kekule structure. The caller then
// keeps lastAccepted, and a later attempt compares the fixed bonds again.
bool DearomatizationMatcher::_adjustStructure(int structure, int group, const unsigned char* fixed,
                                              const unsigned char* required)
{
    unsigned char* bits = _storage.getGroupDearomatization(group, structure);
    if (bits == nullptr)
        return false;
    const int bondCount = _storage.getGroupBondCount(group);
    const int size = bitGetSize(bondCount);
    unsigned char* agreement = _agreementBits.ptr() + _groupStates[group].offset;

    // Agreement: the fixed bonds on which the structure already has the required order;
    // they are locked while the others are changed.
    bitGetAandBxorNotC(fixed, required, bits, agreement, bondCount);
    _pointMatchingAt(bits, agreement);

    for (int i = 0; i < size; i++)
    {
        while (((required[i] ^ bits[i]) & fixed[i]) != 0)
        {
            // With i = 1, fixed 00000110, required 00000010 and bits 00000000, only bit 1
            // disagrees: p is 9 and that bond must become double, while position 10 is locked as
            // single.
            const int p = i * 8 + bitGetOneLOIndex((required[i] ^ bits[i]) & fixed[i]);
            if (!_changeBondInStructure(group, p, bitGetBit(required, p) + 1))
                return false;
            // The changed bond now agrees and is locked, so the next path cannot undo it; each
            // round locks at least one more bond, which ends the loop.
            agreement[i] = static_cast<unsigned char>(fixed[i] & ~(required[i] ^ bits[i]));
        }
    }
    return true;
}

bool DearomatizationMatcher::fixBond(int bond, int order)
{
    if (_storage.getMode() == DearomatizationsStorage::PARAMS_NO_DEAROMATIZATIONS)
        return false;
    if (_needPreparation)
        _prepareAll();
    if (bond < 0 || bond >= _groupOfBond.size() || _groupOfBond[bond] == -1)
        return false;

    // An answer just given for this bond and order is reused; otherwise the question is asked now,
    // which also sets up the structure and the required bit.
    if (_lastAskedBond != bond || _lastAskedOrder != order)
    {
        if (!isAbleToFixBond(bond, order))
            return false;
        if (_lastAskedBond != bond || _lastAskedOrder != order)
            throw Error("DearomatizationMatcher::fixBond: internal error");
    }

    const MatcherGroupState& state = _groupStates[_groupOfBond[bond]];
    const int k = _positionOfBond[bond];
    bitSetBit(_fixedBits.ptr() + state.offset, k, 1);
    if (bitGetBit(_requiredBits.ptr() + state.offset, k) + 1 != order)
        throw Error("DearomatizationMatcher::fixBond: internal error #2");

    _lastAskedBond = -1;
    _lastAskedOrder = -1;
    return true;
}

void DearomatizationMatcher::unfixBond(int bond)
{
    if (_storage.getMode() == DearomatizationsStorage::PARAMS_NO_DEAROMATIZATIONS)
        return;
    if (_needPreparation)
        _prepareAll();
    if (bond < 0 || bond >= _groupOfBond.size() || _groupOfBond[bond] == -1)
        return;
    // Only the lock goes. The structure stays as it is, since it still agrees with the bonds that
    // remain fixed.
    const MatcherGroupState& state = _groupStates[_groupOfBond[bond]];
    bitSetBit(_fixedBits.ptr() + state.offset, _positionOfBond[bond], 0);
}
