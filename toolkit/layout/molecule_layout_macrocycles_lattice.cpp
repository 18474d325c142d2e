/*
 * Finds coordinates for a ring of n positions with bonds close to unit length, obeying the bend,
 * stereo and weight settings made beforehand. Small rings without trans bonds become regular
 * polygons. Others are renumbered from a suitable bond, drawn as a preliminary polygon and as
 * closed walks on a triangular lattice, smoothed together and rated, and the lowest rating wins.
 * The winner is spread over all ring positions, its bonds are evened out and the numbering is
 * turned back, so positions are read in the caller's numbering after doLayout. A memo can supply
 * the result for a ring with the same settings.
 */
#include "layout/molecule_layout_macrocycles_lattice.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "layout/ring_drawing_memo.h"

using namespace velmor;

const float MoleculeLayoutMacrocyclesLattice::SMOOTHING_MULTIPLIER = 0.2f;
const float MoleculeLayoutMacrocyclesLattice::CHANGE_FACTOR = 1.0f;

namespace
{
    // The interior angle of a regular hexagon corner: the default wanted at every corner,
    // so that a lattice drawing can be rated (and beat the crude circle drawing).
    const float DEFAULT_TARGET_ANGLE = (float)(2.0 * M_PI / 3.0);
    // Limits how many lattice walks are smoothed and rated; they are taken in order of score, so
    // the cut falls on the worst ones.
    const int MAX_CANDIDATES = 100;
}

// By default all positions are straight, all bonds are free and no weights are set. Each component
// finish points to its own position, which rating reads as no component. A negative n gives empty
// arrays, and doLayout then returns at once.
MoleculeLayoutMacrocyclesLattice::MoleculeLayoutMacrocyclesLattice(int n) : length(n), rotate_length(0), _used_lattice(false)
{
    const int size = std::max(n, 0);
    _vertex_weight.expandFill(size, 0);
    _vertex_stereo.expandFill(size, 0);
    _edge_stereo.expandFill(size, 0);
    _positions.expandFill(size, Vec2f(0, 0));
    _vertex_added_square.expandFill(size, 0.0f);
    _vertex_drawn.expandFill(size, 0);
    _component_finish.resize(size);
    for (int i = 0; i < size; i++)
        _component_finish[i] = i;
    _target_angle.expandFill(size, DEFAULT_TARGET_ANGLE);
    _angle_importance.expandFill(size, 1.0f);
}

// Weights add up over calls in units of 12. internalValue ignores absolute values up to 12, so a
// total of 1 has no effect on that penalty while a total of 2, stored as 24, does.
void MoleculeLayoutMacrocyclesLattice::addVertexOutsideWeight(int i, int w)
{
    _vertex_weight.at(i) += 12 * w;
}

// The stored flag is the reverse of the argument: 1 means that the ring bends here and makes the
// position a corner, 0 that it runs straight through.
void MoleculeLayoutMacrocyclesLattice::setVertexEdgeParallel(int i, bool parallel)
{
    _vertex_stereo.at(i) = parallel ? 0 : 1;
}

bool MoleculeLayoutMacrocyclesLattice::getVertexStereo(int i) const
{
    return _vertex_stereo.at(i) != 0;
}

// Bond i joins positions i and i + 1. A value of 0 leaves it free, 2 is trans; another nonzero
// value is met in the preliminary polygon just where it equals an entry of the transition table.
void MoleculeLayoutMacrocyclesLattice::setEdgeStereo(int i, int stereo)
{
    _edge_stereo.at(i) = stereo;
}

void MoleculeLayoutMacrocyclesLattice::setVertexDrawn(int i, bool drawn)
{
    _vertex_drawn.at(i) = drawn ? 1 : 0;
}

void MoleculeLayoutMacrocyclesLattice::setTargetAngle(int i, float angle)
{
    _target_angle.at(i) = angle;
}

void MoleculeLayoutMacrocyclesLattice::setAngleImportance(int i, float importance)
{
    _angle_importance.at(i) = importance;
}

