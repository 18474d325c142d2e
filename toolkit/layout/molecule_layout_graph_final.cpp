/*
 * Turns the abstract drawing of a graph into final coordinates at the requested bond length, lined
 * up with the source positions where those have a direction. _assignFinalCoordinates deals first
 * with graphs that hold fixed vertices, which leave by their own exits. A free graph may then be
 * mirrored, and one anchor edge is chosen whose image is shifted, turned and scaled onto its
 * source. A last mirror step puts the rest of the graph on the side of that edge where the source
 * had it. Positions are overwritten in place, so the source has to arrive as a separate array.
 */
#include <cmath>

#include "layout/molecule_layout_graph.h"
#include "molecule/base_molecule.h"

using namespace velmor;

namespace
{
    // Rotates about the origin by an angle in radians. To turn about a vertex, callers first shift
    // that vertex to the origin.
    void rotateAll(MoleculeLayoutGraph& g, float angle)
    {
        const float cs = static_cast<float>(std::cos(static_cast<double>(angle)));
        const float sn = static_cast<float>(std::sin(static_cast<double>(angle)));
        for (int v = g.vertexBegin(); v != g.vertexEnd(); v = g.vertexNext(v))
            g.getPos(v).rotate(sn, cs);
    }

    void shiftAll(MoleculeLayoutGraph& g, const Vec2f& d)
    {
        for (int v = g.vertexBegin(); v != g.vertexEnd(); v = g.vertexNext(v))
            g.getPos(v) += d;
    }

    // An index outside the array counts as not fixed, so an empty array means that nothing is
    // fixed.
    bool fixedAt(const Array<int>& fixed, int i)
    {
        return i >= 0 && i < fixed.size() && fixed[i] != 0;
    }
}

// Picks the reference vertices by Morgan code: first has the highest code in the graph, second the
// highest among its neighbours, and third the next one, or -1 if first has fewer than two
// neighbours. Comparisons are strict, so on a tie the vertex met earlier wins. The codes must
// therefore be calculated beforehand.
void MoleculeLayoutGraph::_getAnchor(int& first, int& second, int& third) const
{
    third = -1;
    const int n = vertexCount();
    if (n == 1)
    {
        first = second = vertexBegin();
        return;
    }
    if (n == 2)
    {
        const int a = vertexBegin();
        const int b = vertexNext(a);
        if (getLayoutVertex(b).morgan_code > getLayoutVertex(a).morgan_code)
        {
            first = b;
            second = a;
        }
        else
        {
            first = a;
            second = b;
        }
        return;
    }
    first = vertexBegin();
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        if (getLayoutVertex(v).morgan_code > getLayoutVertex(first).morgan_code)
            first = v;
    const Vertex& vertex = getVertex(first);
    second = -1;
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        if (second < 0 || getLayoutVertex(vertex.neiVertex(i)).morgan_code > getLayoutVertex(second).morgan_code)
            second = vertex.neiVertex(i);
    // Without neighbours the anchor edge collapses to a single point; the caller then finds a zero
    // length and throws.
    if (second < 0)
        second = first;
    if (vertex.degree() < 2)
        return;
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int u = vertex.neiVertex(i);
        if (u == second)
            continue;
        if (third < 0 || getLayoutVertex(u).morgan_code > getLayoutVertex(third).morgan_code)
            third = u;
    }
}

// Moves a vertex along the line through its first neighbour. The distance is multiplied by factor,
// and the vertex crosses to the opposite side unless the neighbour is ring-attached. With the
// neighbour at (0, 0), the vertex at (1, 0) and factor 0.75, it lands at (-0.75, 0), or at (0.75,
// 0) for a ring-attached neighbour. A vertex without neighbours stays put.
void MoleculeLayoutGraph::_reflectCycleVertex(int v, float factor)
{
    // Dangling vertices are listed by their index in this graph.
    const int x = v;
    const Vertex& vertex = getVertex(x);
    if (vertex.neiBegin() == vertex.neiEnd())
        return;
    const int n = vertex.neiVertex(vertex.neiBegin());
    Vec2f d = (getPos(x) - getPos(n)) * factor;
    if (!getLayoutVertex(n).is_ring_attached)
        d = -d;
    getPos(x) = getPos(n) + d;
}

