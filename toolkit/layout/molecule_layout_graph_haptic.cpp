/*
 * Links the separately drawn components of a graph to the haptic bonds that hold some of them
 * together. The plan assigns each component a cluster and a placement; the bounding box and the
 * copy then apply that placement to the component's points. Components must already have
 * coordinates when the plan is made.
 */
#include <algorithm>

#include "base/rect2f.h"
#include "layout/haptic_layout.h"
#include "layout/molecule_layout_graph.h"
#include "molecule/base_molecule.h"

using namespace velmor;

int MoleculeLayoutGraph::_planHapticLayout(BaseMolecule& molecule, PtrArray<MoleculeLayoutGraph>& components,
                                           float bond_length, Array<HapticPlacement>& placements)
{
    const int n = components.size();
    placements.clear();
    // The default plan: each component is its own cluster, and without haptic bonds the count n is
    // returned.
    for (int i = 0; i < n; i++)
        placements.push(HapticPlacement(i, 0, Vec2f()));
    if (molecule.hapticBonds.isEmpty())
        return n;

    Array<int> bodyOfAtom;
    // Atoms that belong to no component keep -1.
    bodyOfAtom.expandFill(molecule.vertexEnd(), -1);
    Array<Vec2f> coordinates;
    coordinates.expandFill(molecule.vertexEnd(), Vec2f());
    Array<int> fixedBodies;
    fixedBodies.expandFill(n, 0);
    for (int i = 0; i < n; i++)
    {
        MoleculeLayoutGraph& c = components[i];
        fixedBodies[i] = c.fixedCount() > 0 ? 1 : 0;
        for (int v = c.vertexBegin(); v != c.vertexEnd(); v = c.vertexNext(v))
        {
            // Two steps: component vertex to vertex of this graph, then to atom of the molecule.
            const int atom = getVertexExtIdx(c.getVertexExtIdx(v));
            bodyOfAtom.at(atom) = i;
            coordinates.at(atom) = c.getPos(v);
        }
    }
    HapticLayout haptic(molecule, bond_length, haptic_bond_multiplier);
    return haptic.plan(n, bodyOfAtom, coordinates, fixedBodies, placements);
}

void MoleculeLayoutGraph::_placedBoundingBox(MoleculeLayoutGraph& component, const HapticPlacement& placement,
                                             Rect2f& box)
{
    bool any = false;
    Vec2f lo, hi;
    for (int v = component.vertexBegin(); v != component.vertexEnd(); v = component.vertexNext(v))
    {
        const Vec2f p = placement.apply(component.getPos(v));
        if (!any)
        {
            lo = hi = p;
            any = true;
            continue;
        }
        lo.set(std::min(lo.x, p.x), std::min(lo.y, p.y));
        hi.set(std::max(hi.x, p.x), std::max(hi.y, p.y));
    }
    // A component without vertices leaves box as the caller passed it.
    if (any)
        box = Rect2f(lo, hi);
}

void MoleculeLayoutGraph::copyCoordsFromComponent(MoleculeLayoutGraph& component, const HapticPlacement& placement,
                                                  Vec2f offset)
{
    // The offset is added after the placement, so one offset moves a whole cluster without
    // disturbing its arrangement.
    for (int v = component.vertexBegin(); v != component.vertexEnd(); v = component.vertexNext(v))
        getPos(component.getVertexExtIdx(v)) = placement.apply(component.getPos(v)) + offset;
}
