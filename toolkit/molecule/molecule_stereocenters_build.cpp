// Perception of stereocentres: from wedge and hash bonds of a 2D drawing, from 3D
// coordinates (with the symmetry test that drops meaningless centres).

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/cancellation_poll.h"
#include "base/vec3f.h"
#include "molecule/base_molecule.h"
#include "molecule/haworth_projection_finder.h"
#include "molecule/molecule.h"
#include "molecule/molecule_automorphism_search.h"
#include "molecule/molecule_stereocenters.h"
#include "molecule/stereocenters_options.h"

namespace velmor
{
    namespace
    {
        // Rank of a neighbour that can be a plain hydrogen: after every atom index.
        const int HYDROGEN_RANK = 10000;
        const float TWO_PI = 6.28318531f;

        // A neighbour as _buildOneCenter sees it. The rank decides the sort order and so the
        // pyramid order; vector is the unit vector from the centre to the neighbour, or unusable
        // when the two coincide.
        struct NeighbourInfo
        {
            int bond;
            int atom;
            int rank;
            Vec3f vector;
        };

        // Only x and y count here and in length2, so a depth coordinate cannot disturb the reading
        // of a flat drawing.
        float dot2(const Vec3f& a, const Vec3f& b)
        {
            return a.x * b.x + a.y * b.y;
        }

        float length2(const Vec3f& a)
        {
            return std::sqrt(a.x * a.x + a.y * a.y);
        }

        // Turns a wedge round as if seen from its other end: 1 and 2 swap, while 0 (none) and 3
        // (either) read the same from both ends.
        int oppositeDirection(int direction)
        {
            if (direction == 1)
                return 2;
            if (direction == 2)
                return 1;
            return direction;
        }
    }

    // ---------------------------------------------------------------- geometry

