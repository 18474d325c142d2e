/*
 * Places the not yet drawn neighbours of a vertex around it and marks them and their edges in the
 * layout. The number of drawn neighbours selects a method that fills an array of candidate
 * positions, which is then sorted by crowding unless a cis-trans parity has fixed its order.
 * Vertices are taken from the end of the list and positions from the front, so the first candidate
 * goes to the last listed vertex. One case with three neighbours is split: one takes the best
 * candidate and two leaves are attached as a pair of ears.
 */
#include <cfloat>
#include <cmath>

#include "layout/molecule_layout_graph.h"
#include "molecule/base_molecule.h"

using namespace velmor;

namespace
{
    const double TWO_PI = 6.283185307179586;

    struct AngleEntry
    {
        int key;
        float angle;
    };

    // Depth-first search for the spread of N vertices over the gaps of lowest cost; equal
    // costs keep the first assignment found (more vertices in earlier gaps).
    void searchDistribution(const Array<float>& gaps, float x, int i, int remaining, Array<int>& current,
                            Array<int>& best, float& best_cost)
    {
        const int g = gaps.size();
        // The last gap takes whatever is left, without the limit used for the others, so each
        // branch of the search ends in a complete assignment.
        if (i == g - 1)
        {
            current[i] = remaining;
            float num = 0, den = 0;
            for (int j = 0; j < g; j++)
            {
                const float k1 = static_cast<float>(current[j] + 1);
                num += k1 * std::fabs(x - gaps[j] / k1);
                den += k1;
            }
            const float cost = num / den;
            if (cost < best_cost)
            {
                best_cost = cost;
                best.copy(current);
            }
            return;
        }
        // A gap no wider than x gets no vertex, and a wider one at most as many as x fits into it,
        // which keeps the search small.
        int top = gaps[i] > x ? static_cast<int>(std::floor(gaps[i] / x)) : 0;
        if (top > remaining)
            top = remaining;
        for (int k = top; k >= 0; k--)
        {
            current[i] = k;
            searchDistribution(gaps, x, i + 1, remaining - k, current, best, best_cost);
        }
    }
}

void MoleculeLayoutGraph::_attachDandlingVertices(int v, Array<int>& list)
{
    const Vertex& vertex = getVertex(v);
    int drawn = 0;
    int last_drawn_slot = -1;
    int last_undrawn_slot = -1;
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        // Both the vertex and its edge must be drawn to count; a neighbour placed through some
        // other path still counts as undrawn here while its edge is not drawn.
        if (isVertexDrawn(vertex.neiVertex(i)) && isEdgeDrawn(vertex.neiEdge(i)))
        {
            drawn++;
            last_drawn_slot = i;
        }
        else
            last_undrawn_slot = i;
    }

    const float length = (keep_fixed_layout && _n_fixed > 0) ? 1.5f : 1.0f;
    if (drawn == 0)
    {
        // With nothing drawn there is no direction to respect, so the vertices are spread evenly
        // from angle 0: four of them land at 0, 90, 180 and 270 degrees. The longer distance
        // chosen above applies to this branch only.
        const float step = static_cast<float>(TWO_PI / list.size());
        for (int k = 0; k < list.size(); k++)
        {
            const float a = k * step;
            getPos(list[k]) = getPos(v) + Vec2f(static_cast<float>(std::cos(static_cast<double>(a))),
                                                static_cast<float>(std::sin(static_cast<double>(a)))) *
                                              length;
            setVertexType(list[k], LAYOUT_BOUNDARY);
            setEdgeType(findEdgeIndex(v, list[k]), LAYOUT_BOUNDARY);
        }
        list.clear();
        return;
    }

    Array<Vec2f> positions;
    bool ears = false;
    int ear_pair[2] = {-1, -1};
    if (drawn == 1)
    {
        int count = 1;
        int parity = 0;
        _calculatePositionsSingleDrawn(v, list, count, last_drawn_slot, ears, positions, parity);
        if (ears)
        {
            int found = 0;
            for (int k = 0; k < list.size() && found < 2; k++)
                if (getVertex(list[k]).degree() == 1)
                    ear_pair[found++] = list[k];
            if (found < 2)
                ears = false;
        }
        // A nonzero parity means that the order of the candidates carries the cis-trans choice,
        // and sorting by energy could undo it.
        if (parity == 0)
            _orderByEnergy(positions);
    }
    else
    {
        // For a single vertex there is one candidate per gap between drawn neighbours, and sorting
        // puts the least crowded first. For several, the number of candidates matches the list.
        if (list.size() == 1)
            _calculatePositionsOneNotDrawn(positions, drawn, v, last_undrawn_slot);
        else
            _calculatePositionsManyNotDrawn(v, list, positions);
        _orderByEnergy(positions);
    }

    if (!ears)
    {
        int k = 0;
        // There can be more candidates than vertices, for example two for one vertex; the surplus,
        // which has the highest energy after sorting, is ignored.
        while (list.size() > 0)
        {
            const int u = list.pop();
            getPos(u) = positions.at(k++);
            setVertexType(u, LAYOUT_BOUNDARY);
            setEdgeType(findEdgeIndex(v, u), LAYOUT_BOUNDARY);
        }
        return;
    }

    for (int k = 0; k < list.size(); k++)
        if (getVertex(list[k]).degree() != 1)
        {
            getPos(list[k]) = positions.at(0);
            setVertexType(list[k], LAYOUT_BOUNDARY);
            setEdgeType(findEdgeIndex(v, list[k]), LAYOUT_BOUNDARY);
            break;
        }
    _attachEars(v, vertex.neiVertex(last_drawn_slot), ear_pair, positions.at(0));
}

