// Evaluation of 3D constraints on an embedding, and the walk that marks the query atoms
// they use. References between constraints are followed with explicit stacks: a query read
// from a file may chain thousands of points, or refer to itself.
#include "search/molecule_3d_constraints_checker.h"

#include <cmath>

#include "molecule/base_molecule.h"
#include "search/molecule_3d_constraints.h"

using namespace velmor;

namespace
{
    using C = Molecule3dConstraints;

    // Kept in double, so the supplement PI - a is formed and compared with the float limits in
    // double precision.
    constexpr double PI = 3.141592653589793;

    // An unchecked downcast: the caller must already have tested base.type, because a wrong kind
    // would read the fields of another struct.
    template <typename T> const T& as(const C::Base& base)
    {
        return static_cast<const T&>(base);
    }
}

// Keeps a reference to the constraint list, not a copy, so the list must outlive the checker. The
// target and mapping are set by check(); marking needs neither of them.
Molecule3dConstraintsChecker::Molecule3dConstraintsChecker(const Molecule3dConstraints& constraints)
    : _constraints(constraints)
{
}

// ---------------------------------------------------------------- cached values

bool Molecule3dConstraintsChecker::_isCached(int id) const
{
    // The kind of a constraint decides which map its value goes to, so an id found in one of the
    // three counts as computed.
    return _points.find(id) || _lines.find(id) || _planes.find(id);
}

// Computes the value on first use within a check and reads the map afterwards. The reference is to
// the map's entry, which the next check() clears, so it must not be kept across checks.
const Vec3f& Molecule3dConstraintsChecker::_point(int id)
{
    _cache(id);
    return _points.at(id);
}

const Line3f& Molecule3dConstraintsChecker::_line(int id)
{
    _cache(id);
    return _lines.at(id);
}

const Plane3f& Molecule3dConstraintsChecker::_plane(int id)
{
    _cache(id);
    return _planes.at(id);
}

// Replaces the contents of out with the direct references of one constraint. _cache() uses it to
// order the computation and _mark() to walk on. The checking kinds fall to the default and give an
// empty list, so _mark() pushes their operands itself.
void Molecule3dConstraintsChecker::_references(int id, Array<int>& out) const
{
    out.clear();
    const C::Base& base = _constraints.at(id);
    switch (base.type)
    {
    case C::POINT_BY_DISTANCE:
        out.push(as<C::PointByDistance>(base).begId);
        out.push(as<C::PointByDistance>(base).endId);
        break;
    case C::POINT_BY_PERCENTAGE:
        out.push(as<C::PointByPercentage>(base).begId);
        out.push(as<C::PointByPercentage>(base).endId);
        break;
    case C::POINT_BY_NORMALE:
        out.push(as<C::PointByNormale>(base).orgId);
        out.push(as<C::PointByNormale>(base).normId);
        break;
    case C::CENTROID:
        out.copy(as<C::Centroid>(base).pointIds);
        break;
    case C::NORMALE:
        out.push(as<C::Normale>(base).pointId);
        out.push(as<C::Normale>(base).planeId);
        break;
    case C::BEST_FIT_LINE:
        out.copy(as<C::BestFitLine>(base).pointIds);
        break;
    case C::BEST_FIT_PLANE:
        out.copy(as<C::BestFitPlane>(base).pointIds);
        break;
    case C::PLANE_BY_POINT:
        out.push(as<C::PlaneByPoint>(base).pointId);
        out.push(as<C::PlaneByPoint>(base).lineId);
        break;
    default:
        // Atoms need nothing; other kinds produce no value and fail in _compute.
        break;
    }
}

// Makes the value of id available together with everything it is derived from. For a centroid 5 of
// points 2 and 3, the stack goes [5], [5, 2], [5], [5, 3], [5]: each missing reference is computed
// first, then 5 itself.
void Molecule3dConstraintsChecker::_cache(int id)
{
    if (_isCached(id))
        return;

    // Depth-first over the references; an id on the stack that is met again is a cycle.
    // The work arrays are the checker's so that a check allocates nothing once warm;
    // check() resets the marks, which an error may leave set.
    Array<int>& stack = _stack;
    // One mark per constraint id, set while the id waits on the stack and cleared when it is
    // popped.
    Array<char>& onStack = _onStack;
    Array<int>& refs = _refs;
    stack.clear();
    onStack.expandFill(_constraints.end(), 0);
    stack.push(id);
    onStack.at(id) = 1;
    while (stack.size() > 0)
    {
        const int current = stack.top();
        // The list is read again on each turn, because working on a reference has overwritten refs
        // in the meantime.
        _references(current, refs);
        bool waiting = false;
        int pending = 0;
        // Stops at the first missing reference. The others are found when current comes back to
        // the top of the stack.
        for (int k = 0; k < refs.size() && !waiting; k++)
        {
            if (!_isCached(refs[k]))
            {
                waiting = true;
                pending = refs[k];
            }
        }
        if (waiting)
        {
            // If 4 refers to 6 and 6 to 4, then 6 finds 4 uncached but still marked. Without this
            // test the two would push each other forever. A constraint that refers to itself is
            // caught the same way.
            if (onStack.at(pending))
                throw Error("constraint %d depends on itself", pending);
            onStack[pending] = 1;
            stack.push(pending);
            continue;
        }
        // Every reference is cached at this point, which is what _compute() requires.
        _compute(current);
        onStack[current] = 0;
        stack.pop();
    }
}