void MoleculeLayoutMacrocyclesLattice::setVertexAddedSquare(int i, float value)
{
    _vertex_added_square.at(i) = value;
}

// Setting j equal to i means that no component starts at i.
void MoleculeLayoutMacrocyclesLattice::setComponentFinish(int i, int j)
{
    _component_finish.at(i) = j;
}

const Vec2f& MoleculeLayoutMacrocyclesLattice::getPos(int i) const
{
    return _positions.at(i);
}

// By the law of cosines b is the side of the polygon with radius 1, so the radius 1 / b makes the
// sides 1. For n = 6 b is 1 and so is the radius; for n = 4 b is 1.414 and the radius 0.707.
void MoleculeLayoutMacrocyclesLattice::_drawRegularPolygon()
{
    const int n = length;
    const float a = (float)(2.0 * M_PI / n);
    const float b = (float)std::sqrt(2.0 * (1.0 - std::cos((double)a)));
    for (int i = 0; i < n; i++)
    {
        Vec2f p(0.0f, 1.0f / b);
        p.rotate((float)i * a);
        _positions[i] = p;
    }
}

// Settings must be complete before this call. The lattice flag is cleared first, so it stays false
// on the polygon route and for an empty ring.
void MoleculeLayoutMacrocyclesLattice::doLayout(RingDrawingMemo* drawings)
{
    const int n = length;
    _used_lattice = false;
    if (n <= 0)
        return;
    // In a convex polygon both neighbours of a bond lie on the same side of it, so a trans bond
    // rules the regular polygon out even for a small ring.
    bool trans = false;
    for (int i = 0; i < n; i++)
        if (_edge_stereo[i] == 2)
            trans = true;
    if (n <= 9 && !trans)
    {
        _drawRegularPolygon();
        return;
    }
    if (drawings == nullptr || n > RingDrawingMemo::MAX_RING)
    {
        _drawOnLattice();
        return;
    }

    // The drawing below reads the ring's settings and nothing else.
    std::string key;
    // The key is the raw bytes of the settings, with n in front; all arrays have n elements, so
    // the parts cannot run into each other. A setting that the drawing comes to depend on must be
    // added here, otherwise rings differing just in it would share a drawing.
    auto add = [&key, n](const void* data, size_t element) { key.append((const char*)data, element * n); };
    key.append((const char*)&n, sizeof(n));
    add(_vertex_weight.ptr(), sizeof(int));
    add(_vertex_stereo.ptr(), sizeof(int));
    add(_edge_stereo.ptr(), sizeof(int));
    add(_component_finish.ptr(), sizeof(int));
    add(_target_angle.ptr(), sizeof(float));
    add(_angle_importance.ptr(), sizeof(float));
    add(_vertex_added_square.ptr(), sizeof(float));
    // Restores the flag and the rotation along with the positions, so the object ends up as if it
    // had drawn the ring itself.
    if (const RingDrawingMemo::Drawing* kept = drawings->find(key))
    {
        for (int i = 0; i < n; i++)
            _positions[i] = kept->positions[i];
        _used_lattice = kept->used_lattice;
        rotate_length = kept->rotate_length;
        return;
    }
    _drawOnLattice();
    RingDrawingMemo::Drawing drawing;
    // At this point the numbering has been turned back, so the kept positions fit the caller's
    // numbering and can be copied out directly on a hit.
    drawing.positions.assign(_positions.ptr(), _positions.ptr() + n);
    drawing.used_lattice = _used_lattice;
    drawing.rotate_length = rotate_length;
    drawings->add(key, std::move(drawing));
}

