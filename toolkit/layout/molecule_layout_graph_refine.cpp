/*
 * Improves a finished layout by moving whole branches about single bonds until vertices that came
 * too close are apart. Each round collects the bonds on the paths between close pairs, tries flips
 * on them, and only if no flip helps tries small rotations and pulls. Three states carry the work:
 * the accepted one, the best found so far and a scratch one in which trials are built. Afterwards
 * the drawing may be turned as a whole, the coordinates are written back, and crossings between
 * terminal bonds are removed on the written positions.
 */
#include <cmath>
#include <set>

#include "graph/biconnected_decomposer.h"
#include "graph/filter.h"
#include "layout/molecule_layout_graph.h"
#include "layout/refinement_state.h"
#include "molecule/base_molecule.h"

using namespace velmor;

namespace
{
    // Depth-first search from begin (neighbours in slot order, the end vertex not expanded);
    // the edges of the tree path from begin to end, none when that path is one edge or the
    // end is not reached.
    void treePathEdges(const Graph& graph, int begin, int end, Array<int>& edges)
    {
        edges.clear();
        Array<int> parent_edge;
        Array<int> visited;
        parent_edge.expandFill(graph.vertexEnd(), -1);
        visited.expandFill(graph.vertexEnd(), 0);
        Array<int> stack;
        Array<int> slot;
        stack.push(begin);
        slot.push(graph.getVertex(begin).neiBegin());
        visited[begin] = 1;
        bool found = false;
        while (stack.size() > 0 && !found)
        {
            const int v = stack.top();
            const Vertex& vertex = graph.getVertex(v);
            // This reference points into the slot stack, so it has to be advanced before the push
            // below, which may move the storage.
            int& i = slot.top();
            if (i == vertex.neiEnd())
            {
                stack.pop();
                slot.pop();
                continue;
            }
            const int u = vertex.neiVertex(i);
            const int e = vertex.neiEdge(i);
            i = vertex.neiNext(i);
            if (visited[u])
                continue;
            visited[u] = 1;
            parent_edge[u] = e;
            if (u == end)
            {
                found = true;
                break;
            }
            stack.push(u);
            slot.push(graph.getVertex(u).neiBegin());
        }
        if (!found)
            return;
        // Walks the parent edges backwards, so the edges come out from end to begin.
        int v = end;
        while (v != begin)
        {
            const int e = parent_edge[v];
            edges.push(e);
            const Edge& edge = graph.getEdge(e);
            v = edge.beg == v ? edge.end : edge.beg;
        }
        // Directly bonded vertices are close by nature, so a path of one edge gives nothing to
        // move.
        if (edges.size() == 1)
            edges.clear();
    }
}

bool MoleculeLayoutGraph::_allowRotateAroundVertex(int v) const
{
    if (_molecule == nullptr)
        return true;
    const Vertex& vertex = getVertex(v);
    // Only a vertex with two bonds can be refused: orders 1 and 3, or 2 and 2, describe a linear
    // atom whose straight angle must stay, while 1 and 2 may bend.
    if (vertex.degree() != 2)
        return true;
    const int i = vertex.neiBegin();
    const int j = vertex.neiNext(i);
    const int o1 = _molecule->getBondOrder(edgeBond((vertex.neiEdge(i))));
    const int o2 = _molecule->getBondOrder(edgeBond((vertex.neiEdge(j))));
    return !(o1 == 3 || o2 == 3 || (o1 == 2 && o2 == 2));
}

void MoleculeLayoutGraph::_makeBranches(Array<int>& marks, int edge, Filter& filter) const
{
    // Marks what can be reached from the first vertex without using the given edge. If the edge is
    // a bridge this is one of its two sides; if it lies on a ring, the whole connected part is
    // marked. A first vertex out of range leaves nothing marked.
    marks.clear();
    marks.expandFill(vertexEnd(), 0);
    Array<int> stack;
    if (_first_vertex_idx >= 0 && _first_vertex_idx < vertexEnd())
        stack.push(_first_vertex_idx);
    while (stack.size() > 0)
    {
        const int v = stack.top();
        marks[v] = 1;
        const Vertex& vertex = getVertex(v);
        int next = -1;
        // The neighbours are scanned from the start each time a vertex returns to the top, and the
        // marks keep finished ones from being entered again.
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            if (vertex.neiEdge(i) != edge && marks[vertex.neiVertex(i)] == 0)
            {
                next = vertex.neiVertex(i);
                break;
            }
        if (next < 0)
            stack.pop();
        else
            stack.push(next);
    }
    filter.init(marks.ptr(), Filter::EQ, 1);
}

