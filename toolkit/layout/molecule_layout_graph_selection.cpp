/*
 * Places a newly laid out selection next to the part of the molecule that stays. The bonds from
 * selected to fixed vertices are gathered first, and their number picks the method. A single one
 * lets the selection be shifted as a block, so that this bond gets the wanted length and points
 * away from the fixed vertex's other bonds. In the other cases a numeric search finds the shift
 * and turn with the lowest cost. Selected vertices are read at their present positions, the others
 * from the source layout.
 */
#include <algorithm>
#include <cmath>

#include "layout/molecule_layout_graph.h"

using namespace velmor;

namespace
{
    Vec2f turned(const Vec2f& p, const Vec2f& centre, float angle, const Vec2f& shift)
    {
        // Turns about the centre first and shifts afterwards, so the shift itself is not rotated.
        // The rotation takes the sine before the cosine.
        Vec2f d = p - centre;
        d.rotate(static_cast<float>(std::sin(static_cast<double>(angle))),
                 static_cast<float>(std::cos(static_cast<double>(angle))));
        return d + centre + shift;
    }

    long long bondKey(int i, int j, int n)
    {
        // The order of the ends does not matter: with n = 10, both (2, 5) and (5, 2) give 25. Keys
        // stay distinct only if n is larger than every index, and all keys compared must use the
        // same n.
        return static_cast<long long>(std::min(i, j)) * n + std::max(i, j);
    }

    bool contains(const Array<long long>& keys, long long k)
    {
        for (int i = 0; i < keys.size(); i++)
            if (keys[i] == k)
                return true;
        return false;
    }
}

void MoleculeLayoutGraph::_detectSelectionBridges(const Array<int>& selected, const Array<Vec2f>& src_layout,
                                                  Array<SelectionBridge>& bridges) const
{
    bridges.clear();
    // Makes one entry per bond, so a selected vertex with two fixed neighbours appears twice. A
    // neighbour beyond the end of the flags counts as not fixed.
    for (int i = 0; i < selected.size(); i++)
    {
        const int s = selected[i];
        const Vertex& vertex = getVertex(s);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
        {
            const int w = vertex.neiVertex(k);
            if (w >= _fixed_vertices.size() || _fixed_vertices[w] == 0)
                continue;
            SelectionBridge b;
            b.selected_vertex = s;
            b.selected_ext = s;
            b.fixed_vertex = w;
            b.fixed_ext = w;
            b.fixed_position = src_layout.at(w);
            bridges.push(b);
        }
    }
}

Vec2f MoleculeLayoutGraph::_computeAnchorDirection(const SelectionBridge& bridge, const Array<Vec2f>& src_layout) const
{
    const Vertex& vertex = getVertex(bridge.fixed_ext);
    // Adds up unit vectors from the other neighbours towards the fixed vertex. With that vertex at
    // (0,0) and neighbours at (-1,0) and (0,-1), the sum (1,1) becomes about (0.71, 0.71), the
    // open side.
    Vec2f sum;
    int count = 0;
    for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
    {
        const int a = vertex.neiVertex(k);
        if (a == bridge.selected_ext)
            continue;
        Vec2f d = src_layout.at(bridge.fixed_vertex) - src_layout.at(a);
        if (d.lengthSqr() > 1e-8f)
        {
            d.normalize();
            sum += d;
            count++;
        }
    }
    if (count > 0 && sum.lengthSqr() > 1e-8f)
    {
        sum.normalize();
        return sum;
    }
    // A zero vector tells the caller that there is no preferred side, as when there are no other
    // neighbours or two opposite ones cancel out.
    return Vec2f();
}

void MoleculeLayoutGraph::_applyAnchoredRigidTransform(const SelectionBridge& bridge, const Array<int>& selected,
                                                       const Array<Vec2f>& src_layout, float bond_length)
{
    Vec2f dir = _computeAnchorDirection(bridge, src_layout);
    // Without a preferred side the present direction of the bond is kept, and if both ends
    // coincide the x axis stands in, so the direction always has a length.
    if (dir.lengthSqr() <= 1e-8f)
    {
        dir = getPos(bridge.selected_vertex) - bridge.fixed_position;
        if (dir.lengthSqr() > 1e-8f)
            dir.normalize();
        else
            dir.set(1, 0);
    }
    // A pure shift that keeps the selection's shape and orientation. With the fixed vertex at
    // (2,0), direction (0,1), length 1 and the selected vertex at (5,5), everything moves by
    // (-3,-4).
    const Vec2f offset = bridge.fixed_position + dir * bond_length - getPos(bridge.selected_vertex);
    for (int i = 0; i < selected.size(); i++)
        getPos(selected[i]) += offset;
}

