/*
 * Keeps a piece of a drawing in its own frame, where the chord from start to finish is the unit x
 * axis, and maps it back onto two movable points of a shared array. The constructor derives the
 * frame positions and a small enclosing circle; position queries read the current points, so a
 * shift shows at once. Stretch pull and radius use the recorded length, which after construction
 * changes only in updateStartFinish. The component number has to be set before
 * set_start_finish_number, which reads it.
 */
#include "layout/molecule_layout_smoothing_segment.h"

#include <algorithm>
#include <utility>

#include "layout/molecule_layout_graph_smart.h"

using namespace velmor;

MoleculeLayoutSmoothingSegment::MoleculeLayoutSmoothingSegment(MoleculeLayoutGraphSmart& graph, Array<Vec2f>& points,
                                                               int start_index, int finish_index)
    : _length(0), _finish(-1), _start(-1), _points(&points), _start_index(start_index), _finish_index(finish_index),
      _center(0, 0), _layout_component_number(-1), _square(0), _radius(0), _graph(&graph)
{
    const Vec2f s = startPoint();
    const Vec2f f = finishPoint();
    _length = Vec2f::dist(s, f);
    _relative_pos.expandFill(graph.vertexEnd(), Vec2f(0, 0));

    // A vertex of degree 1 marks an open chain, which is spread evenly along the chord whatever
    // its drawn positions; without one, the drawn positions are converted into the frame.
    int first_end = -1;
    for (int v = graph.vertexBegin(); v != graph.vertexEnd() && first_end < 0; v = graph.vertexNext(v))
        if (graph.getVertex(v).degree() == 1)
            first_end = v;
    if (first_end >= 0)
    {
        Array<int> path;
        path.push(first_end);
        const Vertex& start = graph.getVertex(first_end);
        path.push(start.neiVertex(start.neiBegin()));
        const int m = graph.vertexCount();
        // The two vertices already in path let each step leave out the neighbour it came from. The
        // size limit also ends a walk that runs into a cycle.
        while (path.size() < m)
        {
            const Vertex& last = graph.getVertex(path.top());
            int next = -1;
            for (int k = last.neiBegin(); k != last.neiEnd() && next < 0; k = last.neiNext(k))
                if (last.neiVertex(k) != path[path.size() - 2])
                    next = last.neiVertex(k);
            // Not a simple path: keep what was walked.
            if (next < 0)
                break;
            path.push(next);
        }
        for (int k = 0; k < path.size(); k++)
            _relative_pos[path[k]] = Vec2f(m > 1 ? (float)k / (float)(m - 1) : 0.0f, 0.0f);
    }
    else
    {
        const Vec2f chord = f - s;
        const float l2 = chord.x * chord.x + chord.y * chord.y;
        // As a complex number this is 1 / chord, so one rotation both turns and scales. For chord
        // (0, 2) the inverse is (0, -0.5), which takes the finish offset (0, 2) to (1, 0). A zero
        // chord gives a zero inverse and puts the vertices at the origin.
        const Vec2f inverse_chord(l2 > 0 ? chord.x / l2 : 0.0f, l2 > 0 ? -chord.y / l2 : 0.0f);
        for (int v = graph.vertexBegin(); v != graph.vertexEnd(); v = graph.vertexNext(v))
        {
            Vec2f p = graph.getPos(v) - s;
            p.rotate(inverse_chord);
            _relative_pos[v] = p;
        }
    }

    // The centre minimises the radius: nested ternary searches over the box spanned by the
    // relative positions and the origin.
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (int v = graph.vertexBegin(); v != graph.vertexEnd(); v = graph.vertexNext(v))
    {
        x0 = std::min(x0, _relative_pos[v].x);
        x1 = std::max(x1, _relative_pos[v].x);
        y0 = std::min(y0, _relative_pos[v].y);
        y1 = std::max(y1, _relative_pos[v].y);
    }
    float best_x = x1;
    // The radius is a maximum of distances and so convex in the centre, which is why dropping the
    // outer third on the worse side keeps a minimum. The best radius per y is convex too, so the
    // outer loop can search the same way.
    auto inner = [&](float y, float& out_x) {
        float a = x0, b = x1;
        while (b - a > 1e-6f)
        {
            const float w = (b - a) / 3;
            const float xa = a + w;
            const float xb = xa + w;
            if (calc_radius(Vec2f(xa, y)) > calc_radius(Vec2f(xb, y)))
                a = xa;
            else
                b = xb;
            // Float steps can stall on wide boxes; a range that no longer shrinks is done.
            if (w == 0)
                break;
        }
        out_x = b;
        return calc_radius(Vec2f(b, y));
    };
    // A flat piece needs the x search alone: a chain spread from 0 to 1 gets a centre near x = 0.5
    // and a radius near 0.5.
    if (y1 - y0 <= 1e-6f)
        inner(y1, best_x);
    else
        while (y1 - y0 > 1e-6f)
        {
            const float m = (y1 - y0) / 3;
            const float ya = y0 + m;
            const float yb = ya + m;
            float xa_found, xb_found;
            const float ra = inner(ya, xa_found);
            const float rb = inner(yb, xb_found);
            best_x = xb_found;
            if (ra > rb)
                y0 = ya;
            else
                y1 = yb;
            if (m == 0)
                break;
        }
    _center = Vec2f(best_x, y1);
    _radius = calc_radius(_center);
    _square = 0;
}

