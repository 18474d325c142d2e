/*
 * Smooths the drawing of a large ring by cutting it into segments that meet at shared rotation
 * points and then moving those points. The preparation step splits the ring into fused layout
 * components and plain chains, and builds a subgraph and a segment for each piece. The smoothing
 * step rereads the points from the graph, takes the wanted corner angles from the lattice drawing,
 * pulls coinciding vertices apart and relaxes the points. Segment k runs from rotation point k to
 * point k + 1, the last one back to point 0, and the segment, point and angle arrays all share
 * this index. Results reach the graph when segment positions are written back.
 */
#include <algorithm>
#include <cmath>

#include "graph/filter.h"
#include "layout/layout_random.h"
#include "layout/molecule_layout_graph_smart.h"
#include "layout/molecule_layout_macrocycles_lattice.h"
#include "layout/molecule_layout_smoothing_segment.h"
#include "layout/smoothing_cycle.h"

using namespace velmor;

using Segments = PtrArray<MoleculeLayoutSmoothingSegment>;

namespace
{
    // A constant seed gives _do_segment_smoothing the same sequence of picked points on each run,
    // so a molecule does not change its drawing from call to call.
    const int SEGMENT_SMOOTHING_SEED = 34577;
    // 0.7 * 0.7 in single precision.
    const float CONTACT_SQR = 0.48999998f;

    // Leaves out the square root, so thresholds compared with the result are squared distances
    // too: 0.1f stands for about 0.316 and 1e-6f for 0.001.
    float distSqr(const Vec2f& a, const Vec2f& b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy;
    }

    // Quarter turn counterclockwise with the length kept: (1, 0) becomes (0, 1).
    Vec2f turn90(const Vec2f& v)
    {
        return Vec2f(-v.y, v.x);
    }

    // Compares vertices with vertices, so two bonds that cross far from their ends do not count as
    // close. The cost is the product of the two vertex counts, which is why callers do not run it
    // on all pairs at each step.
    bool segmentsClose(const MoleculeLayoutSmoothingSegment& a, const MoleculeLayoutSmoothingSegment& b)
    {
        const MoleculeLayoutGraphSmart& ga = a.graph();
        const MoleculeLayoutGraphSmart& gb = b.graph();
        for (int x = ga.vertexBegin(); x != ga.vertexEnd(); x = ga.vertexNext(x))
            for (int y = gb.vertexBegin(); y != gb.vertexEnd(); y = gb.vertexNext(y))
                if (distSqr(a.getPosition(x), b.getPosition(y)) < CONTACT_SQR)
                    return true;
        return false;
    }
}

