#include <algorithm>
#include <cmath>
#include <vector>

#include "base/profiling_system.h"
#include "base/ptr_reusable_pool.h"
#include "graph/graph_cycle_enumerator.h"
#include "layout/attachment_layout.h"
#include "layout/layout_geometry.h"
#include "layout/molecule_layout_graph_simple.h"
#include "layout/molecule_layout_graph_smart.h"
#include "layout/pattern_layout_finder.h"

using namespace velmor;

using CyclePool = PtrReusablePool<MoleculeLayoutGraph::Cycle>;

namespace
{
    // Atoms laid on each other spoil a drawing more than a stretched or crossing bond.
    const int CLOSE_PAIR_FAULTS = 20;
}

void MoleculeLayoutGraphSmart::calcMorganCode()
{
    _calcMorganCodes();
}

void MoleculeLayoutGraphSmart::_assignRelativeCoordinates(int& fixed_component, const MoleculeLayoutGraph& supergraph)
{
    VELMOR_PROFILING_TIMER(assign_timer, "_assignRelativeCoordinates");
    if (isSingleEdge())
    {
        _assignRelativeSingleEdge(fixed_component, supergraph);
        return;
    }

    if (fixed_component != 0)
    {
        for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
            getPos(v) = supergraph.getPos(getVertexExtIdx(v));
        GraphCycleEnumerator enumerator(*this);
        enumerator.context = this;
        enumerator.cb_handle_cycle = _border_cb;
        if (enumerator.process())
            return;
        fixed_component = 0;
    }
    else if (PatternLayoutFinder::tryToFindPattern(*this))
        return;

    // Kept for the simple drawing, should the lattice drawing of the ring system fail.
    Array<Vec2f> start_pos;
    Array<int> start_vertex_type, start_edge_type;
    for (int v = 0; v < vertexEnd(); v++)
    {
        start_pos.push(hasVertex(v) ? getPos(v) : Vec2f(0, 0));
        start_vertex_type.push(hasVertex(v) ? getVertexType(v) : 0);
    }
    for (int e = 0; e < edgeEnd(); e++)
        start_edge_type.push(hasEdge(e) ? getEdgeType(e) : 0);

    CyclePool pool;
    for (int j = 0; j < sssrCount(); j++)
    {
        const int idx = pool.add();
        pool.at(idx).copy(sssrEdges(j), *this);
        pool.at(idx).normalizeOrder();
    }

    Array<interval> intervals;
    while (!pool.isEmpty())
    {
        int chosen = -1;
        long long chosen_weight = 0;
        for (int i = pool.begin(); i != pool.end(); i = pool.next(i))
        {
            Cycle& cycle = pool.at(i);
            long long free_edges = 0;
            for (int j = 0; j < cycle.vertexCount(); j++)
                if (_edge_group.at(cycle.getEdge(j)) == -1)
                    free_edges++;
            const long long weight = free_edges * cycle.vertexCount();
            cycle.calcMorganCode(*this);
            if (chosen < 0 || weight < chosen_weight ||
                (weight == chosen_weight && cycle.morganCode() > pool.at(chosen).morganCode()))
            {
                chosen = i;
                chosen_weight = weight;
            }
        }

        if (chosen_weight > 0)
        {
            bool split = false;
            for (int k = 0; k < _edge_group_count && !split; k++)
            {
                intervals.clear();
                _get_toches_to_component(pool.at(chosen), k, intervals);
                if (intervals.size() < 2)
                    continue;
                split = true;
                _splitCycle(pool, chosen, k, intervals);
            }
            if (!split)
                _assignEveryCycle(pool.at(chosen));
        }
        pool.remove(chosen);
    }

    const int faults = _drawingFaults(*this, 1.0f);
    if (faults == 0)
        return;
    // Fitting drawn pieces rigidly onto a lattice polygon can stretch bonds or lay rings on
    // each other (bridged systems, rings fused into macrocycles). The simple drawing of the
    // same system is taken instead when it has fewer faults.
    Array<Vec2f> smart_pos;
    for (int v = 0; v < vertexEnd(); v++)
        smart_pos.push(hasVertex(v) ? getPos(v) : Vec2f(0, 0));
    const int smart_first = _first_vertex_idx;
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
    {
        getPos(v) = start_pos[v];
        setVertexType(v, start_vertex_type[v]);
    }
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
        setEdgeType(e, start_edge_type[e]);
    int simple_fixed = fixed_component;
    _drawWithSimpleLayout(simple_fixed);
    if (_drawingFaults(*this, 1.0f) < faults)
        return;
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
    {
        getPos(v) = smart_pos[v];
        setVertexType(v, LAYOUT_DRAWN);
    }
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
        setEdgeType(e, LAYOUT_DRAWN);
    _first_vertex_idx = smart_first;
}

