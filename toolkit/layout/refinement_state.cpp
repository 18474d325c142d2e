/*
 * Holds one candidate set of vertex positions for a layout graph, together with the measures used
 * to compare candidates. Positions are read from the graph, changed by flips, rotations and pulls
 * that start from a base state, and written back by applyToLayout(). The moves change positions
 * alone, so energy, dist and height stay stale until the matching calc method runs. Energy is a
 * sum of pair repulsions, and the overload taking a base updates it from the moved vertices with
 * the help of a cache kept in the base.
 */
#include "layout/refinement_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graph/filter.h"
#include "layout/layout_geometry.h"
#include "layout/molecule_layout_graph.h"

using namespace velmor;

namespace
{
    // q is a squared distance, so a distance of 2 gives 1 / 4 = 0.25. Below 0.0001, a distance of
    // 0.01, a fixed value avoids dividing by zero and far exceeds the 10000 reached at that limit,
    // so coinciding vertices dominate the sum.
    double repulsion(float q)
    {
        return q < 0.0001f ? 5e6 : 1.0 / static_cast<double>(q);
    }

    void rotateAbout(Vec2f& p, const Vec2f& c, float radians)
    {
        const float cs = static_cast<float>(std::cos(static_cast<double>(radians)));
        const float sn = static_cast<float>(std::sin(static_cast<double>(radians)));
        Vec2f d = p - c;
        d.rotate(sn, cs);
        p = c + d;
    }

    float toRadians(float degrees)
    {
        return static_cast<float>(degrees * 3.14159265358979323846 / 180.0);
    }
}

// The graph is referenced, not owned, and the layout starts empty. Fill it with copyFromLayout(),
// an assignment or one of the moves before measuring.
RefinementState::RefinementState(MoleculeLayoutGraph& graph) : dist(0), energy(0), height(0), _graph(&graph)
{
}

// The repulsion cache is not copied. It needs no reset either, because _prepareRepulsionCache()
// compares the positions it was made for with the current ones.
RefinementState& RefinementState::operator=(const RefinementState& other)
{
    if (this != &other)
    {
        dist = other.dist;
        energy = other.energy;
        height = other.height;
        layout.copy(other.layout);
        _graph = other._graph;
    }
    return *this;
}

void RefinementState::copyFromLayout()
{
    layout.clear();
    // Sized by vertexEnd() so that vertex indices work directly even with gaps in them. The gaps
    // get a fixed value, which matters because the cache key compares the whole array.
    layout.expandFill(_graph->vertexEnd(), Vec2f());
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
        layout[v] = _graph->getPos(v);
}

void RefinementState::applyToLayout() const
{
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
        _graph->getPos(v) = layout[v];
}

void RefinementState::calcEnergy()
{
    double sum = 0;
    for (int i = _graph->vertexBegin(); i != _graph->vertexEnd(); i = _graph->vertexNext(i))
        for (int j = _graph->vertexNext(i); j != _graph->vertexEnd(); j = _graph->vertexNext(j))
            sum += repulsion(Vec2f::distSqr(layout[i], layout[j]));
    energy = sum;
}

