/*
 * Answers what lies outside a drawn cycle or around a vertex, and uses this to find the cycle that
 * encloses the whole graph. Point tests cast a ray and count the cycle sides it crosses, an even
 * count meaning outside. Around a vertex, the neighbours are sorted by direction into gaps, and
 * the angle left over by a chosen gap is derived from the same record. The cycle callback rejects
 * a candidate as soon as something sticks out, and writes boundary and internal types only for one
 * that passes.
 */
#include <cmath>

#include "layout/layout_geometry.h"
#include "layout/layout_random.h"
#include "layout/molecule_layout_graph.h"

using namespace velmor;

namespace
{
    const double PI = 3.14159265358979323846;
    const int OUTSIDE_SEED = 931170242;
}

void MoleculeLayoutGraph::_collectGaps(int v, VertexGaps& gaps) const
{
    gaps.neighbors.clear();
    gaps.angles.clear();
    gaps.outside.clear();

    const Vertex& vertex = getVertex(v);
    const Vec2f& center = getPos(v);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int w = vertex.neiVertex(i);
        gaps.neighbors.push(w);
        gaps.angles.push((getPos(w) - center).tiltAngle2());
    }

    // An exchange sort with a strict comparison: equal directions keep neighbour order.
    const int d = gaps.neighbors.size();
    for (int i = 0; i < d; i++)
        for (int j = i + 1; j < d; j++)
            if (gaps.angles[j] < gaps.angles[i])
            {
                gaps.angles.swap(i, j);
                gaps.neighbors.swap(i, j);
            }

    // Gap k lies between sorted neighbours k and k + 1, and the last one wraps round to the first.
    // Directions of 0 and 90 degrees give probes at 45 and, by adding half a turn, at 225; a
    // single neighbour is probed on its opposite side.
    for (int k = 0; k < d; k++)
    {
        float beta;
        if (k < d - 1)
            beta = (gaps.angles[k] + gaps.angles[k + 1]) * 0.5f;
        else
            beta = static_cast<float>(static_cast<double>(gaps.angles[d - 1] + gaps.angles[0]) * 0.5 + PI);
        const Vec2f probe = center + Vec2f(static_cast<float>(std::cos(beta)), static_cast<float>(std::sin(beta))) * 0.2f;
        gaps.outside.push(_isPointOutside(probe) ? 1 : 0);
    }
}

float MoleculeLayoutGraph::_occupiedAngle(const VertexGaps& gaps, int k, int& first, int& second)
{
    // The result is the full turn less gap k, swept counterclockwise from first to second. With
    // directions 0 and 90 degrees, gap 0 gives 270 and gap 1 gives 90. The record must hold at
    // least one neighbour.
    const int d = gaps.neighbors.size();
    if (k < d - 1)
    {
        first = gaps.neighbors[k + 1];
        second = gaps.neighbors[k];
        return static_cast<float>(2 * PI - (gaps.angles[k + 1] - gaps.angles[k]));
    }
    first = gaps.neighbors[0];
    second = gaps.neighbors[d - 1];
    return gaps.angles[d - 1] - gaps.angles[0];
}

bool MoleculeLayoutGraph::_isPointOutsideCycleEx(const Cycle& cycle, const Vec2f& p, const Array<int>& mapping) const
{
    // The fixed seed makes the answer repeatable for the same input.
    LayoutRandom rand(OUTSIDE_SEED);
    const int n = cycle.vertexCount();
    for (int attempt = 0; attempt < 50; attempt++)
    {
        const float dx = (static_cast<float>(rand.nextDouble()) - 0.5f) * 2;
        const float dy = (static_cast<float>(rand.nextDouble()) - 0.5f) * 2;
        if (n == 0)
            return true;

        int count = 0;
        bool throughEnd = false;
        for (int k = 0; k < n && !throughEnd; k++)
        {
            const Vec2f& q1 = getPos(mapping.at(cycle.getVertex(k)));
            const Vec2f& q2 = getPos(mapping.at(cycle.getVertexCyclic(k + 1)));
            const int result = rayCrossesSegment(dx, dy, p, q1, q2, true);
            // A ray through a corner could count two sides or none, so the attempt is dropped and
            // another direction drawn.
            if (result == -1)
                throughEnd = true;
            else if (result == 1)
                count++;
        }
        if (!throughEnd)
            return count % 2 == 0;
    }
    // A point with no usable ray in 50 attempts counts as not outside.
    return false;
}

bool MoleculeLayoutGraph::_border_cb(Graph& /*graph*/, const Array<int>& vertices, const Array<int>& edges, void* context)
{
    MoleculeLayoutGraph& self = *static_cast<MoleculeLayoutGraph*>(context);
    const Cycle cycle(vertices, edges);

    Array<int> onCycle;
    onCycle.expandFill(self.vertexEnd(), 0);
    for (int i = 0; i < vertices.size(); i++)
        onCycle.at(vertices[i]) = 1;
    Array<int> edgeOnCycle;
    edgeOnCycle.expandFill(self.edgeEnd(), 0);
    for (int i = 0; i < edges.size(); i++)
        edgeOnCycle.at(edges[i]) = 1;

    for (int v = self.vertexBegin(); v != self.vertexEnd(); v = self.vertexNext(v))
        if (!onCycle[v] && self._isPointOutsideCycle(cycle, self.getPos(v)))
            return true;
    // Vertices alone are not enough: an edge across the mouth of a concave cycle has both ends on
    // it, yet its middle lies outside.
    for (int e = self.edgeBegin(); e != self.edgeEnd(); e = self.edgeNext(e))
    {
        if (edgeOnCycle[e])
            continue;
        const Edge& edge = self.getEdge(e);
        const Vec2f middle = self.getPos(edge.end) * 0.5f + self.getPos(edge.beg) * 0.5f;
        if (self._isPointOutsideCycle(cycle, middle))
            return true;
    }

    // Types change only after both checks, so a rejected cycle leaves them untouched. Internal
    // goes first because the boundary marks overwrite it.
    for (int v = self.vertexBegin(); v != self.vertexEnd(); v = self.vertexNext(v))
        self.setVertexType(v, LAYOUT_INTERNAL);
    for (int e = self.edgeBegin(); e != self.edgeEnd(); e = self.edgeNext(e))
        self.setEdgeType(e, LAYOUT_INTERNAL);
    for (int i = 0; i < vertices.size(); i++)
        self.setVertexType(vertices[i], LAYOUT_BOUNDARY);
    for (int i = 0; i < edges.size(); i++)
        self.setEdgeType(edges[i], LAYOUT_BOUNDARY);
    return false;
}
