/*
 * Builds the corner polygon of one ring, pulls its open ends together and relaxes it corner by
 * corner. Corner numbers and edge lengths must be filled in before either init, which then sets
 * the points and turns. Both of these hold L + 1 entries, entry L standing for corner 0 again;
 * until closing joins them the two end points may lie apart, and that gap steers closingStep. On
 * the closed polygon updateTouchingPoints finds places too near a corner, and the smoothing step
 * adds their push to the force of the springs and the angle.
 */
#include <cmath>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "layout/layout_geometry.h"
#include "layout/layout_random.h"
#include "layout/molecule_layout_macrocycles_lattice.h"

using namespace velmor;

using CycleLayout = MoleculeLayoutMacrocyclesLattice::CycleLayout;

namespace
{
    // Fixed, so that the same polygon takes the same random steps and ends in the same drawing.
    const int CLOSING_SEED = 931170243;

    // The y axis lies a sixth of a turn from the x axis: (2, 1) is the unit x vector turned by
    // that much, then shifted by 2 along x.
    Vec2f latticePoint(int x, int y)
    {
        Vec2f p((float)y, 0.0f);
        rotateSixthTurn(p);
        p.x += (float)x;
        return p;
    }

    float lengthSqr(const Vec2f& v)
    {
        return v.x * v.x + v.y * v.y;
    }
}

CycleLayout::CycleLayout() : vertex_count(0)
{
}

void CycleLayout::copy(const CycleLayout& other)
{
    vertex_count = other.vertex_count;
    point.copy(other.point);
    rotate.copy(other.rotate);
    external_vertex_number.copy(other.external_vertex_number);
    edge_length.copy(other.edge_length);
}

// external_vertex_number has one entry more than there are corners, the last being the index of
// the walk's end. edge_length is not set here.
void CycleLayout::init(const answer_point* path)
{
    const int L = external_vertex_number.size() - 1;
    vertex_count = L;
    point.resize(L + 1);
    rotate.resize(L + 1);
    for (int i = 0; i < L; i++)
        rotate[i] = path[external_vertex_number[i + 1]].rot - path[external_vertex_number[i]].rot;
    // The turn where the walk's end meets its start is no difference along the walk, so corner 0
    // takes it from the first point's state, replacing what the loop stored.
    rotate[0] = path[0].state == 1 ? 1 : -1;
    rotate[L] = rotate[0];
    for (int i = 0; i <= L; i++)
    {
        const answer_point& p = path[external_vertex_number[i]];
        point[i] = latticePoint(p.x, p.y);
    }
}

void CycleLayout::init(const int* values)
{
    const int L = external_vertex_number.size() - 1;
    vertex_count = L;
    point.resize(L + 1);
    rotate.resize(L + 1);
    // The last corner number is the ring's bond count, which fixes both the radius and the angle
    // per bond.
    const int c = external_vertex_number[L];
    for (int i = 0; i < L; i++)
    {
        if (values[external_vertex_number[i]] != 0)
            rotate[i] = 1;
        else
        {
            const int prev = values[external_vertex_number[(i + L - 1) % L]];
            const int next = values[external_vertex_number[(i + 1) % L]];
            // A corner left in beside a pushed-out neighbour is a dent and turns the other way:
            // values 0, 1, 0 give turns -1, 1, -1. With no corner pushed out, each turn is 1.
            rotate[i] = (prev == 0 && next == 0) ? 1 : -1;
        }
    }
    rotate[L] = rotate[0];
    for (int j = 0; j <= L; j++)
    {
        // For 12 bonds the radius is about 1.91, or 2.91 with a value of 1, and each bond takes 30
        // degrees. At j = L this reads values[c], so values needs c + 1 entries, and the ends meet
        // only if the last equals the first.
        Vec2f p((float)(values[external_vertex_number[j]] + (float)(c * 0.5 / M_PI)), 0.0f);
        p.rotate((float)(external_vertex_number[j] * 2.0 * M_PI / c));
        point[j] = p;
    }
}