// Works in a turned numbering between the two rotate_cycle calls; the corner list, the walks and
// the ratings all refer to it. The preliminary polygon takes part as one more candidate and is the
// fallback if no walk is found.
void MoleculeLayoutMacrocyclesLattice::_drawOnLattice()
{
    const int n = length;
    calculate_rotate_length();
    rotate_cycle(rotate_length);

    // The preliminary drawing is smoothed together with the candidate walks below (the
    // positions it would write are overwritten at the end).
    CycleLayout layout;
    initCycleLayout(layout);
    _preliminaryPolygon(layout);
    closing(layout);

    AnswerField field(n, 0, 0, 0.0f, _vertex_weight.ptr(), _vertex_stereo.ptr(), _edge_stereo.ptr());
    std::vector<answer_point> ends;
    // Without an allocated field the list of ends stays empty, and the preliminary drawing is the
    // one that is kept.
    if (field.isAllocated())
    {
        field.fill();
        // Gathers the reached cells after n steps for all final rotations from -n to n; each is
        // the end of a walk that can be traced back.
        for (int r = -n; r <= n; r++)
        {
            TriangleLattice& lattice = field.getLattice(n, r, 1);
            for (int x = lattice.getFirstValidX(); lattice.isIncreaseForValidX(x); x++)
                for (int y = lattice.getFirstValidY(x); lattice.isIncreaseForValidY(y); lattice.switchNextY(y))
                    if (lattice.getCell(x, y) < TriangleLattice::UNREACHABLE)
                        ends.push_back(answer_point{r, 1, x, y});
        }
    }
    std::vector<int> order(ends.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = (int)i;
    // The scores are read once; the comparison of equal scores goes on to the tie order.
    std::vector<int> scores(ends.size());
    for (size_t i = 0; i < ends.size(); i++)
        scores[i] = AnswerField::score(field, ends[i]);
    // std::sort does not keep the order of equal elements, so the tie rule is what makes the
    // choice of candidates repeatable.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (scores[a] != scores[b])
            return scores[a] < scores[b];
        return AnswerField::endPointBefore(field, ends[a], ends[b]);
    });

    std::vector<answer_point> path(n + 1);
    int best_index = -1;
    const int candidates = std::min((int)order.size(), MAX_CANDIDATES);
    // All candidate walks have the corners of the ring's turning vertices, so they are
    // smoothed together; the rating picks the same winner as one at a time.
    std::vector<CycleLayout> drawings(candidates);
    // The preliminary layout takes the last slot, so the list holds at least one entry. The
    // pointers into drawings stay valid because that vector is not resized after this.
    std::vector<CycleLayout*> pending(candidates + 1);
    pending[candidates] = &layout;
    for (int c = 0; c < candidates; c++)
    {
        // A path has n + 1 entries, as the closing position is counted again. Copying the
        // preliminary layout brings the corners and side lengths along, and init then sets up the
        // drawing from the walk.
        field._restore_path(path.data(), ends[order[c]]);
        drawings[c].copy(layout);
        drawings[c].init(path.data());
        closing(drawings[c]);
        pending[c] = &drawings[c];
    }
    smoothClosed(pending.data(), candidates + 1);
    float best = rating(layout);
    // The smoothing is deterministic: the winning drawing is kept, not drawn again.
    CycleLayout best_layout;
    best_layout.copy(layout);
    for (int c = 0; c < candidates; c++)
    {
        const float v = rating(drawings[c]);
        // A candidate must be better by more than rounding noise, so on a tie the preliminary
        // drawing or the earlier walk stays.
        if (best > v + 1e-6f)
        {
            best = v;
            best_index = order[c];
            best_layout.copy(drawings[c]);
        }
    }
    _used_lattice = best_index >= 0;
    _writePositions(best_layout);
    _equalizeBondLengths();
    // Turns the positions back together with the settings.
    rotate_cycle(-rotate_length);
}

