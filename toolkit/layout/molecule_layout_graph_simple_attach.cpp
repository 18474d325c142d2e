/*
 * Places a ring against the part already drawn: outside the border, inside it, or across it. Each
 * attempt first reads which ring elements are drawn, which decides between joining drawn vertices
 * by straight edges and filling a gap with a regular curve. Curves outside or inside are tried on
 * a clone and copied back only when accepted; the way across draws straight into this graph.
 * Vertex and edge types are both input and output: a ring attached outside turns the border path
 * it covers into interior, and later rings rely on that.
 */
#include <cmath>

#include "layout/molecule_layout_graph_simple.h"

using namespace velmor;

namespace
{
    const float PI_F = 3.1415927f;
    const float TWO_PI_F = 6.2831855f;

    // Only the last decimal digit counts, so 11 and 21 are no crossing while 22 is. Code 21 still
    // matters to some callers, which test for it themselves.
    bool isCrossing(int code)
    {
        return code % 10 != 1;
    }

    bool sharesVertex(const Edge& a, const Edge& b)
    {
        return a.beg == b.beg || a.beg == b.end || a.end == b.beg || a.end == b.end;
    }

    // Edge i runs from ring vertex i to i + 1. A ring can have every vertex drawn and still lack
    // edges, hence two counts.
    void cycleTypes(const MoleculeLayoutGraph& graph, const MoleculeLayoutGraph::Cycle& cycle, Array<int>& types,
                    int& n_v, int& n_e)
    {
        types.clear();
        n_v = n_e = 0;
        for (int i = 0; i < cycle.vertexCount(); i++)
        {
            types.push(graph.getVertexType(cycle.getVertex(i)));
            if (types[i] != LAYOUT_NOT_DRAWN)
                n_v++;
            if (graph.getEdgeType(cycle.getEdge(i)) != LAYOUT_NOT_DRAWN)
                n_e++;
        }
    }
}

// Retypes a path's edges and inner vertices. The end vertices keep their type because other paths
// share them: for a, b, c only b and the edges a-b and b-c change. mapping leads from the path's
// indices to this graph's.
void MoleculeLayoutGraphSimple::_setChainType(const Array<int>& chain, const Array<int>& mapping, int type)
{
    for (int j = 0; j + 1 < chain.size(); j++)
    {
        if (j > 0)
            setVertexType(mapping.at(chain[j]), type);
        const int e = findEdgeIndex(mapping.at(chain[j]), mapping.at(chain[j + 1]));
        if (e >= 0)
            setEdgeType(e, type);
    }
}

// Cuts a partly drawn ring into its one undrawn chain and the drawn path, both running from c_beg
// to c_end and including them. False when the drawn part falls into several pieces. Callers first
// make sure of two drawn vertices, since with one both ends would coincide.
bool MoleculeLayoutGraphSimple::_splitCycle(const Cycle& cycle, const Array<int>& types, bool check_boundary,
                                            Array<int>& chain, Array<int>& drawn_path, int& c_beg, int& c_end) const
{
    const int n = cycle.vertexCount();
    chain.clear();
    drawn_path.clear();
    if (types[0] == LAYOUT_NOT_DRAWN)
    {
        int i1 = -1, i2 = -1;
        for (int i = 0; i < n; i++)
            if (types[i] != LAYOUT_NOT_DRAWN)
            {
                if (i1 < 0)
                    i1 = i;
                i2 = i;
            }
        if (i1 < 0)
            return false;
        for (int i = i1; i <= i2; i++)
            if (types[i] == LAYOUT_NOT_DRAWN)
                return false;
        // Here the gap covers position 0. With n = 6 and positions 2 and 3 drawn, the chain is 2,
        // 1, 0, 5, 4, 3 and the drawn path 2, 3.
        c_beg = cycle.getVertex(i1);
        c_end = cycle.getVertex(i2);
        for (int i = i1; i >= 0; i--)
            chain.push(cycle.getVertex(i));
        for (int i = n - 1; i >= i2; i--)
            chain.push(cycle.getVertex(i));
        for (int i = i1; i <= i2; i++)
            drawn_path.push(cycle.getVertex(i));
    }
    else
    {
        int u1 = -1;
        for (int i = 0; i < n; i++)
            if (types[i] == LAYOUT_NOT_DRAWN)
            {
                u1 = i;
                break;
            }
        if (u1 < 0)
            return false;
        // d2 = n means the gap reaches the end of the ring, so its far end is position 0. With n =
        // 6 and 2 and 3 undrawn, d2 is 4, the chain 1, 2, 3, 4 and the drawn path 1, 0, 5, 4.
        int d2 = n;
        for (int i = u1 + 1; i < n; i++)
            if (types[i] != LAYOUT_NOT_DRAWN)
            {
                d2 = i;
                break;
            }
        for (int i = d2; i < n; i++)
            if (types[i] == LAYOUT_NOT_DRAWN)
                return false;
        c_beg = cycle.getVertex(u1 - 1);
        c_end = cycle.getVertex(d2 % n);
        for (int i = u1 - 1; i <= d2; i++)
            chain.push(cycle.getVertex(i % n));
        for (int i = u1 - 1; i >= 0; i--)
            drawn_path.push(cycle.getVertex(i));
        for (int i = n - 1; i >= d2; i--)
            drawn_path.push(cycle.getVertex(i));
    }
    if (check_boundary)
    {
        auto boundaryEnd = [&](int v) {
            const int t = getVertexType(v);
            return t == LAYOUT_BOUNDARY || (keep_fixed_layout && t == LAYOUT_CROSSING);
        };
        if (!boundaryEnd(c_beg) || !boundaryEnd(c_end))
            return false;
    }
    return true;
}