// Adds to the base's energy the change in those pairs that have a moved vertex. base.energy must
// already belong to base.layout, and both states must use the same vertices. Calls sharing one
// base must not run at the same time, because they write to its cache through the const reference.
void RefinementState::calcEnergy(const RefinementState& base)
{
    // The vertex list and the moved marks are kept between calls: the refinement asks for
    // one energy per candidate move.
    std::vector<int>& vertices = _vertices;
    vertices.clear();
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
        vertices.push_back(v);
    std::vector<char>& moved = _moved;
    moved.assign(static_cast<size_t>(layout.size()), 0);
    bool any = false;
    for (int v : vertices)
    {
        // Checked reads: the loops below use the positions unchecked.
        const Vec2f& a = layout.at(v);
        const Vec2f& b = base.layout.at(v);
        if (a.x != b.x || a.y != b.y)
        {
            moved[v] = 1;
            any = true;
        }
    }
    if (!any)
    {
        energy = base.energy;
        return;
    }
    const Vec2f* now = layout.ptr();
    const Vec2f* before = base.layout.ptr();
    // The base's pair repulsions come back for every candidate made from it: the base keeps
    // those worked out, for as long as its positions stay bit for bit the same.
    const int size = layout.size();
    // The table needs size * size slots, so larger graphs work out the base repulsions directly.
    const bool cached = size <= MAX_CACHED_VERTICES;
    if (cached)
        base._prepareRepulsionCache();
    auto baseRepulsion = [&](int i, int j) {
        const float db = exactDist(before[i], before[j]);
        return repulsion(db * db);
    };
    // Kahan summation keeps the update equal to a fresh sum to double precision.
    double sum = 0, comp = 0;
    for (int i : vertices)
    {
        if (!moved[i])
            continue;
        for (int j : vertices)
        {
            // A pair with both ends moved would come up twice; it is counted from the lower index.
            // A pair with one moved end comes up once, from that end.
            if (j == i || (moved[j] && j < i))
                continue;
            const float dn = exactDist(now[i], now[j]);
            double rb;
            if (cached)
            {
                // Both orders of a pair give the same distance: one slot per pair.
                RepulsionSlot& slot = base._repulsion[static_cast<size_t>(std::min(i, j)) * size + std::max(i, j)];
                if (slot.generation != base._repulsion_generation)
                {
                    slot.value = baseRepulsion(i, j);
                    slot.generation = base._repulsion_generation;
                }
                rb = slot.value;
            }
            else
                rb = baseRepulsion(i, j);
            const double term = repulsion(dn * dn) - rb;
            // comp carries the low-order part lost in the previous addition. This relies on the
            // operations being done in the written order, so relaxed floating-point settings would
            // cancel it out.
            const double y = term - comp;
            const double t = sum + y;
            comp = (t - sum) - y;
            sum = t;
        }
    }
    energy = base.energy + sum;
}

// Makes the table valid for the current positions. Slots are filled on demand by calcEnergy(), and
// a slot counts as filled when its generation equals the current one.
void RefinementState::_prepareRepulsionCache() const
{
    const int size = layout.size();
    const bool same = _repulsion_key.size() == static_cast<size_t>(size) &&
                      (size == 0 || std::memcmp(_repulsion_key.data(), layout.ptr(), sizeof(Vec2f) * size) == 0);
    if (same && _repulsion_generation != 0)
        return;
    _repulsion_key.assign(layout.ptr(), layout.ptr() + size);
    const size_t slots = static_cast<size_t>(size) * size;
    if (_repulsion.size() != slots)
    {
        _repulsion.assign(slots, RepulsionSlot{0, 0.0});
        _repulsion_generation = 0;
    }
    // Raising the generation outdates all slots at once without touching them. Generation 0 is
    // reserved for empty slots, so on wrap-around the table is cleared and counting restarts at 1;
    // otherwise very old slots could pass as current.
    if (++_repulsion_generation == 0)
    {
        std::fill(_repulsion.begin(), _repulsion.end(), RepulsionSlot{0, 0.0});
        _repulsion_generation = 1;
    }
}

void RefinementState::calcDistance(int a, int b)
{
    const float d = exactDist(layout.at(a), layout.at(b));
    // The square is stored: positions (0, 0) and (3, 4) give 25.
    dist = d * d;
}

void RefinementState::calcHeight()
{
    float top = -1000, bottom = 1000;
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
    {
        top = std::max(top, layout[v].y);
        bottom = std::min(bottom, layout[v].y);
    }
    height = top - bottom;
}