void MoleculeLayoutGraph::_refineCoordinates(const BiconnectedDecomposer& dec,
                                             const PtrArray<MoleculeLayoutGraph>& components,
                                             const Array<int>& /*parent_component*/)
{
    // A limit of 0 means no budget. With a limit of 10 the budget is 100, and a round over 8 bonds
    // in which no flip helps costs 1 + 8 + 24 = 33 of it.
    const int budget = iteration_limit * iteration_limit;
    int counter = 0;

    RefinementState current(*this), best(*this), candidate(*this);
    current.copyFromLayout();
    current.calcEnergy();
    int worst_a = vertexBegin();
    int worst_b = vertexNext(worst_a);
    // A graph with a single vertex pairs it with itself, so the index stays valid.
    if (worst_b == vertexEnd())
        worst_b = worst_a;
    current.calcDistance(worst_a, worst_b);
    best = current;
    candidate = current;

    auto hasParity = [this](int e) {
        return _molecule != nullptr && _molecule->cisTrans.getParity(edgeBond((e))) != 0;
    };

    std::set<int> edge_set;
    Array<int> path;
    Array<int> va, vb;
    Array<int> marks;
    bool improved = true;
    while (improved && (budget <= 0 || counter <= budget))
    {
        edge_set.clear();
        int searches = 0;
        // The scratch state still holds the last trial of the previous round; distances have to be
        // measured on the accepted coordinates.
        candidate = current;
        bool stop = false;
        for (int f = vertexBegin(); f != vertexEnd() && !stop; f = vertexNext(f))
            for (int k = vertexNext(f); k != vertexEnd(); k = vertexNext(k))
            {
                candidate.calcDistance(f, k);
                if (candidate.dist > 0.36f)
                    continue;
                // Two vertices in the same component of more than one edge are skipped, since
                // turning a branch about a bond outside that component cannot part them.
                dec.getVertexComponents(f, va);
                dec.getVertexComponents(k, vb);
                bool shared = false;
                for (int x = 0; x < va.size() && !shared; x++)
                    for (int y = 0; y < vb.size(); y++)
                        if (va[x] == vb[y] && !components[va[x]].isSingleEdge())
                        {
                            shared = true;
                            break;
                        }
                if (shared)
                    continue;
                // Bounds the costly path searches, not the distance checks. With a limit of 10,
                // eleven searches run before both loops stop.
                if (iteration_limit > 0 && searches > iteration_limit)
                {
                    stop = true;
                    break;
                }
                searches++;
                treePathEdges(*this, f, k, path);
                bool added = false;
                for (int p = 0; p < path.size(); p++)
                {
                    const int e = path[p];
                    // If the flag marks every ring edge, those left are bridges, which lie on any
                    // path between the pair, so it does not matter that the search may go the long
                    // way round a ring.
                    if (getLayoutEdge(e).is_cyclic)
                        continue;
                    const Edge& edge = getEdge(e);
                    // A bond with both ends fixed is not offered as an axis. The size checks come
                    // first because the flags may cover fewer vertices than the graph has.
                    if (_n_fixed > 0 && edge.beg < _fixed_vertices.size() && edge.end < _fixed_vertices.size() &&
                        _fixed_vertices[edge.beg] != 0 && _fixed_vertices[edge.end] != 0)
                        continue;
                    edge_set.insert(e);
                    added = true;
                }
                // Keeps the closest pair that has a movable bond. Its distance becomes the mark
                // that rotations and pulls must exceed later in the round.
                if (added && candidate.dist < current.dist - 1e-5f)
                {
                    current.dist = candidate.dist;
                    worst_a = f;
                    worst_b = k;
                }
            }
        if (edge_set.empty())
            break;
        counter++;
        improved = false;

        for (int e : edge_set)
        {
            if (budget > 0 && counter > budget)
                break;
            counter++;
            const Edge& edge = getEdge(e);
            // Turning one side of a bond over could exchange its cis and trans forms, so bonds
            // with a parity are passed by.
            if (hasParity(e) || getVertex(edge.beg).degree() == 1 || getVertex(edge.end).degree() == 1)
                continue;
            Filter filter;
            _makeBranches(marks, e, filter);
            // Each trial starts from the accepted state and not from the trial before it, so a
            // round keeps one best move and does not pile several up.
            candidate.flipBranch(filter, current, edge.beg, edge.end);
            candidate.calcEnergy(current);
            // The margin keeps gains the size of rounding from prolonging the outer loop.
            if (candidate.energy < best.energy - 1e-5)
            {
                best = candidate;
                improved = true;
            }
        }
        if (improved)
        {
            // After a helpful flip the close pairs are collected afresh, and rotations wait for a
            // round in which no flip helps.
            current = best;
            continue;
        }

        for (int e : edge_set)
        {
            if (budget > 0 && counter > budget)
                break;
            counter += 3;
            if (hasParity(e))
                continue;
            const Edge& edge = getEdge(e);
            Filter filter;
            _makeBranches(marks, e, filter);
            const int ends[2] = {edge.beg, edge.end};
            for (int c = 0; c < 2; c++)
            {
                if (!_allowRotateAroundVertex(ends[c]))
                    continue;
                for (float angle : {10.f, -10.f})
                {
                    candidate.rotateBranch(filter, current, ends[c], angle);
                    candidate.calcDistance(worst_a, worst_b);
                    candidate.calcEnergy(current);
                    // Lower energy is not enough here: the closest pair must also move apart, or
                    // the round could improve something else and leave the clash.
                    if (candidate.dist > current.dist && candidate.energy < best.energy - 1e-5)
                    {
                        best = candidate;
                        improved = true;
                    }
                }
            }
            // A pull is tried only when both sides have more than one vertex, as it would
            // otherwise just stretch a terminal bond.
            const int kept = filter.count(*this);
            if (kept != 1 && kept != vertexCount() - 1)
            {
                candidate.pullBranch(filter, current, edge.beg, edge.end, 6);
                candidate.calcDistance(worst_a, worst_b);
                candidate.calcEnergy(current);
                // Pulling has to beat the accepted energy by more than 20, so it is used only for
                // a clear gain, and it must still beat the best rotation found.
                if (candidate.dist > current.dist && current.energy > candidate.energy + 20 &&
                    candidate.energy < best.energy - 1e-5)
                {
                    best = candidate;
                    improved = true;
                }
            }
        }
        // Gains found before the budget ran out are kept.
        if (improved)
            current = best;
    }

    // Turning the whole drawing would move fixed vertices, so it is done only when there are none.
    if (_n_fixed == 0 && !current.isSmallCycle() && edgeCount() > 0)
    {
        int z = -1;
        // The pivot is the vertex with the largest positive code, the first one on a tie; if no
        // code is positive the drawing is not turned.
        for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
            if (getLayoutVertex(v).morgan_code > 0 &&
                (z < 0 || getLayoutVertex(v).morgan_code > getLayoutVertex(z).morgan_code))
                z = v;
        if (z >= 0)
        {
            current.calcHeight();
            if (orientation_mode != 0)
            {
                // The rotation comes in radians and is turned into degrees, the unit of the other
                // angles passed to this call.
                const float a = static_cast<float>((current.calcMinimalWidthRotation() * 180.0f) /
                                                   3.14159265358979323846);
                candidate.rotateLayout(current, z, a);
                current = candidate;
                if (orientation_mode == 2)
                {
                    candidate.rotateLayout(current, z, 90);
                    current = candidate;
                }
            }
            else
            {
                for (float angle : {-90.f, -60.f, -30.f, 0.f, 30.f, 60.f})
                {
                    // An accepted turn becomes the base for the next ones, so the angles add up:
                    // once -90 is taken, -60 is tried as -150 in all.
                    candidate.rotateLayout(current, z, angle);
                    candidate.calcHeight();
                    if (candidate.height < current.height - 1e-5f)
                        current = candidate;
                }
            }
        }
    }
    current.applyToLayout();
    // Works on the layout positions, so it has to follow the write-back.
    _excludeDandlingIntersections();
}

