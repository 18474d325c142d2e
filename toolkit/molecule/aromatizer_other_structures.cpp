// MoleculeAromatizer: rings that another Kekule structure of the bonds drawn aromatic would
// let through. The cycle search judges a ring by the structure it is given: a benzene ring
// whose double bonds the found structure happens to push out of the ring (the quinoid
// structure of a cyclophane-diene) waits for ever, though another structure of the same
// bonds makes it aromatic. Which structure the dearomatization finds first depends on the
// atom order, so without this the perception would too.
//
// A waiting ring is accepted when some perfect matching of the atoms that take a double bond
// over the drawn bonds uses no drawn bond that leaves the ring (or is its chord) and is not
// aromatic yet. Accepting a ring only makes more bonds aromatic, which only lifts bans, so the
// rings accepted in the end are the same whatever order they are tried in and whichever
// structure the search started from.

#include "base/cancellation_handler.h"
#include "molecule/aromatizer.h"
#include "molecule/kekule_shift_matching.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    void checkCancellation(const std::shared_ptr<CancellationHandler>& cancellation)
    {
        if (cancellation && cancellation->isCancelled())
            throw AromatizerBase::Error("%s", cancellation->cancelledRequestMessage());
    }
}

void MoleculeAromatizer::_acceptRingsOfOtherStructures(const int* drawnBonds, int drawnCount)
{
    Molecule& mol = _mol;
    // Nearly always every drawn bond came back aromatic, and nothing is left to decide. A
    // bond of a group without any Kekule structure is still aromatic and takes no part.
    bool lost = false;
    for (int i = 0; i < drawnCount && !lost; i++)
        lost = _bondsAromaticCount[drawnBonds[i]] == 0 && mol.getBondOrder(drawnBonds[i]) != Molecule::BOND_AROMATIC;
    if (!lost)
        return;
    Array<char>& drawn = _shiftDrawn;
    drawn.clear();
    drawn.expandFill(mol.edgeEnd(), 0);
    for (int i = 0; i < drawnCount; i++)
        if (mol.getBondOrder(drawnBonds[i]) != Molecule::BOND_AROMATIC)
            drawn[drawnBonds[i]] = 1;

    Array<int> waiting;
    for (int i = 0; i < _unsureCyclesCount && i < _unsureCycles.size(); i++)
        if (!_unsureCycles[i].taken)
            waiting.push(i);

    // The atoms that take a double bond among the drawn bonds are the same in every Kekule
    // structure of them (their hydrogens are settled), and so are their pi labels.
    _shiftAtoms.clear();
    _shiftInMatching.clear();
    _shiftInMatching.expandFill(mol.vertexEnd(), 0);
    for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
    {
        if (drawn[e] == 0 || mol.getBondOrder(e) != 2)
            continue;
        const Edge& edge = mol.getEdge(e);
        for (int end : {edge.beg, edge.end})
            if (_shiftInMatching[end] == 0)
            {
                _shiftInMatching[end] = 1;
                _shiftAtoms.push(end);
            }
    }
    if (_shiftAtoms.size() == 0)
        return;

    std::shared_ptr<CancellationHandler> cancellation = getCancellationHandler();
    bool changed = waiting.size() > 0;
    while (changed)
    {
        changed = false;
        for (int k = 0; k < waiting.size(); k++)
        {
            checkCancellation(cancellation);
            PendingCycle& cycle = _unsureCycles[waiting[k]];
            if (cycle.taken)
                continue;
            // A ring may also wait on a bond outside the drawn ones that a ring accepted here
            // made aromatic.
            if (!_checkDoubleBonds(cycle.atoms, cycle.length) &&
                !_otherStructureFreesCycle(cycle.atoms, cycle.length))
                continue;
            cycle.taken = true;
            _aromatizeCycle(cycle.atoms, cycle.length);
            changed = true;
        }
    }

    // The drawn bonds that stay out of the aromatic rings keep the orders of a structure in
    // which the aromatic atoms take their double bonds on aromatic bonds, where one exists:
    // the structure found first may hang them outside, where they would contradict the rings.
    _shiftAllowed.clear();
    _shiftAllowed.expandFill(mol.edgeEnd(), 0);
    for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
    {
        if (drawn[e] == 0 || _shiftInMatching[mol.getEdge(e).beg] == 0 || _shiftInMatching[mol.getEdge(e).end] == 0)
            continue;
        if (_bondsAromaticCount[e] != 0 || (!_touchesAromaticBond(mol.getEdge(e).beg) && !_touchesAromaticBond(mol.getEdge(e).end)))
            _shiftAllowed[e] = 1;
    }
    _applyShiftedStructure();
}

