/*
 * Draws one connected graph by cutting it into biconnected components, drawing each in its own
 * coordinates and joining them at the vertices they share. _assignAbsoluteCoordinates drives the
 * work: it settles which components are fixed, has each one drawn, copies a first piece into this
 * graph, and then grows outward in passes from drawn vertices that still have undrawn neighbours.
 * The vertex types of this graph carry the progress, with LAYOUT_NOT_DRAWN marking what is left. A
 * component's ext_idx leads back to this graph's vertices and edges, and _fixed_vertices and
 * _n_fixed must change together.
 */
#include <algorithm>

#include "base/cancellation_handler.h"
#include "graph/filter.h"
#include "layout/molecule_layout_biconnected_decomposer.h"
#include "layout/molecule_layout_graph.h"

using namespace velmor;

namespace
{
    // Stops a layout whose passes no longer make progress. The counter starts at 1 and is tested
    // after the increment, so the error comes after 10000 passes and reports 10001.
    const int MAX_PASSES = 10000;

    // Both marks, 1 and 2, count as fixed. An index beyond the array counts as free, so an empty
    // mark array means that nothing is fixed.
    bool isFixedIn(const Array<int>& fixed, int v)
    {
        return v >= 0 && v < fixed.size() && fixed[v] != 0;
    }
}

// The records must already hold Morgan codes, which choose the starting piece and order the
// drawing. Fixed flags come before the relative drawing, which receives them, and the starting
// piece comes last because it copies coordinates already drawn.
void MoleculeLayoutGraph::_assignAbsoluteCoordinates(float bond_length)
{
    MoleculeLayoutBiconnectedDecomposer dec(*this, keep_fixed_layout);
    const int n = dec.decomposeWithFixed(_fixed_vertices);

    Array<int> fixed_components;
    fixed_components.expandFill(n, 0);
    PtrArray<MoleculeLayoutGraph> components;
    // One mask for all the components, set and cleared around each: the decomposer's own
    // masks are one per component, each as long as the graph, which is quadratic in a chain.
    Array<int> mask;
    mask.expandFill(vertexEnd(), 0);
    for (int i = 0; i < n; i++)
    {
        const Array<int>& vertices = dec.getComponentVertices(i);
        for (int k = 0; k < vertices.size(); k++)
            mask[vertices[k]] = 1;
        Filter filter(mask.ptr(), Filter::EQ, 1);
        std::unique_ptr<MoleculeLayoutGraph> c = getInstance();
        c->makeLayoutSubgraph(*this, filter);
        for (int k = 0; k < vertices.size(); k++)
            mask[vertices[k]] = 0;
        c->use_existing_direction = use_existing_direction;
        c->keep_fixed_layout = keep_fixed_layout;
        // Component layouts poll it in their long steps (crossing-edge shifts).
        c->cancellation_handler = cancellation_handler;
        c->ring_drawings = ring_drawings;
        components.add(std::move(c));
    }

    Array<int> parent_component;
    parent_component.expandFill(vertexEnd(), -1);
    _makeComponentsTree(dec, components, parent_component);

    _findFixedComponents(dec, fixed_components, components);
    const bool all_single_edges = _assignComponentsRelativeCoordinates(components, fixed_components, dec);
    _findFirstVertexIdx(n, fixed_components, components, all_single_edges, bond_length);

    Array<int> frontier;
    Array<int> undrawn;
    int pass = 1;
    while (true)
    {
        if (cancellation_handler != nullptr && cancellation_handler->isCancelled())
            throw Error("Molecule layout has been cancelled: %s", cancellation_handler->cancelledRequestMessage());
        if (!_prepareAssignedList(frontier, dec, components, parent_component))
            return;

        while (frontier.size() > 0)
        {
            const int v = frontier.pop();
            undrawn.clear();
            const Vertex& vertex = getVertex(v);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                if (getVertexType(vertex.neiVertex(i)) == LAYOUT_NOT_DRAWN)
                    undrawn.push(vertex.neiVertex(i));
            // An earlier vertex of this pass has drawn the neighbours that put v on the list. The
            // list is out of date, so the rest is dropped and the next pass builds a new one.
            if (undrawn.size() == 0)
                break;

            bool single_edged = true;
            int meeting = 0;
            if (dec.isArticulationPoint(v))
            {
                const Array<int>& incoming = dec.getIncomingComponents(v);
                meeting = incoming.size();
                for (int k = 0; k < incoming.size(); k++)
                    if (!components[incoming[k]].isSingleEdge())
                        single_edged = false;
            }
            // The parent is missing from the incoming list by the way _makeComponentsTree picks
            // it, so it is not counted twice.
            if (parent_component[v] != -1)
            {
                meeting++;
                if (!components[parent_component[v]].isSingleEdge())
                    single_edged = false;
            }
            // Vertices where only lone bonds meet go to _attachDandlingVertices, but in fixed mode
            // only if fewer than two components meet. A chain atom with one incoming bond and a
            // parent bond has meeting 2, so it is dangling in free mode and goes to
            // _layout_component in fixed mode.
            const bool dangling = single_edged && (!keep_fixed_layout || meeting < 2);
            if (dangling)
            {
                std::stable_sort(undrawn.ptr(), undrawn.ptr() + undrawn.size(), [this](int a, int b) {
                    const LayoutVertex& la = getLayoutVertex(a);
                    const LayoutVertex& lb = getLayoutVertex(b);
                    if (la.is_cyclic != lb.is_cyclic)
                        return !la.is_cyclic;
                    return la.morgan_code < lb.morgan_code;
                });
                _attachDandlingVertices(v, undrawn);
            }
            else
                _layout_component(dec, components, parent_component, fixed_components, v);
        }

        pass++;
        if (pass > MAX_PASSES)
            throw Error("Infinite loop in layout after %d iterations", pass);
    }
}