    int MoleculeStereocenters::_sign(const Vec3f& a, const Vec3f& b, const Vec3f& c)
    {
        // The result is the turning sense of the triangle a, b, c: 1 for counterclockwise with y
        // upwards, -1 for clockwise. Ends at 0, 120 and 240 degrees give s of about 2.6, so 1. Two
        // bonds less than some 4.4 degrees apart (cosine above 0.997) are refused first, because a
        // small drawing error could swap them.
        const Vec3f* pairs[3][2] = {{&a, &b}, {&a, &c}, {&b, &c}};
        for (const auto& pair : pairs)
            if (dot2(*pair[0], *pair[1]) > 0.997f * length2(*pair[0]) * length2(*pair[1]))
                throw Error("angle between bonds is too small");

        const float s = (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
        if (s > 0.001f)
            return 1;
        if (s < -0.001f)
            return -1;
        throw Error("degenerate triangle");
    }

    // Tells where c lies relative to the angle from a to b. 1 means c is inside that angle, 2
    // means it is outside, and 4 or 8 mean that a and b are in one line with c to the left or
    // right of a. The vectors must have unit length, since the dot products are compared as
    // cosines. With a at 0, b at 120 and c at 60 degrees the cross products agree in sign and -0.5
    // is not above 0.5, so the result is 1.
    int MoleculeStereocenters::_xyzzy(const Vec3f& a, const Vec3f& b, const Vec3f& c)
    {
        const float cab = a.x * b.y - a.y * b.x;
        const float cac = a.x * c.y - a.y * c.x;
        // With a and b in one line there is no angle to be inside of, so only the side of c can be
        // told; if c is in that line too, nothing can.
        if (std::fabs(cab) < 0.001f)
        {
            if (std::fabs(cac) < 0.001f)
                throw Error("degenerate case -- bonds overlap");
            return cac > 0 ? 4 : 8;
        }
        if (cab * cac < -1e-6f || dot2(a, b) > dot2(a, c))
            return 2;
        return 1;
    }

    // Gives the handedness of three points seen from q, or 0 when they surround q in a plane. For
    // q at the origin and points on the x, y and z axes the angles add up to 270 degrees, well
    // short of a full turn, and the triple product is 1, so the result is 1.
    int MoleculeStereocenters::_onPlane(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Vec3f& q)
    {
        Vec3f d1 = p1 - q;
        Vec3f d2 = p2 - q;
        Vec3f d3 = p3 - q;
        d1.normalize();
        d2.normalize();
        d3.normalize();
        float a12 = 0, a23 = 0, a13 = 0;
        // A point coinciding with q gives no angle: no tetrahedral shape can be read.
        if (!Vec3f::angle(d1, d2, a12) || !Vec3f::angle(d2, d3, a23) || !Vec3f::angle(d1, d3, a13))
            return 0;
        // Three directions spread around q in one plane have angles adding up to a full turn; a
        // pyramid has less. The margin of 0.1 is close to 6 degrees.
        if (std::fabs(a12 + a23 + a13 - TWO_PI) < 0.1f)
            return 0;
        return Vec3f::dot(d1, Vec3f::cross(d2, d3)) > 0 ? 1 : -1;
    }

    // Reads the wedge from the centre's end. In bidirectional mode a bond with no direction from
    // that end is read from the neighbour's end instead, with its sense turned round.
    int MoleculeStereocenters::_getDirection(BaseMolecule& mol, int centre, int neighbour, bool bidirectional)
    {
        const int direction = mol.getBondDirection2(centre, neighbour);
        if (direction != 0 || !bidirectional)
            return direction;
        return oppositeDirection(mol.getBondDirection2(neighbour, centre));
    }

    // ---------------------------------------------------------------- wedge build

    bool MoleculeStereocenters::_buildOneCenter(BaseMolecule& mol, int atom, int* sensibleBonds,
                                                bool bidirectionalUpDown, bool bidirectionalEither,
                                                const Array<bool>& bondMask, bool checkAtropo)
    {
        // Returns true when the atom ends up with a tetrahedral record, false when it is no such
        // centre or has no usable wedge, and throws when its wedges contradict each other. The
        // tetrahedral part is stored only at the very end, so a throw leaves no half-written
        // pyramid.
        bool atropisomeric = false;
        int axis = -1;
        if (checkAtropo && isPossibleAtropocenter(mol, atom, axis))
        {
            // This is recorded before the tetrahedral tests and stays even if they return false or
            // throw. It is provisional: buildFromBonds later confirms it with a wedge of its own
            // or withdraws it.
            atropisomeric = true;
            _AtropoCenter* atropo = _atropocenters.findValue(atom);
            if (atropo == nullptr)
                atropo = &_atropocenters.insert(atom);
            atropo->atropo_bond = axis;
            _Atom* existing = _stereocenters.findValue(atom);
            if (existing == nullptr)
            {
                _Atom record;
                record.type = ATOM_ABS;
                record.group = 1;
                record.is_atropisomeric = true;
                record.is_tetrahydral = false;
                for (int k = 0; k < 4; k++)
                    record.pyramid[k] = -1;
                _stereocenters.insert(atom, record);
            }
            else
                existing->is_atropisomeric = true;
        }

        // A tetrahedral centre that is already known is never read again, so an earlier result
        // wins over the wedges.
        const _Atom* present = _stereocenters.findValue(atom);
        if (present != nullptr && present->is_tetrahydral)
            return true;

        const Vertex& vertex = mol.getVertex(atom);
        const int degree = vertex.degree();
        // This also keeps the loop below within the four entries of neighbours.
        if (degree != 3 && degree != 4)
            return false;

        auto masked = [&bondMask](int bond) { return bond < bondMask.size() && bondMask[bond]; };

        NeighbourInfo neighbours[4];
        int count = 0;
        int hydrogens = 0;
        bool zeroLength = false;
        bool eitherCentre = false;
        const Vec3f& centre = mol.getAtomXyz(atom);
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            NeighbourInfo& info = neighbours[count++];
            info.bond = vertex.neiEdge(i);
            info.atom = vertex.neiVertex(i);
            const bool possibleHydrogen = mol.possibleAtomNumberAndIsotope(info.atom, 1, 0);
            info.rank = possibleHydrogen ? HYDROGEN_RANK : info.atom;
            if (possibleHydrogen || (mol.getAtomNumber(info.atom) == 1 && mol.getAtomIsotope(info.atom) == 0))
                hydrogens++;
            info.vector = mol.getAtomXyz(info.atom) - centre;
            // A zero length is only remembered here. It becomes an error once a wedge has to be
            // interpreted, so atoms drawn on top of each other do no harm at an unmarked centre or
            // an either centre.
            if (!info.vector.normalize())
                zeroLength = true;
            const int order = mol.getBondOrder(info.bond);
            if (order == 3 || order == 4)
                return false;
            if (_getDirection(mol, atom, info.atom, bidirectionalEither) == 3)
                eitherCentre = true;
        }

        bool lonePair = false;
        if (!isPossibleStereocenter(mol, atom, nullptr, &lonePair))
            return false;

        // A masked bond reads as having no direction.
        auto directionOf = [&](const NeighbourInfo& info) {
            return masked(info.bond) ? 0 : _getDirection(mol, atom, info.atom, bidirectionalUpDown);
        };

        int type = ATOM_ABS;
        int pyramid[4] = {-1, -1, -1, -1};
        if (eitherCentre)
        {
            // An either centre has no handedness, so the neighbours are taken in list order. With
            // three of them the last pyramid entry stays -1.
            type = ATOM_ANY;
            for (int k = 0; k < count; k++)
                pyramid[k] = neighbours[k].atom;
        }
        else
        {
            // The pyramid is relative to a fixed neighbour order, so ranks must be settled before
            // any geometry. Possible hydrogens go last, and the stable sort keeps equal ranks in
            // list order.
            std::stable_sort(neighbours, neighbours + count,
                             [](const NeighbourInfo& a, const NeighbourInfo& b) { return a.rank < b.rank; });
            const NeighbourInfo* A = neighbours;

            if (count == 4)
            {
                // The first up or down bond in rank order becomes the reference against which the
                // other three are checked.
                int main = -1;
                int d = 0;
                for (int k = 0; k < 4 && main < 0; k++)
                {
                    const int direction = directionOf(A[k]);
                    if (direction == 1 || direction == 2)
                    {
                        main = k;
                        d = direction;
                    }
                }
                if (main < 0)
                    return false;
                if (zeroLength)
                    throw Error("zero bond length near atom %d", atom);
                if (hydrogens > 1)
                    throw Error("%d hydrogens near stereocenter %d", hydrogens, atom);

                // Finds the bond across from the main one: the candidate that has one of the
                // remaining two bonds on each side of it.
                int opposite = -1;
                int sideX = -1;
                int sideY = -1;
                for (int step = 1; step <= 3 && opposite < 0; step++)
                {
                    const int c = (main + step) % 4;
                    int others[2];
                    int n = 0;
                    for (int k = 0; k < 4; k++)
                        if (k != main && k != c)
                            others[n++] = k;
                    // A sum of 3 (1 + 2) means one remaining bond is inside the angle and one
                    // outside; 12 (4 + 8) means a straight line with one on each side. For a cross
                    // with main at 0 degrees, the candidate at 90 gives 2 + 2 = 4 and is rejected,
                    // and the one at 180 gives 4 + 8 = 12 and is taken.
                    const int sum = _xyzzy(A[main].vector, A[c].vector, A[others[0]].vector) +
                                    _xyzzy(A[main].vector, A[c].vector, A[others[1]].vector);
                    if (sum == 3 || sum == 12)
                    {
                        opposite = c;
                        sideX = others[0];
                        sideY = others[1];
                    }
                }
                if (opposite < 0)
                    throw Error("internal error: can not find opposite bond near atom %d", atom);

                // Around a centre with four bonds the senses alternate: opposite bonds agree and
                // adjacent ones differ. 3 - d is the other sense, as 1 and 2 add up to 3. Unmarked
                // bonds contradict nothing.
                if (directionOf(A[opposite]) == 3 - d)
                    throw Error("stereo types of the opposite bonds mismatch near atom %d", atom);
                if (directionOf(A[sideX]) == d || directionOf(A[sideY]) == d)
                    throw Error("stereo types of non-opposite bonds match near atom %d", atom);

                // From here d is the sense of the last-ranked neighbour A3.
                if (main != 3 && opposite != 3)
                    d = 3 - d;

                // The first three entries are stored so that they run counterclockwise seen from
                // the fourth. If A[3] is up and the others already run counterclockwise to the
                // viewer (d = 1, s = 1), the order stands; if only one of the two is reversed,
                // A[1] and A[2] swap.
                const int s = _sign(A[0].vector, A[1].vector, A[2].vector);
                if ((d == 1 && s == 1) || (d == 2 && s == -1))
                {
                    pyramid[0] = A[0].atom;
                    pyramid[1] = A[1].atom;
                    pyramid[2] = A[2].atom;
                }
                else
                {
                    pyramid[0] = A[0].atom;
                    pyramid[1] = A[2].atom;
                    pyramid[2] = A[1].atom;
                }
                pyramid[3] = A[3].atom;
            }
            else
            {
                int directions[3];
                int ups = 0;
                int downs = 0;
                for (int k = 0; k < 3; k++)
                {
                    directions[k] = directionOf(A[k]);
                    if (directions[k] == 1)
                        ups++;
                    else if (directions[k] == 2)
                        downs++;
                }
                if (ups == 0 && downs == 0)
                    return false;

                // The pivot is the bond lying inside the angle of the other two.
                bool degenerate = true;
                // Bonds at 0, 60 and 120 degrees make the one at 60 the pivot. Bonds at 0, 90 and
                // 180 give 2, 8 and 2, so there is none and the senses of all three count alike.
                int pivot = -1;
                for (int i = 0; i < 3; i++)
                {
                    const int x = _xyzzy(A[(i + 1) % 3].vector, A[(i + 2) % 3].vector, A[i].vector);
                    if (x == 2)
                        degenerate = false;
                    else if (x == 1)
                        pivot = i;
                }

                // t is the sense of the three bonds taken together: 1 when they read as raised
                // towards the viewer, -1 when lowered.
                int t = 1;
                if (pivot < 0)
                {
                    if (degenerate)
                        throw Error("degenerate case for 3 bonds near stereoatom %d", atom);
                    // Without a pivot each wedge pushes the centre the same way, so up and down
                    // together cancel out. Three equal wedges are accepted only where a lone pair
                    // takes the fourth place.
                    if (ups > 0 && downs > 0)
                        throw Error("one bond up, one bond down -- indefinite case near atom %d", atom);
                    if (!lonePair)
                    {
                        if (ups == 3)
                            throw Error("all 3 bonds up near stereoatom %d", atom);
                        if (downs == 3)
                            throw Error("all 3 bonds down near stereoatom %d", atom);
                    }
                    t = downs > 0 ? -1 : 1;
                }
                else
                {
                    const int dp = directions[pivot];
                    const int side1 = directions[(pivot + 1) % 3];
                    const int side2 = directions[(pivot + 2) % 3];
                    // A pivot acts against its two side bonds: pivot up reads like sides down.
                    // Hence a side bond with the pivot's own sense is a contradiction, and t is -1
                    // for a pivot up but 1 for a side bond up.
                    if (dp != 0)
                    {
                        if (side1 == dp || side2 == dp)
                            throw Error("directions of neighbor stereo bonds match near atom %d", atom);
                        t = dp == 1 ? -1 : 1;
                    }
                    else
                    {
                        if (side1 != 0 && side2 != 0 && side1 != side2)
                            throw Error("directions of opposite stereo bonds do not match near atom %d", atom);
                        if (side1 == 0 && side2 == 0)
                            return false;
                        const int side = side1 != 0 ? side1 : side2;
                        t = side == 2 ? -1 : 1;
                    }
                }

                if (zeroLength)
                    throw Error("zero bond length near atom %d", atom);
                // With three bonds and no lone pair the fourth place is an implicit hydrogen, so a
                // drawn hydrogen would make two neighbours alike.
                if (hydrogens > 0 && !lonePair)
                    throw Error("have hydrogen(s) besides implicit hydrogen near stereocenter %d", atom);

                const int s = _sign(A[0].vector, A[1].vector, A[2].vector);
                pyramid[0] = A[0].atom;
                // The unseen fourth neighbour is on the side away from the wedges, so the swap
                // goes the other way from the four-bond case. One bond up at 0, 120 and 240
                // degrees gives t = 1 and s = 1, stored as A[0], A[2], A[1], which is
                // counterclockwise seen from behind.
                if (s == t)
                {
                    pyramid[1] = A[2].atom;
                    pyramid[2] = A[1].atom;
                }
                else
                {
                    pyramid[1] = A[1].atom;
                    pyramid[2] = A[2].atom;
                }
            }
        }

        // Wedges are accounted for only after the centre has been read successfully. The
        // atropisomeric walk leaves accounted wedges alone, so marking one too early would take it
        // from another centre.
        for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
        {
            const int bond = vertex.neiEdge(i);
            if (!masked(bond) && _getDirection(mol, atom, vertex.neiVertex(i), bidirectionalUpDown) > 0 &&
                sensibleBonds != nullptr)
                sensibleBonds[bond] = 1;
        }

        // The atropisomeric step may already have made a record for this atom. It then gains the
        // pyramid in place, and one record carries both flags.
        _Atom* record = _stereocenters.findValue(atom);
        if (record == nullptr)
        {
            _Atom created;
            created.type = type;
            created.group = 1;
            created.is_atropisomeric = atropisomeric;
            created.is_tetrahydral = true;
            for (int k = 0; k < 4; k++)
                created.pyramid[k] = pyramid[k];
            _stereocenters.insert(atom, created);
        }
        else
        {
            record->is_tetrahydral = true;
            for (int k = 0; k < 4; k++)
                record->pyramid[k] = pyramid[k];
        }
        return true;
    }

