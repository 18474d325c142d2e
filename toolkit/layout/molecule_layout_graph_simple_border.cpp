/*
 * Works out how a drawn fragment is bounded: which gap between a vertex's bonds is open, which
 * loop of edges forms the border, and whether a point lies outside. The border walk follows edges
 * typed LAYOUT_BOUNDARY and yields a cycle, which the splitting method cuts into two chains
 * between a pair of its vertices. The outside tests cast a ray in a pseudo-random direction and
 * count crossings, against the stored _outline if there is one, else against the boundary edges,
 * or against a given cycle. Positions and types must be set before these methods are called.
 */
#include <cmath>

#include "layout/layout_geometry.h"
#include "layout/layout_random.h"
#include "layout/molecule_layout_graph_simple.h"

using namespace velmor;

namespace
{
    const double PI = 3.14159265358979323846;
    // The seed is fixed, so the same point and the same drawing give the same answer on each call.
    const int OUTSIDE_SEED = 931170242;

    // Two successive draws in [-1, 1), redrawn while either is within 0.01 of zero (such
    // rays run almost along an axis and the hit test below divides by both).
    void drawDirection(LayoutRandom& rand, float& dx, float& dy)
    {
        do
        {
            dx = (static_cast<float>(rand.nextDouble()) - 0.5f) * 2;
            dy = (static_cast<float>(rand.nextDouble()) - 0.5f) * 2;
        } while (std::fabs(dx) < 0.01f || std::fabs(dy) < 0.01f);
    }

    bool rayHits(const Vec2f& q, const Vec2f& p, float dx, float dy, float eps)
    {
        // Vertex q lies on the line through p when both quotients give the same multiple of the
        // direction. With p at (0, 0), direction (0.5, 0.5) and q at (1, 1.02) they are 2 and
        // 2.04, a hit for eps 0.1 but not for 1e-6. The multiple may be negative, so vertices
        // behind p count too, and q equal to p is a hit in every direction.
        return std::fabs((q.x - p.x) / dx - (q.y - p.y) / dy) < eps;
    }

    double turn(const Vec2f& d, const Vec2f& w)
    {
        // Signed angle from d to w in [-pi, pi]. Neither vector needs unit length, since cross and
        // dot scale by the same factor.
        return std::atan2(static_cast<double>(Vec2f::cross(d, w)), static_cast<double>(Vec2f::dot(d, w)));
    }
}

float MoleculeLayoutGraphSimple::calculateAngle(int v, int& first, int& second) const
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

    // Gap k lies between neighbours k and k + 1, and the last gap wraps round to the first
    // neighbour. Gap d - 1 is read below, so v must have at least one neighbour.
    VertexGaps gaps;
    _collectGaps(v, gaps);
    const int d = gaps.neighbors.size();
    const Array<float>& alpha = gaps.angles;

    if (d == 2)
    {
        // An outside gap 0 wins, then an outside gap 1. If neither is outside, the wider one is
        // taken: angles 0 and 4 give inner 4, above pi, so gap 0; angles 0 and 2 give gap 1, which
        // spans about 4.28.
        const float inner = alpha[1] - alpha[0];
        if (!gaps.outside[0] && !(!gaps.outside[1] && inner > PI))
            return _occupiedAngle(gaps, 1, first, second);
        return _occupiedAngle(gaps, 0, first, second);
    }

    for (int k = 0; k < d - 1; k++)
        if (gaps.outside[k])
            return _occupiedAngle(gaps, k, first, second);
    if (gaps.outside[d - 1])
        return _occupiedAngle(gaps, d - 1, first, second);

    // Nothing is outside: the vertex is closed in, take its smallest gap.
    int best = 0;
    float bestAngle = _occupiedAngle(gaps, 0, first, second);
    for (int k = 1; k < d - 1; k++)
    {
        int f, s;
        const float angle = _occupiedAngle(gaps, k, f, s);
        if (angle > bestAngle)
        {
            best = k;
            bestAngle = angle;
        }
    }
    // The bonds cover alpha[d - 1] - alpha[0] when the wrap-around gap is left free, and the
    // largest covered angle marks the smallest gap. For angles 0, 1 and 3 the covered angles are
    // about 5.28, 4.28 and 3, so gap 0 wins.
    if (alpha[d - 1] - alpha[0] > bestAngle)
        best = d - 1;
    // The search left first and second set for gap 0, so this call sets them again for the chosen
    // gap.
    return _occupiedAngle(gaps, best, first, second);
}