void MoleculeLayoutMacrocyclesLattice::_equalizeBondLengths()
{
    // The relaxations balance bond springs against corner shapes, which leaves rings whose
    // walk does not close (odd rings, and rings that their trans bonds bend away from a
    // closing walk) with bonds too long. Projecting each bond onto unit length in turn
    // converges to unit bonds. Where the bonds are far from unit length the projections can
    // pop a concave corner outwards, and the side to which the ring turns at each corner is
    // what its cis and trans bonds are drawn by: then the ring is first scaled to a mean
    // bond of 1, which keeps its shape exactly, and projected from there, and where even
    // that turns a corner over, the scaled ring is kept as it is.
    const int n = length;
    if (n < 3)
        return;
    Array<int> turns;
    _turnSides(turns);
    // The projection works in place, so a copy is needed to start again from the unprojected ring.
    Array<Vec2f> original;
    original.copy(_positions);
    _projectBondLengths();
    if (_keepsTurnSides(turns))
        return;

    _positions.copy(original);
    float perimeter = 0;
    Vec2f centre(0, 0);
    for (int i = 0; i < n; i++)
    {
        perimeter += (_positions[(i + 1) % n] - _positions[i]).length();
        centre += _positions[i];
    }
    if (perimeter < 1e-6f)
        return;
    // Scales about the mean of the positions, so the ring does not wander: 12 bonds with a
    // perimeter of 18 are scaled by 0.667.
    centre *= 1.0f / (float)n;
    const float scale = (float)n / perimeter;
    for (int i = 0; i < n; i++)
        _positions[i] = centre + (_positions[i] - centre) * scale;
    Array<Vec2f> scaled;
    scaled.copy(_positions);
    _projectBondLengths();
    if (!_keepsTurnSides(turns))
        _positions.copy(scaled);
}

void MoleculeLayoutMacrocyclesLattice::_projectBondLengths()
{
    const int n = length;
    for (int sweep = 0; sweep < 2000; sweep++)
    {
        float worst = 0;
        for (int i = 0; i < n; i++)
        {
            Vec2f& a = _positions[i];
            Vec2f& b = _positions[(i + 1) % n];
            const Vec2f d = b - a;
            const float len = d.length();
            if (len < 1e-6f)
                continue;
            worst = std::max(worst, std::fabs(len - 1));
            const Vec2f correction = d * ((len - 1) * 0.5f / len);
            a += correction;
            b -= correction;
        }
        if (worst < 1e-3f)
            return;
    }
}

// Compares exactly, so a corner that has become nearly straight counts as changed just like one
// that has turned over.
bool MoleculeLayoutMacrocyclesLattice::_keepsTurnSides(const Array<int>& turns) const
{
    Array<int> now;
    _turnSides(now);
    for (int i = 0; i < length; i++)
        if (now[i] != turns[i])
            return false;
    return true;
}

void MoleculeLayoutMacrocyclesLattice::_turnSides(Array<int>& sides) const
{
    // 1 left, -1 right, 0 where the ring goes straight on (or nearly so).
    const int n = length;
    sides.resize(n);
    for (int i = 0; i < n; i++)
    {
        const Vec2f& a = _positions[(i + n - 1) % n];
        const Vec2f& b = _positions[i];
        const Vec2f& c = _positions[(i + 1) % n];
        // The product of the incoming and the outgoing bond: from (0, 0) over (1, 0) to (1, 1) it
        // is 1, a left turn. Positions marked straight give 0 whatever the drawing looks like, so
        // small bends there do not make a projection fail.
        const float cross = Vec2f::cross(b - a, c - b);
        sides[i] = _vertex_stereo[i] == 0 || std::fabs(cross) < 1e-3f ? 0 : cross > 0 ? 1 : -1;
    }
}

// A layout stores corners alone; the positions between are spread evenly along each side. For a
// side from 3 to 6, positions 3, 4 and 5 lie at 0, 1/3 and 2/3 of it, and 6 is written as the
// start of the next side.
void MoleculeLayoutMacrocyclesLattice::_writePositions(const CycleLayout& layout)
{
    const int corners = layout.vertex_count;
    for (int k = 0; k < corners; k++)
    {
        const int from = layout.external_vertex_number[k];
        const int to = layout.external_vertex_number[k + 1];
        const Vec2f a = layout.point[k];
        const Vec2f b = layout.point[k + 1];
        for (int j = from; j < to; j++)
        {
            Vec2f d = b - a;
            d *= (float)(j - from) / (float)layout.edge_length[k];
            _positions[j] = a + d;
        }
    }
}