float CycleLayout::area() const
{
    const int L = vertex_count;
    float s = 0;
    // A fan of signed triangles from corner 0: dents cancel out, and the final absolute value
    // makes the direction of travel irrelevant. Fewer than three corners give 0.
    for (int i = 1; i + 1 < L; i++)
        s += Vec2f::cross(point[i] - point[0], point[i + 1] - point[0]) * 0.5f;
    return std::fabs(s);
}

float CycleLayout::perimeter() const
{
    const int L = vertex_count;
    float s = 0;
    // The last side is measured to point[0], not point[L], so on an open polygon it includes the
    // gap.
    for (int i = 0; i < L; i++)
        s += Vec2f::dist(point[(i + 1) % L], point[i]);
    return s;
}

void CycleLayout::soft_move_vertex(int i, Vec2f v)
{
    const int L = vertex_count;
    // The shift fades around the ring: with L = 4 the corners from i on move by 1, 3/4, 1/2 and
    // 1/4 of v. The edge ending at corner i takes nearly all of the change, and the others change
    // by v / L each.
    for (int k = 0; k < L; k++)
        point[(i + k) % L] += v * ((float)(L - k) / (float)L);
    point[L] = point[0];
}

void CycleLayout::stright_move_chein(int i, Vec2f v)
{
    // The whole tail moves, point[L] included, so only the edge into corner i changes, and with it
    // the gap between the ends.
    for (int k = i; k <= vertex_count; k++)
        point[k] += v;
}

// Turns the tail behind corner i, changing the angle there but no edge length. The polygon is also
// moved so that corner i ends at the origin; callers must not rely on absolute positions
// afterwards.
void CycleLayout::stright_rotate_chein(int i, float angle)
{
    const Vec2f center = point[i];
    for (int k = 0; k <= vertex_count; k++)
        if (k != i)
            point[k] -= center;
    point[i] = Vec2f(0, 0);
    // rotate(angle) on each point, with its sine and cosine taken once.
    const float sin = (float)std::sin((double)angle);
    const float cos = (float)std::cos((double)angle);
    for (int k = i + 1; k <= vertex_count; k++)
        point[k].rotate(sin, cos);
}

// Corner i must be in 0 .. L - 1. Test degenerate before using the result, since it is then a
// position and not a force.
Vec2f CycleLayout::force(int i, bool& degenerate) const
{
    const int L = vertex_count;
    const Vec2f prev = point[i == 0 ? L - 1 : i - 1];
    const Vec2f next = point[i + 1 == L ? 0 : i + 1];
    const Vec2f here = point[i];
    const float lp = (float)edge_length[i == 0 ? L - 1 : i - 1];
    const float ln = (float)edge_length[i];
    const float dp = exactDist(prev, here);
    const float dn = exactDist(next, here);
    Vec2f target;
    float h = 0;
    if (rotate[i] != 0)
    {
        // Points that see the chord from prev to next at 120 degrees lie on a circle; target is
        // its centre and h its radius. For a chord of sqrt(3), h is 1 and the centre lies 0.5 off
        // the chord, so a corner 0.5 off on the other side feels no pull.
        h = exactDist(prev, next) / std::sqrt(3.0f);
        Vec2f side = (next - prev) * (float)(1.0 / std::sqrt(12.0));
        float sin, cos;
        quarterTurnSinCos(rotate[i], sin, cos);
        side.rotate(sin, cos);
        target = (prev + next) * 0.5f + side;
    }
    else
        target = (next * lp + prev * ln) * (1.0f / (ln + lp));
    const float dt = exactDist(target, here);
    // These distances are divisors below.
    degenerate = dp < 1e-4f || dn < 1e-4f || dt < 1e-4f;
    if (degenerate)
        return (prev + next) * 0.5f;
    // A turning corner is drawn to distance h from target, a straight one onto the target itself.
    const float kt = rotate[i] != 0 ? h / dt - 1 : -1.0f;
    return (here - target) * kt + (here - next) * (ln / dn - 1) + (here - prev) * (lp / dp - 1);
}

