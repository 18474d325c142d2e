/*
 * Traces the outer contour of the drawing as a list of points, and gives undrawn edges between
 * drawn vertices their place. The contour walk goes from vertex to vertex, but where the edge
 * underfoot is crossed by another it records the crossing point and turns onto that other edge, so
 * it follows the picture and not just the bonds. The edge routine shifts edges apart until the
 * intersection test reports no contact it handles or the shift limit is reached.
 */
#include "base/cancellation_handler.h"
#include "layout/molecule_layout_graph.h"

using namespace velmor;

namespace
{
    const float TWO_PI_F = 6.2831855f;
    // Each shift moves an edge by 0.2; past this many per edge the contacts are left.
    const int MAX_SHIFTS_PER_EDGE = 100;
}

void MoleculeLayoutGraph::_buildOutline()
{
    const int edges = edgeCount();
    int s = -1;
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        if (s < 0 || getPos(v).y < getPos(s).y)
            s = v;
    if (_outline == nullptr)
        _outline.reset(new Array<Vec2f>());
    else
        _outline->clear();
    if (s < 0)
        return;

    // The start is a lowest vertex, so its neighbours lie between 0 and half a turn and can be
    // measured from the positive x axis.
    float rho = 0;
    Vec2f prev = getPos(s);
    int v = s;
    for (int step = 0; step < 4 * edges + 20; step++)
    {
        if (v == s && _outline->size() > 0)
            break;
        const Vec2f p = getPos(v);
        if (v != s)
            rho = (prev - p).tiltAngle2();
        _outline->push(p);

        const Vertex& vertex = getVertex(v);
        int chosen = -1;
        int chosen_edge = -1;
        float best = 0;
        // On a unit square entered at (0,0), the neighbours (1,0) and (0,1) give 0 and a quarter
        // turn, so (0,1) is taken and the walk runs clockwise with the outside on its left.
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            float alpha = (getPos(vertex.neiVertex(i)) - p).tiltAngle2() - rho;
            // Without this snap, rounding could turn the way back into almost a full turn, which
            // would then win as the largest angle.
            if (alpha < 1e-6f && alpha > -1e-6f)
                alpha = 0;
            if (alpha < 0)
                alpha += TWO_PI_F;
            if (alpha > best)
            {
                best = alpha;
                chosen = vertex.neiVertex(i);
                chosen_edge = vertex.neiEdge(i);
            }
        }
        if (chosen < 0)
            break;

        Vec2f x = p;
        Vec2f t = getPos(chosen);
        int target = chosen;
        int walked_before = -1;
        int e = chosen_edge;
        for (int guard = 0; guard < 2 * edges + 10; guard++)
        {
            float nearest = 10001;
            int crossing = -1;
            Vec2f y;
            for (int k = edgeBegin(); k != edgeEnd(); k = edgeNext(k))
            {
                // Both edges that meet at x are skipped, or the crossing just recorded could be
                // found again.
                if (k == walked_before || k == e)
                    continue;
                const Edge& ke = getEdge(k);
                Vec2f point;
                if (!Vec2f::intersection(x, t, getPos(ke.beg), getPos(ke.end), point))
                    continue;
                const float d = Vec2f::dist(point, x);
                if (d > 1e-4f && d < nearest)
                {
                    nearest = d;
                    crossing = k;
                    y = point;
                }
            }
            if (nearest >= 10000)
                break;
            _outline->push(y);
            const Edge& ce = getEdge(crossing);
            const float back = (x - y).tiltAngle2();
            float a1 = (getPos(ce.beg) - y).tiltAngle2() - back;
            float a2 = (getPos(ce.end) - y).tiltAngle2() - back;
            if (a1 < 0)
                a1 += TWO_PI_F;
            if (a2 < 0)
                a2 += TWO_PI_F;
            // Walking right, the way back lies at 180 degrees; ends above and below then get 270
            // and 90, so the walk turns up, to its left.
            target = a1 > a2 ? ce.beg : ce.end;
            x = y;
            t = getPos(target);
            walked_before = e;
            e = crossing;
        }
        prev = p;
        v = target;
    }
}

void MoleculeLayoutGraph::_attachCrossingEdges()
{
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
    {
        const Edge& edge = getEdge(e);
        if (!isVertexDrawn(edge.beg) || !isVertexDrawn(edge.end) || isEdgeDrawn(e))
            continue;
        int shifts = 0;
        bool again = true;
        while (again && shifts < MAX_SHIFTS_PER_EDGE)
        {
            again = false;
            for (int k = edgeBegin(); k != edgeEnd(); k = edgeNext(k))
            {
                if (k == e || !isEdgeDrawn(k))
                    continue;
                const int code = _calcIntersection(e, k);
                if (code == 222 || code == 223)
                    _shiftEdge(k, 0.2f);
                else if (code == 224 || code == 225 || code == 3 || code == 4)
                    _shiftEdge(e, 0.2f);
                else
                    continue;
                shifts++;
                again = true;
                // The scan starts over after a shift, because the moved edge may now touch edges
                // already passed.
                break;
            }
            if (cancellation_handler != nullptr && again && cancellation_handler->isCancelled())
                throw Error("Molecule layout has been cancelled: %s", cancellation_handler->cancelledRequestMessage());
        }
        // Reached when the shift limit runs out too, so a crossing edge may still have contacts.
        setEdgeType(e, LAYOUT_CROSSING);
    }
}