void MoleculeLayoutGraph::_makeComponentsTree(BiconnectedDecomposer& dec, PtrArray<MoleculeLayoutGraph>& components,
                                              Array<int>& component_of_vertex)
{
    for (int i = 0; i < component_of_vertex.size(); i++)
        component_of_vertex[i] = -1;
    for (int i = 0; i < components.size(); i++)
    {
        const MoleculeLayoutGraph& c = components[i];
        for (int v = c.vertexBegin(); v != c.vertexEnd(); v = c.vertexNext(v))
        {
            const int x = c.getVertexExtIdx(v);
            if (!dec.isArticulationPoint(x))
                continue;
            const Array<int>& incoming = dec.getIncomingComponents(x);
            bool starts_here = false;
            for (int k = 0; k < incoming.size(); k++)
                if (incoming[k] == i)
                    starts_here = true;
            // For vertex 4 shared by components 0, 1 and 2 with incoming list {1, 2}, only
            // component 0 passes this test, and the entry becomes 0.
            if (!starts_here)
                component_of_vertex.at(x) = i;
        }
    }
}

// Flags the components that keep their coordinates and then tidies the vertex marks. With
// keep_fixed_layout each connected group of fixed vertices is split into border and interior;
// without it only the largest connected group stays fixed. With no fixed vertices the flags all
// remain 0.
void MoleculeLayoutGraph::_findFixedComponents(BiconnectedDecomposer& dec, Array<int>& fixed_components,
                                               PtrArray<MoleculeLayoutGraph>& components)
{
    if (_n_fixed == 0)
        return;
    for (int i = 0; i < components.size(); i++)
    {
        const Array<int>& vertices = dec.getComponentVertices(i);
        int count = 0;
        for (int k = 0; k < vertices.size(); k++)
            if (isFixedIn(_fixed_vertices, vertices[k]))
                count++;
        // One free vertex is enough to leave a component unflagged, as in a six-ring with five
        // fixed atoms.
        if (count == components[i].vertexCount())
            fixed_components[i] = 1;
    }

    Array<int> group_of;
    Array<int> subgraph_vertices;
    const int marked_value = 1;
    Graph sub;
    Array<int> marks;
    // The filter tests for equality with 1, so the marks are first reduced to 0 and 1, whatever
    // nonzero values _fixed_vertices holds.
    marks.expandFill(vertexEnd(), 0);
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        if (isFixedIn(_fixed_vertices, v))
            marks[v] = 1;

    if (keep_fixed_layout)
    {
        Filter f(marks.ptr(), Filter::EQ, marked_value);
        Array<int> inv;
        sub.makeSubgraph(*this, f, &subgraph_vertices, &inv);
        const Array<int>& decomposition = sub.getDecomposition();
        const int groups = sub.countComponents();
        _fixed_component_index.copy(decomposition);
        _fixed_component_border.clear();
        _fixed_component_interior.clear();
        for (int g = 0; g < groups; g++)
        {
            _fixed_component_border.add(std::unique_ptr<Array<int>>(new Array<int>()));
            _fixed_component_interior.add(std::unique_ptr<Array<int>>(new Array<int>()));
        }
        for (int s = sub.vertexBegin(); s != sub.vertexEnd(); s = sub.vertexNext(s))
        {
            const int v = subgraph_vertices[s];
            const Vertex& vertex = getVertex(v);
            bool border = false;
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                if (!isFixedIn(_fixed_vertices, vertex.neiVertex(i)))
                    border = true;
            if (border)
            {
                _fixed_component_border[decomposition[s]].push(v);
                // Still nonzero, so neighbours visited later in this loop go on seeing v as fixed.
                _fixed_vertices[v] = 2;
            }
            else
                _fixed_component_interior[decomposition[s]].push(v);
        }
        return;
    }

    // The marks are rebuilt from flagged components alone, so a fixed vertex that lies in no
    // wholly fixed component is released.
    _fixed_vertices.clear();
    _fixed_vertices.expandFill(vertexEnd(), 0);
    for (int i = 0; i < components.size(); i++)
        if (fixed_components[i])
        {
            const MoleculeLayoutGraph& c = components[i];
            for (int v = c.vertexBegin(); v != c.vertexEnd(); v = c.vertexNext(v))
                _fixed_vertices[c.getVertexExtIdx(v)] = 1;
        }
    Filter f(_fixed_vertices.ptr(), Filter::EQ, 1);
    Array<int> inv;
    sub.makeSubgraph(*this, f, &subgraph_vertices, &inv);
    const int groups = sub.countComponents();
    if (groups <= 1)
    {
        _n_fixed = sub.vertexCount();
        return;
    }
    const Array<int>& decomposition = sub.getDecomposition();
    Array<int> sizes;
    sizes.expandFill(groups, 0);
    for (int s = sub.vertexBegin(); s != sub.vertexEnd(); s = sub.vertexNext(s))
        sizes[decomposition[s]]++;
    // The strict comparison keeps the first of equal groups: sizes 4, 7, 7 choose group 1.
    int chosen = 0;
    for (int g = 1; g < groups; g++)
        if (sizes[g] > sizes[chosen])
            chosen = g;
    for (int i = 0; i < _fixed_vertices.size(); i++)
        _fixed_vertices[i] = 0;
    _n_fixed = 0;
    for (int s = sub.vertexBegin(); s != sub.vertexEnd(); s = sub.vertexNext(s))
        if (decomposition[s] == chosen)
        {
            _fixed_vertices[subgraph_vertices[s]] = 1;
            _n_fixed++;
        }
    for (int i = 0; i < components.size(); i++)
        if (fixed_components[i])
        {
            const MoleculeLayoutGraph& c = components[i];
            // One vertex decides for the component: it is connected and was wholly marked, so its
            // vertices all fell into the same group.
            const int first = c.getVertexExtIdx(c.vertexBegin());
            if (!isFixedIn(_fixed_vertices, first))
                fixed_components[i] = 0;
        }
}

