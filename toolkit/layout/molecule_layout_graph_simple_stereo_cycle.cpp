// The simple layout's drawing of a ring that holds a double bond in its trans form: a
// regular polygon draws every ring bond cis, so such a ring is drawn on the lattice.
#include "layout/molecule_layout_graph_simple.h"
#include "layout/molecule_layout_macrocycles_lattice.h"
#include "molecule/base_molecule.h"

using namespace velmor;

namespace
{
    // Smaller rings cannot hold a trans double bond, and their parity is not written.
    constexpr int MIN_TRANS_RING = 8;

    int cyclic(int a, int n)
    {
        return ((a % n) + n) % n;
    }
}

int MoleculeLayoutGraphSimple::_ringBondStereo(const Cycle& cycle, int a, const MoleculeLayoutGraph& supergraph) const
{
    BaseMolecule* mol = supergraph.getMolecule();
    const int n = cycle.vertexCount();
    const int bond = supergraph.edgeBond(getEdgeExtIdx(cycle.getEdge(a)));
    if (mol == nullptr || bond < 0 || mol->cisTrans.getParity(bond) == 0)
        return 0;
    const int before = supergraph.vertexAtom(getVertexExtIdx(cycle.getVertex(cyclic(a - 1, n))));
    const int after = supergraph.vertexAtom(getVertexExtIdx(cycle.getVertex(cyclic(a + 2, n))));
    return mol->cisTrans.sameside(bond, before, after) ? 1 : 2;
}

bool MoleculeLayoutGraphSimple::_needsStereoCycle(const Cycle& cycle, const MoleculeLayoutGraph& supergraph) const
{
    // In the smart layout's fallback the supergraph is a smart component, whose records do
    // not lead to the molecule this way; the smart layout draws ring stereo itself.
    if (dynamic_cast<const MoleculeLayoutGraphSimple*>(&supergraph) == nullptr || supergraph.getMolecule() == nullptr)
        return false;
    const int n = cycle.vertexCount();
    if (n < MIN_TRANS_RING)
        return false;
    for (int a = 0; a < n; a++)
        if (_ringBondStereo(cycle, a, supergraph) == 2)
            return true;
    return false;
}

void MoleculeLayoutGraphSimple::_assignStereoCycle(const Cycle& cycle, float length,
                                                   const MoleculeLayoutGraph& supergraph)
{
    const int n = cycle.vertexCount();
    BaseMolecule& mol = *supergraph.getMolecule();
    MoleculeLayoutMacrocyclesLattice lattice(n);
    for (int a = 0; a < n; a++)
    {
        // Triple bonds and cumulated double bonds keep their atoms straight.
        auto orderClass = [&](int position) {
            const int bond = supergraph.edgeBond(getEdgeExtIdx(cycle.getEdge(cyclic(position, n))));
            const int order = bond >= 0 ? mol.getBondOrder(bond) : 1;
            return order == 2 || order == 3 ? order : 1;
        };
        lattice.setVertexEdgeParallel(a, orderClass(a) + orderClass(a - 1) > 3);
        const int stereo = _ringBondStereo(cycle, a, supergraph);
        if (stereo != 0)
            lattice.setEdgeStereo(a, stereo);
        const int atom = supergraph.vertexAtom(getVertexExtIdx(cycle.getVertex(a)));
        // A ring atom with a substituent should sit on a convex corner.
        if (n > 9 && mol.getVertex(atom).degree() > 2)
            lattice.addVertexOutsideWeight(a, 2);
    }
    lattice.doLayout(ring_drawings);

    for (int a = 0; a < n; a++)
    {
        getPos(cycle.getVertex(a)) = lattice.getPos(a) * length;
        setVertexType(cycle.getVertex(a), LAYOUT_BOUNDARY);
        setEdgeType(cycle.getEdge(a), LAYOUT_BOUNDARY);
    }
    _first_vertex_idx = cycle.getVertex(0);
}