int MoleculeLayoutGraphSmart::_drawingFaults(const MoleculeLayoutGraph& g, float bond_length)
{
    // The positions are read once; a pair is only handed to the exact tests when the cheap
    // rejections that those tests start with do not settle it, so the count is the one the
    // plain all-pairs loops give. Bonds and atoms are swept in order of x, where every test
    // is symmetric in the pair; with a position that is not finite the plain loops run.
    std::vector<Vec2f> pos(g.vertexEnd());
    std::vector<int> atoms;
    atoms.reserve(g.vertexCount());
    bool finite = true;
    for (int v = g.vertexBegin(); v != g.vertexEnd(); v = g.vertexNext(v))
    {
        pos[v] = g.getPos(v);
        atoms.push_back(v);
        finite = finite && std::isfinite(pos[v].x) && std::isfinite(pos[v].y);
    }

    struct Segment
    {
        int beg;
        int end;
        float min_x, max_x, min_y, max_y;
    };
    std::vector<Segment> segments;
    segments.reserve(g.edgeCount());
    int faults = 0;
    for (int e = g.edgeBegin(); e != g.edgeEnd(); e = g.edgeNext(e))
    {
        const Edge& edge = g.getEdge(e);
        const Vec2f& a = pos[edge.beg];
        const Vec2f& b = pos[edge.end];
        const float d = exactDist(a, b);
        if (!(d >= 0.95f * bond_length && d <= 1.05f * bond_length))
            faults++;
        segments.push_back(Segment{edge.beg, edge.end, std::fmin(a.x, b.x), std::fmax(a.x, b.x), std::fmin(a.y, b.y),
                                   std::fmax(a.y, b.y)});
    }
    if (finite)
    {
        std::sort(segments.begin(), segments.end(), [](const Segment& s, const Segment& t) { return s.min_x < t.min_x; });
        std::sort(atoms.begin(), atoms.end(), [&pos](int a, int b) { return pos[a].x < pos[b].x; });
    }
    // The box test of Vec2f::segmentsIntersectInternal, which answers false when it fails;
    // once a later bond starts right of this one's end, so do all after it.
    const float eps = 0.001f;
    for (size_t i = 0; i < segments.size(); i++)
    {
        const Segment& s = segments[i];
        for (size_t j = i + 1; j < segments.size(); j++)
        {
            const Segment& t = segments[j];
            if (t.min_x + eps > s.max_x)
            {
                if (finite)
                    break;
                continue;
            }
            if (s.min_x + eps > t.max_x || t.min_y + eps > s.max_y || s.min_y + eps > t.max_y)
                continue;
            if (s.beg == t.beg || s.beg == t.end || s.end == t.beg || s.end == t.end)
                continue;
            if (Vec2f::segmentsIntersectInternal(pos[s.beg], pos[s.end], pos[t.beg], pos[t.end]))
                faults++;
        }
    }
    // A pair at least the limit apart along x or y is at least that far apart.
    const float limit = 0.4f * bond_length;
    for (size_t i = 0; i < atoms.size(); i++)
    {
        const int a = atoms[i];
        for (size_t j = i + 1; j < atoms.size(); j++)
        {
            const int b = atoms[j];
            const float dx = pos[b].x - pos[a].x;
            const float dy = pos[b].y - pos[a].y;
            if (std::fabs(dx) >= limit || std::fabs(dy) >= limit)
            {
                if (finite && dx >= limit)
                    break;
                continue;
            }
            if (!(exactDist(pos[a], pos[b]) >= limit) && g.findEdgeIndex(a, b) < 0)
                faults += CLOSE_PAIR_FAULTS;
        }
    }
    return faults;
}

void MoleculeLayoutGraphSmart::_drawWithSimpleLayout(int& fixed_component)
{
    // The simple drawing runs on a copy whose records point at this graph's vertices.
    MoleculeLayoutGraphSimple simple;
    Array<int> mapping;
    simple.cloneLayoutGraph(*this, &mapping);
    simple.use_existing_direction = use_existing_direction;
    simple.keep_fixed_layout = keep_fixed_layout;
    simple.cancellation_handler = cancellation_handler;
    simple.ring_drawings = ring_drawings;
    simple._assignRelativeCoordinates(fixed_component, *this);
    Array<int> back;
    back.expandFill(vertexEnd(), -1);
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        back[v] = mapping.at(v);
    simple.copyLayoutTo(*this, back);
    _first_vertex_idx = simple.firstVertexIdx() >= 0 ? simple.getVertexExtIdx(simple.firstVertexIdx()) : vertexBegin();
}