// Returns true when all components are lone bonds, and may change fixed flags on the way.
bool MoleculeLayoutGraph::_assignComponentsRelativeCoordinates(PtrArray<MoleculeLayoutGraph>& components,
                                                               Array<int>& fixed_components,
                                                               BiconnectedDecomposer& /*dec*/)
{
    bool all_single_edges = true;
    for (int i = 0; i < components.size(); i++)
    {
        MoleculeLayoutGraph& c = components[i];
        c.orientation_mode = orientation_mode;
        int total = 0;
        for (int v = c.vertexBegin(); v != c.vertexEnd(); v = c.vertexNext(v))
            total += getLayoutVertex(c.getVertexExtIdx(v)).morgan_code;
        c._total_morgan_code = total;

        if (!c.isSingleEdge())
        {
            for (int v = c.vertexBegin(); v != c.vertexEnd(); v = c.vertexNext(v))
            {
                c.getLayoutVertexMutable(v).is_cyclic = true;
                getLayoutVertexMutable(c.getVertexExtIdx(v)).is_cyclic = true;
            }
            for (int e = c.edgeBegin(); e != c.edgeEnd(); e = c.edgeNext(e))
            {
                c.getLayoutEdgeMutable(e).is_cyclic = true;
                getLayoutEdgeMutable(c.getEdgeExtIdx(e)).is_cyclic = true;
            }
            all_single_edges = false;
        }

        int flag = fixed_components[i];
        c._assignRelativeCoordinates(flag, *this);
        if (flag != fixed_components[i])
        {
            fixed_components[i] = flag;
            // A changed flag makes the marks and the count stale; both are rebuilt from the flags,
            // and components drawn later see the result through *this.
            _fixed_vertices.clear();
            _fixed_vertices.expandFill(vertexEnd(), 0);
            _n_fixed = 0;
            for (int j = 0; j < components.size(); j++)
                if (fixed_components[j])
                {
                    const MoleculeLayoutGraph& cj = components[j];
                    for (int v = cj.vertexBegin(); v != cj.vertexEnd(); v = cj.vertexNext(v))
                    {
                        const int x = cj.getVertexExtIdx(v);
                        // Components share vertices, so each vertex is counted at its first mark:
                        // a flagged six-ring and five-ring with one common atom give 10, not 11.
                        if (_fixed_vertices[x] == 0)
                        {
                            _fixed_vertices[x] = 1;
                            _n_fixed++;
                        }
                    }
                }
        }
    }

    if (keep_fixed_layout)
    {
        // Two rounds are needed. The first gathers is_frozen from all components into this graph,
        // the second hands it back, so that a vertex frozen in a late component is also frozen in
        // an earlier one that shares it.
        for (int i = 0; i < components.size(); i++)
        {
            MoleculeLayoutGraph& c = components[i];
            for (int v = c.vertexBegin(); v != c.vertexEnd(); v = c.vertexNext(v))
            {
                LayoutVertex& own = getLayoutVertexMutable(c.getVertexExtIdx(v));
                own.is_ring_attached = c.getLayoutVertex(v).is_ring_attached;
                if (c.getLayoutVertex(v).is_frozen)
                    own.is_frozen = true;
            }
        }
        for (int i = 0; i < components.size(); i++)
        {
            MoleculeLayoutGraph& c = components[i];
            for (int v = c.vertexBegin(); v != c.vertexEnd(); v = c.vertexNext(v))
                if (getLayoutVertex(c.getVertexExtIdx(v)).is_frozen)
                    c.getLayoutVertexMutable(v).is_frozen = true;
        }
    }
    for (int i = 0; i < components.size(); i++)
        if (!components[i].isSingleEdge())
            _markInnerVertices(components[i]);
    return all_single_edges;
}

