/*
 * Answers geometric questions about the drawn part of a layout graph: which gap around a vertex
 * suits the next piece, which closed walk of drawn edges surrounds a point, whether a point lies
 * outside, and how much area the drawing covers. The last three rest on one walk that shoots a ray
 * from the point, takes the nearest edge it hits and follows edges from there. The border is the
 * same walk started beyond the drawing. Gap choice instead weighs crowding by nearby drawn atoms
 * against the angle already taken. Positions and drawn flags are read here and not changed, so
 * they must be set beforehand.
 */
#include <cmath>

#include "base/container_errors.h"
#include "layout/layout_random.h"
#include "layout/molecule_layout_graph_smart.h"
#include "molecule/base_molecule.h"

using namespace velmor;

namespace
{
    const double PI = 3.14159265358979323846;
    const float TWO_PI_F = 6.2831855f;
    const int OUTSIDE_SEED = 931170242;
}

// Crowding at p: each drawn vertex within 1.5 adds the inverse of its distance, capped at 2 for
// anything nearer than 0.5. Vertices at distances 1.0, 0.25 and 1.6 give 1 + 2 + 0 = 3. The parent
// graph is summed when there is one, so pieces outside this component count too.
float MoleculeLayoutGraphSmart::_energyOfPoint(Vec2f p) const
{
    const MoleculeLayoutGraph& graph = _parent_graph != nullptr ? *_parent_graph : *this;
    float energy = 0;
    for (int v = graph.vertexBegin(); v != graph.vertexEnd(); v = graph.vertexNext(v))
    {
        if (!graph.isVertexDrawn(v))
            continue;
        const float distance = Vec2f::dist(p, graph.getPos(v));
        if (distance > 1.5f)
            continue;
        energy += distance >= 0.5f ? 1 / distance : 2.0f;
    }
    return energy;
}

// Returns 1 when a and d lie on the same side of the line b-c, by comparing the signs of two cross
// products. For b=(0,0), c=(1,0), a=(0,1), d=(1,1) both are -1, giving 1; with d=(1,-1) sd becomes
// 1, giving 0. A zero product counts as not positive, so collinear points still get an answer.
int MoleculeLayoutGraphSmart::_isCisConfiguratuin(Vec2f a, Vec2f b, Vec2f c, Vec2f d)
{
    const float sd = (d.x - c.x) * (c.y - b.y) - (d.y - c.y) * (c.x - b.x);
    const float sa = (b.y - a.y) * (c.x - b.x) - (b.x - a.x) * (c.y - b.y);
    return (sd > 0) == (sa > 0) ? 1 : 0;
}