Vec2f CycleLayout::getWantedVector(int i) const
{
    bool degenerate;
    const Vec2f f = force(i, degenerate);
    if (degenerate)
        return Vec2f(0, 0);
    return f * 0.2f;
}

void MoleculeLayoutMacrocyclesLattice::closing(CycleLayout& layout) const
{
    const int L = layout.vertex_count;
    if (L <= 0)
        return;
    LayoutRandom rand(CLOSING_SEED);
    const int iterations = std::max(10000, 200 * L);
    for (int it = 0; it < iterations; it++)
    {
        const float gap = lengthSqr(layout.point[0] - layout.point[L]);
        // Squared distance: the ends are less than half a bond apart.
        if (gap < 0.25f)
        {
            float sum = 0;
            for (int i = 0; i < L; i++)
                sum += layout.point[i].calc_angle_pos(layout.point[(i + 1) % L], layout.point[(i + L - 1) % L]);
            // Angles on the inner side add up to (L - 2) pi, on the outer side to (L + 2) pi. A
            // hexagon gives 4 pi or 8 pi against the 6 pi subtracted here, so only a polygon
            // running the right way round is accepted.
            sum -= (float)(L * M_PI);
            if (sum < 0)
            {
                layout.point[L] = layout.point[0];
                return;
            }
        }
        // All three draws are made in each round, even when the step is skipped; changing their
        // number or order changes the resulting drawings.
        const uint64_t r1 = rand.next();
        const uint64_t r2 = rand.next();
        const int k = rand.next(L + 1);
        const bool rotation_mode = (r1 & 1) != 0;
        const bool second_edge = (r2 & 1) != 0;
        bool step;
        // On a closed polygon corner L is corner 0 again. On an open one the ends lack an edge on
        // one side and have no angle to turn.
        if (gap == 0)
            step = k != L;
        else if (!rotation_mode)
            step = !((k == 0 && !second_edge) || (k == L && second_edge));
        else
            step = k != 0 && k != L;
        if (step)
            closingStep(layout, it, k, rotation_mode, second_edge, 0.3f);
    }
}