void MoleculeLayoutGraph::_markInnerVertices(const MoleculeLayoutGraph& component)
{
    for (int u = component.vertexBegin(); u != component.vertexEnd(); u = component.vertexNext(u))
    {
        const Vertex& vertex = getVertex(component.getVertexExtIdx(u));
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int w = vertex.neiVertex(i);
            LayoutVertex& record = getLayoutVertexMutable(w);
            if (record.is_cyclic)
                continue;
            // Only end atoms next to a component of more than five vertices qualify: one on a lone
            // six-ring is marked with size 6, one on a lone five-ring is not marked.
            if (getVertex(w).degree() == 1 && component.vertexCount() > 5)
            {
                record.is_inner = true;
                record.inner_component_size = component.vertexCount();
            }
        }
    }
}

// Puts the first drawn piece into this graph, from which the passes grow, and sets
// _first_vertex_idx. The piece is the fixed components, a single bond, or the ring component with
// the highest Morgan total, depending on the mode and on whether there are rings.
void MoleculeLayoutGraph::_findFirstVertexIdx(int /*component_count*/, Array<int>& fixed_components,
                                              PtrArray<MoleculeLayoutGraph>& components, bool all_single_edges,
                                              float bond_length)
{
    const bool restrict = keep_fixed_layout && _n_fixed > 0;
    if (_n_fixed > 0 && !keep_fixed_layout)
    {
        // All fixed components form the start together. A count above 0 with no flag set means
        // that marks and flags have drifted apart, hence the error.
        int last = -1;
        for (int i = 0; i < components.size(); i++)
            if (fixed_components[i])
            {
                _copyLayout(components[i]);
                last = i;
            }
        if (last < 0)
            throw Error("Internal error: cannot find a fixed component with fixed vertices");
        _first_vertex_idx = components[last].getVertexExtIdx(components[last].vertexBegin());
        return;
    }

    if (all_single_edges)
    {
        // No ring to start from: the start is the bond between the vertex with the highest code
        // and its highest-coded neighbour, the first one winning a tie.
        int a = vertexBegin();
        for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
            if (getLayoutVertex(v).morgan_code > getLayoutVertex(a).morgan_code)
                a = v;
        const Vertex& va = getVertex(a);
        int b = -1;
        for (int i = va.neiBegin(); i != va.neiEnd(); i = va.neiNext(i))
            if (b < 0 || getLayoutVertex(va.neiVertex(i)).morgan_code > getLayoutVertex(b).morgan_code)
                b = va.neiVertex(i);
        _first_vertex_idx = a;
        setVertexType(a, LAYOUT_BOUNDARY);
        getPos(a).set(0, 0);
        if (b < 0)
            return;
        setVertexType(b, LAYOUT_BOUNDARY);
        getPos(b).set(restrict ? bond_length : 1.0f, 0);
        setEdgeType(findEdgeIndex(a, b), LAYOUT_BOUNDARY);
        return;
    }

    // The first pass skips fixed components when fixed atoms are kept, so a free ring system with
    // total 40 is taken before a fixed one with 90. The second pass admits fixed ones and runs
    // only if the first found none.
    int chosen = -1;
    for (int pass = 0; pass < 2 && chosen < 0; pass++)
        for (int i = 0; i < components.size(); i++)
        {
            const MoleculeLayoutGraph& c = components[i];
            if (c.isSingleEdge())
                continue;
            if (pass == 0 && restrict && fixed_components[i])
                continue;
            if (chosen < 0 || c._total_morgan_code > components[chosen]._total_morgan_code)
                chosen = i;
        }
    if (chosen < 0)
        throw Error("Internal error: cannot find nontrivial component");
    MoleculeLayoutGraph& c = components[chosen];
    _copyLayout(c);
    const int f = c._first_vertex_idx;
    if (f >= 0 && f < c.vertexEnd() && c.getLayoutVertex(f).ext_idx >= 0)
        _first_vertex_idx = c.getVertexExtIdx(f);
    else
        _first_vertex_idx = vertexBegin();
    if (restrict)
        for (int i = 0; i < components.size(); i++)
            if (i != chosen && fixed_components[i])
                _copyLayout(components[i]);
    for (int i = 0; i < components.size(); i++)
    {
        if (i == chosen || !components[i].isSingleEdge())
            continue;
        MoleculeLayoutGraph& s = components[i];
        const Edge& edge = s.getEdge(s.edgeBegin());
        const int p = s.getVertexExtIdx(edge.beg);
        const int q = s.getVertexExtIdx(edge.end);
        const bool fp = isFixedIn(_fixed_vertices, p);
        const bool fq = isFixedIn(_fixed_vertices, q);
        if (!fp && !fq)
            continue;
        if (fp)
            setVertexType(p, s.getVertexType(edge.beg));
        if (fq)
            setVertexType(q, s.getVertexType(edge.end));
        setEdgeType(s.getEdgeExtIdx(s.edgeBegin()), s.getEdgeType(s.edgeBegin()));
    }
}

