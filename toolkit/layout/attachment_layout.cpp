/*
 * Arranges the components that meet at one vertex by turning each new one about it, with equal
 * gaps between neighbours, and rates an arrangement by inverse-square repulsion. The last slot of
 * the parallel component arrays stands for the component already drawn, which stays in place while
 * the other slots are permuted. For each order tried, _placeInOrder fills the trial positions,
 * computeEnergy rates them, and commitPlacement copies them to the layout graph if the energy
 * dropped. The trial arrays must therefore be filled before the energy is computed or a placement
 * is committed.
 */
#include "layout/attachment_layout.h"

#include <cmath>
#include <vector>

#include "base/cancellation_handler.h"
#include "graph/biconnected_decomposer.h"
#include "layout/layout_geometry.h"
#include "layout/molecule_layout_graph.h"
#include "molecule/base_molecule.h"

using namespace velmor;

AttachmentLayout::AttachmentLayout(const BiconnectedDecomposer& dec, const PtrArray<MoleculeLayoutGraph>& components,
                                   const Array<int>& parent_component, MoleculeLayoutGraph& layout_graph, int vertex)
    : _vertex(vertex), _gap(0), _energy(0), _all_components(components), _layout_graph(layout_graph)
{
    if (dec.isArticulationPoint(vertex))
        _components.copy(dec.getIncomingComponents(vertex));
    // The parent component is pushed last, which makes it the drawn slot unless the swap below
    // brings another component there.
    if (parent_component.at(vertex) != -1)
        _components.push(parent_component[vertex]);
    const int count = _components.size();

    float sum = 0;
    for (int k = 0; k < count; k++)
    {
        const MoleculeLayoutGraph& c = components[_components[k]];
        const int idx = c.findVertexByExtIdx(vertex);
        _vertex_in_component.push(idx);
        int first = -1, second = -1;
        const float angle = c.calculateAngle(idx, first, second);
        _angles.push(angle);
        _side_neighbours.push(c.isFlipped() ? second : first);
        sum += angle;
    }
    // The angle left free is split into one gap per component. Component angles of 120, 0 and 0
    // degrees leave 240, so each gap is 80; a sum above a full turn makes the gap negative.
    _gap = count > 0 ? static_cast<float>((6.283185307179586 - sum) / count) : 0.f;

    // The first component whose side neighbour is already drawn takes the last slot. The four
    // arrays are indexed by the same slot and must be swapped together.
    for (int k = 0; k < count - 1; k++)
    {
        const MoleculeLayoutGraph& c = components[_components[k]];
        const int side = _side_neighbours[k];
        if (side >= 0 && layout_graph.getVertexType(c.getVertexExtIdx(side)) != LAYOUT_NOT_DRAWN)
        {
            _components.swap(k, count - 1);
            _vertex_in_component.swap(k, count - 1);
            _angles.swap(k, count - 1);
            _side_neighbours.swap(k, count - 1);
            break;
        }
    }

    // The meeting vertex does not move, so each new component contributes one vertex fewer than it
    // has.
    int n = 0;
    for (int k = 0; k < count - 1; k++)
        n += components[_components[k]].vertexCount() - 1;
    _placed_vertices.expandFill(n, -1);
    _placed_positions.expandFill(n, Vec2f());
}

AttachmentLayout::~AttachmentLayout() = default;