    // Works in three stages that must keep this order: Haworth projections, then each atom's own
    // wedges, then the atropisomeric centres, which get only the wedges that nobody has claimed.
    // Existing records are not cleared first.
    void MoleculeStereocenters::buildFromBonds(BaseMolecule& mol, const StereocentersOptions& options,
                                               int* sensibleBonds)
    {
        // Callers that do not collect the accounted bonds still need the marks while
        // the atropisomeric walk runs.
        Array<int> localSensible;
        if (sensibleBonds == nullptr)
        {
            localSensible.expandFill(mol.edgeEnd(), 0);
            sensibleBonds = localSensible.ptr();
        }

        // The finder is made even when the option is off, because its masks are read below in
        // either case.
        HaworthProjectionFinder haworth(mol);
        if (options.detect_haworth_projection)
            haworth.findAndAddStereocenters();
        const Array<bool>& bondMask = haworth.getBondsMask();
        const Array<bool>& atomMask = haworth.getAtomsMask();

        bool checkAtropo = false;
        for (int bond = mol.edgeBegin(); bond != mol.edgeEnd(); bond = mol.edgeNext(bond))
        {
            const int direction = mol.getBondDirection(bond);
            if (direction == 0)
                continue;
            // _buildOneCenter ignores masked bonds, so their wedges are accounted for here or
            // nowhere.
            if (bondMask[bond])
                sensibleBonds[bond] = 1;
            if (mol.getBondTopology(bond) == 1)
                checkAtropo = true;
        }

        for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
        {
            if (atomMask[atom])
                continue;
            bool built = false;
            try
            {
                // An ignored error leaves built false, so in bidirectional mode the atom still
                // gets its second reading.
                built = _buildOneCenter(mol, atom, sensibleBonds, false, options.bidirectional_mode, bondMask,
                                        checkAtropo);
            }
            catch (const Error&)
            {
                if (!options.ignore_errors)
                    throw;
            }
            if (options.bidirectional_mode && !built)
            {
                // The second reading is a guess: its failures never fail the build.
                try
                {
                    // The atropisomeric check is off here because the first reading has already
                    // done it.
                    _buildOneCenter(mol, atom, sensibleBonds, true, true, bondMask, false);
                }
                catch (const Error&)
                {
                }
            }
        }

        // The atoms are collected first because the loop below removes records from the map it
        // would otherwise be walking.
        std::vector<int> atropoAtoms;
        for (int i = _stereocenters.begin(); i != _stereocenters.end(); i = _stereocenters.next(i))
            if (_stereocenters.value(i).is_atropisomeric)
                atropoAtoms.push_back(_stereocenters.key(i));
        for (int atom : atropoAtoms)
        {
            _AtropoCenter* atropo = _atropocenters.findValue(atom);
            std::unordered_set<int> visited;
            if (atropo != nullptr &&
                findAtropoStereobonds(mol, atropo->bond_directions, atom, visited, false, sensibleBonds))
            {
                const int axis = atropo->atropo_bond;
                const int direction = axis >= 0 ? mol.getBondDirection(axis) : 0;
                // The walk follows ring bonds only and the axis is a chain bond, so a wedge on the
                // axis has to be added by hand, provided no other centre has claimed it.
                if (direction != 0 && sensibleBonds[axis] == 0 && !atropo->bond_directions.find(axis))
                {
                    atropo->bond_directions.insert(axis, direction);
                    sensibleBonds[axis] = 1;
                }
                continue;
            }
            // No wedge was left for this atom, so the provisional mark from _buildOneCenter is
            // withdrawn; a tetrahedral configuration on the same atom survives.
            if (atropo != nullptr)
                _atropocenters.remove(atom);
            _Atom& record = _stereocenters.at(atom);
            record.is_atropisomeric = false;
            // A record that is neither tetrahedral nor atropisomeric describes nothing, yet
            // would count as an absolute centre (chiral flag, group queries).
            if (!record.is_tetrahydral)
                _stereocenters.remove(atom);
        }
    }