// Picks the bond that will lie between the last position and position 0, preferring one between
// heavy positions with light ones beyond. The first of equal scores is kept, and if no bond
// qualifies the rotation is 1.
void MoleculeLayoutMacrocyclesLattice::calculate_rotate_length()
{
    const int n = length;
    rotate_length = 0;
    int best = -60000;
    // The walks cannot hold a cis bond at the wrap from the last position to position 0 (it
    // comes out trans), so a free bond takes that place where the ring has one.
    bool freeBond = false;
    for (int i = 0; i < n && !freeBond; i++)
        freeBond = _edge_stereo[i] == 0 && _vertex_stereo[(i + 1) % n] != 0;
    for (int i = 0; i < n; i++)
    {
        // Position i + 1 becomes position 0, which initCycleLayout takes as a corner without
        // asking, so it has to be one in the ring.
        if (_edge_stereo[i] == 2 || _vertex_stereo[(i + 1) % n] == 0 || (freeBond && _edge_stereo[i] != 0))
            continue;
        // With weights 24 and 12 at the ends of a free bond and 0 beyond them the score is 2 * 36
        // = 72.
        const int d = 2 * (_edge_stereo[i] + _vertex_weight[(i + 1) % n] + _vertex_weight[i]) -
                      _vertex_weight[(i + 2) % n] - _vertex_weight[(i + n - 1) % n];
        if (d > best)
        {
            rotate_length = i;
            best = d;
        }
    }
    rotate_length += 1;
}

// Moves the element at k to the front: for k = 2 the old element 2 becomes element 0. k must not
// be negative; rotate_cycle sees to that. tmp is lent by the caller so that one buffer serves
// several arrays.
void MoleculeLayoutMacrocyclesLattice::_rotate_ar_i(Array<int>& ar, Array<int>& tmp, int k)
{
    const int n = ar.size();
    tmp.resize(n);
    for (int j = 0; j < n; j++)
        tmp[j] = ar[(j + k) % n];
    ar.copy(tmp);
}

void MoleculeLayoutMacrocyclesLattice::_rotate_ar_d(Array<float>& ar, Array<float>& tmp, int k)
{
    const int n = ar.size();
    tmp.resize(n);
    for (int j = 0; j < n; j++)
        tmp[j] = ar[(j + k) % n];
    ar.copy(tmp);
}

void MoleculeLayoutMacrocyclesLattice::_rotate_ar_v(Array<Vec2f>& ar, Array<Vec2f>& tmp, int k)
{
    const int n = ar.size();
    tmp.resize(n);
    for (int j = 0; j < n; j++)
        tmp[j] = ar[(j + k) % n];
    ar.copy(tmp);
}

void MoleculeLayoutMacrocyclesLattice::rotate_cycle(int k)
{
    const int n = length;
    if (n <= 0)
        return;
    // The remainder of a negative number is negative in C++, so n is added and the remainder taken
    // again: k = -3 with n = 10 becomes 7. This is why turning by -k undoes turning by k.
    k = k % n;
    k = (n + k) % n;
    Array<int> ti;
    Array<float> td;
    Array<Vec2f> tv;
    _rotate_ar_i(_vertex_weight, ti, k);
    _rotate_ar_i(_vertex_stereo, ti, k);
    _rotate_ar_i(_edge_stereo, ti, k);
    _rotate_ar_d(_target_angle, td, k);
    _rotate_ar_d(_angle_importance, td, k);
    _rotate_ar_v(_positions, tv, k);
}