void MoleculeLayoutGraph::_optimizeSelectedPartPlacement(float bond_length,
                                                         const PtrArray<Array<Vec2f>>& fixed_neighbour_positions,
                                                         const Array<int>& fixed_point_vertices,
                                                         const Array<Vec2f>& fixed_point_positions,
                                                         const Array<long long>& bridge_bonds, const Vec2f& centroid,
                                                         const Array<int>& selected, Vec2f& translation,
                                                         float& angle) const
{
    const float big_l = bond_length;
    const int n_slots = vertexEnd();
    // The cost adds the spread of the bridge lengths, their squared deviation from the wanted
    // length, and a penalty for coming closer than that length to staying vertices. Lengths 1 and
    // 3 with a wanted 1 give 10 * 2 / 2 + 10 * 4 = 50 before any penalty.
    auto cost = [&](float tx, float ty, float theta) {
        Array<float> d;
        float overlap = 0;
        for (int i = 0; i < selected.size(); i++)
        {
            const int s = selected[i];
            const Vec2f p = turned(getPos(s), centroid, theta, Vec2f(tx, ty));
            const Array<Vec2f>& q = fixed_neighbour_positions[s];
            for (int k = 0; k < q.size(); k++)
                d.push(Vec2f::dist(p, q[k]));
            for (int k = 0; k < fixed_point_vertices.size(); k++)
            {
                // Bridge partners are meant to be near each other and are already judged by their
                // length, so they add no overlap.
                if (contains(bridge_bonds, bondKey(s, fixed_point_vertices[k], n_slots)))
                    continue;
                const float dist = Vec2f::dist(p, fixed_point_positions[k]);
                if (dist < big_l)
                    overlap += (big_l - dist) * (big_l - dist);
            }
        }
        // With no bridges the cost is the same everywhere, each descent stops on a zero gradient,
        // and the selection stays where it is.
        if (d.size() == 0)
            return 1e10f;
        float mean = 0;
        for (int i = 0; i < d.size(); i++)
            mean += d[i];
        mean /= d.size();
        float var = 0, dev = 0;
        for (int i = 0; i < d.size(); i++)
        {
            var += (d[i] - mean) * (d[i] - mean);
            dev += (d[i] - big_l) * (d[i] - big_l);
        }
        return 10 * var / d.size() + 10 * dev + 5 * overlap;
    };

    float best[3] = {0, 0, 0};
    // The unmoved placement is the first to beat, so the result never has a higher computed cost
    // than doing nothing.
    float best_cost = cost(0, 0, 0);
    // Twelve starts, 30 degrees apart, lower the risk of ending in a poor local minimum of the
    // turn.
    for (int k = 0; k < 12; k++)
    {
        float x[3] = {0, 0, k * 0.5235988f};
        float g = cost(x[0], x[1], x[2]);
        float h = big_l;
        for (int it = 0; it < 15; it++)
        {
            const float eps = 1e-4f;
            float grad[3];
            grad[0] = (cost(x[0] + eps, x[1], x[2]) - g) / eps;
            grad[1] = (cost(x[0], x[1] + eps, x[2]) - g) / eps;
            grad[2] = (cost(x[0], x[1], x[2] + eps) - g) / eps;
            const float len = std::sqrt(grad[0] * grad[0] + grad[1] * grad[1] + grad[2] * grad[2]);
            if (len < 1e-8f)
                break;
            float c[3];
            for (int j = 0; j < 3; j++)
                c[j] = x[j] - h * grad[j] / len;
            // The gradient is divided by its length, so h alone sets the size of the move. A worse
            // trial is dropped and h halved until h is below 0.02 of the bond length; an accepted
            // one shrinks h by 5 percent. Dropped trials also use up one of the 15 passes.
            const float e = cost(c[0], c[1], c[2]);
            if (e > g)
            {
                if (0.01f * big_l > 0.5f * h)
                    break;
                h *= 0.5f;
                continue;
            }
            for (int j = 0; j < 3; j++)
                x[j] = c[j];
            if (std::fabs(e - g) < 1e-6f)
            {
                g = e;
                break;
            }
            g = e;
            h *= 0.95f;
        }
        if (g < best_cost)
        {
            best_cost = g;
            for (int j = 0; j < 3; j++)
                best[j] = x[j];
        }
    }
    translation.set(best[0], best[1]);
    angle = best[2];
}

void MoleculeLayoutGraph::_placeSelectedPart(const Array<int>& selected, const Array<int>& staying,
                                             const Vec2f& centroid, const Array<Vec2f>& src_layout, float bond_length)
{
    Array<SelectionBridge> bridges;
    _detectSelectionBridges(selected, src_layout, bridges);
    if (bridges.size() == 1)
    {
        _applyAnchoredRigidTransform(bridges[0], selected, src_layout, bond_length);
        return;
    }
    PtrArray<Array<Vec2f>> neighbour_positions;
    // The lists are looked up by vertex index, so every slot gets one, even slots without a vertex
    // or a bridge.
    for (int v = 0; v < vertexEnd(); v++)
        neighbour_positions.add(std::unique_ptr<Array<Vec2f>>(new Array<Vec2f>()));
    Array<long long> bridge_bonds;
    for (int i = 0; i < bridges.size(); i++)
    {
        neighbour_positions[bridges[i].selected_vertex].push(src_layout.at(bridges[i].fixed_vertex));
        // The same vertexEnd() multiplier is used when the cost looks the key up; a different one
        // would make bridge bonds count as overlaps.
        bridge_bonds.push(bondKey(bridges[i].selected_vertex, bridges[i].fixed_vertex, vertexEnd()));
    }
    Array<int> point_vertices;
    Array<Vec2f> point_positions;
    for (int i = 0; i < staying.size(); i++)
    {
        point_vertices.push(staying[i]);
        point_positions.push(src_layout.at(staying[i]));
    }
    Vec2f translation;
    float angle = 0;
    _optimizeSelectedPartPlacement(bond_length, neighbour_positions, point_vertices, point_positions, bridge_bonds,
                                   centroid, selected, translation, angle);
    // Applies the same formula and centre as the cost function, so the positions are those that
    // were evaluated.
    for (int i = 0; i < selected.size(); i++)
        getPos(selected[i]) = turned(getPos(selected[i]), centroid, angle, translation);
}