void MoleculeLayoutMacrocyclesLattice::closingStep(CycleLayout& layout, int, int k, bool rotation_mode,
                                                   bool second_edge, float factor) const
{
    const int L = layout.vertex_count;
    Array<Vec2f>& point = layout.point;
    const bool closed = lengthSqr(point[0] - point[L]) == 0;
    int next = k + 1;
    int prev = k - 1;
    if (closed && k + 1 == L)
        next = 0;
    if (closed && k == 0)
        prev = L - 1;

    if (!rotation_mode)
    {
        const int from = second_edge ? k : prev;
        const int moved = second_edge ? next : k;
        if (from < 0 || from > L || moved < 0 || moved > L)
            return;
        const float d = Vec2f::dist(point[moved], point[from]);
        // Edges are numbered by the corner they start from.
        const float w = (float)layout.edge_length.at(from);
        const float delta = w - d;
        // Corrects a share of the length error: wanted 2, found 1 and factor 0.3 lengthen the edge
        // by 0.3. An edge already right gets a trial change of 0.3 of its length, so that it can
        // still help to close the gap.
        const float a = std::fabs(delta) <= 1e-6f ? factor : (delta / d) * factor;
        const Vec2f e = point[moved] - point[from];
        if (closed)
        {
            if (std::fabs(delta) > 1e-6f)
                layout.soft_move_vertex(moved, e * a);
            return;
        }
        const Vec2f g = point[L] - point[0];
        Vec2f m = e * a;
        // Of the step, its reverse and no move, the one leaving the smallest gap wins, even if the
        // edge gets further from its length. With g = (3, 0) and e * a = (0.3, 0) the reverse is
        // taken, leaving 2.7.
        if (lengthSqr(g) <= lengthSqr(g + m))
            m = Vec2f(0, 0);
        if (lengthSqr(g - e * a) < lengthSqr(g + m))
            m = -(e * a);
        layout.stright_move_chein(moved, m);
        return;
    }

    if (prev < 0 || next > L)
        return;
    if (Vec2f::dist(point[prev], point[k]) < 2e-6f || Vec2f::dist(point[next], point[k]) < 2e-6f)
        return;
    const float two_pi = 6.2831855f;
    float alpha = point[k].calc_angle(point[next], point[prev]);
    while (alpha < 0)
        alpha += two_pi;
    while (alpha > two_pi)
        alpha -= two_pi;
    // A corner turning the other way has its target measured from the other side: 120 degrees
    // becomes 240.
    float tau = _target_angle[layout.external_vertex_number[k]];
    if (layout.rotate[k] < 0)
        tau = two_pi - tau;
    float limit;
    // The limit lies on the far side of alpha from tau and keeps the corner from flipping between
    // bulge and dent: a target below pi stays within 0 .. pi, one above within pi .. 2 pi.
    if (tau <= (float)M_PI)
        limit = alpha >= tau ? (float)M_PI : 0.0f;
    else
        limit = alpha <= tau ? (float)M_PI : two_pi;
    float dtau, dlimit;
    if (std::fabs(alpha - tau) >= 1e-6f)
    {
        dtau = tau - alpha;
        dlimit = limit - alpha;
    }
    else
    {
        dtau = alpha;
        dlimit = -alpha;
    }
    // Sums the signed angles seen from corner k into the angle from point[L] to point[0], full
    // turns included. At zero both ends lie in the same direction.
    float sigma = alpha;
    for (int j = next; j < L; j++)
        sigma -= point[k].calc_angle(point[j], point[j + 1]);
    for (int j = prev; j >= 1; j--)
        sigma += point[k].calc_angle(point[j], point[j - 1]);
    float rho = factor * dtau;
    // Turning the tail by -rho adds rho to both alpha and sigma. A move towards the target, one
    // towards the limit or none is chosen by the smallest remaining sigma.
    if (std::fabs(sigma) <= std::fabs(sigma + rho))
        rho = 0;
    if (std::fabs(sigma + factor * dlimit) < std::fabs(sigma + rho))
        rho = factor * dlimit;
    layout.stright_rotate_chein(k, -rho);
}

