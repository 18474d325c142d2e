/*
 * Recognises rings drawn as Haworth projections from their 2D geometry and, on request, turns the
 * substituents above and below them into stereocentres. _find turns each SSSR ring into matching
 * vertex and bond arrays, and _processRing tests their shape. Only a ring that passes every test
 * is marked in the masks and, if asked for, handed to _addRingStereocenters. The masks are sized
 * in the constructor and not cleared between runs, so results accumulate.
 */
#include "molecule/haworth_projection_finder.h"

#include <cmath>
#include <utility>

#include "base/exception.h"
#include "molecule/base_molecule.h"

namespace velmor
{
    namespace
    {
        // Angles read as "vertical", "horizontal" or "straight" within this cosine.
        const float AXIS_COS = 0.985f;
        // A substituent this close to horizontal points neither up nor down.
        const float SIDE_COS = 0.015f;
    }

    // Only a pointer to the molecule is kept, so the molecule must outlive the finder. The masks
    // are indexed directly by atom and bond index, which is why they reach to vertexEnd and
    // edgeEnd rather than to the counts.
    HaworthProjectionFinder::HaworthProjectionFinder(BaseMolecule& mol) : _mol(&mol)
    {
        _atoms_mask.expandFill(mol.vertexEnd(), false);
        _bonds_mask.expandFill(mol.edgeEnd(), false);
        _bold_bonds_mask.expandFill(mol.edgeEnd(), false);
    }

    HaworthProjectionFinder::~HaworthProjectionFinder() = default;

    void HaworthProjectionFinder::find()
    {
        _find(false);
    }

    void HaworthProjectionFinder::findAndAddStereocenters()
    {
        _find(true);
    }

    const Array<bool>& HaworthProjectionFinder::getAtomsMask() const
    {
        return _atoms_mask;
    }

    const Array<bool>& HaworthProjectionFinder::getBondsMask() const
    {
        return _bonds_mask;
    }

    bool HaworthProjectionFinder::isBoldBond(int bond) const
    {
        return _bold_bonds_mask[bond];
    }

    // Cosine between the bond, seen from v outwards, and the direction (dx, dy), using x and y
    // only. A bond running (3, 4) against the vertical (0, 1) gives 4 / 5 = 0.8.
    float HaworthProjectionFinder::_getAngleCos(int v, int bond, float dx, float dy) const
    {
        const Vec3f& origin = _mol->getAtomXyz(v);
        const Vec3f& far = _mol->getAtomXyz(_mol->getEdgeEnd(v, bond));
        const float bx = far.x - origin.x;
        const float by = far.y - origin.y;
        const float lengths = std::hypot(bx, by) * std::hypot(dx, dy);
        // A zero-length bond has no direction: it matches no axis and no angle.
        if (lengths <= 0)
            return 0;
        return (bx * dx + by * dy) / lengths;
    }

    float HaworthProjectionFinder::_getAngleCos(int v, int bond1, int bond2) const
    {
        const Vec3f& origin = _mol->getAtomXyz(v);
        const Vec3f& far = _mol->getAtomXyz(_mol->getEdgeEnd(v, bond2));
        return _getAngleCos(v, bond1, far.x - origin.x, far.y - origin.y);
    }

    // The cross product gives the sine its sign: positive when bond2 lies counterclockwise from
    // bond1 around v. Bonds running (1, 0) and (0, 1) give 1, and in swapped order -1.
    float HaworthProjectionFinder::_getAngleSin(int v, int bond1, int bond2) const
    {
        const Vec3f& origin = _mol->getAtomXyz(v);
        const Vec3f& far1 = _mol->getAtomXyz(_mol->getEdgeEnd(v, bond1));
        const Vec3f& far2 = _mol->getAtomXyz(_mol->getEdgeEnd(v, bond2));
        const float x1 = far1.x - origin.x, y1 = far1.y - origin.y;
        const float x2 = far2.x - origin.x, y2 = far2.y - origin.y;
        const float lengths = std::hypot(x1, y1) * std::hypot(x2, y2);
        if (lengths <= 0)
            return 0;
        return (x1 * y2 - y1 * x2) / lengths;
    }