// Copies the points in the order of ids, duplicates included, so a point listed twice weighs twice
// in a fit. The ids must already be cached.
void Molecule3dConstraintsChecker::_collectPoints(const Array<int>& ids, Array<Vec3f>& out)
{
    out.clear();
    for (int k = 0; k < ids.size(); k++)
        out.push(_points.at(ids[k]));
}

// Reads its operands straight from the maps instead of through _point(), _line() or _plane(). It
// runs inside _cache(), and entering that again for an uncached id would clear the _stack in use.
void Molecule3dConstraintsChecker::_compute(int id)
{
    const C::Base& base = _constraints.at(id);
    switch (base.type)
    {
    case C::POINT_BY_ATOM:
        // The atom index goes through the mapping to a target atom, so this value, and all that is
        // derived from it, holds for one embedding only.
        _points.insert(id, _target->getAtomXyz(_mapping[as<C::PointByAtom>(base).atomIdx]));
        break;
    case C::POINT_BY_DISTANCE: {
        const auto& c = as<C::PointByDistance>(base);
        const Vec3f b = _points.at(c.begId);
        Vec3f dir = _points.at(c.endId) - b;
        // Coinciding begin and end points give no direction to measure the distance along.
        if (!dir.normalize())
            throw Error("point-by-distance: degenerate case");
        _points.insert(id, b + dir * c.distance);
        break;
    }
    case C::POINT_BY_PERCENTAGE: {
        const auto& c = as<C::PointByPercentage>(base);
        const Vec3f b = _points.at(c.begId);
        const Vec3f e = _points.at(c.endId);
        // dir serves only to reject coinciding points. The interpolation below uses the two points
        // directly.
        Vec3f dir = e - b;
        if (!dir.normalize())
            throw Error("point-by-percentage: degenerate case");
        // With begin at x = 0, end at x = 4 and percentage 0.25, the result is 4 * 0.25 + 0 * 0.75
        // = 1, a quarter of the way from begin.
        _points.insert(id, e * c.percentage + b * (1 - c.percentage));
        break;
    }
    case C::POINT_BY_NORMALE: {
        const auto& c = as<C::PointByNormale>(base);
        const Vec3f org = _points.at(c.orgId);
        // The direction is used as the line stores it, without normalizing it here. A negative
        // distance goes the opposite way.
        _points.insert(id, org + _lines.at(c.normId).direction * c.distance);
        break;
    }
    case C::CENTROID: {
        const auto& c = as<C::Centroid>(base);
        const int n = c.pointIds.size();
        // An empty list would lead to a division by zero below.
        if (n <= 0)
            throw Error("centroid: have %d points", n);
        Vec3f sum;
        for (int k = 0; k < n; k++)
            sum += _points.at(c.pointIds[k]);
        _points.insert(id, sum / static_cast<float>(n));
        break;
    }
    case C::NORMALE: {
        const auto& c = as<C::Normale>(base);
        const Vec3f p = _points.at(c.pointId);
        const Plane3f plane = _planes.at(c.planeId);
        Line3f line;
        // The origin becomes the foot of the point on the plane. With the plane's normal as
        // direction, the line still passes through the point itself.
        plane.projection(p, line.origin);
        line.direction = plane.normal;
        _lines.insert(id, line);
        break;
    }
    case C::BEST_FIT_LINE: {
        const auto& c = as<C::BestFitLine>(base);
        // Fewer than two points do not determine a line. The quality of the fit is not judged
        // here: check() sums the squared distances against maxDeviation.
        if (c.pointIds.size() < 2)
            throw Error("best fit line: only %d points", c.pointIds.size());
        Array<Vec3f> points;
        _collectPoints(c.pointIds, points);
        Line3f line;
        line.bestFit(points.size(), points.ptr(), nullptr);
        _lines.insert(id, line);
        break;
    }
    case C::BEST_FIT_PLANE: {
        const auto& c = as<C::BestFitPlane>(base);
        // The plane fit reports its shortage with the line's wording.
        if (c.pointIds.size() < 3)
            throw Error("best fit line: only %d points", c.pointIds.size());
        Array<Vec3f> points;
        _collectPoints(c.pointIds, points);
        Plane3f plane;
        // As with the line, an unsatisfactory fit is still stored, and check() decides whether it
        // is acceptable.
        plane.bestFit(points.size(), points.ptr(), nullptr);
        _planes.insert(id, plane);
        break;
    }
    case C::PLANE_BY_POINT: {
        const auto& c = as<C::PlaneByPoint>(base);
        const Vec3f p = _points.at(c.pointId);
        const Line3f line = _lines.at(c.lineId);
        // A point on the line leaves the default plane.
        Plane3f plane;
        plane.byPointAndLine(p, line);
        _planes.insert(id, plane);
        break;
    }
    default:
        // Reached when a checking kind is used as a value, for example when a centroid lists the
        // id of an angle constraint.
        throw Error("unknown constraint type %d", base.type);
    }
}