// Plans come from two sources: a run of ring edges in one edge group becomes a component segment,
// and a run of ungrouped edges is cut into chains at the lattice corners. Sorting the plans by
// start makes neighbours in the array neighbours in the ring. The lattice must be numbered like
// the cycle, since ring positions index both. A ring with neither groups nor corners yields no
// segments.
void MoleculeLayoutGraphSmart::_segment_smoothing_prepearing(const Cycle& cycle, Array<int>& rotation_vertex,
                                                             Array<Vec2f>& rotation_point, Segments& segments,
                                                             PtrArray<MoleculeLayoutGraphSmart>& segment_graphs,
                                                             const MoleculeLayoutMacrocyclesLattice& lattice)
{
    const int n = cycle.vertexCount();
    // Ring positions may run past either end: with n = 10, i = -1 gives 9 and i = 12 gives 2. Edge
    // i is taken as the one leaving vertex i, so groupOf(i - 1) and groupOf(i) are the groups
    // before and after that vertex.
    auto vtx = [&](int i) { return cycle.getVertex(((i % n) + n) % n); };
    auto groupOf = [&](int i) { return _edge_group.at(cycle.getEdge(((i % n) + n) % n)); };
    segments.clear();
    segment_graphs.clear();
    rotation_vertex.clear();

    struct Plan
    {
        int start;
        int group;
        Array<int> vertices;
    };
    PtrArray<Plan> plans;

    // A negative group marks an edge that belongs to no component; those edges are left for the
    // chain loop further down.
    Array<int> marked;
    marked.expandFill(_edge_group_count + 1, 0);
    for (int i = 0; i < n; i++)
        if (groupOf(i) >= 0 && groupOf(i) < marked.size())
            marked[groupOf(i)] = 1;

    for (int g = 0; g < marked.size(); g++)
    {
        if (!marked[g])
            continue;
        // Looks at all drawn bonds of the vertex and not just its two ring bonds, so a component
        // hanging on a ring vertex by a side bond is noticed as well.
        auto touched = [&](int i) {
            const Vertex& vertex = getVertex(vtx(i));
            for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
                if (getEdgeType(vertex.neiEdge(k)) != LAYOUT_NOT_DRAWN && _edge_group.at(vertex.neiEdge(k)) == g)
                    return true;
            return false;
        };
        // These are the ring positions where the ring enters and leaves group g. If edges 3, 4 and
        // 5 are in g, entry is 3 and exit is 6, because edge 2 and edge 6 are outside it.
        int entry = -1, exit = -1;
        for (int i = 0; i < n; i++)
        {
            if (!touched(i))
                continue;
            if (groupOf(i - 1) != g)
            {
                // A segment has one start and one finish, so a component that the ring enters
                // twice cannot be described by one and the layout is refused.
                if (entry >= 0)
                    throw Error("%s", "Separating layout component in cycle\n");
                entry = i;
            }
            if (groupOf(i) != g)
            {
                if (exit >= 0)
                    throw Error("%s", "Separating layout component in cycle\n");
                exit = i;
            }
        }
        // When the whole ring lies in g, no vertex has a foreign edge beside it and both values
        // stay -1: there is nothing to turn about.
        if (entry < 0 || exit < 0 || entry == exit)
            continue;
        Plan& plan = plans.add();
        plan.start = entry;
        plan.group = g;
        // Collects the ends of all edges of the group in the whole graph, so atoms of the
        // component that lie off the ring belong to the segment and move with it.
        Array<int> in;
        in.expandFill(vertexEnd(), 0);
        for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
            if (_edge_group.at(e) == g)
            {
                in[getEdge(e).beg] = 1;
                in[getEdge(e).end] = 1;
            }
        for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
            if (in[v])
                plan.vertices.push(v);
    }

    for (int i = 0; i < n; i++)
    {
        if (groupOf(i) >= 0)
            continue;
        // A chain starts after a grouped edge or at a corner. In the middle of a straight stretch
        // the position already belongs to the chain begun earlier.
        if (groupOf(i - 1) < 0 && !lattice.getVertexStereo(i))
            continue;
        // Runs to the last edge before a grouped edge or a corner: with corners at 2 and 5, i = 2
        // stops at a = 4 and the chain holds vertices 2 to 5. The bound stops the search after one
        // full turn when the ring has a single corner.
        int a = i;
        while (a < i + n - 1 && groupOf(a + 1) < 0 && !lattice.getVertexStereo(((a + 1) % n)))
            a++;
        Plan& plan = plans.add();
        plan.start = i;
        plan.group = -1;
        for (int p = i; p <= a + 1; p++)
            plan.vertices.push(vtx(p));
    }

    // Components were planned before chains, so the list is not yet in ring order. Sorting indices
    // leaves the plans in place, and no two plans start at the same vertex, since a component
    // starts before a grouped edge and a chain before an ungrouped one.
    Array<int> order;
    for (int k = 0; k < plans.size(); k++)
        order.push(k);
    std::stable_sort(order.ptr(), order.ptr() + order.size(),
                     [&plans](int a, int b) { return plans[a].start < plans[b].start; });
    for (int k = 0; k < order.size(); k++)
        rotation_vertex.push(plans[order[k]].start);
    const int s = rotation_vertex.size();
    rotation_point.clear();
    for (int k = 0; k < s; k++)
        rotation_point.push(getPos(vtx(rotation_vertex[k])));

    for (int k = 0; k < s; k++)
    {
        const Plan& plan = plans[order[k]];
        Filter filter;
        filter.initNone(vertexEnd());
        for (int j = 0; j < plan.vertices.size(); j++)
            filter.unhide(plan.vertices[j]);
        MoleculeLayoutGraphSmart& graph = segment_graphs.add();
        graph.makeLayoutSubgraph(*this, filter);
    }
    for (int k = 0; k < s; k++)
    {
        // The modulo closes the ring: with s = 4, segment 3 runs from point 3 to point 0.
        const Plan& plan = plans[order[k]];
        segments.add(std::unique_ptr<MoleculeLayoutSmoothingSegment>(
            new MoleculeLayoutSmoothingSegment(segment_graphs[k], rotation_point, k, (k + 1) % s)));
        // A group of -1 marks a chain; _update_touching_segments looks at chains alone.
        segments[k].set_layout_component_number(plan.group);
        segments[k].set_start_finish_number(vtx(rotation_vertex[k]), vtx(rotation_vertex[(k + 1) % s]));
    }
}