void MoleculeLayoutGraph::_excludeDandlingIntersections()
{
    Array<int> bonds, terminal, anchor;
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
    {
        const Vertex& vertex = getVertex(v);
        if (vertex.degree() != 1)
            continue;
        const int e = vertex.neiEdge(vertex.neiBegin());
        const Edge& edge = getEdge(e);
        bonds.push(e);
        const int t = getVertex(edge.beg).degree() == 1 ? edge.beg : edge.end;
        terminal.push(t);
        anchor.push(t == edge.beg ? edge.end : edge.beg);
    }
    for (int i = 0; i < bonds.size(); i++)
        for (int j = i + 1; j < bonds.size(); j++)
        {
            const int code = _calcIntersection(bonds[i], bonds[j]);
            if (code == 23)
            {
                // A copy is needed, since the next line overwrites the position it came from.
                const Vec2f tmp = getPos(terminal[i]);
                getPos(terminal[i]) = getPos(terminal[j]);
                getPos(terminal[j]) = tmp;
                const float di = Vec2f::dist(getPos(anchor[i]), getPos(terminal[i]));
                const float dj = Vec2f::dist(getPos(anchor[j]), getPos(terminal[j]));
                // Bonds of almost no length keep the swap but skip the scaling, which would divide
                // by their length.
                if (di < 1e-4f || dj < 1e-4f)
                    continue;
                // Both bonds end at the shorter length: with 1.0 and 1.5, the second is scaled by
                // 1.0 / 1.5 and becomes 1.0 too.
                if (di < dj)
                    getPos(terminal[j]) = getPos(anchor[j]) + (getPos(terminal[j]) - getPos(anchor[j])) * (di / dj);
                else
                    getPos(terminal[i]) = getPos(anchor[i]) + (getPos(terminal[i]) - getPos(anchor[i])) * (dj / di);
            }
            else if (code == 223)
                getPos(terminal[i]) = getPos(terminal[i]) * 0.7f + getPos(anchor[i]) * 0.3f;
            else if (code == 225)
                getPos(terminal[j]) = getPos(terminal[j]) * 0.7f + getPos(anchor[j]) * 0.3f;
        }
}