// Finds the rotation that lays the drawing flat along its narrowest direction. It wraps the convex
// hull, measures the width across each hull edge, and returns the angle that turns the best edge
// parallel to the x axis. The result is in radians, whereas rotateLayout() takes degrees.
float RefinementState::calcMinimalWidthRotation() const
{
    int p0 = -1;
    // The lowest vertex, leftmost on ties, is certain to be a hull corner, so the wrap can start
    // there.
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
        if (p0 < 0 || layout[v].y < layout[p0].y || (layout[v].y == layout[p0].y && layout[v].x < layout[p0].x))
            p0 = v;
    if (p0 < 0)
        return 0;
    Array<int> hull;
    hull.push(p0);
    int c = p0;
    const int limit = _graph->vertexCount() + 1;
    // The bound ends the walk even if coinciding points or rounding keep it from returning to p0.
    for (int guard = 0; guard < limit; guard++)
    {
        int q = -1;
        for (int w = _graph->vertexBegin(); w != _graph->vertexEnd(); w = _graph->vertexNext(w))
        {
            if (w == c)
                continue;
            if (q < 0)
            {
                q = w;
                continue;
            }
            const Vec2f a = layout[w] - layout[c];
            const Vec2f b = layout[q] - layout[c];
            const float cr = a.x * b.y - a.y * b.x;
            // A positive product means w lies clockwise of q, so the walk goes round the hull
            // counter-clockwise. Of vertices in line the farthest wins, which leaves out points in
            // the middle of an edge.
            if (cr > 0 || (cr == 0 && a.lengthSqr() > b.lengthSqr()))
                q = w;
        }
        if (q < 0 || q == p0)
            break;
        hull.push(q);
        c = q;
    }
    // Repeating the start lets edge j run from hull[j] to hull[j + 1] without wrapping the index;
    // h counts the corners without the repeat.
    hull.push(p0);
    const int h = hull.size() - 1;
    if (h < 2)
    {
        if (h < 1)
            return 0;
        const Vec2f d = layout[hull[1]] - layout[hull[0]];
        return static_cast<float>(-std::atan2(d.y, d.x));
    }
    auto lineDist = [&](int j, int k) {
        const Vec2f& a = layout[hull[j]];
        const Vec2f& b = layout[hull[j + 1]];
        const Vec2f d = b - a;
        const float l = d.length();
        if (l < 1e-9f)
            return Vec2f::dist(a, layout[hull[k]]);
        return std::fabs(Vec2f::cross(d, layout[hull[k]] - a)) / l;
    };
    int k = 1;
    int best = -1;
    float best_width = 0;
    for (int j = 0; j < h; j++)
    {
        // The farthest corner moves forward as the edges advance, so k carries on from the
        // previous edge instead of starting again.
        for (int guard = 0; guard < h && lineDist(j, (k + 1) % h) > lineDist(j, k); guard++)
            k = (k + 1) % h;
        const float w = lineDist(j, k);
        if (best < 0 || w < best_width)
        {
            best = j;
            best_width = w;
        }
    }
    // An edge in direction (1, 1) stands at 45 degrees, so the result is about -0.785.
    const Vec2f d = layout[hull[best + 1]] - layout[hull[best]];
    return static_cast<float>(-std::atan2(d.y, d.x));
}

// Checks degrees and size, not connectivity, so it relies on the graph being in one piece.
bool RefinementState::isSmallCycle() const
{
    if (_graph->vertexCount() > 9)
        return false;
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
        if (_graph->getVertex(v).degree() != 2)
            return false;
    return true;
}

// Mirrors the vertices outside the filter across the line through a and b; those inside stay. The
// length check comes before the copy, so a throw leaves the layout unchanged.
void RefinementState::flipBranch(const Filter& filter, const RefinementState& base, int a, int b)
{
    const Vec2f pa = base.layout.at(a);
    const Vec2f d = base.layout.at(b) - pa;
    const float len2 = d.lengthSqr();
    if (len2 < 1e-9f)
        throw Error("%s", "too small edge");
    layout.copy(base.layout);
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
    {
        if (filter.valid(v))
            continue;
        const Vec2f& p = base.layout[v];
        const float t = Vec2f::dot(p - pa, d) / len2;
        // Twice the foot of the perpendicular minus the point. With a at (0, 0), b at (2, 0) and p
        // at (1, 1), t is 0.5 and the result is (1, -1).
        layout[v] = pa * 2 + d * (2 * t) - p;
    }
}

// Turns the vertices outside the filter about the position of c in the base, so c itself stays in
// place whichever part it belongs to.
void RefinementState::rotateBranch(const Filter& filter, const RefinementState& base, int c, float degrees)
{
    layout.copy(base.layout);
    const float r = toRadians(degrees);
    const Vec2f pc = base.layout.at(c);
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
        if (!filter.valid(v))
            rotateAbout(layout[v], pc, r);
}

void RefinementState::pullBranch(const Filter& filter, const RefinementState& base, int a, int b, int k)
{
    const Vec2f dv = base.layout.at(b) - base.layout.at(a);
    const float d = dv.length();
    if (d < 1e-6f)
        throw Error("%s", "too small edge");
    Vec2f s = dv * (k * 0.1f / d);
    // The moving part goes towards the other end for positive k. With a fixed at (0, 0), b moving
    // from (1, 0) and k = 2, the shift is -0.2 and the bond shrinks to 0.8; a negative k stretches
    // it.
    if (filter.valid(a))
        s = -s;
    layout.copy(base.layout);
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
        if (!filter.valid(v))
            layout[v] += s;
}

// Turns all vertices together, so pair distances, and with them the energy, change by rounding at
// most, while the height can change freely.
void RefinementState::rotateLayout(const RefinementState& base, int c, float degrees)
{
    layout.copy(base.layout);
    const float r = toRadians(degrees);
    const Vec2f pc = base.layout.at(c);
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
        rotateAbout(layout[v], pc, r);
}