    // A corner is a left or right tip of the ring, where both neighbours lie on the same side in
    // x. With v at x = 0, neighbours at 1 and 1.5 give 1.5 and pass; a neighbour exactly above or
    // below gives 0 and does not.
    bool HaworthProjectionFinder::_isCornerVertex(int v, int bond1, int bond2) const
    {
        const float xv = _mol->getAtomXyz(v).x;
        const float x1 = _mol->getAtomXyz(_mol->getEdgeEnd(v, bond1)).x;
        const float x2 = _mol->getAtomXyz(_mol->getEdgeEnd(v, bond2)).x;
        return (x1 - xv) * (x2 - xv) > 0;
    }

    // The absolute value makes the result independent of which end of the bond is stored as beg.
    float HaworthProjectionFinder::_absAxisCos(int bond, float dx, float dy) const
    {
        return std::fabs(_getAngleCos(_mol->getEdge(bond).beg, bond, dx, dy));
    }

    bool HaworthProjectionFinder::_isVerticalEdge(int bond, float tolerance) const
    {
        return _absAxisCos(bond, 0, 1) > 1 - tolerance;
    }

    bool HaworthProjectionFinder::_isHorizontalEdge(int bond, float tolerance) const
    {
        return _absAxisCos(bond, 1, 0) > 1 - tolerance;
    }

    void HaworthProjectionFinder::_find(bool add)
    {
        BaseMolecule& mol = *_mol;
        if (!BaseMolecule::hasCoord(mol))
            return;
        Array<int> vertices;
        Array<int> edges;
        for (int ring = 0; ring < mol.sssrCount(); ring++)
        {
            const List<int>& ringEdges = mol.sssrEdges(ring);
            edges.clear();
            for (int i = ringEdges.begin(); i != ringEdges.end(); i = ringEdges.next(i))
                edges.push(ringEdges[i]);
            const int n = edges.size();
            if (n < 2)
                continue;

            // Vertex k lies between bond k-1 and bond k; the last bond closes the ring.
            vertices.clear();
            // The walk starts at the end of the first bond that the second bond does not share.
            // For bonds 1-2, 2-3, 3-1 it starts at 1 and collects 1, 2, 3.
            const Edge& first = mol.getEdge(edges[0]);
            const Edge& second = mol.getEdge(edges[1]);
            const bool begOnSecond = first.beg == second.beg || first.beg == second.end;
            vertices.push(begOnSecond ? first.end : first.beg);
            for (int k = 0; k < n - 1; k++)
            {
                const int nextVertex = mol.getEdgeEnd(vertices[k], edges[k]);
                if (nextVertex < 0)
                    throw Exception("Internal error. Edges are not adjust");
                vertices.push(nextVertex);
            }
            // The result can be ignored: a rejected ring returns before any mask is written.
            _processRing(add, vertices, edges);
        }
    }

