// Wedges for existing stereocentres, and the atropisomeric centres whose configuration is
// drawn with wedges on ring bonds.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/vec3f.h"
#include "molecule/base_molecule.h"
#include "molecule/molecule_stereocenters.h"

namespace velmor
{
    namespace
    {
        // Whether a wedge on the bond to the last of the first size entries of the pyramid
        // gives the centre a configuration that every reader of the drawing sees the same.
        bool markLeavesCentreClear(BaseMolecule& mol, int atom, const int* pyramid, int size)
        {
            // A reader lifts the marked neighbour (the last pyramid entry) out of the plane and
            // keeps the others in it. At a centre with three neighbours the configuration is
            // then the sign of the cross product of the two unmarked bonds, which says nothing
            // when they lie in one line (either way). At a centre with four the centre must lie
            // within the triangle of the three unmarked neighbours, not beside it: no gap
            // between two of their bonds may exceed a half turn. The margins keep clear of
            // where the IUPAC InChI program starts to call a centre ambiguous (some 13 degrees
            // off a line; gaps of some 190 degrees).
            constexpr float MIN_SINE = 0.34f;  // 20 degrees off a line
            constexpr float MAX_GAP = 3.1765f; // a half turn and 2 degrees
            const Vec3f& centre = mol.getAtomXyz(atom);
            Vec3f directions[3];
            float angles[3];
            const int unmarked = size - 1;
            for (int k = 0; k < unmarked; k++)
            {
                if (pyramid[k] < 0)
                    return true;
                directions[k] = mol.getAtomXyz(pyramid[k]) - centre;
                directions[k].z = 0;
                if (!directions[k].normalize())
                    return false;
                angles[k] = std::atan2(directions[k].y, directions[k].x);
            }
            if (unmarked == 2)
                return std::fabs(directions[0].x * directions[1].y - directions[0].y * directions[1].x) >= MIN_SINE;

            std::sort(angles, angles + 3);
            const float gaps[3] = {angles[1] - angles[0], angles[2] - angles[1],
                                   angles[0] + 2 * static_cast<float>(M_PI) - angles[2]};
            if (*std::max_element(gaps, gaps + 3) > MAX_GAP)
                return false;
            // Three neighbour ends in one line (two bonds along one direction) leave no triangle.
            const Vec3f a = directions[1] - directions[0];
            const Vec3f b = directions[2] - directions[0];
            return std::fabs(a.x * b.y - a.y * b.x) >= MIN_SINE;
        }
    }

    void MoleculeStereocenters::markBond(BaseMolecule& mol, int atom)
    {
        int drawn = -1;
        markBond(mol, atom, drawn);
    }