void MoleculeLayoutGraphSimple::_getBorder(Cycle& border) const
{
    int boundary = 0;
    int loose = 0;
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
        if (getEdgeType(e) == LAYOUT_BOUNDARY)
        {
            boundary++;
            if (!_isEdgeFixed(e))
                loose++;
        }
    // Without a loose boundary edge, border stays as the caller passed it.
    if (loose == 0)
        return;

    auto usableEdge = [this](int e) { return getEdgeType(e) == LAYOUT_BOUNDARY && !_isEdgeFixed(e); };
    auto hasUsableEdge = [this, &usableEdge](int v) {
        const Vertex& vertex = getVertex(v);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            if (usableEdge(vertex.neiEdge(i)))
                return true;
        return false;
    };

    Array<int> vertices;
    Array<int> edges;
    int start = -1;
    int current = -1;

    if (!keep_fixed_layout)
    {
        for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
            if (getEdgeType(e) == LAYOUT_BOUNDARY)
            {
                start = getEdge(e).beg;
                current = getEdge(e).end;
                edges.push(e);
                break;
            }
    }
    else
    {
        // A kept layout starts from the remembered first vertex if that is still on the border and
        // has a loose edge. Otherwise the leftmost free border vertex is used, and the lower one
        // when x agrees within 1e-6.
        if (_first_vertex_idx >= 0 && hasVertex(_first_vertex_idx) &&
            getVertexType(_first_vertex_idx) == LAYOUT_BOUNDARY && hasUsableEdge(_first_vertex_idx))
            start = _first_vertex_idx;
        else
        {
            for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
            {
                if (getVertexType(v) != LAYOUT_BOUNDARY || _isVertexFixed(v) || !hasUsableEdge(v))
                    continue;
                if (start < 0)
                {
                    start = v;
                    continue;
                }
                const Vec2f& p = getPos(v);
                const Vec2f& best = getPos(start);
                if (p.x < best.x - 1e-6f || (std::fabs(p.x - best.x) <= 1e-6f && p.y < best.y))
                    start = v;
            }
        }
        if (start < 0)
            return;

        const Vertex& vertex = getVertex(start);
        const Vec2f down(0, -1);
        double bestTurn = 0;
        int bestEdge = -1;
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            if (!usableEdge(vertex.neiEdge(i)))
                continue;
            const double value = turn(down, getPos(vertex.neiVertex(i)) - getPos(start));
            if (bestEdge < 0 || value > bestTurn)
            {
                bestTurn = value;
                bestEdge = vertex.neiEdge(i);
                current = vertex.neiVertex(i);
            }
        }
        // Both ways of choosing start demand a usable edge, so bestEdge is set here.
        edges.push(bestEdge);
    }

    vertices.push(start);
    int previous = start;
    while (current != start)
    {
        // A closed border has as many vertices as edges. More vertices than boundary edges means
        // the walk is circling without meeting start, and this limit ends it.
        if (vertices.size() > boundary)
            throw Error("%s", "corrupted border");
        vertices.push(current);

        const Vertex& vertex = getVertex(current);
        const Vec2f from = getPos(current) - getPos(previous);
        double bestTurn = 0;
        int bestEdge = -1;
        int bestVertex = -1;
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int w = vertex.neiVertex(i);
            const int e = vertex.neiEdge(i);
            // Going straight back to the previous vertex is barred, so a dead end finds no edge
            // and throws.
            if (w == previous || getEdgeType(e) != LAYOUT_BOUNDARY)
                continue;
            if (keep_fixed_layout && (_isVertexFixed(w) || _isEdgeFixed(e)))
                continue;
            const double value = turn(from, getPos(w) - getPos(current));
            if (bestEdge < 0 || value < bestTurn)
            {
                bestTurn = value;
                bestEdge = e;
                bestVertex = w;
            }
        }
        if (bestEdge < 0)
            throw Error("%s", "corrupted border");
        // Edge k leaves vertex k, and the last edge closes the loop back to start.
        edges.push(bestEdge);
        previous = current;
        current = bestVertex;
    }

    border.copy(vertices, edges);
    border.normalizeOrder();
}

