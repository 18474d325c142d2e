/*
 * Draws one ring by solving it on a lattice and then reconciling the result with whatever is
 * already drawn. Ring bonds and atoms are first translated into constraints (straight corners,
 * same or opposite side, already drawn), the lattice is solved, and drawn pieces are moved rigidly
 * onto their lattice places. Undrawn ring atoms then take lattice positions directly. Finally the
 * ring is marked drawn and every edge group it touched is merged into one. The order matters,
 * because fitting tells old atoms from new by the drawn flags.
 */
#include <cmath>

#include "base/profiling_system.h"
#include "layout/molecule_layout_graph_smart.h"
#include "layout/molecule_layout_macrocycles_lattice.h"
#include "molecule/base_molecule.h"

using namespace velmor;

namespace
{
    float cross(const Vec2f& u, const Vec2f& w)
    {
        return u.x * w.y - u.y * w.x;
    }

    // Reduces a bond to 1, 2 or 3 for the straightness test; any other order, a missing molecule
    // or an unmapped bond counts as 1.
    int orderClass(BaseMolecule* mol, int bond)
    {
        if (mol == nullptr || bond < 0)
            return 1;
        const int order = mol->getBondOrder(bond);
        return order == 2 || order == 3 ? order : 1;
    }
}

// Last neighbour of v (neighbour-list order) joined by a drawn edge, other than skip.
Vec2f MoleculeLayoutGraphSmart::_lastDrawnNeighbourPos(int v, int skip) const
{
    // The origin is returned when no neighbour qualifies, which a caller can't tell from a real
    // position.
    Vec2f result(0, 0);
    const Vertex& vertex = getVertex(v);
    for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
        if (vertex.neiVertex(k) != skip && getEdgeType(vertex.neiEdge(k)) != LAYOUT_NOT_DRAWN)
            result = getPos(vertex.neiVertex(k));
    return result;
}

// Lays out the ring and absorbs it into the drawn part. Besides positions it changes drawn flags,
// edge groups, _first_vertex_idx and, for small rings, the molecule's cis-trans parities.
void MoleculeLayoutGraphSmart::_assignEveryCycle(const Cycle& cycle)
{
    VELMOR_PROFILING_TIMER(cycle_timer, "_assignFirstCycle");
    const int n = cycle.vertexCount();
    // Ring positions may be negative or past the end: with n = 6, -1 maps to 5 and 7 to 1. Edge a
    // joins positions a and a + 1.
    auto vtx = [&](int a) { return cycle.getVertex(((a % n) + n) % n); };
    auto edg = [&](int a) { return cycle.getEdge(((a % n) + n) % n); };
    BaseMolecule* mol = _molecule;

    _first_vertex_idx = vtx(0);
    MoleculeLayoutMacrocyclesLattice lattice(n);

    // In a ring this small the closure itself fixes the side of the ring neighbours, so the parity
    // is dropped. This must precede the loop below, which would otherwise turn it into a
    // constraint.
    if (n <= 6 && mol != nullptr)
        for (int a = 0; a < n; a++)
        {
            const int bond = getEdgeOrigIdx(edg(a));
            if (bond >= 0 && mol->cisTrans.getParity(bond) != 0)
                mol->cisTrans.setParity(bond, 0);
        }

    for (int a = 0; a < n; a++)
    {
        const int o1 = orderClass(mol, getEdgeOrigIdx(edg(a)));
        const int o2 = orderClass(mol, getEdgeOrigIdx(edg(a - 1)));
        // The corner is straight for a triple bond or two double bonds: 3 + 1 and 2 + 2 exceed 3,
        // while 2 + 1 does not.
        lattice.setVertexEdgeParallel(a, o1 + o2 > 3);

        const int bond = getEdgeOrigIdx(edg(a));
        if (mol != nullptr && bond >= 0 && mol->cisTrans.getParity(bond) != 0)
        {
            // Edge stereo 1 means the ring neighbours lie on the same side of the bond, 2 on
            // opposite sides.
            const bool same = mol->cisTrans.sameside(bond, getVertexOrigIdx(vtx(a - 1)), getVertexOrigIdx(vtx(a + 2)));
            lattice.setEdgeStereo(a, same ? 1 : 2);
        }
        else if (isEdgeDrawn(edg(a)))
        {
            const bool prev_drawn = isEdgeDrawn(edg(a - 1));
            const bool next_drawn = isEdgeDrawn(edg(a + 1));
            const Vec2f p = prev_drawn ? getPos(vtx(a - 1)) : _lastDrawnNeighbourPos(vtx(a), vtx(a + 1));
            const Vec2f q = next_drawn ? getPos(vtx(a + 2)) : _lastDrawnNeighbourPos(vtx(a + 1), vtx(a));
            const bool cis = _isCisConfiguratuin(p, getPos(vtx(a)), getPos(vtx(a + 1)), q) != 0;
            int stereo = 1;
            if (prev_drawn && next_drawn)
                stereo = cis ? 1 : 2;
            else if (prev_drawn || next_drawn)
                stereo = cis ? 2 : 1;
            lattice.setEdgeStereo(a, stereo);
        }
        lattice.setVertexDrawn(a, isVertexDrawn(vtx(a)));
        // A ring atom with a substituent should sit on a convex corner, where the
        // substituent points away from the ring.
        const int atom = getVertexOrigIdx(vtx(a));
        if (mol != nullptr && atom >= 0 && n > 9 && !isVertexDrawn(vtx(a)) && mol->getVertex(atom).degree() > 2)
            lattice.addVertexOutsideWeight(a, 2);
    }

    // Edges without a group get the next free number, and every group present in the ring is
    // flagged. With two groups and a ring touching group 0, the new edges get 2, and flags 0 and 2
    // are set; the extra slot in the array is for that new number.
    Array<int> met_groups;
    met_groups.expandFill(_edge_group_count + 1, 0);
    for (int a = 0; a < n; a++)
        if (_edge_group.at(edg(a)) < 0)
            _edge_group[edg(a)] = _edge_group_count;
    _edge_group_count++;
    for (int a = 0; a < n; a++)
        met_groups[_edge_group[edg(a)]] = 1;

    lattice.doLayout(ring_drawings);
    auto L = [&](int a) { return lattice.getPos(((a % n) + n) % n); };

    // Must run before the flags are set below, or every ring atom would look like part of an old
    // piece.
    _fitDrawnPieces(cycle, lattice);

    for (int a = 0; a < n; a++)
        if (!isVertexDrawn(vtx(a)))
            getPos(vtx(a)) = L(a);
    for (int a = 0; a < n; a++)
    {
        setVertexType(vtx(a), LAYOUT_DRAWN);
        setEdgeType(edg(a), LAYOUT_DRAWN);
    }
    // Merging covers edges off the ring as well, so a whole attached piece joins the new group.
    // Old numbers are not reused, and groups the ring did not touch keep theirs.
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
    {
        const int g = _edge_group.at(e);
        if (g >= 0 && g < met_groups.size() && met_groups[g] != 0)
            _edge_group[e] = _edge_group_count - 1;
    }
}