void MoleculeLayoutGraph::_reflectCycleVertices(const Array<int>& vertices, float factor)
{
    for (int i = 0; i < vertices.size(); i++)
        _reflectCycleVertex(vertices[i], factor);
}

// Vertices whose inner component size is below 12 get a bond shortened to 0.75; larger ones keep
// the full length.
void MoleculeLayoutGraph::_reflectSequenceCycleVertices(const Array<int>& vertices)
{
    for (int i = 0; i < vertices.size(); i++)
        _reflectCycleVertex(vertices[i], getLayoutVertex(vertices[i]).inner_component_size < 12 ? 0.75f : 1.0f);
}

void MoleculeLayoutGraph::_assignFinalCoordinates(float bond_length, const Array<Vec2f>& src_layout)
{
    if (vertexCount() == 0)
        return;
    // Fixed vertices without keep_fixed_layout need only the change of unit: no shift, turn or
    // mirror is applied.
    if (_n_fixed > 0 && !keep_fixed_layout)
    {
        for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
            getPos(v) *= bond_length;
        return;
    }
    if (_n_fixed > 0)
    {
        Array<int> inner, staying, selected;
        for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        {
            const bool fixed = fixedAt(_fixed_vertices, getVertexExtIdx(v));
            if (getLayoutVertex(v).is_inner && !fixed)
                inner.push(v);
            if (fixed)
                staying.push(v);
            else
                selected.push(v);
        }
        _reflectCycleVertices(inner, bond_length);
        if (selected.size() > 0)
        {
            // Both are sums until divided by the count. Their difference moves the centroid of the
            // free vertices back to where it was in the source, before _placeSelectedPart joins
            // them to the fixed ones.
            Vec2f now, was;
            for (int i = 0; i < selected.size(); i++)
            {
                now += getPos(selected[i]);
                was += src_layout.at(selected[i]);
            }
            const Vec2f d = (was - now) * (1.0f / selected.size());
            for (int i = 0; i < selected.size(); i++)
                getPos(selected[i]) += d;
            _placeSelectedPart(selected, staying, was * (1.0f / selected.size()), src_layout, bond_length);
        }
        // Done last, so that fixed vertices end exactly on their source positions whatever the
        // steps above did.
        for (int i = 0; i < staying.size(); i++)
            if (fixedAt(_fixed_vertices, getVertexExtIdx(staying[i])))
                getPos(staying[i]) = src_layout.at(staying[i]);
        return;
    }

    if (keep_fixed_layout)
    {
        Array<int> inner;
        for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
            if (getLayoutVertex(v).is_inner)
                inner.push(v);
        _reflectSequenceCycleVertices(inner);
    }
    // A lone vertex has no edge to align, so it goes to the origin and its source position is not
    // used.
    if (vertexCount() == 1)
    {
        getPos(vertexBegin()).set(0, 0);
        return;
    }

    if (!keep_fixed_layout && _molecule != nullptr)
    {
        BaseMolecule& mol = *_molecule;
        if (mol.countRSites() < 2)
        {
            int last = vertexBegin();
            for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
                last = v;
            // Mirrors left to right when the first vertex in iteration order lies right of the
            // last one. The tolerance keeps rounding noise from flipping a vertical arrangement.
            if (getPos(vertexBegin()).x - getPos(last).x > 1e-4f)
                for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
                    getPos(v).x = -getPos(v).x;
        }
        else
        {
            bool found = false;
            Vec2f r1;
            // Serves as "no other R-site seen": if it is unchanged, the vertical flip below is not
            // triggered for ordinary coordinates.
            float max_y = -1000;
            float sum_x = 0;
            Array<int> allowed;
            for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
            {
                const int atom = vertexAtom(v);
                if (mol.isRSite(atom))
                {
                    mol.getAllowedRGroups(atom, allowed);
                    if (allowed.size() == 1 && allowed[0] == 1)
                    {
                        r1 = getPos(v);
                        found = true;
                    }
                    else if (getPos(v).y > max_y)
                        max_y = getPos(v).y;
                }
                sum_x += getPos(v).x;
            }
            if (found)
            {
                // Flips vertically if another R-site lies above the one that allows only group 1.
                // With that site at y = 0 and the highest other at y = 2, the other ends at -2.
                // The second test then brings the site to the left of the mean x.
                if (max_y > r1.y)
                    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
                        getPos(v).y = -getPos(v).y;
                if (r1.x > sum_x / vertexCount())
                    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
                        getPos(v).x = -getPos(v).x;
            }
        }
    }

    int a, b, c;
    if (keep_fixed_layout)
    {
        a = _first_vertex_idx;
        const Vertex& va = getVertex(a);
        const int i = va.neiBegin();
        b = i != va.neiEnd() ? va.neiVertex(i) : a;
        c = (va.degree() >= 2) ? va.neiVertex(va.neiNext(i)) : -1;
    }
    else
        _getAnchor(a, b, c);

    const Vec2f s = src_layout.at(b) - src_layout.at(a);
    const Vec2f cv = getPos(b) - getPos(a);
    const float s_len = static_cast<float>(std::sqrt(static_cast<double>(s.x) * s.x + static_cast<double>(s.y) * s.y));
    const float c_len =
        static_cast<float>(std::sqrt(static_cast<double>(cv.x) * cv.x + static_cast<double>(cv.y) * cv.y));
    // Guards the division by c_len and the tilt angle below, neither of which means anything for a
    // zero-length edge.
    if (c_len < 0.0001f)
        throw Error("%s", "too small edge");

    // The source gives no direction, as when layOutOne passes equal positions for every vertex.
    // The drawing keeps its orientation, is scaled about a, and is put at the source position of
    // a.
    if (s_len < 0.001f)
    {
        const Vec2f pa = getPos(a);
        for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
            getPos(v) = src_layout.at(a) + (getPos(v) - pa) * bond_length;
        return;
    }

    // The source edge length is adopted only if it is plausible, from half to twice bond_length.
    // With bond_length 1.6 and c_len 1, a source edge of 2.0 gives scale 2.0, while one of 4.0
    // exceeds 3.2 and gives 1.6.
    float scale = bond_length;
    if (!keep_fixed_layout && s_len >= 0.5f * bond_length && s_len <= 2 * bond_length)
        scale = s_len / c_len;
    // Rotation and scaling work about the origin, so a has to be there first; the later shift
    // carries it to its source position.
    shiftAll(*this, -getPos(a));
    const float s_tilt = s.tiltAngle();
    if (!keep_fixed_layout)
        rotateAll(*this, s_tilt - cv.tiltAngle());
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        getPos(v) *= scale;
    shiftAll(*this, src_layout.at(a));

    if (keep_fixed_layout || vertexCount() <= 2)
        return;
    const Vec2f pa = getPos(a);
    const Vec2f d = getPos(b) - pa;
    // Positive if the drawn and the source position of t lie on the same side of the line a-b,
    // negative if on opposite sides. Near-vertical and near-horizontal lines compare one
    // coordinate. For a vertical line at x = 0, a drawn x of 1 and a source x of -1 give -1, so a
    // mirror is needed.
    auto side = [&](int t) {
        const Vec2f p = getPos(t);
        const Vec2f q = src_layout.at(t);
        if (std::fabs(d.x) < 0.001f)
            return (p.x - pa.x) * (q.x - pa.x);
        if (std::fabs(d.y) < 0.001f)
            return (p.y - pa.y) * (q.y - pa.y);
        const Vec2f pp = p - pa;
        const Vec2f qq = q - pa;
        return (pp.x * d.y - pp.y * d.x) * (qq.x * d.y - qq.y * d.x);
    };
    int test = c;
    // Without a third anchor, the first vertex clearly off the line decides. If none is found, the
    // drawing stays as it is.
    if (test < 0)
        for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
            if (std::fabs(side(v)) > 0.001f)
            {
                test = v;
                break;
            }
    if (test < 0 || side(test) >= 0)
        return;
    // Mirrors across the line a-b. The edge already has the tilt s_tilt, so turning back by that
    // angle lays it on the x axis, where negating y leaves a and b in place.
    shiftAll(*this, -pa);
    rotateAll(*this, -s_tilt);
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        getPos(v).y = -getPos(v).y;
    rotateAll(*this, s_tilt);
    shiftAll(*this, pa);
}