// Collects each undrawn gap as a chain with its drawn ends, so several gaps are allowed here. In a
// six-ring with 0 and 3 drawn the chains are 0, 1, 2, 3 and 3, 4, 5, 0.
void MoleculeLayoutGraphSimple::_splitCycle2(const Cycle& cycle, const Array<int>& types,
                                             PtrArray<Array<int>>& chains) const
{
    chains.clear();
    const int n = cycle.vertexCount();
    // Starting at a drawn position keeps a gap that wraps past position 0 in one chain.
    int first = -1;
    for (int i = 0; i < n; i++)
        if (types[i] != LAYOUT_NOT_DRAWN)
        {
            first = i;
            break;
        }
    if (first < 0)
        return;
    int i = first;
    // Walk once round the ring from the first drawn position.
    for (int step = 0; step < n; step++)
    {
        const int pos = (first + step) % n;
        const int next = (pos + 1) % n;
        if (types[pos] != LAYOUT_NOT_DRAWN && types[next] == LAYOUT_NOT_DRAWN)
        {
            std::unique_ptr<Array<int>> chain(new Array<int>());
            chain->push(cycle.getVertex(pos));
            int k = next;
            while (types[k] == LAYOUT_NOT_DRAWN)
            {
                chain->push(cycle.getVertex(k));
                k = (k + 1) % n;
            }
            chain->push(cycle.getVertex(k));
            chains.add(std::move(chain));
        }
    }
    (void)i;
}

// For a ring whose vertices all have positions: adds the missing edges as straight lines if they
// cross nothing drawn. After the first crossing no further edge is added, but those added before
// it stay.
bool MoleculeLayoutGraphSimple::_drawEdgesWithoutIntersection(const Cycle& cycle, const Array<int>& types)
{
    bool ok = true;
    const int n = cycle.vertexCount();
    Array<int> v1, e1, v2, e2;
    for (int i = 0; i < n; i++)
    {
        const int ring_edge = cycle.getEdge(i);
        if (getEdgeType(ring_edge) != LAYOUT_NOT_DRAWN)
            continue;
        for (int e = edgeBegin(); e != edgeEnd() && ok; e = edgeNext(e))
            if (e != ring_edge && getEdgeType(e) != LAYOUT_NOT_DRAWN && isCrossing(_calcIntersection(ring_edge, e)))
                ok = false;
        if (!ok)
            continue;
        const int a = cycle.getVertex(i);
        const int b = cycle.getVertexCyclic(i + 1);
        if (types[i] != LAYOUT_INTERNAL && types[(i + 1) % n] != LAYOUT_INTERNAL)
        {
            // A point one tenth of the way along tells on which side of the border the edge leaves
            // a. Outside, the edge becomes border and covers one of the two paths between a and b.
            const Vec2f p = getPos(a) * 0.9f + getPos(b) * 0.1f;
            if (_isPointOutside(p))
            {
                _splitBorder(a, b, v1, e1, v2, e2);
                setEdgeType(ring_edge, LAYOUT_BOUNDARY);
                // The first path leaves the border during the test, so the outline is the new edge
                // with the second path. If the first path lies outside that, it stays border and
                // the second becomes interior.
                for (int k = 1; k + 1 < v1.size(); k++)
                    setVertexType(v1[k], LAYOUT_PENDING);
                for (int k = 0; k < e1.size(); k++)
                    setEdgeType(e1[k], LAYOUT_PENDING);
                bool outside2 = false;
                if (v1.size() > 2)
                    outside2 = _isPointOutside(getPos(v1[1]) * 0.9f + getPos(v1[2]) * 0.1f);
                const int t1 = outside2 ? LAYOUT_BOUNDARY : LAYOUT_INTERNAL;
                for (int k = 1; k + 1 < v1.size(); k++)
                    setVertexType(v1[k], t1);
                for (int k = 0; k < e1.size(); k++)
                    setEdgeType(e1[k], t1);
                if (outside2)
                {
                    for (int k = 1; k + 1 < v2.size(); k++)
                        setVertexType(v2[k], LAYOUT_INTERNAL);
                    for (int k = 0; k < e2.size(); k++)
                        setEdgeType(e2[k], LAYOUT_INTERNAL);
                }
                continue;
            }
        }
        setEdgeType(ring_edge, LAYOUT_INTERNAL);
    }
    return ok;
}