MoleculeLayoutSmoothingSegment::MoleculeLayoutSmoothingSegment(MoleculeLayoutSmoothingSegment&& other) noexcept
    : _length(other._length), _relative_pos(std::move(other._relative_pos)), _finish(other._finish),
      _start(other._start), _points(other._points),
      _start_index(other._start_index), _finish_index(other._finish_index), _center(other._center),
      _layout_component_number(other._layout_component_number), _square(other._square), _radius(other._radius),
      _graph(other._graph)
{
}

Vec2f MoleculeLayoutSmoothingSegment::_getPosition(Vec2f q) const
{
    // The chord is not normalised, so the rotation also scales. With start (1, 1) and finish (1,
    // 3), q = (0.5, 0) becomes (0, 1) and then (1, 2).
    q.rotate(finishPoint() - startPoint());
    return q + startPoint();
}

Vec2f MoleculeLayoutSmoothingSegment::getPosition(int v) const
{
    return _getPosition(_relative_pos.at(v));
}

Vec2f MoleculeLayoutSmoothingSegment::getCenter() const
{
    return _getPosition(_center);
}

float MoleculeLayoutSmoothingSegment::getLengthCoef() const
{
    const float c = Vec2f::dist(startPoint(), finishPoint());
    const float k = _graph->vertexCount() > 2 ? 5.0f : 1.0f;
    // Positive when the chord is shorter than recorded, negative when longer: a four-vertex piece
    // of length 3 squeezed to 2 gives 5 * 1 / 2 = 2.5.
    return k * (_length - c) / c;
}

float MoleculeLayoutSmoothingSegment::get_min_x() const
{
    float r = 1000000;
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
        r = std::min(r, getPosition(v).x);
    return r;
}

float MoleculeLayoutSmoothingSegment::get_max_x() const
{
    float r = -1000000;
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
        r = std::max(r, getPosition(v).x);
    return r;
}

float MoleculeLayoutSmoothingSegment::get_min_y() const
{
    float r = 1000000;
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
        r = std::min(r, getPosition(v).y);
    return r;
}

float MoleculeLayoutSmoothingSegment::get_max_y() const
{
    float r = -1000000;
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
        r = std::max(r, getPosition(v).y);
    return r;
}

// Measured in the frame, where the chord is 1; get_radius scales the stored result by the recorded
// length.
float MoleculeLayoutSmoothingSegment::calc_radius(Vec2f q) const
{
    float r = 0;
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
        r = std::max(r, Vec2f::dist(q, _relative_pos[v]));
    return r;
}

void MoleculeLayoutSmoothingSegment::inverse()
{
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
        _relative_pos[v].y = -_relative_pos[v].y;
}

void MoleculeLayoutSmoothingSegment::shiftStartBy(Vec2f d)
{
    // The array is shared, so another segment holding the same index moves too; _length keeps its
    // old value.
    _points->at(_start_index) += d;
}

void MoleculeLayoutSmoothingSegment::shiftFinishBy(Vec2f d)
{
    _points->at(_finish_index) += d;
}

void MoleculeLayoutSmoothingSegment::updateStartFinish()
{
    // Makes the current distance the rest length, so getLengthCoef gives 0 until the chord changes
    // again.
    _length = Vec2f::dist(startPoint(), finishPoint());
}

void MoleculeLayoutSmoothingSegment::set_start_finish_number(int a, int b)
{
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
    {
        // The arguments are matched through the external index, while _start and _finish hold this
        // graph's own indices. An argument without a match leaves the earlier value, -1 after
        // construction.
        if (_graph->getVertexExtIdx(v) == a)
            _start = v;
        if (_graph->getVertexExtIdx(v) == b)
            _finish = v;
    }
    // Without a component number the ends are pinned to the chord's ends, before the sum below so
    // that the centre and radius include them.
    if (_layout_component_number == -1)
    {
        if (_start >= 0)
            _relative_pos[_start] = Vec2f(0, 0);
        if (_finish >= 0)
            _relative_pos[_finish] = Vec2f(1, 0);
    }
    Vec2f sum(0, 0);
    int count = 0;
    for (int v = _graph->vertexBegin(); v != _graph->vertexEnd(); v = _graph->vertexNext(v))
    {
        sum += _relative_pos[v];
        count++;
    }
    // The mean of the positions replaces the constructor's minimising centre, so the radius must
    // be taken again around it.
    _center = count > 0 ? sum * (1.0f / (float)count) : Vec2f(0, 0);
    _radius = calc_radius(_center);
    calculate_square();
}

void MoleculeLayoutSmoothingSegment::calculate_square()
{
    _square = _layout_component_number == -1 ? 0.0f : _graph->_get_square();
}

bool MoleculeLayoutSmoothingSegment::can_touch_to(const MoleculeLayoutSmoothingSegment& other) const
{
    const Vec2f a = (startPoint() + finishPoint()) * 0.5f;
    const Vec2f b = (other.startPoint() + other.finishPoint()) * 0.5f;
    // The circles sit at the chord midpoints, not at getCenter. Radii of 1 and 2 pass up to and
    // including a midpoint distance of 3.
    return Vec2f::dist(a, b) <= get_radius() + other.get_radius();
}