// Takes the points afresh from the graph, whose positions may have changed since the segments were
// prepared. rotation_vertex holds ring positions, not vertex numbers, so it goes through the
// cycle. The points must be in place before the segments update their ends.
void MoleculeLayoutGraphSmart::_segment_update_rotation_points(const Cycle& cycle, const Array<int>& rotation_vertex,
                                                               Array<Vec2f>& rotation_point, Segments& segments)
{
    rotation_point.resize(rotation_vertex.size());
    for (int i = 0; i < rotation_vertex.size(); i++)
        rotation_point[i] = getPos(cycle.getVertex(rotation_vertex[i]));
    for (int i = 0; i < segments.size(); i++)
        segments[i].updateStartFinish();
}

// The wanted angle at a corner is the one between the next and the previous rotation vertex in the
// lattice drawing, brought to a non-negative value: -1.57 becomes about 4.71, a corner that bends
// inwards.
void MoleculeLayoutGraphSmart::_segment_calculate_target_angle(const MoleculeLayoutMacrocyclesLattice& lattice,
                                                               const Array<int>& rotation_vertex,
                                                               Array<float>& target_angle, Segments& segments)
{
    const int s = rotation_vertex.size();
    target_angle.resize(s);
    for (int i = 0; i < s; i++)
    {
        const Vec2f at = lattice.getPos(rotation_vertex[i]);
        float t = at.calc_angle(lattice.getPos(rotation_vertex[(i + 1) % s]), lattice.getPos(rotation_vertex[(i + s - 1) % s]));
        while (t < 0)
            t += 6.2831855f;
        target_angle[i] = t;
    }
    // Runs after the lattice angles are set and overrides them: where a segment has more than two
    // bonds of its own at an end, the neighbouring segments are to meet there in a straight line.
    // The start of segment i is point i, its finish is point i + 1.
    for (int i = 0; i < segments.size() && i < s; i++)
    {
        const MoleculeLayoutGraphSmart& g = segments[i].graph();
        if (segments[i].get_start() >= 0 && g.getVertex(segments[i].get_start()).degree() > 2)
            target_angle[i] = 3.1415927f;
        if (segments[i].get_finish() >= 0 && g.getVertex(segments[i].get_finish()).degree() > 2)
            target_angle[(i + 1) % s] = 3.1415927f;
    }
}

void MoleculeLayoutGraphSmart::_segment_smoothing(const Cycle& cycle, const MoleculeLayoutMacrocyclesLattice& lattice,
                                                  Array<int>& rotation_vertex, Array<Vec2f>& rotation_point,
                                                  Segments& segments)
{
    _segment_update_rotation_points(cycle, rotation_vertex, rotation_point, segments);
    Array<float> target_angle;
    _segment_calculate_target_angle(lattice, rotation_vertex, target_angle, segments);
    // With two segments the points before and after a corner are the same one, so no angle is
    // defined there and the drawing is left as it is.
    if (segments.size() > 2)
    {
        _segment_smoothing_unstick(segments);
        _do_segment_smoothing_gradient(rotation_point, target_angle, segments);
    }
}

// Segment vertices have their own numbers, which getVertexExtIdx maps to this graph. A rotation
// vertex lies in two segments and is written twice, the later segment deciding. Vertices in no
// segment keep their positions.
void MoleculeLayoutGraphSmart::_writeSegmentPositions(Segments& segments)
{
    for (int i = 0; i < segments.size(); i++)
    {
        MoleculeLayoutGraphSmart& g = segments[i].graph();
        for (int v = g.vertexBegin(); v != g.vertexEnd(); v = g.vertexNext(v))
            getPos(g.getVertexExtIdx(v)) = segments[i].getPosition(v);
    }
}