// Picks the gap between neighbours of v where something new should be attached; its bounding
// neighbours go to first and second, and the return value is the angle already occupied. Bonds
// with cis-trans parity, then a neighbour not yet drawn in the parent, take precedence over the
// energy comparison.
float MoleculeLayoutGraphSmart::calculateAngle(int v, int& first, int& second) const
{
    if (vertexCount() == 2)
    {
        for (int w = vertexBegin(); w != vertexEnd(); w = vertexNext(w))
            if (w != v)
            {
                first = second = w;
                break;
            }
        return 0;
    }

    VertexGaps gaps;
    _collectGaps(v, gaps);
    const int d = gaps.neighbors.size();
    const Array<float>& alpha = gaps.angles;

    // Occupied angle of gap k, in the form this rule compares it.
    auto occupied = [&alpha, d](int k) {
        const int j = k + 1 < d ? k + 1 : 0;
        // The last gap runs from the highest angle round to the first, so its difference is
        // negative and one full turn has to come off. With angles 0 and π/2, gap 0 has 3π/2
        // occupied and gap 1 has 5π/2 - 2π = π/2.
        float value = static_cast<float>(2 * PI - (alpha[j] - alpha[k]));
        if (k == d - 1)
            value -= TWO_PI_F;
        return value;
    };

    bool stereo = false;
    if (_molecule != nullptr)
    {
        const Vertex& vertex = getVertex(v);
        int seen = 0;
        // Only the first two neighbours in list order are examined for parity.
        for (int i = vertex.neiBegin(); i != vertex.neiEnd() && seen < 2; i = vertex.neiNext(i), seen++)
            if (_molecule->cisTrans.getParity(getEdgeOrigIdx(vertex.neiEdge(i))) != 0)
                stereo = true;
    }
    if (stereo)
    {
        // Here crowding is ignored: the widest gap wins, and a later one must be better by more
        // than 0.1 radian, so near ties stay with the earlier gap.
        int best = 0;
        float bestAngle = occupied(0);
        for (int k = 1; k < d; k++)
            if (occupied(k) < bestAngle - 0.1f)
            {
                best = k;
                bestAngle = occupied(k);
            }
        return _occupiedAngle(gaps, best, first, second);
    }

    const MoleculeLayoutGraph& parent = _parent_graph != nullptr ? *_parent_graph : *this;
    // The energy test needs drawn surroundings, so while the first neighbour is undrawn in the
    // parent, the first gap facing outside is taken. If no gap faces outside, the energy
    // comparison below still decides.
    if (!parent.isVertexDrawn(getVertexExtIdx(gaps.neighbors[0])))
    {
        for (int k = 0; k < d - 1; k++)
            if (gaps.outside[k])
                return _occupiedAngle(gaps, k, first, second);
        if (gaps.outside[d - 1])
            return _occupiedAngle(gaps, d - 1, first, second);
    }

    const Vec2f& center = parent.getPos(getVertexExtIdx(v));
    int best = 0;
    float bestEnergy = 0;
    float bestAngle = 0;
    for (int k = 0; k < d; k++)
    {
        const int j = k + 1 < d ? k + 1 : 0;
        // The probe sits one unit from v along the bisector of the gap. For the wrapping gap the
        // plain mean points into the occupied side, hence the half turn: angles 0 and π/2 have
        // mean π/4, and the probe goes to 5π/4.
        float gamma = (alpha[j] + alpha[k]) * 0.5f;
        if (k == d - 1)
        {
            gamma += 3.1415927f;
            if (gamma >= TWO_PI_F)
                gamma -= TWO_PI_F;
        }
        const Vec2f probe = center + Vec2f(static_cast<float>(std::cos(gamma)), static_cast<float>(std::sin(gamma)));
        const float energy = _energyOfPoint(probe);
        const float angle = occupied(k);
        // Lower energy wins by a margin of 0.1; within that margin the smaller occupied angle
        // wins, and when the angles also agree within 0.1, a gap facing outside is preferred. The
        // margins keep rounding noise from deciding.
        if (k == 0 || energy + 0.1f < bestEnergy ||
            (std::fabs(energy - bestEnergy) < 0.1f &&
             (angle < bestAngle - 0.1f || (std::fabs(angle - bestAngle) < 0.1f && gaps.outside[k]))))
        {
            best = k;
            bestEnergy = energy;
            bestAngle = angle;
        }
    }
    return _occupiedAngle(gaps, best, first, second);
}

namespace
{
    // The direction of the ray of every surround search: drawn from a generator with a
    // fixed seed, so the same for every call; drawn once.
    struct RayDirection
    {
        float sine;
        float cosine;
        RayDirection()
        {
            LayoutRandom rand(OUTSIDE_SEED);
            float c = 0, s = 0;
            // A zero vector has no direction and would make the division by length fail, so it is
            // drawn again.
            while (c == 0 && s == 0)
            {
                s = static_cast<float>(2 * rand.nextDouble() - 1);
                c = static_cast<float>(2 * rand.nextDouble() - 1);
            }
            const float length = static_cast<float>(std::sqrt(static_cast<double>(c) * c + static_cast<double>(s) * s));
            sine = s / length;
            cosine = c / length;
        }
    };

    // Vec2f::length, inline.
    float lengthOf(const Vec2f& v)
    {
        return static_cast<float>(std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y));
    }
}

