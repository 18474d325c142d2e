// Pi labels and the Hueckel rule of concrete molecules.

#include "molecule/aromatizer.h"

#include "graph/graph_cycle_enumerator.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "molecule/molecule_dearomatizer.h"
#include "molecule/molecule_rgroups.h"

using namespace velmor;

namespace
{
    enum
    {
        ELEM_C = 6,
        ELEM_N = 7,
        ELEM_O = 8,
        ELEM_S = 16
    };
}

MoleculeAromatizer::MoleculeAromatizer(Molecule& molecule, const AromaticityOptions& options)
    : AromatizerBase(molecule), _mol(molecule), _options(options), _ringAtomsReady(false)
{
    _piLabels.clear();
    _piLabels.resize(molecule.vertexEnd());
    int* labels = _piLabels.ptr();
    for (int v = 0; v < _piLabels.size(); v++)
        labels[v] = -1;
}

MoleculeAromatizer::~MoleculeAromatizer() = default;

void MoleculeAromatizer::precalculatePiLabels()
{
    for (int v = _mol.vertexBegin(); v != _mol.vertexEnd(); v = _mol.vertexNext(v))
        _piLabels[v] = _getPiLabel(v);
}

bool MoleculeAromatizer::_checkVertex(int v)
{
    return _piLabels[v] != -1;
}

bool MoleculeAromatizer::_isCycleAromatic(const int* cycle, int length)
{
    if (length < 1)
        return false;
    int sum = 0;
    for (int i = 0; i < length; i++)
        sum += _piLabels[cycle[i]];
    // Hueckel: 4n + 2 pi electrons, n >= 0.
    return sum >= 2 && (sum - 2) % 4 == 0;
}

bool MoleculeAromatizer::_acceptOutgoingDoubleBond(int atom, int bond)
{
    if (_options.method == 1)
    {
        const int element = _mol.getAtomNumber(atom);
        const Edge& edge = _mol.getEdge(bond);
        const int other = _mol.getAtomNumber(edge.beg == atom ? edge.end : edge.beg);
        if (element == ELEM_C && (other == ELEM_N || other == ELEM_O || other == ELEM_S))
            return true;
        if (element == ELEM_S && other == ELEM_O)
            return true;
    }
    return _mol.isNitrogenV5(atom);
}

int MoleculeAromatizer::_getPiLabel(int v)
{
    // Every test before the bond walk only rules the atom out, so the cheap ones go first
    // and the ring test, which needs the graph's ring topology, last. Pseudo-atoms, R-sites
    // and template atoms carry atom numbers that no aromatic element has.
    const int number = _mol.getAtomNumber(v);
    if (!Element::canBeAromatic(number))
        return -1;
    const Vertex& vertex = _mol.getVertex(v);
    // A ring atom has at least two bonds.
    if (vertex.degree() < 2)
        return -1;
    if (_options.ignore_superatoms && _inside_superatoms.find(v))
        return -1;
    if (!_isRingAtom(v))
        return -1;

    int ringDouble = 0;
    int acceptedExternalDouble = 0;
    int aromaticBonds = 0;
    int nonAromaticBonds = 0;
    for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
    {
        const int bond = vertex.neiEdge(k);
        const int order = _mol.getBondOrder(bond);
        if (order == 2)
        {
            if (_mol.getEdgeTopology(bond) == TOPOLOGY_RING)
                ringDouble++;
            else if (_acceptOutgoingDoubleBond(v, bond))
                acceptedExternalDouble++;
            else
                return -1;
        }
        else if (order == 3)
            return -1;

        if (order == Molecule::BOND_AROMATIC)
            aromaticBonds++;
        else
            nonAromaticBonds++;
    }

    int implicitH = -1;
    if (aromaticBonds == 0)
    {
        implicitH = _mol.getImplicitH_NoThrow(v, -1);
        if (implicitH == -1)
            return -1;
    }

    if (ringDouble > 0)
        return 1;
    if (acceptedExternalDouble > 1)
        return -1;
    if (acceptedExternalDouble == 1)
        return number == ELEM_S ? 2 : 0;

    // The connectivity is the plain connectivity plus the implicit hydrogens; without
    // aromatic bonds the hydrogens were just computed (and cached) above, so they are not
    // asked for again. The plain connectivity raises no element error.
    const int plain = _mol.getAtomConnectivity_noImplH(v);
    if (plain < 0)
        return -1;
    const int conn = aromaticBonds == 0 ? plain + implicitH : _mol.getAtomConnectivity_NoThrow(v, -1);
    if (conn == -1)
        return -1;

    if (aromaticBonds == 0)
        return _getPiLabelByConn(v, conn);

    // Partly aromatic already: each aromatic bond counted as single gives the smallest
    // connectivity m; the atom is labelled only when exactly one reading is valid.
    const int m = aromaticBonds + nonAromaticBonds;
    auto valid = [&](int connectivity) {
        return _mol.calcImplicitHForConnectivity(v, connectivity) >= 0 && _getPiLabelByConn(v, connectivity) >= 0;
    };
    const bool mValid = valid(m);
    const bool m1Valid = valid(m + 1);
    bool moreValid = false;
    for (int k = 2; k <= aromaticBonds - 1; k++)
    {
        if (valid(m + k))
        {
            moreValid = true;
            break;
        }
    }
    if (mValid)
        return (m1Valid || moreValid) ? -1 : _getPiLabelByConn(v, m);
    return (m1Valid && !moreValid) ? 1 : -1;
}