// ---------------------------------------------------------------- measures

float Molecule3dConstraintsChecker::_getAngle(int id)
{
    const C::Base& base = _constraints.at(id);
    float angle = 0;
    switch (base.type)
    {
    case C::ANGLE_BY_POINTS: {
        const auto& c = as<C::AngleByPoints>(base);
        // Both vectors start at the middle point, so a straight arrangement measures pi and not 0.
        const Vec3f p2 = _point(c.point2);
        const Vec3f u = _point(c.point1) - p2;
        const Vec3f w = _point(c.point3) - p2;
        // No angle exists when an outer point coincides with the middle one.
        if (!Vec3f::angle(u, w, angle))
            throw Error("angle by points: degerenate");
        return angle;
    }
    case C::ANGLE_BY_LINES: {
        const auto& c = as<C::AngleByLines>(base);
        const Vec3f d1 = _line(c.line1).direction;
        const Vec3f d2 = _line(c.line2).direction;
        if (!Vec3f::angle(d1, d2, angle))
            throw Error("angle by lines: degerenate");
        return angle;
    }
    case C::ANGLE_BY_PLANES: {
        const auto& c = as<C::AngleByPlanes>(base);
        const Vec3f n1 = _plane(c.plane1).normal;
        const Vec3f n2 = _plane(c.plane2).normal;
        if (!Vec3f::angle(n1, n2, angle))
            throw Error("angle by planes: degerenate");
        return angle;
    }
    case C::ANGLE_DIHEDRAL: {
        const auto& c = as<C::AngleDihedral>(base);
        const Vec3f p1 = _point(c.point1);
        const Vec3f p2 = _point(c.point2);
        const Vec3f p3 = _point(c.point3);
        const Vec3f p4 = _point(c.point4);
        // Both vectors run from the outer point to its end of the axis, so outer points on the
        // same side give 0 and on opposite sides pi. For points (1,0,0), (0,0,0), (0,0,1), (0,1,1)
        // they are (-1,0,0) and (0,-1,0), which gives pi/2.
        Vec3f b1 = p2 - p1;
        Vec3f b2 = p3 - p4;
        Vec3f axis = p2 - p3;
        if (!axis.normalize())
            throw Error("dihedral angle: degenerate axis");
        // Removes the component along the axis, leaving the part perpendicular to it. The
        // subtraction is right only for an axis of unit length, hence the normalization before it.
        b1 -= axis * Vec3f::dot(b1, axis);
        b2 -= axis * Vec3f::dot(b2, axis);
        // An outer point on the axis leaves a zero vector after the projection, and the dihedral
        // is then undefined.
        if (!Vec3f::angle(b1, b2, angle))
            throw Error("dihedral angle: degenerate");
        return angle;
    }
    default:
        throw Error("get angle: bad constraint type %d", base.type);
    }
}

// Measures one distance constraint in the coordinate unit. As with angles, the comparison with the
// limits is left to check().
float Molecule3dConstraintsChecker::_getDistance(int id)
{
    const C::Base& base = _constraints.at(id);
    switch (base.type)
    {
    case C::DISTANCE_BY_POINTS: {
        const auto& c = as<C::DistanceByPoints>(base);
        const Vec3f b = _point(c.begId);
        return Vec3f::dist(b, _point(c.endId));
    }
    case C::DISTANCE_BY_LINE: {
        const auto& c = as<C::DistanceByLine>(base);
        const Vec3f p = _point(c.pointId);
        return _line(c.lineId).distFromPoint(p);
    }
    case C::DISTANCE_BY_PLANE: {
        const auto& c = as<C::DistanceByPlane>(base);
        const Vec3f p = _point(c.pointId);
        // The plane distance carries a sign for the side of the plane. The limits apply to its
        // size, so both sides are treated alike.
        return std::fabs(_plane(c.planeId).distFromPoint(p));
    }
    default:
        throw Error("get distance: bad constraint type %d", base.type);
    }
}