// Pairs come out grouped by ascending corner.
void MoleculeLayoutMacrocyclesLattice::updateTouchingPoints(Array<local_pair_id>& pairs, CycleLayout& layout) const
{
    pairs.clear();
    const int L = layout.vertex_count;
    // The samples' places and points, padded by three zeros so that they can be read four
    // at a time.
    std::vector<float> positions, xs, ys;
    positions.reserve(length + 3);
    xs.reserve(length + 3);
    ys.reserve(length + 3);
    for (int i = 0; i < L; i++)
    {
        // Corner numbers rise along the ring, so this skips the edge from the last corner back to
        // corner 0.
        if (layout.external_vertex_number[(i + 1) % L] <= layout.external_vertex_number[i])
            continue;
        const int len = layout.edge_length[i];
        const float step = 1.0f / (float)len;
        float f = 0;
        for (int s = 0; s < len; s++, f += step)
        {
            const Vec2f point = layout.point[i] * (1 - f) + layout.point[i + 1] * f;
            positions.push_back((float)i + f);
            xs.push_back(point.x);
            ys.push_back(point.y);
        }
    }
    const int count = (int)positions.size();
    positions.resize(count + 3, 0.0f);
    xs.resize(count + 3, 0.0f);
    ys.resize(count + 3, 0.0f);
    // The distance test is the cheap one and fails for most pairs: it goes first. The
    // reads below are unchecked: corners 0 .. L - 1 and the samples just made.
    if (layout.point.size() < L)
        throw Error("touching points: %d corners but %d points", L, layout.point.size());
    const Vec2f* corner = layout.point.ptr();
    // The corner at which each sample's edge starts, as the test below reads it.
    std::vector<int> bases(count);
    for (int k = 0; k < count; k++)
        bases[k] = (int)std::floor(positions[k]);
    auto take = [&](int c, int k) {
        // (c - base + L) mod L for a base in 0 .. L.
        int m = c - bases[k];
        if (m < 0)
            m += L;
        // Skips the edges starting at c - 1, c and c + 1, which are near by construction: for c =
        // 3, edges 2, 3 and 4.
        if (m != 0 && m != 1 && m != L - 1)
            pairs.push(local_pair_id{c, positions[k]});
    };
    for (int c = 0; c < L; c++)
    {
#if defined(__SSE2__)
        // Four samples at a time, each lane the scalar test's float operations; the ones
        // that pass are taken in sample order.
        const __m128 cx = _mm_set1_ps(corner[c].x), cy = _mm_set1_ps(corner[c].y);
        // Bounds on the squared distance: nearer than one bond, but not coincident, as the push
        // divides by the distance.
        const __m128 low = _mm_set1_ps(1e-8f), high = _mm_set1_ps(1.0f);
        for (int k = 0; k < count; k += 4)
        {
            const __m128 dx = _mm_sub_ps(cx, _mm_loadu_ps(xs.data() + k));
            const __m128 dy = _mm_sub_ps(cy, _mm_loadu_ps(ys.data() + k));
            const __m128 d = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
            int near = _mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(d, low), _mm_cmplt_ps(d, high)));
            // Masks the padding, whose zeros would count as samples at the origin: with two
            // samples left the mask is 3.
            if (count - k < 4)
                near &= (1 << (count - k)) - 1;
            // Lowest lane first: the samples' order.
            for (; near != 0; near &= near - 1)
                take(c, k + __builtin_ctz((unsigned)near));
        }
#else
        for (int k = 0; k < count; k++)
        {
            const float d = lengthSqr(corner[c] - Vec2f(xs[k], ys[k]));
            if (d > 1e-8f && d < 1)
                take(c, k);
        }
#endif
    }
}

void MoleculeLayoutMacrocyclesLattice::smoothingStep(CycleLayout& layout, int i, float factor,
                                                     Array<local_pair_id>& pairs) const
{
    Array<local_pair_id> own;
    for (int k = 0; k < pairs.size(); k++)
        if (pairs[k].corner == i)
            own.push(pairs[k]);
    _smoothingStep(layout, i, factor, own.ptr(), own.size());
}

void MoleculeLayoutMacrocyclesLattice::_smoothingStep(CycleLayout& layout, int i, float factor,
                                                      const local_pair_id* pairs, int count) const
{
    const int L = layout.vertex_count;
    bool degenerate;
    Vec2f force = layout.force(i, degenerate);
    if (degenerate)
    {
        layout.point[i] = force;
        return;
    }
    for (int k = 0; k < count; k++)
    {
        // Position 4.25 is a quarter of the way from corner 4 to 5. The point is worked out
        // afresh, so a pair follows its edge as corners move.
        const int base = (int)std::floor(pairs[k].position);
        const float f = pairs[k].position - (float)base;
        const Vec2f q = layout.point[base % L] * (1 - f) + layout.point[(base + 1) % L] * f;
        const float d = exactDist(layout.point[i], q);
        // Acts as a spring of rest length 1: at distance 0.5 it pushes by 0.5, and a pair that has
        // since drifted to 1.25 is pulled back by 0.25.
        force += (layout.point[i] - q) * ((1 - d) / d);
    }
    layout.point[i] += force * factor;
}
