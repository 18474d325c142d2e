/*
 * Supplies the geometric tests and constructions used while a graph is being drawn. One group
 * classifies how edges meet and whether a vertex lies on an edge, with tolerances instead of exact
 * comparison. The other group places points, above all by bending a chain of equal edges between
 * two points that are already set. For that, _drawRegularCurveEx gets the angles from _findAngles,
 * which brackets a root by scanning and refines it by bisection, then builds the curve in a local
 * frame and turns it into place. Positions, vertex types and edge types live in the graph itself,
 * so later calls see the results of earlier ones.
 */
#include <cmath>

#include "layout/layout_geometry.h"
#include "layout/molecule_layout_graph.h"

using namespace velmor;

namespace
{
    const float EDGE_EPS = 0.01f;
    const float ON_EDGE_EPS = 0.05f;
    const double PI = 3.14159265358979323846;

    float fcos(double a)
    {
        return static_cast<float>(std::cos(a));
    }

    float fsin(double a)
    {
        return static_cast<float>(std::sin(a));
    }

    bool nearZero(float t)
    {
        return t > -EDGE_EPS && t < EDGE_EPS;
    }

    bool nearOne(float t)
    {
        return t > 1 - EDGE_EPS && t < 1 + EDGE_EPS;
    }

    bool inside(float t)
    {
        return t > EDGE_EPS && t < 1 - EDGE_EPS;
    }
}

// Returns a code for the contact between two edges: 0 if an end is not drawn, 1 for no contact, 21
// for touching ends, 23 for a true crossing, 222 to 225 for one end inside the other edge, and 3
// or 4 for partial or full overlap on one line.
int MoleculeLayoutGraph::_calcIntersection(int e1, int e2) const
{
    const Edge& edge1 = getEdge(e1);
    const Edge& edge2 = getEdge(e2);
    if (!isVertexDrawn(edge1.beg) || !isVertexDrawn(edge1.end) || !isVertexDrawn(edge2.beg) ||
        !isVertexDrawn(edge2.end))
        return 0;

    const Vec2f& a = getPos(edge1.beg);
    const Vec2f& b = getPos(edge1.end);
    const Vec2f& c = getPos(edge2.beg);
    const Vec2f& d = getPos(edge2.end);

    const float det = (c.y - d.y) * (b.x - a.x) - (b.y - a.y) * (c.x - d.x);
    if (std::fabs(det) >= EDGE_EPS)
    {
        // t and u are the positions of the crossing along edge1 and edge2, 0 at beg and 1 at end.
        // For (0,0)-(2,0) and (1,0)-(1,1), det is -2, t is 0.5 and u is 0, so the beg of edge2
        // touches the inside of edge1: 224.
        const float t = ((c.y - d.y) * (c.x - a.x) - (c.y - a.y) * (c.x - d.x)) / det;
        const float u = ((c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x)) / det;
        if (t < -EDGE_EPS || t > 1 + EDGE_EPS || u < -EDGE_EPS || u > 1 + EDGE_EPS)
            return 1;
        if (inside(t) && inside(u))
            return 23;
        if (inside(t) && nearZero(u))
            return 224;
        if (inside(t) && nearOne(u))
            return 225;
        if (inside(u) && nearZero(t))
            return 222;
        if (inside(u) && nearOne(t))
            return 223;
        if ((nearZero(t) || nearOne(t)) && (nearZero(u) || nearOne(u)))
            return 21;
        // Reached only if t or u falls exactly on the border of a tolerance band, since the
        // comparisons in the helpers are strict.
        return 5;
    }

    // The edges are parallel from here on. If c is off the line through a and b, they cannot meet.
    if (std::fabs((b.y - a.y) * (c.x - a.x) - (c.y - a.y) * (b.x - a.x)) > EDGE_EPS)
        return 1;

    // Positions of c and d along edge1, with a at 0 and b at 1, taken from x unless edge1 is
    // nearly vertical. For (0,0)-(2,0) and (3,0)-(1,0) they are 1.5 and 0.5; sorted, lo = 0.5
    // gives the overlap code 3.
    float lo, hi;
    if (std::fabs(b.x - a.x) > EDGE_EPS)
    {
        lo = (c.x - a.x) / (b.x - a.x);
        hi = (d.x - a.x) / (b.x - a.x);
    }
    else
    {
        lo = (c.y - a.y) / (b.y - a.y);
        hi = (d.y - a.y) / (b.y - a.y);
    }
    if (lo > hi)
    {
        const float swap = lo;
        lo = hi;
        hi = swap;
    }

    if (lo <= -EDGE_EPS)
    {
        if (hi <= -EDGE_EPS)
            return 1;
        if (std::fabs(hi) <= EDGE_EPS)
            return 21;
        return 3;
    }
    if (std::fabs(lo) <= EDGE_EPS)
    {
        if (std::fabs(1 - hi) <= EDGE_EPS)
            return 4;
        return 3;
    }
    if (lo <= 1 - EDGE_EPS)
        return 3;
    if (std::fabs(lo - 1) <= EDGE_EPS)
        return 21;
    return 1;
}