bool MoleculeAromatizer::_isRingAtom(int v)
{
    // Ring membership of every atom from one pass over the bonds' ring topology, made
    // when the first atom needs it: a molecule without candidate atoms never asks the
    // graph for its rings.
    if (!_ringAtomsReady)
    {
        _ringAtoms.clear();
        _ringAtoms.resize(_mol.vertexEnd());
        char* marks = _ringAtoms.ptr();
        for (int i = 0; i < _ringAtoms.size(); i++)
            marks[i] = 0;
        for (int e = _mol.edgeBegin(); e != _mol.edgeEnd(); e = _mol.edgeNext(e))
        {
            if (_mol.getEdgeTopology(e) != TOPOLOGY_RING)
                continue;
            const Edge& edge = _mol.getEdge(e);
            marks[edge.beg] = 1;
            marks[edge.end] = 1;
        }
        _ringAtomsReady = true;
    }
    return _ringAtoms[v] != 0;
}

int MoleculeAromatizer::_getPiLabelByConn(int v, int connectivity)
{
    if (_mol.getAtomRadical(v) > 0)
        return 1;
    int lonePairs = 0;
    if (_mol.getVacantPiOrbitals(v, connectivity, &lonePairs) > 0)
        return 0;
    return lonePairs > 0 ? 2 : -1;
}

bool MoleculeAromatizer::aromatizeBonds(Molecule& molecule, const AromaticityOptions& options)
{
    // Bonds drawn aromatic are perceived again from a Kekule structure, so that the result
    // is the same whether the structure arrived aromatic or Kekule: a ring drawn aromatic
    // that the model does not call aromatic comes out in Kekule form. A group without any
    // Kekule structure keeps its aromatic bonds and is labelled as partly aromatic.
    // The bonds so replaced may take another structure when perception judges their rings
    // (see _acceptRingsOfOtherStructures). One pass over the bonds both finds and lists them.
    // The list lives on the stack for molecules of ordinary size: perception runs for
    // every molecule read, and a heap list would cost an allocation each time.
    ScratchArray<int, 256> scratch;
    int* drawn = scratch.take(molecule.edgeCount());
    int drawnCount = 0;
    for (int e = molecule.edgeBegin(); e != molecule.edgeEnd(); e = molecule.edgeNext(e))
        if (molecule.getBondOrder(e) == Molecule::BOND_AROMATIC)
            drawn[drawnCount++] = e;
    if (drawnCount > 0)
        MoleculeDearomatizer::kekulizeAromaticBonds(molecule, options);

    bool result = perceiveAromaticBonds(molecule, options, drawn, drawnCount);

    MoleculeRGroups& rgroups = molecule.rgroups;
    const int count = rgroups.getRGroupCount();
    for (int n = 1; n <= count; n++)
    {
        PtrReusablePool<BaseMolecule>& fragments = rgroups.getRGroup(n).fragments;
        for (int f = fragments.begin(); f != fragments.end(); f = fragments.next(f))
            result |= aromatizeBonds(fragments.at(f).asMolecule(), options);
    }
    return result;
}