// True means the try passes. Compares the chain's edges, as drawn in next_bc, with the edges that
// were border in this graph before the chain was drawn.
bool MoleculeLayoutGraphSimple::_checkBadTryBorderIntersection(const Array<int>& chain, MoleculeLayoutGraph& next_bc,
                                                               const Array<int>& mapping)
{
    for (int j = 0; j + 1 < chain.size(); j++)
    {
        const int ce = next_bc.findEdgeIndex(mapping.at(chain[j]), mapping.at(chain[j + 1]));
        if (ce < 0)
            continue;
        for (int e = next_bc.edgeBegin(); e != next_bc.edgeEnd(); e = next_bc.edgeNext(e))
        {
            // The type is read from this graph, not from next_bc, where the new chain is already
            // marked as border and would be compared with itself.
            const int src = next_bc.getEdgeExtIdx(e);
            if (src < 0 || getEdgeType(src) != LAYOUT_BOUNDARY)
                continue;
            const int code = next_bc._calcIntersection(ce, e);
            if (isCrossing(code))
                return false;
            if (code == 21 && !sharesVertex(next_bc.getEdge(ce), next_bc.getEdge(e)))
                return false;
        }
    }
    return true;
}

// True means the try passes: each inner vertex of the chain, at its position in next_bc, lies
// outside this graph's present border. The ends are left out because they are drawn already; a
// chain of two vertices passes at once.
bool MoleculeLayoutGraphSimple::_checkBadTryChainOutside(const Array<int>& chain, MoleculeLayoutGraph& next_bc,
                                                         const Array<int>& mapping)
{
    for (int j = 1; j + 1 < chain.size(); j++)
        if (!_isPointOutside(next_bc.getPos(mapping.at(chain[j]))))
            return false;
    return true;
}