// Puts out at angle phi from the direction a to b, measured at a. With a = (0, 0), b = (1, 0), phi
// = pi/2 and length 1 it gives (0, 1).
void MoleculeLayoutGraph::_calculatePos(float phi, const Vec2f& a, const Vec2f& b, Vec2f& out) const
{
    const float length = (keep_fixed_layout && _n_fixed > 0) ? 1.5f : 1.0f;
    const float theta = (b - a).tiltAngle() + phi;
    out.set(a.x + length * fcos(theta), a.y + length * fsin(theta));
}

// Bisects curveEquationEven on [a, b]. The ends must not have the same sign, or it throws. The
// bracket from _findAngles is about 0.0314 wide, so some 15 halvings reach the 1e-6 limit.
float MoleculeLayoutGraph::_dichotomy1(float a, float b, int m, float s)
{
    float fa = curveEquationEven(a, m, s);
    if (curveEquationEven(b, m, s) * fa > 0)
        throw Error("%s", "there are no roots");
    while (true)
    {
        const float mid = (a + b) * 0.5f;
        const float g = curveEquationEven(mid, m, s);
        if (mid - a < 1e-6f)
            return mid;
        if (g * fa < 0)
            b = mid;
        else
        {
            a = mid;
            fa = g;
        }
    }
}

// The same bisection for curveEquationOdd, used when the chain has an odd number of inner
// vertices.
float MoleculeLayoutGraph::_dichotomy2(float a, float b, int m, float s)
{
    float fa = curveEquationOdd(a, m, s);
    if (curveEquationOdd(b, m, s) * fa > 0)
        throw Error("%s", "there are no roots");
    while (true)
    {
        const float mid = (a + b) * 0.5f;
        const float g = curveEquationOdd(mid, m, s);
        if (mid - a < 1e-6f)
            return mid;
        if (g * fa < 0)
            b = mid;
        else
        {
            a = mid;
            fa = g;
        }
    }
}

// Scans down from pi in steps of pi/100 for the first sign change, so the root found is
// the largest vertex angle below pi: the flattest curve that closes.
void MoleculeLayoutGraph::_findAngles(int k, float s, float& x, float& y)
{
    // k is the number of inner vertices and s the distance between the ends in edge lengths. The
    // results are the angle x at each inner vertex and the tilt y of the first edge, equal to k *
    // (pi - x) / 2. For k = 2 and x = 2*pi/3, y is pi/3, which is half a hexagon.
    const int m = k / 2;
    const bool odd = (k % 2) != 0;
    auto equation = [odd, m, s](float t) { return odd ? curveEquationOdd(t, m, s) : curveEquationEven(t, m, s); };

    const double step = 0.031415926535897934;
    // Both bounds are lowered before the first test, so the first interval is about 3.1102 to
    // 3.1416 and pi itself is not tested.
    float lo = 3.1415915f;
    float hi = 3.1730075f;
    int counter = 0;
    while (true)
    {
        lo = static_cast<float>(lo - step);
        // Chains with more than three inner vertices give up below pi/2. Shorter ones may go on to
        // sharper angles, where the step counter bounds the loop.
        if (lo < 1.570797326794894 && k > 3)
            throw Error("%s", "there are no roots");
        counter++;
        if (counter > 200)
            throw Error("_findAngles: no root found (k=%d, s=%.4f)", k, s);
        hi = static_cast<float>(hi - step);
        if (equation(lo) * equation(hi) > 0)
            continue;
        break;
    }

    if (odd)
    {
        x = _dichotomy2(lo, hi, m, s);
        y = static_cast<float>((2 * m + 1) * (PI - x) / 2);
    }
    else
    {
        x = _dichotomy1(lo, hi, m, s);
        y = static_cast<float>(m * (PI - x));
    }
}

// Uses an identity mapping, so the chain holds vertex indices of this graph directly.
bool MoleculeLayoutGraph::_drawRegularCurve(const Array<int>& chain, int beg, int end, float length, bool ccw, int type)
{
    Array<int> mapping;
    mapping.resize(vertexEnd());
    for (int i = 0; i < mapping.size(); i++)
        mapping[i] = i;
    return _drawRegularCurveEx(chain, beg, end, length, ccw, type, mapping);
}