float AttachmentLayout::computeEnergy()
{
    // Called for every order the search tries: the scratch arrays are members.
    Array<int>& marks = _energy_marks;
    // Mark 0 means not drawn, 1 drawn, and k + 2 placed by entry k of the trial arrays. Placed
    // vertices are marked second so that the trial position replaces one already in the graph,
    // such as that of an order committed earlier.
    marks.resizeDiscard(_layout_graph.vertexEnd());
    for (int v = 0; v < marks.size(); v++)
        marks[v] = 0;
    for (int v = _layout_graph.vertexBegin(); v != _layout_graph.vertexEnd(); v = _layout_graph.vertexNext(v))
        if (_layout_graph.getVertexType(v) != LAYOUT_NOT_DRAWN)
            marks[v] = 1;
    for (int k = 0; k < _placed_vertices.size(); k++)
        if (_placed_vertices[k] >= 0)
            marks[_placed_vertices[k]] = k + 2;

    double sq = 0;
    Array<int>& vs = _energy_vertices;
    Array<Vec2f>& ps = _energy_positions;
    Array<float>& ws = _energy_weights;
    Array<int>& placed = _energy_placed;
    vs.clear();
    ps.clear();
    ws.clear();
    placed.clear();
    vs.reserve(_layout_graph.vertexCount());
    ps.reserve(_layout_graph.vertexCount());
    ws.reserve(_layout_graph.vertexCount());
    placed.reserve(_placed_vertices.size());
    for (int v = _layout_graph.vertexBegin(); v != _layout_graph.vertexEnd(); v = _layout_graph.vertexNext(v))
    {
        if (marks[v] == 0)
            continue;
        const float c = static_cast<float>(_layout_graph.getLayoutVertex(v).morgan_code);
        sq += static_cast<double>(c) * c;
        // These are indices into vs, not vertex numbers, and they come out ascending, which the
        // summation order below depends on.
        if (marks[v] >= 2)
            placed.push(vs.size());
        vs.push(v);
        ps.push(marks[v] >= 2 ? _placed_positions[marks[v] - 2] : _layout_graph.getPos(v));
    }
    const float s = static_cast<float>(std::sqrt(sq));
    for (int i = 0; i < vs.size(); i++)
    {
        const float c = static_cast<float>(_layout_graph.getLayoutVertex(vs[i]).morgan_code);
        // Codes are scaled by their norm and raised by 0.5, so a vertex with a low code still
        // repels. Codes 3 and 4 have norm 5 and give weights 1.1 and 1.3; at distance 2 their term
        // is 1.43 / 4.
        ws.push((s > 0 ? c / s : 0.f) + 0.5f);
    }
    // Every ordered pair with at least one placed vertex, in the order of the plain double
    // loop (the float sum depends on it): a drawn vertex only meets the placed ones. A
    // pair's term is the same both ways round (the distance and the product are), so it is
    // worked out once per placed vertex and row.
    const int n = vs.size();
    const int p = placed.size();
    std::vector<float>& terms = _energy_terms;
    terms.resize(static_cast<size_t>(p) * n);
    Array<int>& row = _energy_rows;
    row.resizeDiscard(n);
    for (int i = 0; i < n; i++)
        row[i] = -1;
    for (int k = 0; k < p; k++)
        row[placed[k]] = k;
    auto term = [&](int i, int j) {
        const float d = exactDist(ps[i], ps[j]);
        float q = d * d;
        // The floor keeps the term of coinciding vertices finite, though very large.
        if (q < 1e-6f)
            q = 1e-6f;
        return ws[i] * ws[j] / q;
    };
    for (int k = 0; k < p; k++)
    {
        const int i = placed[k];
        float* out = terms.data() + static_cast<size_t>(k) * n;
        for (int j = 0; j < n; j++)
        {
            // The entry of a vertex with itself is not written and may hold a value from an
            // earlier call, so the summation has to skip it as well.
            if (j == i)
                continue;
            // A pair of placed vertices is worked out from the first of them.
            const int other = row[j];
            out[j] = other >= 0 && other < k ? terms[static_cast<size_t>(other) * n + i] : term(i, j);
        }
    }
    float energy = 0;
    for (int i = 0; i < n; i++)
    {
        if (row[i] >= 0)
        {
            const float* in = terms.data() + static_cast<size_t>(row[i]) * n;
            for (int j = 0; j < n; j++)
                if (j != i)
                    energy += in[j];
        }
        else
            for (int k = 0; k < p; k++)
                energy += terms[static_cast<size_t>(k) * n + i];
    }
    _energy = energy;
    return energy;
}