void MoleculeLayoutGraph::_calculatePositionsSingleDrawn(int v, Array<int>& list, int& count, int drawn_slot,
                                                        bool& ears, Array<Vec2f>& positions, int& parity)
{
    const Vertex& vertex = getVertex(v);
    const int w = vertex.neiVertex(drawn_slot);
    const int n = list.size();
    BaseMolecule* mol = _molecule;
    auto order = [&](int e) { return mol != nullptr ? mol->getBondOrder(edgeBond((e))) : 0; };

    ears = false;
    int c;
    if (n < 2)
    {
        int o1 = 0, o2 = 0;
        int slot = vertex.neiBegin();
        if (slot != vertex.neiEnd())
        {
            o1 = order(vertex.neiEdge(slot));
            slot = vertex.neiNext(slot);
            if (slot != vertex.neiEnd())
                o2 = order(vertex.neiEdge(slot));
        }
        // A triple bond or two double bonds make the vertex linear: one candidate, opposite the
        // drawn neighbour. Otherwise there are two, at 120 and 240 degrees from it.
        c = (o1 == 3 || o2 == 3 || (o1 == 2 && o2 == 2)) ? 1 : 2;
    }
    else if (n == 3)
    {
        // These counts cover the drawn neighbour as well as the list: t leaves, h vertices of
        // degree three or more, b double bonds. Only m, the number of neighbours that are not
        // leaves, is limited to the list, so m == 1 guarantees two leaves for the ears.
        const int dw = getVertex(w).degree();
        int t = dw == 1 ? 1 : 0;
        int h = dw >= 3 ? 1 : 0;
        int b = (mol != nullptr && order(vertex.neiEdge(drawn_slot)) == 2) ? 1 : 0;
        int m = 0;
        for (int k = 0; k < n; k++)
        {
            const int du = getVertex(list[k]).degree();
            if (du != 1)
                m++;
            else
                t++;
            if (du >= 3)
                h++;
            if (mol != nullptr && order(findEdgeIndex(v, list[k])) == 2)
                b++;
        }
        if (m == 1 && b <= 1)
        {
            ears = true;
            c = 2;
        }
        else
            c = (h > 1 || b > 1 || t == 4) ? 3 : 5;
    }
    else
        c = n;
    count = c;

    // The drawn neighbour takes one of the c + 1 equal sectors. Three candidates give a cross with
    // 90 degree steps; five give 60 degree steps, from which the caller uses the three of lowest
    // energy.
    const float step = static_cast<float>(TWO_PI / (c + 1));
    positions.clear();
    positions.expandFill(c, Vec2f());
    _calculatePos(step, getPos(v), getPos(w), positions[0]);
    for (int k = 1; k < c; k++)
        _calculatePos(step, getPos(v), positions[k - 1], positions[k]);

    // Set before the early return because the caller reads it in each case. Only two candidates,
    // which mirror each other across the drawn bond, can express a cis-trans choice.
    parity = 0;
    if (mol == nullptr || c != 2)
        return;
    const int bond = edgeBond((vertex.neiEdge(drawn_slot)));
    parity = mol->cisTrans.getParity(bond);
    if (parity == 0)
        return;
    int subst[4];
    mol->getSubstituents_All(bond, subst);
    // The caller pops the list from its end, so this is the atom that will receive positions[0].
    const int last_atom = n > 0 ? vertexAtom(list[n - 1]) : -1;
    int j = -1;
    for (int i = 0; i < 4; i++)
        if (subst[i] == last_atom && j < 0)
            j = i;
    const Vertex& wv = getVertex(w);
    int x = -1;
    for (int i = wv.neiBegin(); i != wv.neiEnd(); i = wv.neiNext(i))
        if (wv.neiVertex(i) != v)
        {
            x = wv.neiVertex(i);
            break;
        }
    if (x < 0)
        return;
    int k = -1;
    for (int i = 0; i < 4; i++)
        if (subst[i] == vertexAtom(x) && k < 0)
            k = i;
    if (k < 0)
        return;
    const Vec2f& pw = getPos(w);
    const Vec2f& pv = getPos(v);
    const Vec2f& px = getPos(x);
    const int side = MoleculeCisTrans::sameside(Vec3f(pw.x, pw.y, 0), Vec3f(pv.x, pv.y, 0), Vec3f(px.x, px.y, 0),
                                                Vec3f(positions[0].x, positions[0].y, 0));
    // Substituent indices two apart (0 and 2, or 1 and 3) lie on the same side for parity 1 and on
    // opposite sides otherwise. With parity 1, j = 0 and k = 3 the sides must differ, so a side of
    // 1 triggers the swap.
    const bool same = (parity == 1) == (std::abs(j - k) == 2);
    if ((same && side == -1) || (!same && side == 1))
        positions.swap(0, 1);
}