// Moves each already drawn piece touching the ring onto the lattice by mirroring, shifting and
// turning it as a whole. Distances inside a piece are kept; bonds joining it to the rest of the
// ring may come out stretched.
void MoleculeLayoutGraphSmart::_fitDrawnPieces(const Cycle& cycle, const MoleculeLayoutMacrocyclesLattice& lattice)
{
    const int n = cycle.vertexCount();
    auto vtx = [&](int a) { return cycle.getVertex(((a % n) + n) % n); };
    auto edg = [&](int a) { return cycle.getEdge(((a % n) + n) % n); };
    auto L = [&](int a) { return lattice.getPos(((a % n) + n) % n); };

    Array<int> marked;
    marked.expandFill(n, 0);
    for (int a = 0; a < n; a++)
        marked[a] = isVertexDrawn(vtx(a)) ? 1 : 0;

    Array<int> in_piece;
    in_piece.expandFill(vertexEnd(), 0);
    for (int s = 0; s < n; s++)
    {
        if (!marked[s])
            continue;
        Array<int> piece;
        for (int i = 0; i < in_piece.size(); i++)
            in_piece[i] = 0;
        piece.push(vtx(s));
        in_piece[vtx(s)] = 1;
        // Collects everything connected to this ring atom through drawn edges, including atoms off
        // the ring, since they have to move together.
        for (int head = 0; head < piece.size(); head++)
        {
            const Vertex& vertex = getVertex(piece[head]);
            for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            {
                const int w = vertex.neiVertex(k);
                if (getEdgeType(vertex.neiEdge(k)) == LAYOUT_NOT_DRAWN || in_piece[w])
                    continue;
                in_piece[w] = 1;
                piece.push(w);
            }
        }
        bool all = true;
        for (int a = 0; a < n; a++)
        {
            // Clearing the marks makes sure a piece is fitted once, however many ring positions it
            // holds.
            if (in_piece[vtx(a)])
                marked[a] = 0;
            else
                all = false;
        }
        // With the whole ring in one piece there is nothing to match, and the two searches below
        // would never end.
        if (all)
            return;

        // Finds the run of ring positions around s, from g to f - 1, which may wrap past zero. For
        // n = 8 and a piece at 7, 0, 1 with s = 0, e is -2, f is 2, g is -1 and m is 3.
        int e = s - 1;
        while (in_piece[vtx(e)])
            e--;
        int f = s + 1;
        while (in_piece[vtx(f)])
            f++;
        const int g = e + 1;
        const int m = f - g;

        const float crossL = cross(L(g + 1) - L(g), L(g + 2) - L(g + 1));
        bool mirror = false;
        // With two successive drawn edges the turn at g + 1 can be compared directly: opposite
        // signs mean the piece is the wrong way round.
        if (isEdgeDrawn(edg(g + 1)))
        {
            const float crossD =
                cross(getPos(vtx(g + 1)) - getPos(vtx(g)), getPos(vtx(g + 2)) - getPos(vtx(g + 1)));
            mirror = isEdgeDrawn(edg(g)) && crossD * crossL < 0;
        }
        else
        {
            // With no second edge to compare, the piece's other neighbours vote. They should bend
            // away from the ring, so one turning the same way as the lattice votes for mirroring;
            // a tie leaves the piece as it is.
            const float crossL0 = cross(L(g) - L(g - 1), L(g + 1) - L(g));
            const int o = vtx(g);
            const int u = vtx(g + 1);
            int votes_for = 0, votes_against = 0;
            const Vertex& vo = getVertex(o);
            for (int k = vo.neiBegin(); k != vo.neiEnd(); k = vo.neiNext(k))
            {
                const int w = vo.neiVertex(k);
                if (w == u || getEdgeType(vo.neiEdge(k)) == LAYOUT_NOT_DRAWN)
                    continue;
                const float c = cross(getPos(o) - getPos(w), getPos(u) - getPos(o));
                if (c * crossL0 > 0)
                    votes_against++;
                else
                    votes_for++;
            }
            const Vertex& vu = getVertex(u);
            for (int k = vu.neiBegin(); k != vu.neiEnd(); k = vu.neiNext(k))
            {
                const int w = vu.neiVertex(k);
                if (w == o || getEdgeType(vu.neiEdge(k)) == LAYOUT_NOT_DRAWN)
                    continue;
                const float c = cross(getPos(u) - getPos(o), getPos(w) - getPos(u));
                if (c * crossL > 0)
                    votes_against++;
                else
                    votes_for++;
            }
            mirror = votes_for < votes_against;
        }
        // Negating x reverses every turn in the piece. The axis doesn't matter, as the shift below
        // sets the position anyway.
        if (mirror)
            for (int i = 0; i < piece.size(); i++)
                getPos(piece[i]).x = -getPos(piece[i]).x;

        // The centre of the run, not of the whole piece, is brought onto the centre of its lattice
        // places.
        Vec2f dc(0, 0), lc(0, 0);
        for (int k = 0; k < m; k++)
        {
            dc += getPos(vtx(g + k));
            lc += L(g + k);
        }
        dc *= 1.0f / (float)m;
        lc *= 1.0f / (float)m;
        for (int i = 0; i < piece.size(); i++)
            getPos(piece[i]) += lc - dc;

        if (m > 1)
        {
            Vec2f d(0, 0), lv(0, 0);
            for (int k = 0; k < m; k++)
            {
                // Subtracts the second half of the run from the first and leaves out a middle
                // atom: for m = 5 the weights are 1, 1, 0, -1, -1. They sum to zero, so the
                // vectors give orientation regardless of position. A single atom has no
                // orientation and skips this.
                const float weight = 2 * k < m - 1 ? 1.0f : (2 * k > m - 1 ? -1.0f : 0.0f);
                d += getPos(vtx(g + k)) * weight;
                lv += L(g + k) * weight;
            }
            float cos_theta = Vec2f::dot(d, lv) / (d.length() * lv.length());
            // A zero-length vector gives NaN, which is turned into no rotation.
            if (std::isnan(cos_theta))
                cos_theta = 1;
            cos_theta = std::max(-1.0f, std::min(1.0f, cos_theta));
            float theta = (float)std::acos((double)cos_theta);
            // acos yields only the size of the angle; the cross product supplies its direction
            // from d to lv. Turning about lc keeps the centres aligned.
            if (cross(d, lv) < 0)
                theta = -theta;
            for (int i = 0; i < piece.size(); i++)
                getPos(piece[i]).rotateAroundSegmentEnd(getPos(piece[i]), lc, theta);
        }
    }
}