// Draws the ring's gap on the outer side of the border. A positive required_edges turns away rings
// with another number of drawn edges. A complete ring counts as attached, one lacking only edges
// gets straight lines, and one with fewer than two drawn vertices has no base to build on.
bool MoleculeLayoutGraphSimple::_attachCycleOutside(const Cycle& cycle, float length, int required_edges)
{
    const int n = cycle.vertexCount();
    Array<int> types;
    int n_v, n_e;
    cycleTypes(*this, cycle, types, n_v, n_e);
    if (required_edges > 0 && n_e != required_edges)
        return false;
    if (n_e == n)
        return true;
    if (n_v == n)
        return _drawEdgesWithoutIntersection(cycle, types);
    if (n_v < 2)
        return false;

    Array<int> chain, drawn_path;
    int c_beg = -1, c_end = -1;
    if (!_splitCycle(cycle, types, true, chain, drawn_path, c_beg, c_end))
    {
        if (!keep_fixed_layout)
            return false;
        // Circle fallback: the drawn part of the ring lies on a circle; the gaps are
        // filled on that circle.
        Array<int> drawn_pos;
        for (int w = 0; w < n; w++)
            if (types[w] != LAYOUT_NOT_DRAWN)
                drawn_pos.push(w);
        if (drawn_pos.size() < 2)
            return false;
        float sum = 0;
        int pairs = 0;
        for (int k = 0; k < drawn_pos.size(); k++)
        {
            const int w = drawn_pos[k];
            if (types[(w + 1) % n] != LAYOUT_NOT_DRAWN)
            {
                sum += Vec2f::dist(getPos(cycle.getVertex(w)), getPos(cycle.getVertexCyclic(w + 1)));
                pairs++;
            }
        }
        const float a = pairs > 0 ? sum / pairs : length;
        Array<int> close;
        Array<int> is_close;
        is_close.expandFill(n, 0);
        for (int k = 0; k < drawn_pos.size(); k++)
        {
            const int w = drawn_pos[k];
            const int prev = (w - 1 + n) % n;
            const int next = (w + 1) % n;
            const Vec2f& pw = getPos(cycle.getVertex(w));
            // Only vertices near a drawn ring neighbour help to fit the circle, so that a stray
            // one does not shift the centre.
            if ((types[prev] != LAYOUT_NOT_DRAWN && Vec2f::dist(pw, getPos(cycle.getVertex(prev))) < 1.3f * a) ||
                (types[next] != LAYOUT_NOT_DRAWN && Vec2f::dist(pw, getPos(cycle.getVertex(next))) < 1.3f * a))
            {
                close.push(w);
                is_close[w] = 1;
            }
        }
        if (close.size() < 2)
            return false;
        Vec2f c;
        for (int k = 0; k < close.size(); k++)
            c += getPos(cycle.getVertex(close[k]));
        c *= 1.0f / close.size();
        float r = 0, dmin = 1e30f, dmax = -1e30f;
        for (int k = 0; k < close.size(); k++)
        {
            const float d = Vec2f::dist(c, getPos(cycle.getVertex(close[k])));
            r += d;
            dmin = std::min(dmin, d);
            dmax = std::max(dmax, d);
        }
        r /= close.size();
        // The radii may spread by at most 15 percent of their mean: at a mean of 1, distances from
        // 0.95 to 1.05 pass and 0.9 to 1.1 do not.
        if (r < 0.01f || dmax - dmin > 0.15f * r)
            return false;
        bool placed = false;
        for (int u = 0; u < n; u++)
        {
            if (types[u] != LAYOUT_NOT_DRAWN)
                continue;
            int p = -1, q = -1;
            for (int s = 1; s <= n && p < 0; s++)
                if (types[(u - s + n * 2) % n] != LAYOUT_NOT_DRAWN)
                    p = (u - s + n * 2) % n;
            for (int s = 1; s <= n && q < 0; s++)
                if (types[(u + s) % n] != LAYOUT_NOT_DRAWN)
                    q = (u + s) % n;
            if (p < 0 || q < 0 || !(is_close[p] || is_close[q]))
                continue;
            const Vec2f dp = getPos(cycle.getVertex(p)) - c;
            const Vec2f dq = getPos(cycle.getVertex(q)) - c;
            const float ap = static_cast<float>(std::atan2(dp.y, dp.x));
            const float aq = static_cast<float>(std::atan2(dq.y, dq.x));
            float g = aq - ap;
            // Brings the angle difference within half a turn, so the vertex goes on the shorter
            // arc: from 170 to -170 degrees the difference -340 becomes 20 and the middle is 180.
            while (g > PI_F)
                g -= TWO_PI_F;
            while (g < -PI_F)
                g += TWO_PI_F;
            const double ang = ap + 0.5f * g;
            const int vu = cycle.getVertex(u);
            getPos(vu) = c + Vec2f(static_cast<float>(std::cos(ang)), static_cast<float>(std::sin(ang))) * r;
            setVertexType(vu, LAYOUT_BOUNDARY);
            getLayoutVertexMutable(vu).is_frozen = true;
            placed = true;
        }
        return placed;
    }

    Cycle border;
    _getBorder(border);
    bool beg_on = false, end_on = false;
    for (int k = 0; k < border.vertexCount(); k++)
    {
        if (border.getVertex(k) == c_beg)
            beg_on = true;
        if (border.getVertex(k) == c_end)
            end_on = true;
    }
    Array<int> bv1, be1, bv2, be2;
    if (beg_on && end_on)
        _splitBorder(c_beg, c_end, bv1, be1, bv2, be2);
    else if (keep_fixed_layout)
    {
        // With a fixed layout the ends may lie off the border found; the ring's own drawn path and
        // the direct pair of ends then take the place of the two border paths.
        bv1.copy(drawn_path);
        for (int k = 0; k + 1 < drawn_path.size(); k++)
            be1.push(findEdgeIndex(drawn_path[k], drawn_path[k + 1]));
        bv2.push(c_beg);
        bv2.push(c_end);
    }
    else
        return false;

    // Tries 0 and 1 draw the chain in the two directions; 2 and 3 repeat them without the chain
    // tests, for fixed layouts whose ring already has three or more drawn edges.
    const int tries = (keep_fixed_layout && n_e >= 3) ? 4 : 2;
    bool success = false;
    Array<int> mapping;
    MoleculeLayoutGraphSimple copy;
    for (int t = 0; t < tries && !success; t++)
    {
        copy.cloneLayoutGraph(*this, &mapping);
        const float d = Vec2f::dist(getPos(c_beg), getPos(c_end));
        // k sides cannot span more than k times their length. With three sides of 1.5 and ends 5.4
        // apart, 4.5 is too short, and the length becomes 5.4 / 3 + 0.2 = 2. Lengths up to 1 are
        // not stretched.
        if (length > 1.0f && d > (chain.size() - 1) * length)
            length = d / (chain.size() - 1) + 0.2f;
        const bool ccw = (t == 0 || t == 2);
        if (!copy._drawRegularCurveEx(chain, c_beg, c_end, length, ccw, LAYOUT_BOUNDARY, mapping))
        {
            if (t == 0)
                return false;
            continue;
        }
        if (t <= 1)
        {
            if (!_checkBadTryChainOutside(chain, copy, mapping) || !_checkBadTryBorderIntersection(chain, copy, mapping))
                continue;
        }

        // With bv1 out of the border, the outline is the new chain with bv2. A point near the
        // start of bv1 tells which path the ring has covered: if it is outside, bv1 stays border
        // and bv2 becomes interior, otherwise bv1 becomes interior.
        copy._setChainType(bv1, mapping, LAYOUT_PENDING);
        bool outside = false;
        if (bv1.size() > 1)
            outside = copy._isPointOutside(copy.getPos(mapping.at(bv1[0])) * 0.9f +
                                           copy.getPos(mapping.at(bv1[1])) * 0.1f);
        if (outside)
        {
            copy._setChainType(bv1, mapping, LAYOUT_BOUNDARY);
            if (bv2.size() > 2 || copy.findEdgeIndex(mapping.at(bv2[0]), mapping.at(bv2.top())) >= 0)
                copy._setChainType(bv2, mapping, LAYOUT_INTERNAL);
        }
        else
            copy._setChainType(bv1, mapping, LAYOUT_INTERNAL);

        // The second direction is accepted here; the tests below decide only about the first.
        if (t == 1 || t == 3)
        {
            success = true;
            break;
        }

        // Checks that the ring grows away from the drawing. The chain leaves the border and an
        // edge between its ends closes the gap; if the chain's first inner vertex is not outside
        // that outline, the try is dropped.
        if (t == 0 && chain.size() > 2)
        {
            copy._setChainType(chain, mapping, LAYOUT_PENDING);
            const int mb = mapping.at(c_beg);
            const int me = mapping.at(c_end);
            int closing = copy.findEdgeIndex(mb, me);
            int remembered = LAYOUT_NOT_DRAWN;
            bool temporary = false;
            if (closing >= 0)
            {
                remembered = copy.getEdgeType(closing);
                copy.setEdgeType(closing, LAYOUT_BOUNDARY);
            }
            else
            {
                closing = copy.addLayoutEdge(mb, me, -1, LAYOUT_BOUNDARY);
                temporary = true;
            }
            const bool out1 = copy._isPointOutside(copy.getPos(mapping.at(chain[1])));
            if (!out1)
            {
                if (temporary)
                    copy.removeEdge(closing);
                else
                    copy.setEdgeType(closing, remembered);
                continue;
            }
            copy._setChainType(chain, mapping, LAYOUT_BOUNDARY);
            // The closing edge must not reach the final layout, so it is removed or gets its
            // former type back.
            if (temporary)
                copy.removeEdge(closing);
            else
                copy.setEdgeType(closing, remembered);
        }

        // The ring must not swallow the drawn part: some border vertex lies outside it.
        Cycle mapped;
        {
            // Despite its name, mapped holds this graph's indices; mapping is passed along with it
            // to reach the clone's positions.
            Array<int> cv, ce;
            for (int k = 0; k < n; k++)
                cv.push(cycle.getVertex(k));
            for (int k = 0; k < n; k++)
                ce.push(cycle.getEdge(k));
            mapped.copy(cv, ce);
        }
        bool some_outside = false;
        for (int k = 1; k + 1 < bv1.size() && !some_outside; k++)
            if (copy._isPointOutsideCycleEx(mapped, copy.getPos(mapping.at(bv1[k])), mapping))
                some_outside = true;
        for (int k = 1; k + 1 < bv2.size() && !some_outside; k++)
            if (copy._isPointOutsideCycleEx(mapped, copy.getPos(mapping.at(bv2[k])), mapping))
                some_outside = true;
        if (some_outside)
            success = true;
    }
    if (!success)
        return false;

    // Types in order of iteration, saved before the clone's layout overwrites them; with a fixed
    // layout they tell which vertices off this ring must go back to undrawn.
    Array<int> before;
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        before.push(getVertexType(v));
    for (int k = 0; k < n; k++)
    {
        LayoutVertex& r = getLayoutVertexMutable(cycle.getVertex(k));
        r.is_frozen = true;
        r.is_ring_attached = true;
    }
    copy.copyLayoutTo(*this, mapping);
    if (keep_fixed_layout)
    {
        int idx = 0;
        for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v), idx++)
        {
            if (before[idx] != LAYOUT_NOT_DRAWN)
                continue;
            bool on_ring = false;
            for (int k = 0; k < n; k++)
                if (cycle.getVertex(k) == v)
                    on_ring = true;
            if (!on_ring)
                setVertexType(v, LAYOUT_NOT_DRAWN);
        }
    }
    return true;
}