void MoleculeLayoutGraph::_calculatePositionsOneNotDrawn(Array<Vec2f>& positions, int drawn_count, int v, int skip)
{
    positions.clear();
    positions.expandFill(drawn_count, Vec2f());
    const Vertex& vertex = getVertex(v);
    Array<AngleEntry> entries;
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        if (i == skip)
            continue;
        const int u = vertex.neiVertex(i);
        Vec2f d = getPos(u) - getPos(v);
        // A zero vector has no direction, so a neighbour lying on v is really moved a little; its
        // stored position changes because _calculatePos reads it again below.
        if (d.length() < 1e-6f)
        {
            getPos(u).y += 0.001f;
            d = getPos(u) - getPos(v);
        }
        entries.push(AngleEntry{u, d.tiltAngle2()});
    }
    for (int i = 0; i < entries.size(); i++)
        for (int j = i + 1; j < entries.size(); j++)
            if (entries[j].angle < entries[i].angle)
                entries.swap(i, j);
    const int m = entries.size();
    if (m == 0)
        return;
    for (int i = 0; i + 1 < m && i < drawn_count - 1; i++)
        _calculatePos(0.5f * (entries[i + 1].angle - entries[i].angle), getPos(v), getPos(entries[i].key),
                      positions[i]);
    // The last gap runs past the full turn back to the first neighbour. With neighbours at 0 and
    // 90 degrees the candidates are at 45 and, from (0 + 360 - 90) / 2 = 135 beyond 90, at 225.
    _calculatePos(0.5f * (entries[0].angle + static_cast<float>(TWO_PI) - entries[m - 1].angle), getPos(v),
                  getPos(entries[m - 1].key), positions[drawn_count - 1]);
}