// Collects the drawn vertices that still have undrawn neighbours. A false result means there is
// nothing left to grow from, and the closing steps have then been run here: pending vertices
// become boundary and, unless fixed atoms are kept, the coordinates are refined.
bool MoleculeLayoutGraph::_prepareAssignedList(Array<int>& frontier, BiconnectedDecomposer& dec,
                                               PtrArray<MoleculeLayoutGraph>& components, Array<int>& parent_component)
{
    frontier.clear();
    const bool restrict = keep_fixed_layout && _n_fixed > 0;
    Array<int> deferred;
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
    {
        if (getVertexType(v) == LAYOUT_NOT_DRAWN)
            continue;
        const Vertex& vertex = getVertex(v);
        bool has_undrawn = false;
        bool undrawn_fixed = false;
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            if (getVertexType(vertex.neiVertex(i)) == LAYOUT_NOT_DRAWN)
            {
                has_undrawn = true;
                if (isFixedIn(_fixed_vertices, vertex.neiVertex(i)))
                    undrawn_fixed = true;
            }
        if (!has_undrawn)
            continue;
        // While fixed atoms are kept, a fixed vertex whose undrawn neighbours are all free waits
        // until no other vertex is left to grow from; the drawing thus spreads from free vertices,
        // and between fixed ones, first.
        if (restrict && isFixedIn(_fixed_vertices, v) && !undrawn_fixed)
            deferred.push(v);
        else
            frontier.push(v);
    }
    if (frontier.size() == 0)
        frontier.copy(deferred);
    if (frontier.size() > 0)
    {
        // Ascending, because the caller pops from the end: a ring vertex with code 3 and chain
        // vertices with 5 and 9 sort as 5, 9, 3 and are taken as 3, 9, 5.
        std::stable_sort(frontier.ptr(), frontier.ptr() + frontier.size(), [this](int a, int b) {
            const LayoutVertex& la = getLayoutVertex(a);
            const LayoutVertex& lb = getLayoutVertex(b);
            if (la.is_cyclic != lb.is_cyclic)
                return !la.is_cyclic;
            return la.morgan_code < lb.morgan_code;
        });
        return true;
    }
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        if (getVertexType(v) == LAYOUT_PENDING)
            setVertexType(v, LAYOUT_BOUNDARY);
    if (!restrict)
        _refineCoordinates(dec, components, parent_component);
    return false;
}

