/*
 * Finds the cheapest lattice walks layer by layer and then traces one of them backwards. The
 * constructor lays out one small lattice per possible step count, rotation and turn state inside a
 * single byte buffer, fill pushes costs from each layer into the next, score ranks the end points,
 * and _restore_path recovers a walk by undoing the turn and penalty rules of fill. fill must run
 * before scores or paths are read, and a change to its rules has to be mirrored in _restore_path.
 */
#include "layout/answer_field.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/vec2f.h"
#include "layout/layout_geometry.h"

using namespace velmor;

// Unit steps by heading in sixths of a turn. Even headings change x - y by 1 modulo 3 and odd ones
// by 2: heading 2 gives -1 - 1 = -2, which is 1. _cell_shift relies on this.
const int AnswerField::DX[6] = {1, 0, -1, -1, 0, 1};
const int AnswerField::DY[6] = {0, 1, 1, 0, -1, -1};

namespace
{
    int mod6(int v)
    {
        // The remainder of a negative int is negative, so -1 gives -1 + 6 = 5, a valid index into
        // DX and DY.
        return ((v % 6) + 6) % 6;
    }

    // Points reachable in g steps with rotation r (q = g - |r| steps left for detours).
    rectangle forwardBounds(int g, int r)
    {
        const int q = g - std::abs(r);
        return rectangle::make(std::max(-g, r <= 0 ? -(q + 1) : -(q + 2)), std::min(g, r <= 0 ? q + 1 : q),
                               std::max(-g, r > 0 ? -q : -(q + 2)), std::min(g, r > 0 ? q + 2 : q));
    }
}

int AnswerField::latticeDistance(int x, int y)
{
    // A step such as (-1, 1) moves along both axes at once, so (-3, 2) takes 3 steps while (3, 2)
    // takes 5. The product is widened to keep it from overflowing.
    if ((long long)x * y >= 0)
        return std::abs(x) + std::abs(y);
    return std::max(std::abs(x), std::abs(y));
}

AnswerField::AnswerField(int n, int target_x, int target_y, float, const int* vertex_weight, const int* vertex_stereo,
                         const int* edge_stereo)
    : _length(n), _free_steps(10), _cell_bytes(0), _allocated(false)
{
    if (n < 0)
        n = _length = 0;
    _vertex_weight.assign(vertex_weight, vertex_weight + n);
    _vertex_stereo.assign(vertex_stereo, vertex_stereo + n);
    _edge_stereo.assign(edge_stereo, edge_stereo + n);
    _turn_parity.assign(n + 1, 0);
    _cell_shift.assign(n + 1, 0);
    // A turn is one sixth either way, so the parity of the rotation depends only on how many
    // turning vertices were passed. Rotations of the other parity cannot occur and get no cells.
    for (int g = 0; g < n; g++)
        _turn_parity[g + 1] = _vertex_stereo[g] != 0 ? 1 - _turn_parity[g] : _turn_parity[g];
    // All points reachable in g steps share x - y modulo 3, so a column needs only every third
    // cell. Parities 0, 1, 0 at steps 1 to 3 give shifts 1, 0, 1.
    for (int g = 1; g <= n; g++)
        _cell_shift[g] = (_cell_shift[g - 1] + (_turn_parity[g] ? 2 : 1)) % 3;

    const int slots = (n + 1) * (n + 1);
    _bounds.resize(slots);
    for (int g = 0; g <= n; g++)
        for (int r = -g; r <= g; r++)
        {
            rectangle b = forwardBounds(g, r);
            // Late layers are also cut to a box around the target, sized for n + 10 - g steps.
            // With n = 12 the last layer allows 10 steps, so rotation 11 gets an empty box. Rings
            // shorter than 10 are not cut.
            if (g >= _free_steps)
            {
                const int o = n + _free_steps - g;
                if (o < std::abs(r))
                    b = rectangle::make(0, -1, 0, -1);
                else
                {
                    const rectangle back = forwardBounds(o, r);
                    b = rectangle::make(std::max(b.min_x, target_x + back.min_x), std::min(b.max_x, target_x + back.max_x),
                                        std::max(b.min_y, target_y + back.min_y), std::min(b.max_y, target_y + back.max_y));
                }
            }
            _bounds[g * g + r + g] = b;
        }

    // Both turn states share a box, hence the factor 2. The allocation loop below must skip the
    // same slots, or its offsets would no longer match this total.
    long long total = 0;
    for (int g = 0; g <= n; g++)
        for (int r = -g; r <= g; r++)
            if (std::abs(r) % 2 == _turn_parity[g])
                total += 2 * TriangleLattice::getAllocationSize(_bounds[g * g + r + g]);
    _cell_bytes = total;
    _lattices.resize((size_t)slots * 2);
    if (total > MAX_CELL_BYTES)
        return;
    // The lattices are laid over this buffer, so it must not be resized once they are initialised.
    _cells.assign((size_t)total, 0);
    _allocated = true;
    size_t offset = 0;
    for (int g = 0; g <= n; g++)
        for (int r = -g; r <= g; r++)
            for (int s = 0; s < 2; s++)
            {
                if (std::abs(r) % 2 != _turn_parity[g])
                    continue;
                const rectangle& b = _bounds[g * g + r + g];
                _lattices[_index(g, r, s)].init(b, _cell_shift[g], _cells.data() + offset);
                offset += (size_t)TriangleLattice::getAllocationSize(b);
            }
}