void AttachmentLayout::copyElementTypes()
{
    // The meeting vertex belongs to each of these components and is written once for each, so the
    // type given by the last slot is the one that stays.
    for (int k = 0; k < _components.size(); k++)
    {
        const MoleculeLayoutGraph& c = _all_components[_components[k]];
        for (int v = c.vertexBegin(); v != c.vertexEnd(); v = c.vertexNext(v))
            _layout_graph.setVertexType(c.getVertexExtIdx(v), c.getVertexType(v));
        for (int e = c.edgeBegin(); e != c.edgeEnd(); e = c.edgeNext(e))
            _layout_graph.setEdgeType(c.getEdgeExtIdx(e), c.getEdgeType(e));
    }
}

void AttachmentLayoutSimple::commitPlacement()
{
    // Before the first _placeInOrder the entries are -1, which is no valid vertex, so a placement
    // has to exist by now.
    for (int k = 0; k < _placed_vertices.size(); k++)
        _layout_graph.getPos(_placed_vertices[k]) = _placed_positions[k];
}

void AttachmentLayoutSmart::commitPlacement()
{
    for (int k = 0; k < _placed_vertices.size(); k++)
        _layout_graph.getPos(_placed_vertices[k]) = _placed_positions[k];
    // Runs after the graph is updated, because it reads the positions back from there. The drawn
    // component is included. Later trials stay correct since _placeInOrder measures each
    // component's direction and offset anew.
    for (int k = 0; k < _components.size(); k++)
    {
        MoleculeLayoutGraph& c = const_cast<MoleculeLayoutGraph&>(_all_components[_components[k]]);
        for (int v = c.vertexBegin(); v != c.vertexEnd(); v = c.vertexNext(v))
            c.getPos(v) = _layout_graph.getPos(c.getVertexExtIdx(v));
    }
}

AttachmentSearch::AttachmentSearch(AttachmentLayout& layout, const Array<int>& fixed_components)
    : _n_to_place(layout._components.size() - 1), _best_energy(1e20f), _layout(layout), _evaluations(0)
{
    if (_n_to_place < 0)
        _n_to_place = 0;
    _order.expandFill(_n_to_place, 0);
    for (int i = 0; i < _n_to_place; i++)
        _unused_slots.push(i);
    _fixed_components.copy(fixed_components);
}

void AttachmentSearch::_pollCancellation()
{
    CancellationHandler* handler = _layout._layout_graph.cancellation_handler;
    if (handler != nullptr && handler->isCancelled())
        throw MoleculeLayoutGraph::Error("Molecule layout has been cancelled: %s", handler->cancelledRequestMessage());
}

void AttachmentSearch::_evaluate()
{
    // Each evaluation is quadratic in the drawing: polling now and then bounds the time
    // a cancelled layout keeps running.
    if ((++_evaluations & 63) == 0)
        _pollCancellation();
    _placeInOrder();
    const float e = _layout.computeEnergy();
    // The margin makes the earlier of two nearly equal orders win.
    if (e < _best_energy - 1e-6f)
    {
        _layout.commitPlacement();
        _best_energy = _layout._energy;
    }
}

void AttachmentSearch::search(int level)
{
    if (level == 0)
    {
        _evaluate();
        return;
    }
    // Fills _order from the back. The first level entries of _unused_slots are still free; the
    // chosen one is parked at level - 1 during the recursion, and the second swap restores the
    // array for the next i. Three components give 6 evaluations, and none gives a single one.
    for (int i = 0; i < level; i++)
    {
        _order[level - 1] = _unused_slots[i];
        _unused_slots.swap(i, level - 1);
        search(level - 1);
        _unused_slots.swap(i, level - 1);
    }
}