// Copies without any turn or shift, so it suits only a component whose own coordinates may serve
// as this graph's: the starting piece or a fixed one.
void MoleculeLayoutGraph::_copyLayout(MoleculeLayoutGraph& component)
{
    for (int v = component.vertexBegin(); v != component.vertexEnd(); v = component.vertexNext(v))
    {
        LayoutVertex& own = getLayoutVertexMutable(component.getVertexExtIdx(v));
        own.pos = component.getPos(v);
        own.type = component.getVertexType(v);
    }
    for (int e = component.edgeBegin(); e != component.edgeEnd(); e = component.edgeNext(e))
        setEdgeType(component.getEdgeExtIdx(e), component.getEdgeType(e));
}

// Expects a graph of exactly two vertices and one edge. An unflagged bond gets a standard
// position, a flagged bond with equally marked ends takes the supergraph's positions, and a
// flagged bond with one fixed end keeps its direction but not its length.
void MoleculeLayoutGraph::_assignRelativeSingleEdge(int fixed_component, const MoleculeLayoutGraph& supergraph)
{
    const int p = vertexBegin();
    const int q = vertexNext(p);
    setVertexType(p, LAYOUT_BOUNDARY);
    setVertexType(q, LAYOUT_BOUNDARY);
    setEdgeType(edgeBegin(), LAYOUT_BOUNDARY);
    const float len = (keep_fixed_layout && supergraph.fixedCount() > 0) ? 1.5f : 1.0f;
    if (fixed_component == 0)
    {
        getPos(p).set(0, 0);
        getPos(q).set(0, len);
        return;
    }
    const int sp = getVertexExtIdx(p);
    const int sq = getVertexExtIdx(q);
    const Vec2f pp = supergraph.getPos(sp);
    const Vec2f pq = supergraph.getPos(sq);
    const bool fp = isFixedIn(supergraph.fixedVertices(), sp);
    const bool fq = isFixedIn(supergraph.fixedVertices(), sq);
    if (fp == fq)
    {
        getPos(p) = pp;
        getPos(q) = pq;
        return;
    }
    const Vec2f& free_pos = fp ? pq : pp;
    const Vec2f& fixed_pos = fp ? pp : pq;
    Vec2f dir = fixed_pos - free_pos;
    // Coinciding ends have no direction to normalize, so the x axis is used.
    if (dir.lengthSqr() < 1e-12f)
        dir.set(1, 0);
    else
        dir.normalize();
    // The free end sits at the origin. With the fixed end at (3, 4), the free one at (0, 0) and
    // len 1.5, dir is (0.6, 0.8) and the fixed end lands at (0.9, 1.2).
    getPos(fp ? q : p).set(0, 0);
    getPos(fp ? p : q) = dir * len;
}