    void MoleculeStereocenters::markBond(BaseMolecule& mol, int atom, int& drawn)
    {
        auto hasCoordinates = [&mol, &drawn]() {
            if (drawn < 0)
                drawn = BaseMolecule::hasCoord(mol) ? 1 : 0;
            return drawn == 1;
        };
        const _Atom* record = _stereocenters.findValue(atom);
        if (record == nullptr || !record->is_tetrahydral)
            return;

        int pyramid[4] = {-1, -1, -1, -1};
        int size = 0;
        const bool either = record->type <= ATOM_ANY;
        const Vertex& vertex = mol.getVertex(atom);
        if (either)
        {
            for (int i = vertex.neiBegin(); i != vertex.neiEnd() && size < 4; i = vertex.neiNext(i))
                pyramid[size++] = vertex.neiVertex(i);
        }
        else
        {
            for (int k = 0; k < 4; k++)
                pyramid[k] = record->pyramid[k];
            size = pyramid[3] == -1 ? 3 : 4;
        }

        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            if (mol.getBondDirection2(atom, vertex.neiVertex(i)) != 0)
                mol.setBondDirection(vertex.neiEdge(i), 0);

        // Each pass looks at the last pyramid entry, rotating after every rejected look; a
        // full pass restores the start, so g (the parity of the four-place rotations made)
        // is 1 again when the next pass begins. The passes are first run taking only bonds
        // whose mark leaves the centre clear in the drawing, then, where no bond does, any.
        const bool clearOfDrawing = !either && hasCoordinates();
        int chosen = -1;
        int g = 1;
        for (int round = clearOfDrawing ? 0 : 1; round < 2 && chosen < 0; round++)
            for (int pass = 1; pass <= 5 && chosen < 0; pass++)
            {
                g = 1;
                for (int look = 0; look < size; look++)
                {
                    const int nei = pyramid[size - 1];
                    const int bond = nei >= 0 ? mol.findEdgeIndex(atom, nei) : -1;
                    if (bond >= 0 && mol.getBondDirection(bond) == 0)
                    {
                        const bool single = mol.getBondOrder(bond) == 1;
                        const bool chain = mol.getBondTopology(bond) == TOPOLOGY_CHAIN;
                        const bool plainNeighbour = getType(nei) == 0;
                        bool take = false;
                        switch (pass)
                        {
                        case 1:
                            take = single && mol.getVertex(nei).degree() == 1;
                            break;
                        case 2:
                            take = single && chain && plainNeighbour;
                            break;
                        case 3:
                            take = plainNeighbour;
                            break;
                        case 4:
                            take = chain;
                            break;
                        default:
                            take = true;
                            break;
                        }
                        if (take && round == 0)
                            take = markLeavesCentreClear(mol, atom, pyramid, size);
                        if (take)
                        {
                            chosen = bond;
                            break;
                        }
                    }
                    rotatePyramid(pyramid);
                    if (size == 4)
                        g = -g;
                }
            }
        if (chosen < 0)
            throw Error("no bond can be marked");

        if (mol.getEdge(chosen).beg != atom)
            mol.swapEdgeEnds(chosen);

        if (!hasCoordinates())
            return;

        int direction;
        if (either)
            direction = 3;
        else
        {
            Vec3f vectors[4];
            const Vec3f& centre = mol.getAtomXyz(atom);
            for (int k = 0; k < size; k++)
            {
                vectors[k] = mol.getAtomXyz(pyramid[k]) - centre;
                if (!vectors[k].normalize())
                    throw Error("zero bond length");
            }
            int s = _sign(vectors[0], vectors[1], vectors[2]);
            if (size == 3)
            {
                // A marked bond lying inside the angle of the other two reads inverted.
                const bool markedInside = _xyzzy(vectors[1], vectors[0], vectors[2]) == 1;
                if (markedInside || _xyzzy(vectors[2], vectors[1], vectors[0]) == 1 ||
                    _xyzzy(vectors[0], vectors[2], vectors[1]) == 1)
                {
                    if (markedInside)
                        s = -s;
                }
                direction = s == 1 ? 2 : 1;
            }
            else
                direction = s * g == 1 ? 1 : 2;
        }
        mol.setBondDirection(chosen, direction);
    }

    void MoleculeStereocenters::markBonds(BaseMolecule& mol)
    {
        std::vector<int> atoms;
        for (int i = begin(); i != end(); i = next(i))
            atoms.push_back(_stereocenters.key(i));
        int drawn = -1;
        for (int atom : atoms)
            markBond(mol, atom, drawn);
        for (int atom : atoms)
            markAtropisomericBond(mol, atom);
    }

    void MoleculeStereocenters::markAtropisomericBond(BaseMolecule& mol, int atom)
    {
        const _Atom* record = _stereocenters.findValue(atom);
        if (record == nullptr || !record->is_atropisomeric)
            return;
        const _AtropoCenter& atropo = _atropocenters.at(atom);
        const RedBlackMap<int, int>& directions = atropo.bond_directions;
        for (int i = directions.begin(); i != directions.end(); i = directions.next(i))
            mol.setBondDirection(directions.key(i), directions.value(i));
    }