    // ---------------------------------------------------------------- 3D build

    void MoleculeStereocenters::_buildOneFrom3dCoordinates(BaseMolecule& mol, int atom)
    {
        if (!isPossibleStereocenter(mol, atom))
            return;

        int pyramid[4];
        try
        {
            // This first call only settles an order of the neighbours to measure. A failure here
            // means no centre, while an error from the second call below reaches the caller and
            // its ignore_errors option.
            _restorePyramid(mol, atom, pyramid, false);
        }
        catch (const Exception&)
        {
            return;
        }

        const Vec3f& centre = mol.getAtomXyz(atom);
        Vec3f p[4];
        for (int k = 0; k < 3; k++)
            p[k] = mol.getAtomXyz(pyramid[k]);
        if (pyramid[3] >= 0)
            p[3] = mol.getAtomXyz(pyramid[3]);
        else
        {
            // A flat centre has no handedness, and the sum of its three unit vectors would be too
            // near zero to give a direction.
            if (_onPlane(p[0], p[1], p[2], centre) == 0)
                return;
            // A virtual fourth position opposite the three bonds.
            Vec3f sum;
            for (int k = 0; k < 3; k++)
            {
                // Unit vectors keep a long bond from pulling the direction. Bonds along x, y and z
                // add up to (1, 1, 1), which puts the fourth position at about -0.58 on each axis
                // from the centre.
                Vec3f u = p[k] - centre;
                u.normalize();
                sum += u;
            }
            Vec3f away = -sum;
            away.normalize();
            p[3] = centre + away;
        }

        // Seen from p[3], counterclockwise neighbours give -1, the order that the wedge build
        // stores as well. Only the opposite result, 1, asks _restorePyramid for the other order.
        const int s = _onPlane(p[0], p[1], p[2], p[3]);
        if (s == 0)
            return;
        _restorePyramid(mol, atom, pyramid, s == 1);
        add(mol, atom, ATOM_ABS, 0, pyramid);
    }