// Collects pairs of vertices from different segments that lie near each other, then goes over the
// list in passes and parts those that coincide, sharing each shift between both segments.
void MoleculeLayoutGraphSmart::_segment_smoothing_unstick(Segments& segments)
{
    const int s = segments.size();
    if (s == 0)
        return;
    Array<float> min_x, max_x, min_y, max_y;
    for (int i = 0; i < s; i++)
    {
        min_x.push(segments[i].get_min_x());
        max_x.push(segments[i].get_max_x());
        min_y.push(segments[i].get_min_y());
        max_y.push(segments[i].get_max_y());
    }
    struct Stuck
    {
        int a, x, b, y;
    };
    Array<Stuck> stuck;
    // For each a, b runs from a + s / 2 down to a + 1, which meets each unordered pair once. With
    // s = 5, a = 3 takes b = 0 and 4. With even s the opposite pairs would come up twice, so of
    // (0, 3) and (3, 0) for s = 6 the second is dropped.
    const int e = s / 2;
    for (int a = 0; a < s; a++)
        for (int b = (a + e) % s; b != a; b = (b - 1 + s) % s)
        {
            if (s % 2 == 0 && b + e == a)
                continue;
            // Vertices at the same point cannot lie in disjoint boxes, so this saves the vertex
            // loops for segments that are apart.
            if (max_x[a] < min_x[b] || max_x[b] < min_x[a] || max_y[a] < min_y[b] || max_y[b] < min_y[a])
                continue;
            const MoleculeLayoutGraphSmart& ga = segments[a].graph();
            const MoleculeLayoutGraphSmart& gb = segments[b].graph();
            for (int x = ga.vertexBegin(); x != ga.vertexEnd(); x = ga.vertexNext(x))
                for (int y = gb.vertexBegin(); y != gb.vertexEnd(); y = gb.vertexNext(y))
                {
                    // The finish of a is also the start of the next segment, where coinciding is
                    // intended and must not be undone.
                    if (b == (a + 1) % s && x == segments[a].get_finish())
                        continue;
                    // Wider than the 0.001 used in the passes, so that a listed pair which comes
                    // to coincide after some other shift is still handled.
                    if (distSqr(segments[a].getPosition(x), segments[b].getPosition(y)) < 0.1f)
                        stuck.push(Stuck{a, x, b, y});
                }
        }

    // Each moving pass separates at least one pair for good; the bound keeps a pathological
    // drawing from looping.
    for (int pass = 0; pass <= stuck.size(); pass++)
    {
        bool moved = false;
        for (int k = 0; k < stuck.size(); k++)
        {
            MoleculeLayoutSmoothingSegment& sa = segments[stuck[k].a];
            MoleculeLayoutSmoothingSegment& sb = segments[stuck[k].b];
            const MoleculeLayoutGraphSmart& ga = sa.graph();
            const MoleculeLayoutGraphSmart& gb = sb.graph();
            const int x = stuck[k].x, y = stuck[k].y;
            const Vec2f p = sa.getPosition(x);
            if (distSqr(p, sb.getPosition(y)) >= 1e-6f)
                continue;
            const Vertex& vx = ga.getVertex(x);
            const Vertex& vy = gb.getVertex(y);
            // Asks for a neighbour of x with no neighbour of y on the same spot. If all of them
            // are matched, the two segments lie on top of each other here and the pair is left
            // alone.
            bool separable = false;
            for (int i = vx.neiBegin(); i != vx.neiEnd() && !separable; i = vx.neiNext(i))
            {
                bool near = false;
                for (int j = vy.neiBegin(); j != vy.neiEnd() && !near; j = vy.neiNext(j))
                    near = distSqr(sa.getPosition(vx.neiVertex(i)), sb.getPosition(vy.neiVertex(j))) < 1e-6f;
                separable = !near;
            }
            if (!separable)
                continue;
            // Reads the first two neighbours without a check, so it is called for vertices of
            // degree 2.
            auto midpoint = [](const MoleculeLayoutSmoothingSegment& seg, const Vertex& v) {
                const int first = v.neiVertex(v.neiBegin());
                const int second = v.neiVertex(v.neiNext(v.neiBegin()));
                return (seg.getPosition(first) + seg.getPosition(second)) * 0.5f;
            };
            // A vertex with two bonds moves along the line to the middle of its neighbours, an end
            // vertex across its one bond. With x at (0, 0) and neighbours at (1, 0.6) and (-1,
            // 0.6) the direction is (0, 0.6), cut to (0, 0.2) below. If neither vertex has one or
            // two bonds, no direction is offered.
            Vec2f dir;
            if (vx.degree() == 2)
                dir = midpoint(sa, vx) - p;
            else if (vy.degree() == 2)
                dir = midpoint(sb, vy) - p;
            else if (vx.degree() == 1)
                dir = turn90(sa.getPosition(vx.neiVertex(vx.neiBegin())) - p);
            else if (vy.degree() == 1)
                dir = turn90(sb.getPosition(vy.neiVertex(vy.neiBegin())) - p);
            else
                continue;
            dir *= 1.0f / 3.0f;
            const float sides[2] = {1.0f, -1.0f};
            for (float side : sides)
            {
                // The test moves x by the full step while y stays. A side where a bond of x would
                // then cross a bond of y is given up for the opposite one.
                const Vec2f moved_to = p + dir * side;
                bool crossing = false;
                for (int i = vx.neiBegin(); i != vx.neiEnd() && !crossing; i = vx.neiNext(i))
                    for (int j = vy.neiBegin(); j != vy.neiEnd() && !crossing; j = vy.neiNext(j))
                        crossing = Vec2f::segmentsIntersectInternal(moved_to, sa.getPosition(vx.neiVertex(i)),
                                                                    sb.getPosition(y), sb.getPosition(vy.neiVertex(j)));
                if (crossing)
                    continue;
                // Each segment takes half the step in opposite directions, which gives the same
                // offset between x and y as in the test. Start and finish get equal shifts so that
                // the segment is not turned.
                sa.shiftStartBy(dir * (side * 0.5f));
                sa.shiftFinishBy(dir * (side * 0.5f));
                sb.shiftStartBy(dir * (-side * 0.5f));
                sb.shiftFinishBy(dir * (-side * 0.5f));
                moved = true;
                break;
            }
        }
        if (!moved)
            break;
    }
    _writeSegmentPositions(segments);
}