    bool MoleculeStereocenters::findAtropoStereobonds(BaseMolecule& mol, RedBlackMap<int, int>& directions, int atom,
                                                      std::unordered_set<int>& visited, bool stopAtFirst,
                                                      int* sensibleBonds)
    {
        // Depth-first through ring bonds on an explicit stack (ring systems can be large):
        // each frame is an atom and the neighbour-list position to continue from.
        std::vector<std::pair<int, int>> stack;
        stack.emplace_back(atom, mol.getVertex(atom).neiBegin());
        while (!stack.empty())
        {
            const int current = stack.back().first;
            const Vertex& vertex = mol.getVertex(current);
            int& position = stack.back().second;
            if (position == vertex.neiEnd())
            {
                stack.pop_back();
                continue;
            }
            const int bond = vertex.neiEdge(position);
            const int other = vertex.neiVertex(position);
            position = vertex.neiNext(position);

            if (!visited.insert(bond).second)
                continue;
            if (mol.getBondTopology(bond) != TOPOLOGY_RING)
                continue;
            const int direction = mol.getBondDirection(bond);
            if (direction != 0 && !directions.find(bond))
            {
                // A wedge another centre already accounted for is neither taken nor crossed.
                if (sensibleBonds != nullptr && sensibleBonds[bond] == 1)
                    continue;
                if (sensibleBonds != nullptr)
                    sensibleBonds[bond] = 1;
                directions.insert(bond, direction);
                // Only the answer matters to callers that stop at the first wedge.
                if (stopAtFirst)
                    return true;
            }
            stack.emplace_back(other, mol.getVertex(other).neiBegin());
        }
        return directions.size() > 0;
    }

    bool MoleculeStereocenters::isPossibleAtropocenter(BaseMolecule& mol, int atom, int& bond)
    {
        if (!mol.vertexInRing(atom))
            return false;
        const Vertex& vertex = mol.getVertex(atom);
        bool hasWedge = false;
        for (int i = vertex.neiBegin(); i != vertex.neiEnd() && !hasWedge; i = vertex.neiNext(i))
            hasWedge = mol.getBondDirection(vertex.neiEdge(i)) != 0;
        if (!hasWedge)
            return false;

        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int candidate = vertex.neiEdge(i);
            if (mol.getEdgeTopology(candidate) != TOPOLOGY_CHAIN || mol.getBondOrder(candidate) != 1 ||
                !mol.vertexInRing(vertex.neiVertex(i)))
                continue;

            std::unordered_set<int> visited;
            visited.insert(candidate);
            RedBlackMap<int, int> directions;
            for (int j = vertex.neiBegin(); j != vertex.neiEnd(); j = vertex.neiNext(j))
            {
                const int ringBond = vertex.neiEdge(j);
                if (!visited.insert(ringBond).second)
                    continue;
                if (mol.getBondTopology(ringBond) != TOPOLOGY_RING)
                    continue;
                const int direction = mol.getBondDirection(ringBond);
                if (direction != 0 && !directions.find(ringBond))
                {
                    bond = candidate;
                    return true;
                }
                findAtropoStereobonds(mol, directions, vertex.neiVertex(j), visited, true, nullptr);
            }
            if (directions.size() > 0)
            {
                bond = candidate;
                return true;
            }
        }
        return false;
    }

    bool MoleculeStereocenters::hasRing(BaseMolecule& mol, int atom, std::unordered_set<int>& visited)
    {
        int current = atom;
        while (true)
        {
            const Vertex& vertex = mol.getVertex(current);
            int bond = -1;
            int other = -1;
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                if (visited.find(vertex.neiEdge(i)) == visited.end())
                {
                    bond = vertex.neiEdge(i);
                    other = vertex.neiVertex(i);
                    break;
                }
            if (bond < 0)
                return false;
            visited.insert(bond);
            if (mol.getBondTopology(bond) == TOPOLOGY_RING)
                return true;
            current = other;
        }
    }
}