    bool HaworthProjectionFinder::_processRing(bool add, const Array<int>& vertices, const Array<int>& edges)
    {
        BaseMolecule& mol = *_mol;
        const int n = vertices.size();
        if (n < 3 || n > 6)
            return false;

        int corners = 0;
        int verticalSubstituents = 0;
        int turnSign = 0;
        bool boldFront = false;
        for (int i = 0; i < n; i++)
        {
            // Bond c leads on to next and bond d comes from prev. The indices wrap round, so in a
            // six-membered ring vertex 0 has vertex 5 as prev and bond 5 as d.
            const int e = vertices[i];
            const int c = edges[i];
            const int d = edges[(i + n - 1) % n];
            const int next = vertices[(i + 1) % n];
            const int prev = vertices[(i + n - 1) % n];
            const int afterNext = vertices[(i + 2) % n];
            const Vertex& vertex = mol.getVertex(e);
            if (vertex.degree() > 4)
                return false;

            int ringBonds = 0;
            int otherBonds = 0;
            int lastOther = -1;
            for (int j = vertex.neiBegin(); j != vertex.neiEnd(); j = vertex.neiNext(j))
            {
                const int bond = vertex.neiEdge(j);
                if (mol.getEdgeTopology(bond) == 1)
                    ringBonds++;
                else
                {
                    otherBonds++;
                    lastOther = bond;
                }
            }
            // An atom shared with a fused or spiro ring has more than two ring bonds, and the
            // whole ring is then turned down.
            if (ringBonds != 2)
                return false;

            if (_getAngleCos(e, c, d) > AXIS_COS)
                return false;
            // The ring has to turn the same way at each vertex, whichever way it is walked. A sine
            // of exactly 0 counts as a negative turn.
            const int sign = _getAngleSin(e, c, d) > 0 ? 1 : -1;
            if (turnSign == 0)
                turnSign = sign;
            else if (sign != turnSign)
                return false;

            const bool corner = _isCornerVertex(e, c, d);
            if (corner)
                corners++;
            int upSide = 0;
            int downSide = 0;
            for (int j = vertex.neiBegin(); j != vertex.neiEnd(); j = vertex.neiNext(j))
            {
                const int bond = vertex.neiEdge(j);
                if (mol.getEdgeTopology(bond) == 1)
                    continue;
                // Away from the two tips a substituent must be vertical; at a tip it may point
                // elsewhere, but only vertical ones count towards the total tested at the end.
                const bool vertical = _absAxisCos(bond, 0, 1) > AXIS_COS;
                if (!corner && !vertical)
                    return false;
                if (vertical)
                    verticalSubstituents++;
                // At most one substituent may point up and one down. _addRingStereocenters relies
                // on this, as it has a single slot for each side.
                const float upCos = _getAngleCos(e, bond, 0, 1);
                if (std::fabs(upCos) > SIDE_COS)
                {
                    int& count = upCos > 0 ? upSide : downSide;
                    if (++count > 1)
                        return false;
                }
            }

            // Non-vertical substituents away from the corners have already been refused, so this
            // test can reject only at a corner, where the bisecting bond has to be horizontal.
            if (otherBonds == 1)
            {
                const Vec3f& pe = mol.getAtomXyz(e);
                const Vec3f& pn = mol.getAtomXyz(next);
                const Vec3f& pp = mol.getAtomXyz(prev);
                const float toNext = _getAngleCos(e, lastOther, pn.x - pe.x, pn.y - pe.y);
                const float toPrev = _getAngleCos(e, lastOther, pp.x - pe.x, pp.y - pe.y);
                // A lone substituent bisecting the ring angle must follow the drawing's axes.
                if (std::fabs(toNext - toPrev) < 0.001f)
                {
                    const bool onAxis = corner ? _absAxisCos(lastOther, 1, 0) > AXIS_COS
                                               : _absAxisCos(lastOther, 0, 1) > AXIS_COS;
                    if (!onAxis)
                        return false;
                }
            }

            // Two patterns count as a bold front: bonds of kind 1 from both neighbours meeting at
            // this atom, or such bonds leading to both ends of the bond between this atom and
            // next.
            if (mol.getBondDirection2(prev, e) == 1 &&
                (mol.getBondDirection2(next, e) == 1 || mol.getBondDirection2(afterNext, next) == 1))
                boldFront = true;
        }

        // A bold front is evidence in itself, so two vertical substituents are then enough. The
        // same ring without it needs three.
        if (corners != 2 || verticalSubstituents < (boldFront ? 2 : 3))
            return false;
        _markRingBonds(vertices, edges);
        if (add)
            _addRingStereocenters(vertices, edges);
        return true;
    }