// Finds the closed walk bounding the region that holds p, kept on the left of the walk. Needs at
// least one drawn edge. The cycle is left as passed in when p lies on an edge, and becomes empty
// when the walk grows too long, so callers should pass an empty cycle and test for that.
void MoleculeLayoutGraphSmart::_getSurroundCycle(Cycle& cycle, Vec2f p) const
{
    static const RayDirection ray;
    const float sine = ray.sine;
    const float cosine = ray.cosine;

    // Positions relative to p, turned by the ray direction (as Vec2f::rotate turns them).
    Array<Vec2f> q;
    // After the turn the ray is the positive x axis, so an edge crosses it when its end y values
    // differ in sign. Entries of undrawn vertices are not filled in and must not be read.
    q.resize(vertexEnd());
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
    {
        if (!isVertexDrawn(v))
            continue;
        const Vec2f d = getPos(v) - p;
        q[v] = Vec2f(d.x * cosine - d.y * sine, d.x * sine + d.y * cosine);
    }

    int firstVertex = -1;
    int secondVertex = -1;
    int firstEdge = -1;
    float bestX = 0;
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
    {
        if (!isEdgeDrawn(e))
            continue;
        const Edge& edge = getEdge(e);
        const Vec2f& a = q[edge.beg];
        const Vec2f& b = q[edge.end];
        if (a.y * b.y > 0)
            continue;
        // Where the edge meets the x axis: a=(1,-1) and b=(3,1) give (1 + 3) / 2 = 2. An edge
        // lying along the axis yields 0/0, and NaN fails both tests below, so it is passed over.
        const float x = (b.y * a.x - a.y * b.x) / (b.y - a.y);
        if (std::fabs(x) < 1e-5f)
            return;
        if (x > 0 && (firstEdge < 0 || x < bestX))
        {
            bestX = x;
            firstEdge = e;
            // Starting from the lower end towards the upper one puts p, at the origin, on the left
            // of the first step.
            if (b.y > a.y)
            {
                firstVertex = edge.beg;
                secondVertex = edge.end;
            }
            else
            {
                firstVertex = edge.end;
                secondVertex = edge.beg;
            }
        }
    }

    // The ray hit nothing, so p is outside. The lowest vertex is certainly on the outer boundary,
    // and its most counterclockwise neighbour gives a first step with the outer region on the
    // left.
    if (firstEdge < 0)
    {
        for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
            if (isVertexDrawn(v) && (firstVertex < 0 || q[v].y < q[firstVertex].y))
                firstVertex = v;
        const Vertex& vertex = getVertex(firstVertex);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int w = vertex.neiVertex(i);
            if (!isVertexDrawn(w) || !isEdgeDrawn(vertex.neiEdge(i)))
                continue;
            if (secondVertex < 0 ||
                Vec2f::cross(q[secondVertex] - q[firstVertex], q[w] - q[firstVertex]) > 0)
            {
                secondVertex = w;
                firstEdge = vertex.neiEdge(i);
            }
        }
    }

    Array<int> vertices;
    Array<int> edges;
    vertices.push(firstVertex);
    edges.push(firstEdge);
    int last = firstVertex;
    int current = secondVertex;
    while (true)
    {
        const Vertex& vertex = getVertex(current);
        const Vec2f back = q[last] - q[current];
        int next = -1;
        int nextEdge = -1;
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int w = vertex.neiVertex(i);
            if (w == last || !isVertexDrawn(w) || !isEdgeDrawn(vertex.neiEdge(i)))
                continue;
            if (next < 0)
            {
                next = w;
                nextEdge = vertex.neiEdge(i);
                continue;
            }
            const Vec2f candidate = q[w] - q[current];
            const Vec2f chosen = q[next] - q[current];
            const float wa = Vec2f::cross(chosen, back);
            const float wv = Vec2f::cross(chosen, candidate);
            const float va = Vec2f::cross(candidate, back);
            // Keeps the candidate that is reached first when turning clockwise from the way back,
            // which is the sharpest left turn and hugs the region of p. With back=(0,-1),
            // chosen=(1,0) and candidate=(-1,0), wa is -1 and wv is 0, so the left-hand candidate
            // replaces the right-hand one.
            if ((wa >= 0 && wv >= 0 && va >= 0) || (wa < 0 && (wv >= 0 || va >= 0)))
            {
                next = w;
                nextEdge = vertex.neiEdge(i);
            }
        }
        // A dead end (a drawn vertex with no way on) is outside the walk's contract.
        if (next < 0)
            throw ArrayError("invalid index %d (size=%d)", next, q.size());
        // Reaching the first vertex is not enough, since a walk may pass through a vertex more
        // than once; it ends when the first edge is about to be repeated.
        if (current == firstVertex && nextEdge == firstEdge)
            break;
        vertices.push(current);
        edges.push(nextEdge);
        // Bounds the loop: a walk longer than the vertex count is given up and reported as an
        // empty cycle.
        if (vertices.size() > vertexCount())
        {
            vertices.clear();
            edges.clear();
            break;
        }
        last = current;
        current = next;
    }
    cycle.copy(vertices, edges);
}