// Fills the ring's gap with interior elements and retypes no border path. A gap is tried in both
// directions, and the first curve that collides with no drawn edge is kept.
bool MoleculeLayoutGraphSimple::_attachCycleInside(const Cycle& cycle, float length)
{
    const int n = cycle.vertexCount();
    Array<int> types;
    int n_v, n_e;
    cycleTypes(*this, cycle, types, n_v, n_e);
    if (n_e == n)
        return true;
    if (n_v == n)
    {
        bool ok = true;
        for (int i = 0; i < n && ok; i++)
        {
            const int ring_edge = cycle.getEdge(i);
            if (getEdgeType(ring_edge) != LAYOUT_NOT_DRAWN)
                continue;
            for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
                if (e != ring_edge && getEdgeType(e) != LAYOUT_NOT_DRAWN &&
                    isCrossing(_calcIntersection(ring_edge, e)))
                {
                    ok = false;
                    break;
                }
            if (ok)
                setEdgeType(ring_edge, LAYOUT_INTERNAL);
        }
        return ok;
    }
    if (n_v < 2)
        return false;

    Array<int> chain, drawn_path;
    int c_beg = -1, c_end = -1;
    // The ends may be interior vertices here, so no border check is asked for.
    if (!_splitCycle(cycle, types, false, chain, drawn_path, c_beg, c_end))
        return false;

    Array<int> mapping;
    MoleculeLayoutGraphSimple copy;
    for (int t = 0; t < 2; t++)
    {
        copy.cloneLayoutGraph(*this, &mapping);
        if (!copy._drawRegularCurveEx(chain, c_beg, c_end, length, t == 0, LAYOUT_INTERNAL, mapping))
            return false;
        bool rejected = false;
        for (int j = 0; j + 1 < chain.size() && !rejected; j++)
        {
            const int ce = copy.findEdgeIndex(mapping.at(chain[j]), mapping.at(chain[j + 1]));
            if (ce < 0)
                continue;
            for (int e = copy.edgeBegin(); e != copy.edgeEnd(); e = copy.edgeNext(e))
            {
                // Edges undrawn in this graph are skipped, which covers the rest of the new chain.
                const int src = copy.getEdgeExtIdx(e);
                if (e == ce || src < 0 || getEdgeType(src) == LAYOUT_NOT_DRAWN)
                    continue;
                const int code = copy._calcIntersection(ce, e);
                if (isCrossing(code) || (code == 21 && !sharesVertex(copy.getEdge(ce), copy.getEdge(e))))
                {
                    rejected = true;
                    break;
                }
            }
        }
        if (rejected)
            continue;
        for (int k = 0; k < n; k++)
        {
            LayoutVertex& r = getLayoutVertexMutable(cycle.getVertex(k));
            r.is_frozen = true;
            r.is_ring_attached = true;
        }
        copy.copyLayoutTo(*this, mapping);
        return true;
    }
    return false;
}