void AttachmentSearch::run()
{
    if (_n_to_place <= EXHAUSTIVE_LIMIT)
    {
        search(_n_to_place);
        return;
    }
    // One pass of pairwise swaps: eight components take 1 + 28 = 29 evaluations instead of 40320.
    // The first evaluation sets the energy that the swaps have to beat.
    for (int i = 0; i < _n_to_place; i++)
        _order[i] = i;
    _evaluate();
    for (int j = 0; j < _n_to_place; j++)
    {
        int best = j;
        for (int k = j + 1; k < _n_to_place; k++)
        {
            _order.swap(j, k);
            const float before = _best_energy;
            _evaluate();
            // _evaluate lowers _best_energy only when it commits, so a drop means the graph now
            // holds this swap. Each swap is undone for the next trial and the best one redone
            // after the loop, which keeps _order in step with the committed placement.
            if (_best_energy < before)
                best = k;
            _order.swap(j, k);
        }
        if (best != j)
            _order.swap(j, best);
    }
    // The last commit is the best order found.
}

void AttachmentSearch::_placeInOrder()
{
    MoleculeLayoutGraph& graph = _layout._layout_graph;
    const int v = _layout._vertex;
    const int d = _n_to_place;
    const MoleculeLayoutGraph& drawn = _layout._all_components[_layout._components[d]];
    const int k_vertex = drawn.getVertexExtIdx(_layout._side_neighbours[d]);
    const float n_angle = (graph.getPos(k_vertex) - graph.getPos(v)).tiltAngle();
    // Running angle from the drawn side neighbour: it starts past the drawn component, then adds a
    // gap and a component in turn. With a drawn angle of 120 degrees, gaps of 80 and new
    // components of angle 0, they start at 200 and 280.
    float b = _layout._angles[d];
    int p = 0;
    for (int j = 0; j < _n_to_place; j++)
    {
        const int s = _order[j];
        const int ci = _layout._components[s];
        const MoleculeLayoutGraph& c = _layout._all_components[ci];
        const int cv = _layout._vertex_in_component[s];
        b += _layout._gap;
        const float t_angle = (c.getPos(_layout._side_neighbours[s]) - c.getPos(cv)).tiltAngle();
        // Turning by r takes the side neighbour from t_angle to n_angle + b, whatever orientation
        // the component has in its own coordinates.
        const float r = b - (t_angle - n_angle);
        const float cs = static_cast<float>(std::cos(static_cast<double>(r)));
        const float sn = static_cast<float>(std::sin(static_cast<double>(r)));
        const Vec2f t = graph.getPos(v) - c.getPos(cv);
        for (int u = c.vertexBegin(); u != c.vertexEnd(); u = c.vertexNext(u))
        {
            if (u == cv)
                continue;
            const int x = c.getVertexExtIdx(u);
            _layout._placed_vertices[p] = x;
            // With keep_fixed_layout set, a frozen vertex takes the component's coordinates, and
            // this outranks the fixed tests. A fixed vertex, or one in a fixed component, stays
            // where the graph has it. The rest turn about the meeting vertex. The running angle
            // advances in each case.
            const bool frozen = c.getLayoutVertex(u).is_frozen && graph.keep_fixed_layout;
            const bool fixed_x = x < graph.fixedVertices().size() && graph.fixedVertices()[x] != 0;
            if (((fixed_x && graph.keep_fixed_layout) || _fixed_components.at(ci) != 0) && !frozen)
                _layout._placed_positions[p] = graph.getPos(x);
            else if (frozen)
                _layout._placed_positions[p] = c.getPos(u);
            else
            {
                Vec2f q = c.getPos(u) + t - graph.getPos(v);
                q.rotate(sn, cs);
                _layout._placed_positions[p] = q + graph.getPos(v);
            }
            p++;
        }
        b += _layout._angles[s];
    }

    // With one new component on a lone drawn edge, the side it lies on can decide the cis-trans
    // configuration of that bond. The rest of the method compares the trial placement with the
    // stored parity and mirrors it if they disagree.
    BaseMolecule* mol = graph.getMolecule();
    if (_n_to_place != 1 || mol == nullptr || !drawn.isSingleEdge())
        return;
    const int drawn_edge = drawn.getEdgeExtIdx(drawn.edgeBegin());
    const int bond = graph.mappedBond(graph.getEdgeExtIdx(drawn_edge));
    if (mol->cisTrans.getParity(bond) == 0)
        return;
    const int parity = mol->cisTrans.getParity(bond);
    int subst[4];
    mol->getSubstituents_All(bond, subst);

    const Edge& de = graph.getEdge(drawn_edge);
    const int g = de.beg == v ? de.end : de.beg;
    const Vertex& gv = graph.getVertex(g);
    // Looks for a neighbour of the far end g other than v. If v is the only one there is nothing
    // to compare sides with, and the placement is kept.
    int m = -1;
    {
        int i = gv.neiBegin();
        if (i != gv.neiEnd())
        {
            m = gv.neiVertex(i);
            if (m == v)
            {
                i = gv.neiNext(i);
                m = i != gv.neiEnd() ? gv.neiVertex(i) : -1;
            }
        }
    }
    const MoleculeLayoutGraph& placed = _layout._all_components[_layout._components[_order[0]]];
    const int pv = _layout._vertex_in_component[_order[0]];
    const Vertex& pvv = placed.getVertex(pv);
    if (m < 0 || pvv.neiBegin() == pvv.neiEnd())
        return;
    const int e = placed.getVertexExtIdx(pvv.neiVertex(pvv.neiBegin()));

    const int m_atom = graph.vertexAtom(m);
    const int e_atom = graph.vertexAtom(e);
    int a_pos = -1, w_pos = -1;
    for (int i = 0; i < 4; i++)
    {
        if (subst[i] == m_atom && a_pos < 0)
            a_pos = i;
        if (subst[i] == e_atom && w_pos < 0)
            w_pos = i;
    }
    // The trial position is used where there is one, since the graph does not hold this placement
    // until it is committed.
    Vec2f e_new = graph.getPos(e);
    for (int k = 0; k < _layout._placed_vertices.size(); k++)
        if (_layout._placed_vertices[k] == e)
            e_new = _layout._placed_positions[k];
    const Vec2f& pg = graph.getPos(g);
    const Vec2f& pvp = graph.getPos(v);
    const Vec2f& pm = graph.getPos(m);
    const int side = MoleculeCisTrans::sameside(Vec3f(pg.x, pg.y, 0), Vec3f(pvp.x, pvp.y, 0), Vec3f(pm.x, pm.y, 0),
                                                Vec3f(e_new.x, e_new.y, 0));
    // Substituents two entries apart, such as 0 and 2, must share a side for parity 1 and lie on
    // opposite sides otherwise; for other pairs it is the reverse. Entries 0 and 3 with parity 1
    // are thus mirrored when side is 1.
    const bool across = std::abs(a_pos - w_pos) == 2;
    const bool reflect = (across != (parity == 1)) ? side == 1 : side == -1;
    if (!reflect)
        return;
    const Vec2f dd = pvp - pg;
    const float len2 = dd.lengthSqr();
    if (len2 < 1e-12f)
        return;
    for (int k = 0; k < _layout._placed_positions.size(); k++)
    {
        Vec2f& q = _layout._placed_positions[k];
        // u locates the foot of the perpendicular on the line through g and v. With pg (0, 0), pvp
        // (2, 0) and q (3, 1), u is 6 / 4 = 1.5, the foot is (3, 0) and q becomes (3, -1).
        // Distances within the component and to v are unchanged.
        const float u = Vec2f::dot(q - pg, dd) / len2;
        q = (pg + dd * u) * 2 - q;
    }
    const_cast<MoleculeLayoutGraph&>(placed).flipped();
}