void MoleculeLayoutGraph::_calculatePositionsManyNotDrawn(int v, const Array<int>& list, Array<Vec2f>& positions)
{
    const int big_n = list.size();
    positions.clear();
    const Vertex& vertex = getVertex(v);
    Array<AngleEntry> entries;
    for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
    {
        const int u = vertex.neiVertex(i);
        bool listed = false;
        for (int k = 0; k < list.size(); k++)
            if (list[k] == u)
                listed = true;
        if (listed)
            continue;
        Vec2f d = getPos(u) - getPos(v);
        if (d.length() < 1e-6f)
            d.y += 0.001f;
        entries.push(AngleEntry{u, d.tiltAngle2()});
    }
    // Insertion sort: stable, ascending.
    for (int i = 1; i < entries.size(); i++)
        for (int j = i; j > 0 && entries[j].angle < entries[j - 1].angle; j--)
            entries.swap(j, j - 1);

    const int g = entries.size();
    Array<float> gaps;
    for (int i = 0; i < g - 1; i++)
        gaps.push(entries[i + 1].angle - entries[i].angle);
    // Closes the circle, so the gaps add up to a full turn. At least one neighbour must be outside
    // the list, or there would be no entry to measure from.
    gaps.push(static_cast<float>(static_cast<double>(entries[0].angle) + TWO_PI - entries[g - 1].angle));
    const float x = static_cast<float>(TWO_PI / (g + big_n));

    Array<int> current, best;
    current.expandFill(g, 0);
    best.expandFill(g, 0);
    best[g - 1] = big_n;
    float best_cost = FLT_MAX;
    searchDistribution(gaps, x, 0, big_n, current, best, best_cost);

    for (int i = 0; i < g; i++)
    {
        if (best[i] <= 0)
            continue;
        // Stepping by this angle from the neighbour that opens the gap spaces the new vertices
        // evenly: two in a gap of 270 degrees stand 90 and 180 degrees past it.
        const float s = gaps[i] / (best[i] + 1);
        Vec2f p;
        _calculatePos(s, getPos(v), getPos(entries[i].key), p);
        positions.push(p);
        for (int k = 1; k < best[i]; k++)
        {
            Vec2f q;
            _calculatePos(s, getPos(v), positions.top(), q);
            positions.push(q);
        }
    }
}

// Lowest energy comes first. Each placed vertex adds its share of the Morgan code norm plus 0.5,
// divided by the squared distance: a share of 0.5 adds 1 at distance 1 and 0.25 at distance 2.
// Vertices not drawn or pending are left out.
void MoleculeLayoutGraph::_orderByEnergy(Array<Vec2f>& positions) const
{
    double norm = 0;
    for (int u = vertexBegin(); u != vertexEnd(); u = vertexNext(u))
    {
        const int t = getVertexType(u);
        if (t == LAYOUT_NOT_DRAWN || t == LAYOUT_PENDING)
            continue;
        const float w = static_cast<float>(getLayoutVertex(u).morgan_code);
        norm += static_cast<double>(w) * w;
    }
    const float big_m = static_cast<float>(std::sqrt(norm));
    Array<double> energies;
    for (int c = 0; c < positions.size(); c++)
    {
        double energy = 0;
        for (int u = vertexBegin(); u != vertexEnd(); u = vertexNext(u))
        {
            const int t = getVertexType(u);
            if (t == LAYOUT_NOT_DRAWN || t == LAYOUT_PENDING)
                continue;
            const float q = Vec2f::distSqr(positions[c], getPos(u));
            // Closer than 0.001, the quotient would blow up or divide by zero. The fixed huge
            // value outweighs whatever other vertices add, so a colliding candidate sorts behind
            // the free ones.
            if (q < 1e-6f)
                energy = 1e20;
            else
            {
                const float w = static_cast<float>(getLayoutVertex(u).morgan_code);
                energy += ((big_m > 0 ? w / big_m : 0.f) + 0.5f) / q;
            }
        }
        energies.push(energy);
    }
    for (int i = 0; i + 1 < positions.size(); i++)
        for (int j = i + 1; j < positions.size(); j++)
            if (energies[i] > energies[j])
            {
                energies.swap(i, j);
                positions.swap(i, j);
            }
}

void MoleculeLayoutGraph::_attachEars(int v, int drawn, const int* ears, const Vec2f& ref)
{
    // Pending keeps the ears out of the energy sums, so they do not push away vertices placed
    // later, although their edges already count as boundary.
    setVertexType(ears[0], LAYOUT_PENDING);
    setVertexType(ears[1], LAYOUT_PENDING);
    setEdgeType(findEdgeIndex(v, ears[0]), LAYOUT_BOUNDARY);
    setEdgeType(findEdgeIndex(v, ears[1]), LAYOUT_BOUNDARY);
    Vec2f p1, p2;
    // The two trial angles are about 97.5 and 217.5 degrees from ref, and the second ear follows
    // 45 degrees after the first. If the drawn neighbour is at 240 degrees, the first trial is
    // farther from it, and the ears at 97.5 and 142.5 straddle the free direction at 120.
    _calculatePos(1.7016960382461548f, getPos(v), ref, p1);
    _calculatePos(3.796091079711914f, getPos(v), ref, p2);
    if (Vec2f::dist(p2, getPos(drawn)) > Vec2f::dist(p1, getPos(drawn)))
        getPos(ears[0]) = p2;
    else
        getPos(ears[0]) = p1;
    _calculatePos(0.7853982f, getPos(v), getPos(ears[0]), getPos(ears[1]));
}