// Draws each gap as a crossing chain directly in this graph, lengthening the sides while vertices
// and edges overlap. Rings with fewer than two drawn vertices, or with no undrawn one, are
// refused.
bool MoleculeLayoutGraphSimple::_attachCycleWithIntersections(const Cycle& cycle, float length)
{
    const int n = cycle.vertexCount();
    Array<int> types;
    int n_v, n_e;
    cycleTypes(*this, cycle, types, n_v, n_e);
    if (n_v == n || n_v < 2)
        return false;

    PtrArray<Array<int>> chains;
    _splitCycle2(cycle, types, chains);
    float x = length;
    // Sum of squared distances from v to the border and interior vertices; a larger sum means v is
    // farther from the drawing. Crossing vertices, the new chain among them, do not count.
    auto crowdSum = [this](int v) {
        double s = 0;
        for (int w = vertexBegin(); w != vertexEnd(); w = vertexNext(w))
        {
            const int t = getVertexType(w);
            if (t == LAYOUT_INTERNAL || t == LAYOUT_BOUNDARY)
                s += Vec2f::distSqr(getPos(v), getPos(w));
        }
        return s;
    };
    for (int c = 0; c < chains.size(); c++)
    {
        const Array<int>& chain = chains[c];
        const int k = chain.size() - 1;
        const int b = chain[0];
        const int e = chain.top();
        float limit = 4 * x;
        const float d = Vec2f::dist(getPos(b), getPos(e));
        // Ends too far apart stretch the sides first, and the limit rises with them. With k = 2, d
        // = 10 and x = 1, x becomes 5.2, past the old limit 4; the new limit 7.8 lets the loop
        // run.
        if (d > k * x)
        {
            x = d / k + 0.2f;
            limit = std::max(1.5f * x, limit);
        }
        // The length grows by a fifth per round: from 1 with limit 4, at most eight lengths up to
        // about 3.58 are tried. At the limit the last curve drawn stays.
        while (x < limit)
        {
            bool drawn = _drawRegularCurve(chain, b, e, x, true, LAYOUT_CROSSING);
            while (!drawn && x < limit)
            {
                x *= 1.2f;
                drawn = _drawRegularCurve(chain, b, e, x, true, LAYOUT_CROSSING);
            }
            if (x >= limit)
                break;
            if (chain.size() > 2)
            {
                const double s1 = crowdSum(chain[1]);
                // Both directions are drawn and the one whose first inner vertex is farther from
                // the drawing wins; near ties keep the second.
                _drawRegularCurve(chain, b, e, x, false, LAYOUT_CROSSING);
                const double s2 = crowdSum(chain[1]);
                if (s1 - 0.001 > s2)
                    _drawRegularCurve(chain, b, e, x, true, LAYOUT_CROSSING);
            }
            // Overlap is tested both ways: a chain vertex on some edge, and a drawn vertex on a
            // chain edge.
            bool bad = false;
            for (int j = 1; j + 1 < chain.size() && !bad; j++)
                if (_isVertexOnSomeEdge(chain[j]))
                    bad = true;
            for (int j = 0; j + 1 < chain.size() && !bad; j++)
                for (int w = vertexBegin(); w != vertexEnd() && !bad; w = vertexNext(w))
                {
                    const int t = getVertexType(w);
                    if ((t == LAYOUT_INTERNAL || t == LAYOUT_BOUNDARY) && w != chain[j] && w != chain[j + 1] &&
                        _isVertexOnEdge(w, chain[j], chain[j + 1]))
                        bad = true;
                }
            if (!bad)
                break;
            x *= 1.2f;
        }
    }
    // With a fixed layout no crossing type survives this call, so these edges alone do not make
    // _assignRelativeCoordinates build a new outline.
    if (keep_fixed_layout)
    {
        for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
            if (getVertexType(v) == LAYOUT_CROSSING)
                setVertexType(v, LAYOUT_BOUNDARY);
        for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
            if (getEdgeType(e) == LAYOUT_CROSSING)
                setEdgeType(e, LAYOUT_BOUNDARY);
    }
    // True even if the limit was reached, so the caller's loop loses a ring with each success and
    // ends.
    return true;
}