bool MoleculeLayoutGraph::_drawRegularCurveEx(const Array<int>& chain, int beg, int end, float length, bool ccw,
                                               int type, const Array<int>& mapping)
{
    const Vec2f p0 = getPos(mapping.at(beg));
    const Vec2f q0 = getPos(mapping.at(end));
    const float d = Vec2f::dist(p0, q0);
    const int n = chain.size();
    // A chain of n - 1 edges cannot span a distance as long as its total length. With n = 4 and
    // length 1 the ends must be less than 3 apart; otherwise nothing is changed and false is
    // returned.
    if (d > (n - 1) * length - 1e-6f)
        return false;

    const int k = n - 2;
    float x = 0, y = 0;
    _findAngles(k, d / length, x, y);
    const int m = k / 2;

    Array<Vec2f> local;
    local.resize(n);
    Vec2f p(0, 0);
    // Works in a frame with beg at the origin and end at (d, 0). Adding i * x and flipping the
    // sign on odd steps equals the direction y - i * (pi - x), so each edge turns by the same
    // exterior angle.
    for (int i = 0; i < m; i++)
    {
        const float theta = i * x + y;
        const float sigma = (i % 2 == 0) ? 1.0f : -1.0f;
        p += Vec2f(fcos(theta), fsin(theta)) * (sigma * length);
        local[i + 1] = p;
    }
    // With an odd number of inner vertices the middle one belongs to neither half. The half angle
    // x / 2 puts it on the axis of symmetry.
    if (k % 2 != 0)
        local[m + 1] = p + Vec2f(fsin(x / 2), fcos(x / 2)) * length;
    Vec2f q(d, 0);
    // Builds the mirrored half backwards from the far end, filling the indices from n - 2
    // downwards.
    for (int j = 0; j < m; j++)
    {
        const float theta = j * x + y;
        const float tau = (j % 2 == 0) ? 1.0f : -1.0f;
        q += Vec2f(-fcos(theta), fsin(theta)) * (tau * length);
        local[n - 2 - j] = q;
    }

    // Cosine and sine of the direction from beg to end. If the two coincide there is no direction,
    // and the local axes are kept.
    float g = 1, h = 0;
    if (d > 1e-6f)
    {
        g = (q0.x - p0.x) / d;
        h = (q0.y - p0.y) / d;
    }
    // The first and last chain entries are not moved. ccw keeps the local y and so picks the left
    // side of the line from beg to end; otherwise the curve is mirrored to the right.
    for (int i = 1; i < n - 1; i++)
    {
        float px = local[i].x;
        float py = ccw ? local[i].y : -local[i].y;
        getPos(mapping.at(chain[i])).set(px * g - py * h + p0.x, py * g + px * h + p0.y);
    }

    for (int l = 0; l < n - 1; l++)
    {
        if (l > 0)
            setVertexType(mapping.at(chain[l]), type);
        const int e = findEdgeIndex(mapping.at(chain[l]), mapping.at(chain[l + 1]));
        if (e >= 0)
            setEdgeType(e, type);
    }
    return true;
}

// Sums the cross products of successive corners, whose sign tells the winding. A positive sum
// gives -1; a negative or zero sum gives 1.
int MoleculeLayoutGraph::_getCycleDirection(const Cycle& cycle) const
{
    float sum = 0;
    const int n = cycle.vertexCount();
    for (int i = 0; i < n; i++)
        sum += Vec2f::cross(getPos(cycle.getVertex(i)), getPos(cycle.getVertexCyclic(i + 1)));
    return sum > 0 ? -1 : 1;
}

// Compares how far along the edge v lies in x and in y. For the edge (0,0)-(2,2) and v at (1,
// 1.05), the fractions 0.5 and 0.525 differ by less than 0.05, so v is on it. Very short,
// near-vertical and near-horizontal edges are handled first, since a fraction there would divide
// by almost zero.
bool MoleculeLayoutGraph::_isVertexOnEdge(int v, int a, int b) const
{
    const Vec2f& pv = getPos(v);
    const Vec2f& pa = getPos(a);
    const Vec2f& pb = getPos(b);
    const float dx = pb.x - pa.x;
    const float dy = pb.y - pa.y;
    const float px = pv.x - pa.x;
    const float py = pv.y - pa.y;
    const float eps = ON_EDGE_EPS;

    if (dx * dx + dy * dy < eps)
        return px * px + py * py < eps;
    if (std::fabs(dx) < eps)
        return std::fabs(px) <= eps && py / dy > -eps && py / dy < 1 + eps;
    if (std::fabs(dy) < eps)
        return std::fabs(py) <= eps && px / dx > -eps && px / dx < 1 + eps;
    return std::fabs(px / dx - py / dy) < eps && px / dx > -eps && px / dx < 1 + eps;
}

bool MoleculeLayoutGraph::_isVertexOnSomeEdge(int v) const
{
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
    {
        const int type = getEdgeType(e);
        if (type != LAYOUT_INTERNAL && type != LAYOUT_BOUNDARY)
            continue;
        const Edge& edge = getEdge(e);
        // An edge that ends in v would always match, so it has to be left out.
        if (edge.beg == v || edge.end == v)
            continue;
        if (_isVertexOnEdge(v, edge.beg, edge.end))
            return true;
    }
    return false;
}

// Moves the edge sideways by d, to the right of beg to end if d is positive: (0,0)-(2,0) with d =
// 0.5 moves by (0, -0.5). The ends must be apart, because the shift is divided by the edge length.
void MoleculeLayoutGraph::_shiftEdge(int e, float d)
{
    const Edge& edge = getEdge(e);
    const Vec2f a = getPos(edge.beg);
    const Vec2f b = getPos(edge.end);
    const float length = Vec2f::dist(a, b);
    const Vec2f shift = Vec2f(b.y - a.y, a.x - b.x) * d / length;
    getPos(edge.beg) += shift;
    getPos(edge.end) += shift;
}