void MoleculeAromatizer::_setDrawnBondOrder(int bond, int order)
{
    // Moving a double bond along drawn bonds leaves every atom with the bond-order sum it
    // had; passing through the aromatic order keeps the atoms' hydrogens and valences as
    // they stand, where a direct change of a plain order would forget them.
    if (_mol.getBondOrder(bond) == order)
        return;
    _mol.setBondOrder(bond, Molecule::BOND_AROMATIC, true);
    _mol.setBondOrder(bond, order, true);
}

bool MoleculeAromatizer::_touchesAromaticBond(int atom)
{
    const Vertex& vertex = _mol.getVertex(atom);
    for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
        if (_bondsAromaticCount[vertex.neiEdge(k)] != 0)
            return true;
    return false;
}

bool MoleculeAromatizer::_applyShiftedStructure()
{
    Molecule& mol = _mol;
    const Array<char>& drawn = _shiftDrawn;
    KekuleShiftMatching matching(mol, _shiftAtoms, _shiftInMatching, _shiftAllowed);
    for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        if (_shiftAllowed[e] != 0 && mol.getBondOrder(e) == 2)
            matching.setEdgeMatching(e, true);
    if (!matching.findMatching())
        return false;
    for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
    {
        if (drawn[e] == 0 || _shiftInMatching[mol.getEdge(e).beg] == 0 || _shiftInMatching[mol.getEdge(e).end] == 0)
            continue;
        _setDrawnBondOrder(e, matching.isEdgeMatching(e) ? 2 : 1);
    }
    return true;
}

bool MoleculeAromatizer::_otherStructureFreesCycle(const int* cycle, int length)
{
    Molecule& mol = _mol;
    const Array<char>& drawn = _shiftDrawn;
    _shiftInCycle.clear();
    _shiftInCycle.expandFill(mol.vertexEnd(), 0);
    for (int i = 0; i < length; i++)
        _shiftInCycle[cycle[i]] = 1;
    _shiftRingBonds.clear();
    for (int i = 0; i < length; i++)
        _shiftRingBonds.push(mol.findEdgeIndex(cycle[i], cycle[(i + 1) % length]));

    // A drawn bond at a ring atom may carry a double bond only along the ring or where it
    // is aromatic already; every other drawn bond is free.
    _shiftAllowed.clear();
    _shiftAllowed.expandFill(mol.edgeEnd(), 0);
    bool blocked = false;
    for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
    {
        const Edge& edge = mol.getEdge(e);
        if (drawn[e] == 0 || _shiftInMatching[edge.beg] == 0 || _shiftInMatching[edge.end] == 0)
            continue;
        bool allowed = true;
        if ((_shiftInCycle[edge.beg] != 0 || _shiftInCycle[edge.end] != 0) && _bondsAromaticCount[e] == 0)
        {
            allowed = false;
            for (int i = 0; i < _shiftRingBonds.size() && !allowed; i++)
                allowed = _shiftRingBonds[i] == e;
        }
        _shiftAllowed[e] = allowed ? 1 : 0;
        if (!allowed && mol.getBondOrder(e) == 2)
            blocked = true;
    }
    // The present structure already keeps the drawn double bonds in place: what holds the
    // ring back is something no other structure changes.
    if (!blocked)
        return false;

    _shiftSavedOrders.clear();
    for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        _shiftSavedOrders.push(mol.getBondOrder(e));
    if (!_applyShiftedStructure())
        return false;
    if (_checkDoubleBonds(cycle, length))
        return true;
    int k = 0;
    for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e), k++)
        _setDrawnBondOrder(e, _shiftSavedOrders[k]);
    return false;
}