// ---------------------------------------------------------------- check

bool Molecule3dConstraintsChecker::_checkExclusionSphere(int id)
{
    const auto& sphere = as<C::ExclusionSphere>(_constraints.at(id));
    const Vec3f center = _point(sphere.centerId);

    // Sized by the slot range, not the atom count: a target with removed atoms has
    // indices beyond its count.
    Array<char> allowed;
    allowed.expandFill(_target->vertexEnd(), 0);
    for (int k = 0; k < sphere.allowedAtoms.size(); k++)
        allowed.at(_mapping[sphere.allowedAtoms[k]]) = 1;

    for (int t = _target->vertexBegin(); t != _target->vertexEnd(); t = _target->vertexNext(t))
    {
        if (allowed[t])
            continue;
        // Degree counts explicit neighbours only, so a lone oxygen with implicit hydrogens is
        // unconnected here.
        if (sphere.allowUnconnected && _target->getVertex(t).degree() == 0)
            continue;
        // An atom on the surface counts as outside, and the small tolerance keeps rounding from
        // changing that. With radius 2, an atom at distance 2 passes and one at 1.9 fails.
        if (Vec3f::dist(_target->getAtomXyz(t), center) < sphere.radius - 1e-6f)
            return false;
    }
    return true;
}

// Goes through the constraints in id order and returns at the first one that fails. A degenerate
// constraint after that one is not evaluated and raises nothing.
bool Molecule3dConstraintsChecker::check(BaseMolecule& target, const int* mapping)
{
    // The cached values belong to the previous embedding. Keeping them would test new atoms with
    // old coordinates.
    _points.clear();
    _lines.clear();
    _planes.clear();
    // Forgets the ids that marking has visited, so a markUsedAtoms() call after a check walks all
    // of them again.
    _visited.clear();
    _onStack.clear();
    _onStack.expandFill(_constraints.end(), 0);
    _target = &target;
    _mapping = mapping;

    for (int id = _constraints.begin(); id != _constraints.end(); id++)
    {
        const C::Base& base = _constraints.at(id);
        switch (base.type)
        {
        case C::BEST_FIT_LINE: {
            const auto& c = as<C::BestFitLine>(base);
            // Computing the line caches its points first, which is why the loop below can read
            // _points directly.
            const Line3f line = _line(id);
            float sum = 0;
            for (int k = 0; k < c.pointIds.size(); k++)
            {
                const float d = line.distFromPoint(_points.at(c.pointIds[k]));
                sum += d * d;
            }
            // Distances 0.1, 0.2 and 0.1 sum to 0.01 + 0.04 + 0.01 = 0.06, so a maxDeviation of
            // 0.05 fails. The tolerance lets a limit of 0 accept points that are off the line by
            // rounding alone.
            if (static_cast<double>(sum) > static_cast<double>(c.maxDeviation) + 1e-6)
                return false;
            break;
        }
        case C::BEST_FIT_PLANE: {
            const auto& c = as<C::BestFitPlane>(base);
            const Plane3f plane = _plane(id);
            float sum = 0;
            for (int k = 0; k < c.pointIds.size(); k++)
            {
                // The distance may be negative on one side of the plane; squaring removes the
                // sign.
                const float d = plane.distFromPoint(_points.at(c.pointIds[k]));
                sum += d * d;
            }
            if (static_cast<double>(sum) > static_cast<double>(c.maxDeviation) + 1e-6)
                return false;
            break;
        }
        case C::ANGLE_BY_POINTS:
        case C::ANGLE_DIHEDRAL: {
            const auto& c = static_cast<const C::AngleBase&>(base);
            const float a = _getAngle(id);
            // Both limits are inclusive.
            if (c.bottom > a || a > c.top)
                return false;
            break;
        }
        case C::ANGLE_BY_LINES:
        case C::ANGLE_BY_PLANES: {
            // Lines and planes have no orientation: the supplement counts as well.
            const auto& c = static_cast<const C::AngleBase&>(base);
            const float a = _getAngle(id);
            if (c.bottom <= a && a <= c.top)
                break;
            // With limits 0 to 0.2 and a measured angle of 3.0, the supplement is about 0.14 and
            // the constraint holds: the two directions are nearly opposite, so the lines are
            // nearly parallel.
            const double a2 = PI - a;
            if (c.bottom > a2 || a2 > c.top)
                return false;
            break;
        }
        case C::DISTANCE_BY_POINTS:
        case C::DISTANCE_BY_LINE:
        case C::DISTANCE_BY_PLANE: {
            const auto& c = static_cast<const C::DistanceBase&>(base);
            const float d = _getDistance(id);
            // Inclusive at both ends, so equal limits demand that exact distance.
            if (c.bottom > d || d > c.top)
                return false;
            break;
        }
        case C::EXCLUSION_SPHERE:
            if (!_checkExclusionSphere(id))
                return false;
            break;
        default:
            // Values are computed only when a check needs them.
            break;
        }
    }
    return true;
}