bool MoleculeAromatizer::perceiveAromaticBonds(Molecule& molecule, const AromaticityOptions& options)
{
    return perceiveAromaticBonds(molecule, options, nullptr, 0);
}

bool MoleculeAromatizer::perceiveAromaticBonds(Molecule& molecule, const AromaticityOptions& options,
                                               const int* drawnBonds, int drawnCount)
{
    MoleculeAromatizer aromatizer(molecule, options);
    aromatizer.precalculatePiLabels();
    aromatizer.aromatize();
    if (drawnCount > 0)
        aromatizer._acceptRingsOfOtherStructures(drawnBonds, drawnCount);

    bool result = false;
    for (int e = molecule.edgeBegin(); e != molecule.edgeEnd(); e = molecule.edgeNext(e))
    {
        if (aromatizer._bondsAromaticCount[e] != 0)
        {
            molecule.setBondOrder(e, Molecule::BOND_AROMATIC, true);
            result = true;
        }
    }
    return result;
}

void MoleculeAromatizer::perceiveAromaticBondFlags(Molecule& molecule, const AromaticityOptions& options,
                                                   Array<char>& flags)
{
    MoleculeAromatizer aromatizer(molecule, options);
    aromatizer.precalculatePiLabels();
    aromatizer.aromatize();

    const int bondEnd = molecule.edgeEnd();
    flags.resize(bondEnd);
    for (int e = 0; e < bondEnd; e++)
        flags[e] = 0;
    for (int e = molecule.edgeBegin(); e != bondEnd; e = molecule.edgeNext(e))
        if (aromatizer._bondsAromaticCount[e] != 0)
            flags[e] = 1;
}

void MoleculeAromatizer::findAromaticAtoms(BaseMolecule& molecule, Array<int>* atoms, Array<int>* bonds,
                                           const AromaticityOptions& options)
{
    std::unique_ptr<BaseMolecule> copy = molecule.neu();
    Array<int> mapping;
    copy->clone(molecule, nullptr, &mapping);
    copy->aromatize(options);

    if (atoms != nullptr)
    {
        atoms->clear();
        atoms->expandFill(molecule.vertexEnd(), 0);
    }
    if (bonds != nullptr)
    {
        bonds->clear();
        bonds->expandFill(molecule.edgeEnd(), 0);
    }

    // mapping runs source atom -> copy atom; invert it for the copy's bonds.
    Array<int> inverse;
    inverse.expandFill(copy->vertexEnd(), -1);
    for (int v = molecule.vertexBegin(); v != molecule.vertexEnd(); v = molecule.vertexNext(v))
        if (mapping[v] >= 0)
            inverse[mapping[v]] = v;

    for (int e = copy->edgeBegin(); e != copy->edgeEnd(); e = copy->edgeNext(e))
    {
        if (copy->getBondOrder(e) != Molecule::BOND_AROMATIC)
            continue;
        const Edge& edge = copy->getEdge(e);
        const int beg = inverse[edge.beg];
        const int end = inverse[edge.end];
        if (beg < 0 || end < 0)
            continue;
        if (atoms != nullptr)
        {
            atoms->at(beg) = 1;
            atoms->at(end) = 1;
        }
        if (bonds != nullptr)
        {
            const int source = molecule.findEdgeIndex(beg, end);
            if (source >= 0)
                bonds->at(source) = 1;
        }
    }
}