TriangleLattice& AnswerField::getLattice(int step, int rot, int state)
{
    // Requests outside the table, such as rotation 5 at step 4, share one member lattice that is
    // reset on each such request.
    if (!_allocated || step < 0 || step > _length || rot < -step || rot > step || state < 0 || state > 1)
    {
        _void_lattice.init_void();
        return _void_lattice;
    }
    return _lattices[_index(step, rot, state)];
}

uint16_t& AnswerField::get_field(int step, const answer_point& p)
{
    return getLattice(step, p.rot, p.state).getCell(p.x, p.y);
}

uint16_t& AnswerField::get_field(const answer_point& p)
{
    return get_field(_length, p);
}

int AnswerField::_penalty(int g, int new_state) const
{
    // The sign selects the costly side: weight 20 charges 20 for state 0 and nothing for state 1,
    // and -20 does the reverse. Magnitudes up to 12 are free.
    const int w = _vertex_weight[g];
    if (std::abs(w) <= 12)
        return 0;
    return std::max(0, new_state == 1 ? -w : w);
}

void AnswerField::fill()
{
    if (!_allocated)
        return;
    for (TriangleLattice& lattice : _lattices)
        for (int x = lattice.getFirstValidX(); lattice.isIncreaseForValidX(x); x++)
            std::fill_n(lattice.column(x), lattice.columnLength(x), TriangleLattice::UNREACHABLE);
    getLattice(0, 0, 0).getCell(0, 0) = 0;

    const int n = _length;
    // Writes go only to layer g + 1, so layer g is final by the time it is read.
    for (int g = 0; g < n; g++)
        for (int r = -g; r <= g; r++)
            for (int s = 0; s < 2; s++)
            {
                TriangleLattice& source = getLattice(g, r, s);
                if (source.isEmpty())
                    continue;
                int turns[3];
                int turn_count = 0;
                if (_vertex_stereo[g] == 0)
                    turns[turn_count++] = 0;
                else
                {
                    // The edge before vertex g, wrapping to the last one at g = 0. A 2 forces the
                    // turn opposite to the state, another non-zero value repeats it; from the
                    // starting state 0 a 2 therefore means left.
                    const int f = _edge_stereo[(n + g - 1) % n];
                    if (f == 0)
                    {
                        turns[turn_count++] = -1;
                        turns[turn_count++] = 1;
                    }
                    else
                        turns[turn_count++] = ((f == 2) == (s == 0)) ? 1 : -1;
                }
                for (int k = 0; k < turn_count; k++)
                {
                    const int t = turns[k];
                    const int next_state = t == 0 ? s : (t > 0 ? 1 : 0);
                    TriangleLattice& target = getLattice(g + 1, r + t, next_state);
                    if (target.isEmpty())
                        continue;
                    // The turn comes first and the step follows the new heading. The penalty is
                    // charged on straight vertices too, by the state they carry on.
                    const int d = mod6(r + t);
                    const int p = _penalty(g, next_state);
                    const rectangle& tb = target.bounds();
                    // Column by column: a column's cells step y by 3, so its targets all lie in
                    // one target column and are all valid there or all not (a write to an
                    // invalid point would only reach the sink).
                    for (int x = source.getFirstValidX(); source.isIncreaseForValidX(x); x++)
                    {
                        const int tx = x + DX[d];
                        if (tx < tb.min_x || tx > tb.max_x)
                            continue;
                        const int y0 = source.getFirstValidY(x);
                        if (!target.isValid(tx, y0 + DY[d]))
                            continue;
                        const uint16_t* cells = source.column(x);
                        const int count = source.columnLength(x);
                        uint16_t* target_cells = target.column(tx);
                        const int target_y0 = target.getFirstValidY(tx);
                        for (int k = 0; k < count; k++)
                        {
                            const int v = cells[k];
                            if (v >= TriangleLattice::UNREACHABLE)
                                continue;
                            const int ty = y0 + 3 * k + DY[d];
                            if (ty < tb.min_y || ty > tb.max_y)
                                continue;
                            uint16_t& cell = target_cells[(ty - target_y0) / 3];
                            // Capping keeps the sum within 16 bits, and a capped sum is never
                            // below the cell, so it is not stored.
                            const int candidate = std::min(v + p, (int)TriangleLattice::UNREACHABLE);
                            if (candidate < cell)
                                cell = (uint16_t)candidate;
                        }
                    }
                }
            }
}