// ---------------------------------------------------------------- marking

void Molecule3dConstraintsChecker::markUsedAtoms(int* array, int value)
{
    _markArray = array;
    _markValue = value;
    for (int id = _constraints.begin(); id != _constraints.end(); id++)
    {
        const int type = _constraints.at(id).type;
        // Relies on the checking kinds 10 to 17 being consecutive in the enum. Derived values
        // start no walk of their own; they are reached through a check that uses them.
        if (type >= C::ANGLE_BY_POINTS && type <= C::EXCLUSION_SPHERE)
            _mark(id);
    }
}

void Molecule3dConstraintsChecker::_mark(int id)
{
    // Every id reachable from id is visited once; the order does not change the marks.
    Array<int> stack;
    stack.push(id);
    while (stack.size() > 0)
    {
        const int current = stack.pop();
        // Ids outside the list, such as the default -1 of an unset reference, are passed over
        // without an error.
        if (current < _constraints.begin() || current >= _constraints.end())
            continue;
        // Ends the walk on references that form a cycle, and saves repeated work when several
        // constraints share a point.
        if (_visited.find_or_insert(current))
            continue;
        const C::Base& base = _constraints.at(current);
        switch (base.type)
        {
        case C::POINT_BY_ATOM:
            // The array is indexed by the query atom itself; no embedding is involved in marking.
            _markArray[as<C::PointByAtom>(base).atomIdx] = _markValue;
            break;
        case C::CENTROID:
        case C::BEST_FIT_LINE:
        case C::BEST_FIT_PLANE: {
            Array<int> refs;
            _references(current, refs);
            stack.concat(refs);
            break;
        }
        case C::NORMALE:
            stack.push(as<C::Normale>(base).planeId);
            stack.push(as<C::Normale>(base).pointId);
            break;
        case C::EXCLUSION_SPHERE:
            // The allowed atoms are free to be anything.
            stack.push(as<C::ExclusionSphere>(base).centerId);
            break;
        case C::ANGLE_BY_POINTS: {
            const auto& c = as<C::AngleByPoints>(base);
            stack.push(c.point1);
            stack.push(c.point2);
            stack.push(c.point3);
            break;
        }
        case C::ANGLE_DIHEDRAL: {
            const auto& c = as<C::AngleDihedral>(base);
            stack.push(c.point1);
            stack.push(c.point2);
            stack.push(c.point3);
            stack.push(c.point4);
            break;
        }
        case C::ANGLE_BY_LINES:
            stack.push(as<C::AngleByLines>(base).line1);
            stack.push(as<C::AngleByLines>(base).line2);
            break;
        case C::ANGLE_BY_PLANES:
            stack.push(as<C::AngleByPlanes>(base).plane1);
            stack.push(as<C::AngleByPlanes>(base).plane2);
            break;
        case C::DISTANCE_BY_POINTS:
            stack.push(as<C::DistanceByPoints>(base).begId);
            stack.push(as<C::DistanceByPoints>(base).endId);
            break;
        case C::DISTANCE_BY_LINE:
            stack.push(as<C::DistanceByLine>(base).lineId);
            stack.push(as<C::DistanceByLine>(base).pointId);
            break;
        case C::DISTANCE_BY_PLANE:
            stack.push(as<C::DistanceByPlane>(base).planeId);
            stack.push(as<C::DistanceByPlane>(base).pointId);
            break;
        case C::POINT_BY_DISTANCE:
        case C::POINT_BY_PERCENTAGE:
        case C::POINT_BY_NORMALE:
        case C::PLANE_BY_POINT: {
            Array<int> refs;
            _references(current, refs);
            stack.concat(refs);
            break;
        }
        default:
            break;
        }
    }
}