void MoleculeLayoutGraphSimple::_splitBorder(int from, int to, Array<int>& vertices1, Array<int>& edges1,
                                             Array<int>& vertices2, Array<int>& edges2) const
{
    Cycle border;
    _getBorder(border);

    const int n = border.vertexCount();
    int i = -1, j = -1;
    for (int k = 0; k < n; k++)
    {
        if (i < 0 && border.getVertex(k) == from)
            i = k;
        if (j < 0 && border.getVertex(k) == to)
            j = k;
    }
    if (i < 0 || j < 0)
        throw Error("%s", "border division by non-boundary vertex");

    vertices1.clear();
    edges1.clear();
    vertices2.clear();
    edges2.clear();
    const int lo = i < j ? i : j;
    const int hi = i < j ? j : i;

    // Both chains contain both end vertices and have one edge fewer than vertices, hence the pops.
    // With n = 6 and ends at 1 and 4, the first chain is 1, 2, 3, 4 and the second 4, 5, 0, 1.
    // Swapping from and to changes nothing.
    for (int k = lo; k <= hi; k++)
    {
        vertices1.push(border.getVertex(k));
        edges1.push(border.getEdge(k));
    }
    edges1.pop();

    for (int k = hi; k < n; k++)
    {
        vertices2.push(border.getVertex(k));
        edges2.push(border.getEdge(k));
    }
    for (int k = 0; k <= lo; k++)
    {
        vertices2.push(border.getVertex(k));
        edges2.push(border.getEdge(k));
    }
    edges2.pop();
}

bool MoleculeLayoutGraphSimple::_isPointOutside(const Vec2f& p) const
{
    LayoutRandom rand(OUTSIDE_SEED);
    const Array<Vec2f>* line = _outline.get();
    int rejections = 0;
    float dx, dy;
    while (true)
    {
        // A ray through a vertex would meet two edges at one point and spoil the count, so
        // directions close to a vertex are dropped. A point lying on a vertex fails with each
        // direction and is reported as not outside after 101 rejections.
        drawDirection(rand, dx, dy);
        bool hit = false;
        if (line != nullptr)
        {
            for (int k = 0; k < line->size() && !hit; k++)
                hit = rayHits((*line)[k], p, dx, dy, 0.1f);
        }
        else
        {
            for (int v = vertexBegin(); v != vertexEnd() && !hit; v = vertexNext(v))
                hit = getVertexType(v) == LAYOUT_BOUNDARY && rayHits(getPos(v), p, dx, dy, 0.1f);
        }
        if (!hit)
            break;
        if (++rejections > 100)
            return false;
    }

    int count = 0;
    if (line != nullptr)
    {
        const int n = line->size();
        if (n == 0)
            return true;
        for (int k = 0; k < n; k++)
            if (rayCrossesSegment(dx, dy, p, (*line)[k], (*line)[(k + 1) % n], false) == 1)
                count++;
    }
    else
    {
        if (edgeCount() == 0)
            return true;
        for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
        {
            if (getEdgeType(e) != LAYOUT_BOUNDARY || _isEdgeFixed(e))
                continue;
            const Edge& edge = getEdge(e);
            if (rayCrossesSegment(dx, dy, p, getPos(edge.beg), getPos(edge.end), false) == 1)
                count++;
        }
    }
    // From the middle of a square a ray crosses one side, an odd count, so the point is inside;
    // from outside it crosses none or two.
    return count % 2 == 0;
}

// Tests against the cycle's own polygon, whatever the edge types and _outline say. The tolerance
// is far tighter than in _isPointOutside, and 51 rejected directions give false.
bool MoleculeLayoutGraphSimple::_isPointOutsideCycle(const Cycle& cycle, const Vec2f& p) const
{
    const int n = cycle.vertexCount();
    if (n == 0)
        return true;

    LayoutRandom rand(OUTSIDE_SEED);
    int rejections = 0;
    float dx, dy;
    while (true)
    {
        drawDirection(rand, dx, dy);
        bool hit = false;
        for (int k = 0; k < n && !hit; k++)
            hit = rayHits(getPos(cycle.getVertex(k)), p, dx, dy, 1e-6f);
        if (!hit)
            break;
        if (++rejections > 50)
            return false;
    }

    int count = 0;
    for (int k = 0; k < n; k++)
        if (rayCrossesSegment(dx, dy, p, getPos(cycle.getVertex(k)), getPos(cycle.getVertexCyclic(k + 1)), false) == 1)
            count++;
    return count % 2 == 0;
}
