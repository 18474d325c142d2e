/*
 * Lays out a whole molecule and packs its connected components on a grid. A connected graph is
 * drawn in place by layOutOne and is then finished. Otherwise each component becomes a subgraph
 * that is drawn on its own, reading its source positions from the top graph, and the results are
 * copied back with an offset. Fixed components go to the bottom together, and the other clusters
 * fill rows above them. The graphs borrow index arrays that are local to layout(), so guards reset
 * the edge mapping on return and on a throw.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/rect2f.h"
#include "graph/filter.h"
#include "layout/haptic_placement.h"
#include "layout/molecule_layout_graph.h"
#include "molecule/base_molecule.h"

using namespace velmor;

namespace
{
    // Resets the borrowed edge mapping of the graphs on every way out of layout().
    class EdgeMappingGuard
    {
    public:
        explicit EdgeMappingGuard(MoleculeLayoutGraph& graph) : _graph(graph)
        {
        }
        ~EdgeMappingGuard()
        {
            _graph.resetEdgeMapping();
        }

    private:
        MoleculeLayoutGraph& _graph;
    };

    // The steps shared by a single graph and each connected component graph.
    void layOutOne(MoleculeLayoutGraph& g, MoleculeLayoutGraph* top, const Filter* filter, bool respect_existing,
                   float bond_length)
    {
        // The source positions are saved before drawing overwrites them. Without respect_existing
        // the entries stay equal, which _assignFinalCoordinates treats as having no source
        // direction.
        Array<Vec2f> src;
        src.expandFill(g.vertexEnd(), Vec2f());
        if (respect_existing)
            for (int v = g.vertexBegin(); v != g.vertexEnd(); v = g.vertexNext(v))
                src[v] = top != nullptr ? top->getPos(g.getVertexExtIdx(v)) : g.getPos(v);
        // Vertices the filter rejects are the fixed ones. The filter works on indices of the top
        // graph, so a component vertex is translated first.
        if (filter != nullptr)
        {
            Array<int>& fixed = g.fixedVertices();
            fixed.clear();
            fixed.expandFill(g.vertexEnd(), 0);
            int n = 0;
            for (int v = g.vertexBegin(); v != g.vertexEnd(); v = g.vertexNext(v))
            {
                const int topv = top != nullptr ? g.getVertexExtIdx(v) : v;
                if (filter->valid(topv))
                    continue;
                fixed[v] = 1;
                n++;
                if (top != nullptr)
                    g.getPos(v) = top->getPos(topv);
            }
            g.setFixedCount(n);
        }
        // A single vertex has nothing to draw. For larger graphs the Morgan codes come first,
        // since the final step chooses its anchor by them.
        if (g.vertexCount() > 1)
        {
            g._calcMorganCodes();
            g._assignAbsoluteCoordinates(bond_length);
        }
        g._assignFinalCoordinates(bond_length, src);
    }
}

void MoleculeLayoutGraph::layout(BaseMolecule& molecule, float bond_length, const Filter* filter,
                                 bool respect_existing, const Vec2f* spacing)
{
    if (molecule.vertexCount() == 0)
        return;
    const int n = countComponents();
    // Checked before any state of the graph is changed.
    if (std::fabs(bond_length) < 1e-6f)
        throw Error("%s", "zero bond length");
    _molecule = &molecule;

    // Bonds are always read through the top edge's ext_idx, so bond indices with gaps
    // (removed bonds) still find their bond.
    Array<int> mapping;
    // Maps an edge of this graph to its bond; indices without an edge keep -1.
    mapping.expandFill(edgeEnd(), -1);
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
        mapping[e] = getEdgeExtIdx(e);
    EdgeMappingGuard guard(*this);

    // The early return also skips the packing below, so spacing has no effect on a connected
    // molecule.
    if (n <= 1)
    {
        // A single graph reads its own edges' ext_idx: the mapping is the identity over
        // the bond range.
        Array<int> identity;
        identity.expandFill(molecule.edgeEnd(), 0);
        for (int i = 0; i < identity.size(); i++)
            identity[i] = i;
        Array<int> atoms;
        atoms.expandFill(molecule.vertexEnd(), 0);
        for (int i = 0; i < atoms.size(); i++)
            atoms[i] = i;
        setMolecule(&molecule, identity.ptr(), identity.size());
        setVertexMapping(atoms.ptr(), atoms.size());
        layOutOne(*this, nullptr, filter, respect_existing, bond_length);
        return;
    }

    Array<int> atoms;
    // Maps a vertex of this graph to its atom, for the components to share.
    atoms.expandFill(vertexEnd(), -1);
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        atoms[v] = getVertexExtIdx(v);
    setMolecule(&molecule, mapping.ptr(), mapping.size());
    const Array<int>& decomposition = getDecomposition();
    PtrArray<MoleculeLayoutGraph> components;
    for (int i = 0; i < n; i++)
    {
        std::unique_ptr<MoleculeLayoutGraph> c = getInstance();
        c->cancellation_handler = cancellation_handler;
        c->ring_drawings = ring_drawings;
        // Keeps the vertices whose component number is i.
        Filter f(decomposition.ptr(), Filter::EQ, i);
        c->makeLayoutSubgraph(*this, f);
        c->iteration_limit = iteration_limit;
        c->orientation_mode = orientation_mode;
        c->use_existing_direction = use_existing_direction;
        // Each component reads its bonds as top edges: its edges' ext_idx are top edges.
        c->setMolecule(&molecule, mapping.ptr(), mapping.size());
        c->setVertexMapping(atoms.ptr(), atoms.size());
        components.add(std::move(c));
    }
    // Declared after components, so it is destroyed before them and the list is still intact when
    // its destructor runs.
    struct ResetAll
    {
        PtrArray<MoleculeLayoutGraph>& list;
        ~ResetAll()
        {
            for (int i = 0; i < list.size(); i++)
                list[i].resetEdgeMapping();
        }
    } reset_all{components};

    // The top graph still holds the input positions here, because nothing is copied back until
    // each component has been drawn.
    for (int i = 0; i < n; i++)
    {
        MoleculeLayoutGraph& c = components[i];
        layOutOne(c, this, filter, respect_existing, bond_length);
    }

    const float gap_x = spacing != nullptr ? spacing->x : 2 * bond_length;
    const float gap_y = spacing != nullptr ? spacing->y : 2 * bond_length;
    float y = 0;
    int f = 0;
    if (filter != nullptr)
    {
        Rect2f fixed_box;
        bool any = false;
        for (int i = 0; i < n; i++)
            if (components[i].fixedCount() > 0)
            {
                Rect2f box;
                components[i].getBoundingBox(box);
                // The first box is taken as it is, so that an unset rectangle does not enter the
                // union.
                fixed_box = any ? Rect2f(Vec2f(std::min(fixed_box.left(), box.left()),
                                               std::min(fixed_box.bottom(), box.bottom())),
                                         Vec2f(std::max(fixed_box.right(), box.right()),
                                               std::max(fixed_box.top(), box.top())))
                                : box;
                any = true;
                f++;
            }
        if (any)
        {
            // One common offset moves the lower left corner of the joint box to the origin and
            // keeps the fixed components in place relative to each other.
            for (int i = 0; i < n; i++)
                if (components[i].fixedCount() > 0)
                    copyCoordsFromComponent(components[i], Vec2f(-fixed_box.left(), -fixed_box.bottom()));
            // The grid starts above the fixed block: a height of 6 and a gap of 3 give y = 9.
            y = fixed_box.height() + gap_y;
        }
    }
    // Components held together by haptic bonds move as one cluster, through their placements.
    Array<HapticPlacement> placements;
    // Must follow the drawing of the components, since the plan reads their coordinates.
    const int g = _planHapticLayout(molecule, components, bond_length, placements);
    std::vector<std::vector<int>> clusters(std::max(g, 0));
    for (int i = 0; i < n; i++)
        if (placements[i].cluster >= 0 && placements[i].cluster < g)
            clusters[placements[i].cluster].push_back(i);

    const int free_count = g - f;
    // Gives a roughly square grid: 5 free clusters make 3 columns, in rows of 3 and 2. The
    // fallback n keeps k % columns from dividing by zero.
    const int columns = free_count > 0 ? static_cast<int>(std::ceil(std::sqrt(static_cast<float>(free_count)))) : n;
    float x = 0, h = 0;
    int k = 0;
    for (const std::vector<int>& cluster : clusters)
    {
        // Starts as true, so a cluster without components or without vertices takes no cell.
        bool skip = true;
        for (int i : cluster)
        {
            if (components[i].fixedCount() > 0)
            {
                skip = true;
                break;
            }
            if (components[i].vertexCount() > 0)
                skip = false;
        }
        if (skip)
            continue;
        Rect2f box;
        for (size_t j = 0; j < cluster.size(); j++)
        {
            Rect2f part;
            _placedBoundingBox(components[cluster[j]], placements[cluster[j]], part);
            box = j == 0 ? part
                         : Rect2f(Vec2f(std::min(box.left(), part.left()), std::min(box.bottom(), part.bottom())),
                                  Vec2f(std::max(box.right(), part.right()), std::max(box.top(), part.top())));
        }
        // k counts the clusters placed so far. With 3 columns, k = 3 opens the second row, raised
        // by the tallest box of the row before plus the gap. The gap in x goes before each cluster
        // except the first in a row.
        if (k % columns == 0 && k >= columns)
        {
            y += h + gap_y;
            x = 0;
            h = 0;
        }
        else if (k % columns > 0)
            x += gap_x;
        // With explicit spacing a cell is at least one bond length wide and high. A single atom
        // has an empty box, so it gets such a cell and sits in the middle of it.
        if (spacing != nullptr)
        {
            const Vec2f centre = box.center();
            const float w = std::max(box.width(), bond_length);
            const float hh = std::max(box.height(), bond_length);
            box = Rect2f(Vec2f(centre.x - w / 2, centre.y - hh / 2), Vec2f(centre.x + w / 2, centre.y + hh / 2));
        }
        // Brings the lower left corner of the cluster's box to (x, y). Its components share the
        // offset and so keep their relative positions.
        for (int i : cluster)
            copyCoordsFromComponent(components[i], placements[i], Vec2f(x - box.left(), y - box.bottom()));
        x += box.width();
        h = std::max(h, box.height());
        k++;
    }
}

// Variant without a placement: the component is only shifted, and the external index of each
// vertex names its target in this graph.
void MoleculeLayoutGraph::copyCoordsFromComponent(MoleculeLayoutGraph& component, Vec2f offset)
{
    for (int v = component.vertexBegin(); v != component.vertexEnd(); v = component.vertexNext(v))
        getPos(component.getVertexExtIdx(v)) = component.getPos(v) + offset;
}