// Corners are position 0, the bending positions and a closing entry n. For n = 6 with bends at 2
// and 5 the list is 0, 2, 5, 6, which gives three corners and sides of 2, 3 and 1 bonds. Points
// and turns get one more slot for the closing corner.
void MoleculeLayoutMacrocyclesLattice::initCycleLayout(CycleLayout& layout) const
{
    const int n = length;
    layout.external_vertex_number.clear();
    layout.external_vertex_number.push(0);
    for (int i = 1; i < n; i++)
        if (_vertex_stereo[i] != 0)
            layout.external_vertex_number.push(i);
    layout.external_vertex_number.push(n);
    layout.vertex_count = layout.external_vertex_number.size() - 1;
    layout.edge_length.resize(layout.vertex_count);
    for (int i = 0; i < layout.vertex_count; i++)
        layout.edge_length[i] = layout.external_vertex_number[i + 1] - layout.external_vertex_number[i];
    layout.point.expandFill(layout.vertex_count + 1, Vec2f(0, 0));
    layout.rotate.expandFill(layout.vertex_count + 1, 0);
}

namespace
{
    // Turn of the rotation counter by the new automaton state, and the edge stereo that each
    // transition stands for.
    const int AUTOMATON_D[8] = {1, -1, 1, 1, -1, -1, 1, 1};
    const int AUTOMATON_T[16] = {1, 2, 2, 2, 2, 2, 1, 1, 2, 1, 2, 2, 2, 2, 1, 1};
}

// Draws the preliminary polygon alone and returns its rating, where lower is better. It overwrites
// the stored positions.
float MoleculeLayoutMacrocyclesLattice::preliminary_layout(CycleLayout& layout)
{
    _preliminaryPolygon(layout);
    smoothing(layout);
    _writePositions(layout);
    return rating(layout);
}

// Looks for a string of bits around the ring that fits the bond stereo, by marking the reachable
// combinations of position, rotation counter and automaton state. The state is the last three
// bits. If no string closes, the values stay zero and the layout is set up from those.
void MoleculeLayoutMacrocyclesLattice::_preliminaryPolygon(CycleLayout& layout) const
{
    const int n = length;
    const int rotations = 19;
    std::vector<char> reach((size_t)(n + 1) * rotations * 8);
    auto at = [&](int v, int r, int s) -> char& { return reach[((size_t)v * rotations + r) * 8 + s]; };
    // The bond before position v, wrapping to n - 1 for v = 0.
    auto bondStereo = [&](int v) { return _edge_stereo[(v + n - 1) % n]; };
    std::vector<int> values(n + 1, 0);
    int best = -1;

    for (int s0 = 0; s0 < 8; s0++)
    {
        // Each starting state needs a table of its own: the walk closes only if it ends in the
        // state it began with, which could not be told if several starts were mixed.
        std::fill(reach.begin(), reach.end(), 0);
        at(0, 6, s0) = 1;
        for (int v = 0; v < n; v++)
            for (int r = 0; r < rotations; r++)
                for (int s = 0; s < 8; s++)
                {
                    if (!at(v, r, s))
                        continue;
                    for (int b = 0; b < 2; b++)
                    {
                        // The old state and the new bit make a four-bit transition, and its low
                        // three bits are the next state: s = 5 with b = 1 gives t = 11 and next =
                        // 3. A fixed bond admits just the transitions with its own stereo value.
                        const int t = 2 * s + b;
                        const int next = t % 8;
                        const int nr = r + AUTOMATON_D[next];
                        const int e = bondStereo(v);
                        if (e != 0 && e != AUTOMATON_T[t])
                            continue;
                        if (nr >= 0 && nr < rotations)
                            at(v + 1, nr, next) = 1;
                    }
                }
        for (int r = 0; r < rotations; r++)
        {
            // Wants a final counter as near to 12 as possible, a gain of 6 over the start. With
            // best at -1 the difference is 13, more than for r = 0 to 18, so the first closed
            // string is accepted and later ones must be strictly nearer.
            if (!at(n, r, s0) || std::abs(r - 12) >= std::abs(best - 12))
                continue;
            best = r;
            int s = s0;
            int rr = r;
            for (int v = n - 1; v >= 0; v--)
            {
                values[v + 1] = s % 2;
                const int e = bondStereo(v);
                const int back = rr - AUTOMATON_D[s];
                int pred = -1;
                // The two transitions that end in state s differ in the bit that was dropped: for
                // s = 3 they are 11 and 3, coming from states 5 and 1. A predecessor counts if it
                // was marked and its bond allows the transition.
                const int tries[2] = {s + 8, s};
                for (int k = 0; k < 2 && pred < 0; k++)
                {
                    const int t = tries[k];
                    const int ps = t / 2;
                    if ((e == 0 || e == AUTOMATON_T[t]) && back >= 0 && back < rotations && at(v, back, ps))
                        pred = ps;
                }
                if (pred < 0)
                    break;
                rr = back;
                s = pred;
            }
            // At position 0 the state is s0 again, so the first and the last value agree.
            values[0] = s % 2;
        }
    }

    layout.init(values.data());
}