// Lists pairs of chains that come close without being neighbours. Starting b at a + 2 leaves out
// neighbours, and the pair of 0 and s - 1 is neighbouring across the wrap. Both orders are stored
// because _segment_improoving selects by the left member.
void MoleculeLayoutGraphSmart::_update_touching_segments(Array<local_pair_ii>& pairs, Segments& segments)
{
    pairs.clear();
    const int s = segments.size();
    for (int a = 0; a < s; a++)
        for (int b = a + 2; b < s; b++)
        {
            if (a == 0 && b == s - 1)
                continue;
            if (segments[a].get_layout_component_number() != -1 || segments[b].get_layout_component_number() != -1)
                continue;
            if (segmentsClose(segments[a], segments[b]))
            {
                pairs.push(local_pair_ii{a, b});
                pairs.push(local_pair_ii{b, a});
            }
        }
}

// Moves rotation point k by the fraction coef of a sum of corrections: away from or towards both
// neighbouring points for the segment lengths, away from touching segments, and towards the wanted
// angle.
void MoleculeLayoutGraphSmart::_segment_improoving(Array<Vec2f>& rotation_point, Array<float>& target_angle,
                                                   Segments& segments, int k, float coef,
                                                   Array<local_pair_ii>& touching_segments)
{
    const int s = segments.size();
    const Vec2f d = rotation_point[(k - 1 + s) % s];
    const Vec2f P = rotation_point[k];
    const Vec2f g = rotation_point[(k + 1) % s];

    Vec2f repulsion(0, 0);
    for (int i = 0; i < touching_segments.size(); i++)
    {
        const int a = touching_segments[i].left;
        const int b = touching_segments[i].right;
        if (a != k && a != (k + 1) % s)
            continue;
        // The list may be many steps old, so closeness is tested again. The push is a unit vector
        // between centres, as strong for a slight contact as for a deep one.
        if (segmentsClose(segments[k], segments[b]))
        {
            Vec2f u = segments[k].getCenter() - segments[b].getCenter();
            u.normalize();
            repulsion += u;
        }
    }

    Vec2f angle_move;
    const float T = target_angle[k];
    // Points that see d and g under the angle T lie on a circle through both. C is its centre: for
    // T of 120 degrees it lies 0.289 times the distance from d to g off their midpoint. P moves
    // along its radius towards the circle; with ra = 1 and rb = 0.8 the move is 0.16. Near a
    // straight angle the tangent goes to zero and the centre to infinity, hence the other branch.
    if (std::fabs(T - (float)M_PI) > 0.01f)
    {
        const Vec2f C = (d + g) * 0.5f + turn90(g - d) * (1.0f / (2.0f * (float)std::tan(M_PI - T)));
        const float ra = Vec2f::dist(d, C);
        const float rb = Vec2f::dist(P, C);
        angle_move = (P - C) * ((ra - rb) / ra);
    }
    else
    {
        // Splits the line from d to g in the ratio of the segment lengths: with lp = 1, lk = 3, d
        // = (0, 0) and g = (4, 0) the goal is (1, 0). The second term bends it by the small
        // remainder of T.
        const float lp = segments[(k - 1 + s) % s].getLength();
        const float lk = segments[k].getLength();
        angle_move = (g * lp + d * lk) * (1.0f / (lp + lk)) + turn90(g - d) * ((T - (float)M_PI) * lp * lk / (lp + lk)) - P;
    }
    const float ck = segments[k].getLengthCoef();
    const float cp = segments[(k - 1 + s) % s].getLengthCoef();
    // A positive length coefficient pushes P away from that neighbour, a negative one pulls it
    // closer.
    rotation_point[k] = P + ((P - d) * cp + repulsion + angle_move + (P - g) * ck) * coef;
}