    void MoleculeStereocenters::buildFrom3dCoordinates(BaseMolecule& mol, const StereocentersOptions& options)
    {
        // This comes before the clearing, so a query or a structure without depth keeps the
        // records it has.
        if (mol.isQueryMolecule() || !BaseMolecule::hasZCoord(mol))
            return;

        _stereocenters.clear();
        for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
        {
            try
            {
                _buildOneFrom3dCoordinates(mol, atom);
            }
            catch (const Error&)
            {
                if (!options.ignore_errors)
                    throw;
            }
        }
        // Symmetry can be judged only when all centres are present, since two branches may differ
        // in nothing but their configurations.
        _removeSymmetricCenters(mol);
    }

    // Unlike buildFrom3dCoordinates this keeps the existing records and fills in the atoms without
    // one. On return, added lists only the new centres that passed the symmetry test, and it is
    // emptied even on an early return.
    void MoleculeStereocenters::addFrom3dCoordinates(BaseMolecule& mol, const StereocentersOptions& options,
                                                     Array<int>& added)
    {
        added.clear();
        if (mol.isQueryMolecule() || !BaseMolecule::hasZCoord(mol))
            return;

        CancellationPoll poll;
        for (int atom = mol.vertexBegin(); atom != mol.vertexEnd(); atom = mol.vertexNext(atom))
        {
            // Thrown outside the try block below, so ignore_errors cannot swallow a cancellation.
            if (poll.cancelled())
                throw Error("stereocentres from 3D coordinates have been cancelled: %s", poll.message());
            if (exists(atom))
                continue;
            try
            {
                _buildOneFrom3dCoordinates(mol, atom);
            }
            catch (const Error&)
            {
                if (!options.ignore_errors)
                    throw;
            }
            // The builder gives no result, so the presence of a record is what tells that it
            // succeeded.
            if (exists(atom))
                added.push(atom);
        }
        // The records kept take part in the symmetry test: whether a new centre means
        // anything can depend on the configurations already there.
        _removeSymmetricCenters(mol, &added);
    }

