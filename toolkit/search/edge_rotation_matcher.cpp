// Conformational 3D match: align one chain bond, then turn each rotatable chain bond in
// breadth-first order so that a neighbour's projection meets its target.
#include "search/edge_rotation_matcher.h"

#include <cmath>

#include "base/transform3f.h"
#include "base/vec3f.h"
#include "graph/graph.h"
#include "graph/spanning_tree.h"
#include "search/graph_affine_matcher.h"

using namespace velmor;

namespace
{
    // acos stays finite and the turn stays defined near parallel projections.
    constexpr float MAX_COSINE = 0.999999f;
}

// Both callbacks start out null and scaling starts off; match() throws until cb_get_xyz is set.
// The graphs and the mapping array must outlive this object.
EdgeRotationMatcher::EdgeRotationMatcher(Graph& subgraph, Graph& supergraph, const int* mapping)
    : cb_get_xyz(nullptr), cb_is_rotatable(nullptr), scale_bond_lengths(false), _subgraph(subgraph),
      _supergraph(supergraph), _mapping(mapping)
{
}

// Picks the first edge that lies outside every ring, may turn and has both ends mapped; -1 sends
// match() to the rigid test. Both ends must be mapped because their images fix the first
// alignment.
int EdgeRotationMatcher::_findStartEdge(const Array<int>& inCycle) const
{
    for (int e = _subgraph.edgeBegin(); e != _subgraph.edgeEnd(); e = _subgraph.edgeNext(e))
    {
        if (inCycle[e])
            continue;
        if (cb_is_rotatable != nullptr && !cb_is_rotatable(_subgraph, e))
            continue;
        const Edge& edge = _subgraph.getEdge(e);
        if (_mapping[edge.beg] >= 0 && _mapping[edge.end] >= 0)
            return e;
    }
    return -1;
}

// Ratio of the mean bond lengths, target over query. Three query bonds summing to 3.0 and two
// target bonds summing to 3.0 give 1.5 / 1.0 = 1.5. A near-zero sum on either side, as in a graph
// without edges, yields 1, so neither division meets a zero.
float EdgeRotationMatcher::_scaleFactor() const
{
    // Every edge counts, mapped or not: the scale is a property of each drawing.
    auto lengthSum = [this](Graph& graph) {
        float sum = 0;
        for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
        {
            const Edge& edge = graph.getEdge(e);
            Vec3f a;
            Vec3f b;
            cb_get_xyz(graph, edge.beg, a);
            cb_get_xyz(graph, edge.end, b);
            sum += Vec3f::dist(a, b);
        }
        return sum;
    };
    const float sumQuery = lengthSum(_subgraph);
    const float sumTarget = lengthSum(_supergraph);
    if (sumQuery > 1e-6f && sumTarget > 1e-6f)
        return (sumTarget / _supergraph.edgeCount()) / (sumQuery / _subgraph.edgeCount());
    return 1;
}

// Lists bonds breadth-first through mapped vertices, each directed away from the start bond. The
// start bond enters both ways so that either side can turn about it. A chain 0-1-2-3 started at
// bond 1-2 (beg 1) gives 1 to 2, 2 to 1, 2 to 3, 1 to 0.
void EdgeRotationMatcher::_collectDirectedEdges(int start, Array<DirectedEdge>& out) const
{
    Array<char> taken;
    taken.expandFill(_subgraph.edgeEnd(), 0);
    const Edge& edge = _subgraph.getEdge(start);
    out.clear();
    out.push(DirectedEdge{start, edge.beg, edge.end});
    out.push(DirectedEdge{start, edge.end, edge.beg});
    for (int k = 0; k < out.size(); k++)
    {
        // Copied by value, because the push below may move the array's storage.
        const DirectedEdge entry = out[k];
        taken[entry.edge] = 1;
        const Vertex& vertex = _subgraph.getVertex(entry.to);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int e = vertex.neiEdge(i);
            const int other = vertex.neiVertex(i);
            if (taken[e] || _mapping[other] < 0)
                continue;
            taken[e] = 1;
            out.push(DirectedEdge{e, entry.to, other});
        }
    }
}

// Collects what hangs on to without passing through from. Unmapped vertices are walked too, since
// mapped ones may lie behind them. The result is a true half only for a bond outside rings; in a
// ring the walk would come round to from's other neighbours.
void EdgeRotationMatcher::_movingSide(int from, int to, Array<int>& out) const
{
    Array<char> seen;
    seen.expandFill(_subgraph.vertexEnd(), 0);
    seen[from] = 1;
    seen[to] = 1;
    out.clear();
    out.push(to);
    for (int k = 0; k < out.size(); k++)
    {
        const Vertex& vertex = _subgraph.getVertex(out[k]);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int v = vertex.neiVertex(i);
            if (seen[v])
                continue;
            seen[v] = 1;
            out.push(v);
        }
    }
}