    void HaworthProjectionFinder::_markRingBonds(const Array<int>& vertices, const Array<int>& edges)
    {
        BaseMolecule& mol = *_mol;
        const int n = vertices.size();
        for (int i = 0; i < n; i++)
        {
            const int v = vertices[i];
            _atoms_mask[v] = true;
            // All bonds of the atom are marked, substituent bonds as well as ring bonds.
            const Vertex& vertex = mol.getVertex(v);
            for (int j = vertex.neiBegin(); j != vertex.neiEnd(); j = vertex.neiNext(j))
                _bonds_mask[vertex.neiEdge(j)] = true;
            const int prev = vertices[(i + n - 1) % n];
            const int next = vertices[(i + 1) % n];
            const int afterNext = vertices[(i + 2) % n];
            // The bold bond is the one between the two wedges, edges[i] from v to next. Wedges
            // that meet at a single atom mark no bond here.
            if (mol.getBondDirection2(prev, v) == 1 && mol.getBondDirection2(afterNext, next) == 1)
                _bold_bonds_mask[edges[i]] = true;
        }
    }

    // Gives each suitable ring carbon a pyramid built from its ring neighbours and its upper and
    // lower substituents. It depends on the checks in _processRing, so it must run only on an
    // accepted ring.
    void HaworthProjectionFinder::_addRingStereocenters(const Array<int>& vertices, const Array<int>& /*edges*/)
    {
        BaseMolecule& mol = *_mol;
        const int n = vertices.size();
        int leftmost = 0;
        float minX = 1e20f;
        for (int i = 0; i < n; i++)
        {
            const float x = mol.getAtomXyz(vertices[i]).x;
            if (x < minX)
            {
                minX = x;
                leftmost = i;
            }
        }
        // Negative: the ring order runs along the front from the left (counterclockwise
        // seen from above).
        const float turn =
            mol.getAtomXyz(vertices[(leftmost + 1) % n]).y - mol.getAtomXyz(vertices[(leftmost + n - 1) % n]).y;

        for (int i = 0; i < n; i++)
        {
            const int e = vertices[i];
            const Vertex& vertex = mol.getVertex(e);
            // With two ring bonds per atom, a degree above 2 means there is at least one
            // substituent, so up and down cannot both stay -1 below.
            if (mol.getAtomNumber(e) != 6 || vertex.degree() <= 2)
                continue;
            const int prev = vertices[(i + n - 1) % n];
            const int next = vertices[(i + 1) % n];
            int up = -1;
            int down = -1;
            bool horizontal = false;
            for (int j = vertex.neiBegin(); j != vertex.neiEnd(); j = vertex.neiNext(j))
            {
                const int t = vertex.neiVertex(j);
                if (t == prev || t == next)
                    continue;
                // A horizontal substituent says nothing about above or below, so such an atom gets
                // no stereocentre.
                if (_absAxisCos(vertex.neiEdge(j), 1, 0) > AXIS_COS)
                    horizontal = true;
                if (mol.getAtomXyz(t).y > mol.getAtomXyz(e).y)
                    up = t;
                else
                    down = t;
            }
            if (horizontal)
                continue;

            int pyramid[4] = {prev, up, next, down};
            // Swapping the last two entries reverses the handedness, which makes up for the ring
            // being listed in the other direction. The same drawing thus gives the same
            // configuration whichever way the ring was walked.
            if (turn < 0)
            {
                pyramid[2] = down;
                pyramid[3] = next;
            }
            // Both substituents present: the pyramid is full and stays as it is.
            if (up == -1 || down == -1)
            {
                // The missing neighbour, -1, has to end up last. One rotation of four entries is
                // an odd permutation, so an odd number of them would invert the centre, and the
                // swap undoes that. {prev, -1, next, down} needs two rotations and no swap; {prev,
                // up, -1, next} needs an odd number and ends as {prev, next, up, -1}.
                int rotations = 0;
                while (pyramid[3] != -1)
                {
                    MoleculeStereocenters::rotatePyramid(pyramid);
                    rotations++;
                }
                if (rotations % 2 == 1)
                    std::swap(pyramid[0], pyramid[1]);
            }
            mol.addStereocenters(e, 4, 1, pyramid);
        }
    }
}