    // Without a list every centre is tested; with one, only the listed atoms can lose their
    // records, and the list is cut down to those that stay.
    void MoleculeStereocenters::_removeSymmetricCenters(BaseMolecule& mol, Array<int>* among)
    {
        if (_stereocenters.size() == 0 || (among != nullptr && among->size() == 0))
            return;
        MoleculeAutomorphismSearch search;
        search.mark_invalid_stereocenters = true;
        // A structure read with coordinates may leave the hydrogen count of an aromatic atom
        // undetermined; such an atom is then kept apart instead of failing the build.
        search.unique_undetermined_hydrogens = true;
        search.process(mol.asMolecule());

        if (among != nullptr)
        {
            // The list is compacted in place, which is possible because kept never runs ahead of
            // k. If 7 is invalid in 4, 7, 9, the list becomes 4, 9 with kept = 2.
            int kept = 0;
            for (int k = 0; k < among->size(); k++)
            {
                const int atom = (*among)[k];
                if (search.stereocenterIsInvalid(atom))
                    _stereocenters.remove(atom);
                else
                    (*among)[kept++] = atom;
            }
            among->resize(kept);
            return;
        }

        // Removal waits until the walk over the map has finished.
        std::vector<int> invalid;
        for (int i = begin(); i != end(); i = next(i))
        {
            const int atom = _stereocenters.key(i);
            if (search.stereocenterIsInvalid(atom))
                invalid.push_back(atom);
        }
        for (int atom : invalid)
            _stereocenters.remove(atom);
    }
}