void EdgeRotationMatcher::_turn(const DirectedEdge& entry, const Array<int>& position, Array<Vec3f>& query,
                                const Array<Vec3f>& target) const
{
    const Vec3f pivot = query[position[entry.to]];
    Vec3f axis = pivot - query[position[entry.from]];
    if (!axis.normalize())
        return;

    // Below any possible lever, so the first mapped neighbour is considered even when its target
    // lies on the axis; a best lever of zero is rejected after the loop.
    float best = -1;
    bool haveTurn = false;
    Transform3f turn;
    const Vertex& vertex = _subgraph.getVertex(entry.to);
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int f = vertex.neiVertex(i);
        if (f == entry.from || _mapping[f] < 0)
            continue;
        Vec3f h = target[position[f]] - pivot;
        Vec3f w = query[position[f]] - pivot;
        // A turn cannot change the part along the axis, so only the projections across it are
        // compared.
        h -= axis * Vec3f::dot(h, axis);
        w -= axis * Vec3f::dot(w, axis);
        // The neighbour whose target lies farthest from the axis is the best lever; a
        // later one with an equal lever replaces an earlier one.
        const float lever = 2 * h.length();
        if (lever < best)
            continue;
        best = lever;
        if (!h.normalize() || !w.normalize())
            continue;
        float cosine = Vec3f::dot(h, w);
        // A cosine of 1 is lowered too, so a neighbour already in place still gets a turn of about
        // 0.0014 rad.
        if (cosine > MAX_COSINE)
            cosine = MAX_COSINE;
        if (cosine < -MAX_COSINE)
            cosine = -MAX_COSINE;
        float angle = std::acos(cosine);
        // rotation() turns clockwise seen from the axis tip; w must go onto h.
        if (Vec3f::dot(Vec3f::cross(h, w), axis) < 0)
            angle = -angle;
        turn.rotation(axis.x, axis.y, axis.z, angle);
        // The pivot is moved to the origin before the rotation and back after it, so to and the
        // axis stay where they are.
        turn.translateLocalInv(pivot);
        turn.translate(pivot);
        haveTurn = true;
    }
    if (best <= 0 || !haveTurn)
        return;

    Array<int> side;
    _movingSide(entry.from, entry.to, side);
    // Unmapped vertices have position -1 and no point to move, hence the mapping test.
    for (int k = 0; k < side.size(); k++)
        if (_mapping[side[k]] >= 0)
            query[position[side[k]]].transformPoint(turn);
}

bool EdgeRotationMatcher::match(float rms_threshold, float tolerance)
{
    if (cb_get_xyz == nullptr)
        throw Error("cb_get_xyz not specified");
    if (_subgraph.vertexCount() <= 1 || _subgraph.edgeCount() == 0)
        return true;

    Array<int> inCycle;
    inCycle.expandFill(_subgraph.edgeEnd(), 0);
    {
        SpanningTree tree(_subgraph, nullptr, nullptr);
        // Ring bonds are marked because turning one would tear the ring: its two ends stay joined
        // the other way round.
        tree.markAllEdgesInCycles(inCycle.ptr(), 1);
    }

    const int start = _findStartEdge(inCycle);
    if (start < 0)
    {
        // Nothing can turn: the rigid test decides, with its own sum-of-squares limit.
        GraphAffineMatcher rigid(_subgraph, _supergraph, _mapping);
        rigid.cb_get_xyz = cb_get_xyz;
        return rigid.match(rms_threshold);
    }

    const float scale = scale_bond_lengths ? _scaleFactor() : 1;

    Array<int> position;
    Array<Vec3f> query;
    Array<Vec3f> target;
    position.expandFill(_subgraph.vertexEnd(), -1);
    for (int v = _subgraph.vertexBegin(); v != _subgraph.vertexEnd(); v = _subgraph.vertexNext(v))
    {
        if (_mapping[v] < 0)
            continue;
        // Index of the point about to be pushed. A mapping of {4, -1, 7} gives positions {0, -1,
        // 1} and two points in each array.
        position[v] = query.size();
        Vec3f& q = query.push();
        cb_get_xyz(_subgraph, v, q);
        q *= scale;
        cb_get_xyz(_supergraph, _mapping[v], target.push());
    }

    Array<DirectedEdge> entries;
    _collectDirectedEdges(start, entries);

    const Edge& startEdge = _subgraph.getEdge(start);
    const Vec3f q0 = query[position[startEdge.beg]];
    const Vec3f u0 = query[position[startEdge.end]];
    const Vec3f tq = target[position[startEdge.beg]];
    const Vec3f tu = target[position[startEdge.end]];
    Transform3f align;
    if (!align.rotationVecVec(u0 - q0, tu - tq))
        throw Error("error calling RotationVecVec()");
    // Together with the next call this maps p to R(p - q0) + tq: the beg end lands on its image
    // and the bond points along the target bond. The twist about that bond is still arbitrary; the
    // first two entries settle it.
    align.translateLocal(-q0.x, -q0.y, -q0.z);
    align.translate(tq);
    for (int k = 0; k < query.size(); k++)
        query[k].transformPoint(align);

    // The order matters: each turn moves only points beyond its bond, so neighbours placed by
    // earlier turns stay put. Going inwards instead would swing them away again.
    for (int k = 0; k < entries.size(); k++)
    {
        const DirectedEdge& entry = entries[k];
        // Ring and fixed bonds are skipped here and not during the walk, so that bonds behind them
        // still get their turn.
        if (inCycle[entry.edge])
            continue;
        if (cb_is_rotatable != nullptr && !cb_is_rotatable(_subgraph, entry.edge))
            continue;
        _turn(entry, position, query, target);
    }

    float sum = 0;
    for (int k = 0; k < query.size(); k++)
        sum += Vec3f::distSqr(query[k], target[k]);
    // The start bond supplies at least two points, so the division is defined. Distances of 0, 0
    // and 0.6 give sqrt(0.36 / 3), about 0.35.
    const float rms = std::sqrt(sum / query.size());
    return rms <= rms_threshold + tolerance;
}