// Lower is better. e holds the worst single distortion, c counts hard faults that weigh 1000 each,
// and roundness, misplaced weights and symmetry are added at the end.
float MoleculeLayoutMacrocyclesLattice::rating(CycleLayout& layout) const
{
    const int n = length;
    const int L = layout.vertex_count;
    float e = 0.0f;
    int c = 0;
    for (int i = 0; i < L; i++)
    {
        // Stretching and squeezing are measured as ratios: half the proper length costs 1, one and
        // a half times costs 0.5. A side of no length is a hard fault instead of an infinite term.
        const float q = Vec2f::dist(layout.point[(i + 1) % L], layout.point[i]) / (float)layout.edge_length[i];
        if (q < 1e-9f)
            c++;
        else
            e = std::max(e, q < 1 ? 1 / q - 1 : q - 1);
    }
    for (int i = 0; i < L; i++)
    {
        Vec2f u = layout.point[(i + 1) % L] - layout.point[i];
        Vec2f w = layout.point[(i + L - 1) % L] - layout.point[i];
        u.normalize();
        w.normalize();
        // Rounding can take the product slightly out of -1 to 1, where acos gives NaN. The angle
        // is then made negative at right turns.
        float alpha = (float)std::acos(std::max(-1.0f, std::min(1.0f, Vec2f::dot(u, w))));
        if (Vec2f::cross(w, u) > 0)
            alpha = -alpha;
        const int v = layout.external_vertex_number[i];
        float x = alpha / _target_angle[v];
        // The drawn turn must have the sign of the planned one. Written as a negation, the test
        // also catches a zero turn and NaN. This adds a thousand faults, so a wrong turn outweighs
        // several touching bonds.
        if (!(layout.rotate[i] * x > 0))
            c += 1000;
        // Inverting small ratios treats too narrow like too wide: half the target angle gives 2
        // and so a term of 0.5, before the importance is applied.
        if (std::fabs(x) <= 1)
            x = 1 / x;
        const float term = std::fabs((x - layout.rotate[i]) * 0.5f) * _angle_importance[v];
        // An infinite ratio times an importance of zero is NaN, which must not get into the
        // maximum.
        if (!std::isnan(term))
            e = std::max(e, term);
    }

    std::vector<Vec2f> pos(n);
    for (int k = 0; k < L; k++)
    {
        const int from = layout.external_vertex_number[k];
        const Vec2f a = layout.point[k];
        const Vec2f b = layout.point[(k + 1) % L];
        for (int j = from; j < layout.external_vertex_number[k + 1]; j++)
        {
            Vec2f d = b - a;
            d *= (float)(j - from) / (float)layout.edge_length[k];
            pos[j] = a + d;
        }
    }
    // Bonds whose boxes are more than a bond length apart along x or y stay apart by more
    // than the rounding of the distance could hide: they would add nothing below.
    struct Box
    {
        float min_x, max_x, min_y, max_y;
    };
    std::vector<Box> boxes(n);
    for (int i = 0; i < n; i++)
    {
        const Vec2f& a = pos[i];
        const Vec2f& b = pos[(i + 1) % n];
        boxes[i] = Box{std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
    }
    const float far = 1.01f;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
        {
            // Neighbouring bonds share an end, so their distance of zero is no fault.
            if (i == j || (i + 1) % n == j || (j + 1) % n == i)
                continue;
            const Box& u = boxes[i];
            const Box& w = boxes[j];
            if (w.min_x - u.max_x > far || u.min_x - w.max_x > far || w.min_y - u.max_y > far || u.min_y - w.max_y > far)
                continue;
            const float s = Vec2f::distSegmentSegment(pos[i], pos[(i + 1) % n], pos[j], pos[(j + 1) % n]);
            // Pairs are visited in both orders, so two crossing bonds add 2 to c. Bonds 0.5 apart
            // give a distortion of 1.
            if (std::fabs(s) < 1e-9f)
                c++;
            else if (s < 1)
                e = std::max(e, 1 / s - 1);
        }

    const int W = internalValue(layout);
    float A = layout.area();
    for (int k = 0; k < L; k++)
    {
        const int from = layout.external_vertex_number[k];
        const Vec2f a = layout.point[k];
        const Vec2f b = layout.point[k + 1];
        for (int j = from; j < layout.external_vertex_number[k + 1]; j++)
        {
            Vec2f d = b - a;
            d *= (float)(j - from) / (float)layout.edge_length[k];
            pos[j] = a + d;
        }
    }
    for (int i = 0; i < L; i++)
    {
        const int v = layout.external_vertex_number[i];
        const int f = _component_finish[v];
        // At a right turn, the square over the gap between the two ends of a component is credited
        // to the ring's area: a distance of 2 with a factor of 0.5 adds 2.
        if (f != v && (f - v + L) % L <= L / 4 && layout.rotate[i] == -1)
        {
            const float d = Vec2f::dist(pos[f], pos[v]);
            A += d * d * _vertex_added_square[v];
        }
    }
    const float P = layout.perimeter();
    // The first term compares the perimeter with that of a circle of the same area: it is 0 for a
    // circle and (1.273 - 1) / 5, about 0.055, for a square.
    const double d = ((double)(P * P) * 0.25 / M_PI / A - 1) / 5 + ((float)W / n + e);
    // Repeating layouts have their whole rating divided, faults included, so of two similar
    // drawings the symmetric one wins. Two repeats give 2, four give 4, and three repeats multiply
    // that by 3.
    float b = 1;
    if (is_period(layout, 2))
        b = 2.0f + 2.0f * (is_period(layout, 4) ? 1.0f : 0.0f);
    if (is_period(layout, 3))
        b *= 3;
    return (float)((1.0 / b) * (d + 1000.0 * c));
}

// Sums the weights that end up on the wrong side: a weight of 24 costs 24 where the ring turns
// right and nothing where it turns left, and a negative weight the other way round.
int MoleculeLayoutMacrocyclesLattice::internalValue(CycleLayout& layout) const
{
    int sum = 0;
    for (int i = 0; i < layout.vertex_count; i++)
    {
        const int w = _vertex_weight[layout.external_vertex_number[i]];
        if (std::abs(w) > 12)
            sum += std::max(0, layout.rotate[i] <= 0 ? w : -w);
    }
    return sum;
}

// p is the number of repeats, not their length: six corners with p = 3 are compared at a distance
// of 2. Turns and side lengths are compared, not coordinates, so smoothing does not affect the
// answer unless it changes those.
bool MoleculeLayoutMacrocyclesLattice::is_period(CycleLayout& layout, int p) const
{
    const int L = layout.vertex_count;
    if (p <= 0 || L % p != 0)
        return false;
    const int q = L / p;
    if (q >= L)
        return true;
    for (int i = 0; i + q < L; i++)
        if (layout.rotate[i + q] != layout.rotate[i] || layout.edge_length[i + q] != layout.edge_length[i])
            return false;
    return true;
}

// Gives the symmetry factor that rating computes for itself, one of 1, 2, 3, 4, 6 and 12; the two
// calculations have to be kept in step.
int MoleculeLayoutMacrocyclesLattice::period(CycleLayout& layout) const
{
    int b = 1;
    if (is_period(layout, 2))
        b = 2 + 2 * (is_period(layout, 4) ? 1 : 0);
    if (is_period(layout, 3))
        b *= 3;
    return b;
}