// Relaxes one randomly picked point at a time, at most 10000 times, and writes the positions at
// the end.
void MoleculeLayoutGraphSmart::_do_segment_smoothing(Array<Vec2f>& rotation_point, Array<float>& target_angle,
                                                     Segments& segments)
{
    const int s = segments.size();
    if (s == 0)
        return;
    LayoutRandom rand(SEGMENT_SMOOTHING_SEED);
    Array<local_pair_ii> touching;
    for (int i = 0; i < 10000; i++)
    {
        // True for 0 and the powers of two: the costly search runs often while the drawing still
        // moves a lot and rarely later, 15 times in a full run.
        if (i == 0 || (i & (i - 1)) == 0)
            _update_touching_segments(touching, segments);
        // Stops early when no contacts are listed and all angles are within 0.001 of their
        // targets; checking at every hundredth step keeps this cheap.
        if (i % 100 == 0 && touching.size() == 0)
        {
            bool done = true;
            for (int k = 0; k < s && done; k++)
            {
                const float a = rotation_point[k].calc_angle(rotation_point[(k + 1) % s], rotation_point[(k - 1 + s) % s]);
                done = std::fabs(target_angle[k] - a) < 0.001f;
            }
            if (done)
                break;
        }
        // The mask and the unsigned modulo keep the index in 0 to s - 1 even if the generator
        // returns a negative number.
        const int k = (int)((uint32_t)(rand.next() & 0xFFFFFFFFu) % (uint32_t)s);
        _segment_improoving(rotation_point, target_angle, segments, k, 0.1f, touching);
    }
    _writeSegmentPositions(segments);
}

// Takes 100 steps with a shrinking coefficient: 1, 0.9, 0.81 and so on to about 0.00003, so the
// last ones hardly move anything. The pair list lives outside the loop and is handed on from step
// to step.
void MoleculeLayoutGraphSmart::_do_segment_smoothing_gradient(Array<Vec2f>& rotation_point, Array<float>& target_angle,
                                                              Segments& segments)
{
    SmoothingCycle cycle(rotation_point, target_angle, segments);
    Array<local_pair_ii> pairs;
    float coef = 1.0f;
    for (int i = 0; i < 100; i++)
    {
        cycle._gradient_step(coef, pairs, false);
        coef *= 0.9f;
    }
    _writeSegmentPositions(segments);
}