int AnswerField::score(AnswerField& field, const answer_point& p)
{
    // Lower is better: penalty, plus 2 per sixth of deviation from a full turn, plus the distance
    // back to the origin. Penalty 0, rotation 5 and point (1, 1) give 0 + 2 + 2 = 4.
    return field.get_field(p) + 2 * std::abs(p.rot - 6) + latticeDistance(p.x, p.y);
}

int AnswerField::_cmp_answer_points(answer_point& a, answer_point& b, void* field)
{
    AnswerField& f = *static_cast<AnswerField*>(field);
    return score(f, a) - score(f, b);
}

bool AnswerField::endPointBefore(AnswerField& field, const answer_point& a, const answer_point& b)
{
    const int sa = score(field, a);
    const int sb = score(field, b);
    if (sa != sb)
        return sa < sb;
    if (a.rot != b.rot)
        return a.rot < b.rot;
    if (a.state != b.state)
        return a.state < b.state;
    if (a.x != b.x)
        return a.x < b.x;
    return a.y < b.y;
}

void AnswerField::_restore_path(answer_point* path, const answer_point& end)
{
    const int n = _length;
    path[n] = end;
    for (int h = n - 1; h >= 0; h--)
    {
        path[h] = path[h + 1];
        const int d = mod6(path[h + 1].rot);
        path[h].x -= DX[d];
        path[h].y -= DY[d];
        if (_vertex_stereo[h] == 0)
            continue;
        // The state after the step is the direction of the turn made at h, so it tells which sixth
        // to take back.
        path[h].rot = path[h + 1].rot - (path[h + 1].state != 0 ? 1 : -1);
        if (h == 0)
            continue;
        const int e = _edge_stereo[h - 1];
        if (e == 2)
        {
            path[h].state = 1 - path[h + 1].state;
            continue;
        }
        if (e != 0)
            continue;

        // With edge value 0 the earlier turn is open, so the table settles it: a state fits if its
        // cost plus this penalty is exactly the cost after the step.
        const int p = _penalty(h, path[h + 1].state);
        const int after = get_field(h + 1, path[h + 1]);
        bool fits[2];
        for (int k = 0; k < 2; k++)
        {
            answer_point tried = path[h];
            tried.state = k;
            const int before = get_field(h, tried);
            fits[k] = before < TriangleLattice::UNREACHABLE && after == before + p;
        }
        if (!fits[0] && !fits[1])
            throw Error("%s", "Cannot find path");
        // The guess below only decides between two states that both fit.
        if (fits[0] != fits[1])
        {
            path[h].state = fits[1] ? 1 : 0;
            continue;
        }
        Vec2f v((float)path[h].y, 0.0f);
        rotateSixthTurn(v);
        v.x += (float)path[h].x;
        const float len = v.length();
        float a;
        if (len <= 0.001f)
            a = 6.2831855f;
        else
        {
            // Central angle of the arc of chord len whose length is what h steps of a
            // smooth ring would span.
            const float arc = (float)(h * (std::sqrt(3.0) + 1.5) * M_PI / 12.0);
            // For a fixed chord the arc grows with the central angle, so bisection applies. If the
            // chord is longer than the arc, hi shrinks towards 0.001, an almost straight path.
            float lo = 0.001f, hi = 6.282185f;
            while (hi - lo > 0.001f)
            {
                const float mid = (hi + lo) * 0.5f;
                if (mid * len / (2.0f * (float)std::sin(mid * 0.5)) > arc)
                    hi = mid;
                else
                    lo = mid;
            }
            // The tangent at the arc's end is the chord direction plus half the central angle; a
            // walk heading at least that far left is taken to have turned left last.
            a = v.tiltAngle2() + hi * 0.5f;
        }
        path[h].state = ((double)a <= path[h].rot * M_PI / 3.0) ? 1 : 0;
    }
}