void MoleculeLayoutGraphSmart::_splitCycle(PtrReusablePool<Cycle>& pool, int chosen, int group,
                                           const Array<interval>& intervals)
{
    // The new cycles are added after the chosen one is read: the pool may move its slots.
    Array<int> source_vertices;
    source_vertices.copy(pool.at(chosen).vertices());
    const int n = source_vertices.size();
    for (int i = 0; i < intervals.size(); i++)
    {
        Array<int> vertices;
        _search_path(source_vertices[intervals[i].right], source_vertices[intervals[i].left], vertices, group);
        for (int p = (intervals[i].left + 1) % n; p != intervals[i].right; p = (p + 1) % n)
            vertices.push(source_vertices[p]);
        const int q = vertices.size();
        Array<int> edges;
        bool closed = q >= 3;
        for (int m = 0; m < q && closed; m++)
        {
            const int e = findEdgeIndex(vertices[m], vertices[(m + 1) % q]);
            if (e < 0)
                closed = false;
            edges.push(e);
        }
        // A stretch whose path could not be closed into a ring is not drawn from here.
        if (!closed)
            continue;
        const int idx = pool.add();
        pool.at(idx).copy(vertices, edges);
    }
}

void MoleculeLayoutGraphSmart::_get_toches_to_component(const Cycle& cycle, int group, Array<interval>& out) const
{
    if (group < 0 || group >= _edge_group_count)
        return;
    const int n = cycle.vertexCount();
    auto touched = [&](int i) {
        const Vertex& vertex = getVertex(cycle.getVertex(i));
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
        {
            const int e = vertex.neiEdge(k);
            if (getEdgeType(e) != LAYOUT_NOT_DRAWN && _edge_group.at(e) == group)
                return true;
        }
        return false;
    };
    int start = -1;
    for (int i = 0; i < n && start < 0; i++)
        if (touched(i) && _edge_group.at(cycle.getEdge(i)) != group)
            start = i;
    out.clear();
    if (start < 0)
        return;
    int b = start;
    // Each pass advances past at least one position, so n passes bound the walk.
    for (int pass = 0; pass <= n; pass++)
    {
        int t = (b + 1) % n;
        while (!touched(t))
            t = (t + 1) % n;
        out.push(interval{b, t});
        int guard = 0;
        while (_edge_group.at(cycle.getEdge(t)) == group && guard++ < n)
            t = (t + 1) % n;
        if (t == start)
            return;
        b = t;
    }
}

void MoleculeLayoutGraphSmart::_search_path(int start, int finish, Array<int>& path, int group) const
{
    Array<int> previous;
    previous.expandFill(vertexEnd(), -2);
    Array<int> queue;
    queue.push(start);
    previous[start] = -1;
    for (int head = 0; head < queue.size(); head++)
    {
        const int v = queue[head];
        if (v == finish)
        {
            Array<int> reversed;
            for (int w = finish; w != -1; w = previous[w])
                reversed.push(w);
            for (int i = reversed.size() - 1; i >= 0; i--)
                path.push(reversed[i]);
            return;
        }
        const Vertex& vertex = getVertex(v);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
        {
            const int w = vertex.neiVertex(k);
            if (_edge_group.at(vertex.neiEdge(k)) != group || previous[w] != -2)
                continue;
            previous[w] = v;
            queue.push(w);
        }
    }
}

int MoleculeLayoutGraphSmart::_search_separated_component(const Cycle& cycle, Array<interval>& out) const
{
    for (int k = 0; k < _edge_group_count; k++)
    {
        _get_toches_to_component(cycle, k, out);
        if (out.size() >= 2)
            return k;
    }
    return -1;
}

void MoleculeLayoutGraphSmart::_layout_component(BiconnectedDecomposer& dec, PtrArray<MoleculeLayoutGraph>& components,
                                                 Array<int>& parent_component, Array<int>& fixed_components,
                                                 int vertex)
{
    AttachmentLayoutSmart att(dec, components, parent_component, *this, vertex);
    AttachmentSearch search(att, fixed_components);
    search.run();
    att.copyElementTypes();
}