void MoleculeLayoutGraphSmart::_getBorder(Cycle& border) const
{
    // Starting from zero is harmless for drawings at negative coordinates: the probe only moves
    // further out. A largest x of 2 and largest y of -1 give the probe (3, 1).
    Vec2f max(0, 0);
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
    {
        if (!isVertexDrawn(v))
            continue;
        const Vec2f& pos = getPos(v);
        if (pos.x > max.x)
            max.x = pos.x;
        if (pos.y > max.y)
            max.y = pos.y;
    }
    _getSurroundCycle(border, max + Vec2f(1, 1));
}

bool MoleculeLayoutGraphSmart::_isPointOutside(const Vec2f& p) const
{
    Cycle cycle;
    _getSurroundCycle(cycle, p);
    // No usable walk, for instance with p on an edge, counts as not outside.
    if (cycle.vertexCount() == 0)
        return false;
    return _isPointOutsideCycle(cycle, p);
}

// Sums the signed angles under which p sees the edges: about ±2π when p is inside and about 0 when
// outside, so π separates the two. If p coincides with a cycle vertex the sum is NaN and the
// answer is false.
bool MoleculeLayoutGraphSmart::_isPointOutsideCycle(const Cycle& cycle, const Vec2f& p) const
{
    const int n = cycle.vertexCount();
    float sum = 0;
    for (int i = 0; i < n; i++)
    {
        const Vec2f a = getPos(cycle.getVertex(i)) - p;
        const Vec2f b = getPos(cycle.getVertexCyclic(i + 1)) - p;
        float cosine = Vec2f::dot(a, b) / (lengthOf(a) * lengthOf(b));
        // Rounding can push the quotient slightly past ±1, where acos returns NaN.
        if (cosine > 1)
            cosine = 1;
        if (cosine < -1)
            cosine = -1;
        float angle = static_cast<float>(std::acos(cosine));
        if (Vec2f::cross(a, b) < 0)
            angle = -angle;
        sum += angle;
    }
    return std::fabs(sum) < PI;
}

float MoleculeLayoutGraphSmart::_get_square() const
{
    Cycle border;
    _getBorder(border);
    const int n = border.vertexCount();
    if (n == 0)
        return 0;
    const Vec2f origin = getPos(border.getVertex(0));
    // Fan of triangles from the first border vertex. Terms are signed, so concave corners subtract
    // correctly; a unit square sums to 1 + 1 = 2 and gives area 1.
    float sum = 0;
    for (int k = 1; k + 1 < n; k++)
        sum += Vec2f::cross(getPos(border.getVertex(k)) - origin, getPos(border.getVertex(k + 1)) - origin);
    return std::fabs(sum) * 0.5f;
}
