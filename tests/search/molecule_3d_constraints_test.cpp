// 3D constraints of a query: the list (checking kinds, rebuilding after atom removal and on
// submolecules) and the checker on targets with coordinates (measures, limits, exclusion
// spheres, degenerate geometry, the atoms the constraints use).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "molecule/molecule.h"
#include "search/molecule_3d_constraints.h"
#include "search/molecule_3d_constraints_checker.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    using C = Molecule3dConstraints;

    // Angle limits are stored in radians, while the builders and tables below give them in
    // degrees.
    constexpr float DEG = 3.14159265f / 180;

    // Builds a query chain of n carbons, with n - 1 bonds. Atom indices run from 0, so after
    // init() the point entry with id i stands for atom i, and the tables below rely on that.
    std::unique_ptr<QueryMolecule> carbons(int n)
    {
        auto query = std::make_unique<QueryMolecule>();
        for (int i = 0; i < n; i++)
            query->addAtom(std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_ELEMENT, 6));
        for (int i = 0; i + 1 < n; i++)
            query->addBond(i, i + 1, QueryMolecule::createQueryMoleculeBond(1, 0, 0));
        return query;
    }

    // ------------------------------------------------------------ constraint builders

    Array<int> ids(std::vector<int> values)
    {
        // The constraint classes hold their ids in the library's Array, so the brace lists used in
        // the tables are converted here and then copied in.
        Array<int> out;
        for (int v : values)
            out.push(v);
        return out;
    }

    // The builders share one pattern: fill in the constraint, move it into the list, return its
    // id. The id is read from the list as end() - 1, since the local pointer is empty after the
    // move.
    int addPointByAtom(C& list, int atom)
    {
        auto c = std::make_unique<C::PointByAtom>();
        c->atomIdx = atom;
        list.add(std::move(c));
        return list.end() - 1;
    }

    // The ends are ids of list entries, not atom indices. The two agree just for the entries that
    // init() made on a query without removed atoms; a centroid or another derived point is passed
    // by the id its builder returned.
    int addDistance(C& list, int a, int b, float bottom, float top)
    {
        auto c = std::make_unique<C::DistanceByPoints>();
        c->begId = a;
        c->endId = b;
        c->bottom = bottom;
        c->top = top;
        list.add(std::move(c));
        return list.end() - 1;
    }

    // The angle is measured at the second point, b. The third point is called c3 because c is
    // already the constraint.
    int addAngle(C& list, int a, int b, int c3, float bottomDeg, float topDeg)
    {
        auto c = std::make_unique<C::AngleByPoints>();
        c->point1 = a;
        c->point2 = b;
        c->point3 = c3;
        c->bottom = bottomDeg * DEG;
        c->top = topDeg * DEG;
        list.add(std::move(c));
        return list.end() - 1;
    }

    // Points b and c3 span the axis; a and d are the outer points whose turn about it is measured.
    int addDihedral(C& list, int a, int b, int c3, int d, float bottomDeg, float topDeg)
    {
        auto c = std::make_unique<C::AngleDihedral>();
        c->point1 = a;
        c->point2 = b;
        c->point3 = c3;
        c->point4 = d;
        c->bottom = bottomDeg * DEG;
        c->top = topDeg * DEG;
        list.add(std::move(c));
        return list.end() - 1;
    }

    // The entry plays two roles: its id can be used wherever a line is wanted, and maxDeviation is
    // a check of its own. Callers that need just the line through two points can pass any bound
    // from zero up, as two points lie on their line.
    int addBestFitLine(C& list, std::vector<int> points, float maxDeviation)
    {
        auto c = std::make_unique<C::BestFitLine>();
        c->pointIds.copy(ids(points));
        c->maxDeviation = maxDeviation;
        list.add(std::move(c));
        return list.end() - 1;
    }

    // Like the fitted line, this is both a value that others can refer to and a check on its own
    // points. Three points that are not in a row fit a plane exactly, so even a bound of 0 holds
    // for them.
    int addBestFitPlane(C& list, std::vector<int> points, float maxDeviation)
    {
        auto c = std::make_unique<C::BestFitPlane>();
        c->pointIds.copy(ids(points));
        c->maxDeviation = maxDeviation;
        list.add(std::move(c));
        return list.end() - 1;
    }

    // A pure value with no limits: it checks nothing until another entry, such as a distance or a
    // sphere, refers to it.
    int addCentroid(C& list, std::vector<int> points)
    {
        auto c = std::make_unique<C::Centroid>();
        c->pointIds.copy(ids(points));
        list.add(std::move(c));
        return list.end() - 1;
    }

    // The point id comes first and the line id second. The line can be a fitted line or a normal,
    // and the distance is taken to the unbounded line.
    int addLineDistance(C& list, int point, int line, float bottom, float top)
    {
        auto c = std::make_unique<C::DistanceByLine>();
        c->pointId = point;
        c->lineId = line;
        c->bottom = bottom;
        c->top = top;
        list.add(std::move(c));
        return list.end() - 1;
    }

    // The measure is a distance without sign, so limits below zero cannot be met from either side
    // of the plane.
    int addPlaneDistance(C& list, int point, int plane, float bottom, float top)
    {
        auto c = std::make_unique<C::DistanceByPlane>();
        c->pointId = point;
        c->planeId = plane;
        c->bottom = bottom;
        c->top = top;
        list.add(std::move(c));
        return list.end() - 1;
    }

    // Takes ids of lines, not points. Either the angle or its supplement may fall within the
    // limits, as a line has no preferred direction.
    int addLineAngle(C& list, int a, int b, float bottomDeg, float topDeg)
    {
        auto c = std::make_unique<C::AngleByLines>();
        c->line1 = a;
        c->line2 = b;
        c->bottom = bottomDeg * DEG;
        c->top = topDeg * DEG;
        list.add(std::move(c));
        return list.end() - 1;
    }

    int addPlaneAngle(C& list, int a, int b, float bottomDeg, float topDeg)
    {
        auto c = std::make_unique<C::AngleByPlanes>();
        c->plane1 = a;
        c->plane2 = b;
        c->bottom = bottomDeg * DEG;
        c->top = topDeg * DEG;
        list.add(std::move(c));
        return list.end() - 1;
    }

    // The centre is the id of a point entry, but the allowed list holds query atom indices. The
    // two kinds of number drift apart once atoms are removed: the list closes up its ids, while
    // the atoms keep their indices.
    int addSphere(C& list, int center, float radius, bool allowUnconnected, std::vector<int> allowed)
    {
        auto c = std::make_unique<C::ExclusionSphere>();
        c->centerId = center;
        c->radius = radius;
        c->allowUnconnected = allowUnconnected;
        c->allowedAtoms.copy(ids(allowed));
        list.add(std::move(c));
        return list.end() - 1;
    }

    // The point lies the given distance from beg towards end, so the two must not coincide.
    int addPointByDistance(C& list, int beg, int end, float distance)
    {
        auto c = std::make_unique<C::PointByDistance>();
        c->begId = beg;
        c->endId = end;
        c->distance = distance;
        list.add(std::move(c));
        return list.end() - 1;
    }

    // Despite its name the value is a fraction: 0.25 between x = 0 and x = 4 gives x = 1, and 1
    // gives the end point itself.
    int addPointByPercentage(C& list, int beg, int end, float percentage)
    {
        auto c = std::make_unique<C::PointByPercentage>();
        c->begId = beg;
        c->endId = end;
        c->percentage = percentage;
        list.add(std::move(c));
        return list.end() - 1;
    }

    // Starts at the origin point and moves the given distance along the direction of the line.
    int addPointByNormale(C& list, int origin, int line, float distance)
    {
        auto c = std::make_unique<C::PointByNormale>();
        c->orgId = origin;
        c->normId = line;
        c->distance = distance;
        list.add(std::move(c));
        return list.end() - 1;
    }

    // Gives the line through the point perpendicular to the plane. Its id is accepted where a line
    // is expected, for instance by addLineDistance() and addPlaneByPoint().
    int addNormale(C& list, int point, int plane)
    {
        auto c = std::make_unique<C::Normale>();
        c->pointId = point;
        c->planeId = plane;
        list.add(std::move(c));
        return list.end() - 1;
    }

    // Gives the plane that holds both the line and the point, so the point must lie off the line
    // for the plane to be defined.
    int addPlaneByPoint(C& list, int point, int line)
    {
        auto c = std::make_unique<C::PlaneByPoint>();
        c->pointId = point;
        c->lineId = line;
        list.add(std::move(c));
        return list.end() - 1;
    }

    // ------------------------------------------------------------ targets

    struct TargetAtom
    {
        float x, y, z;
    };

    // Carbons at the points; bonds join consecutive atoms of each listed run.
    std::unique_ptr<Molecule> target(const std::vector<TargetAtom>& atoms, const std::vector<std::pair<int, int>>& bonds)
    {
        // Atom i takes the i-th position, and each pair in bonds is one bond between two such
        // indices. The bonds are independent of the positions, so an atom can be left without
        // bonds on purpose, as the lone ion cases do.
        auto mol = std::make_unique<Molecule>();
        for (const TargetAtom& a : atoms)
            mol->setAtomXyz(mol->addAtom(6), a.x, a.y, a.z);
        for (const auto& b : bonds)
            mol->addBond(b.first, b.second, 1);
        return mol;
    }

    // A zigzag-free chain on the x axis, one unit apart, atoms bonded in a row.
    std::vector<std::pair<int, int>> chainBonds(int n)
    {
        // Gives index pairs alone; the positions come from the atom list. For n = 3 the result is
        // (0, 1), (1, 2), and for n = 1 it is empty.
        std::vector<std::pair<int, int>> bonds;
        for (int i = 0; i + 1 < n; i++)
            bonds.emplace_back(i, i + 1);
        return bonds;
    }

    // Folds the three outcomes, accepted, rejected and thrown, into one string so that a table can
    // state any of them. The mapping gives the target atom for each query atom, with -1 for
    // unmapped. A fresh checker is made for each call, so nothing carries over between cases.
    std::string checkText(QueryMolecule& query, Molecule& mol, const std::vector<int>& mapping)
    {
        Molecule3dConstraintsChecker checker(query.constraints_3d);
        try
        {
            return checker.check(mol, mapping.data()) ? "pass" : "fail";
        }
        catch (Exception& e)
        {
            return e.message();
        }
    }

    // Four atoms: a dihedral of the given angle about the x axis (atoms 1 and 2).
    std::vector<TargetAtom> dihedralAtoms(float degrees)
    {
        const float a = degrees * DEG;
        // Atoms 1 and 2 lie on the x axis and atom 0 sits at y = 1. At 0 degrees atom 3 is at
        // (1.5, 1, 0), on the same side as atom 0; at 180 degrees it is at (1.5, -1, 0), on the
        // opposite side.
        return {{0, 1, 0}, {0, 0, 0}, {1.5f, 0, 0}, {1.5f, std::cos(a), std::sin(a)}};
    }

    struct CheckCase
    {
        const char* name;
        std::vector<TargetAtom> atoms;
        std::vector<std::pair<int, int>> bonds;
        // Can be smaller than the number of target atoms; the surplus atoms are the ones the
        // exclusion sphere cases look for.
        int queryAtoms;
        // Called after init(), so ids 0 to queryAtoms - 1 are already the atoms' points and the
        // first entry added here gets the id queryAtoms.
        std::function<void(C&)> build;
        std::vector<int> mapping;
        // Either pass, fail or the full text of the exception.
        const char* expected;
    };

    const CheckCase CHECK_CASES[] = {
        {"DistanceWithinLimits", {{0, 0, 0}, {1.5f, 0, 0}}, {{0, 1}}, 2,
         [](C& l) { addDistance(l, 0, 1, 1.4f, 1.6f); }, {0, 1}, "pass"},
        {"DistanceAboveTop", {{0, 0, 0}, {1.7f, 0, 0}}, {{0, 1}}, 2,
         [](C& l) { addDistance(l, 0, 1, 1.4f, 1.6f); }, {0, 1}, "fail"},
        {"DistanceBelowBottom", {{0, 0, 0}, {1.3f, 0, 0}}, {{0, 1}}, 2,
         [](C& l) { addDistance(l, 0, 1, 1.4f, 1.6f); }, {0, 1}, "fail"},
        {"DistanceReadsTheMappedTargetAtoms", {{0, 0, 0}, {5, 0, 0}, {1.5f, 0, 0}}, {{0, 2}}, 2,
         [](C& l) { addDistance(l, 0, 1, 1.4f, 1.6f); }, {0, 2}, "pass"},
        {"RightAngleByPoints", {{1, 0, 0}, {0, 0, 0}, {0, 2, 0}}, chainBonds(3), 3,
         [](C& l) { addAngle(l, 0, 1, 2, 89, 91); }, {0, 1, 2}, "pass"},
        {"AngleByPointsOutsideLimits", {{1, 0, 0}, {0, 0, 0}, {1, 1, 0}}, chainBonds(3), 3,
         [](C& l) { addAngle(l, 0, 1, 2, 89, 91); }, {0, 1, 2}, "fail"},
        {"AngleAtTheMiddlePoint", {{1, 0, 0}, {0, 0, 0}, {1, 1, 0}}, chainBonds(3), 3,
         [](C& l) { addAngle(l, 0, 1, 2, 44, 46); }, {0, 1, 2}, "pass"},
        // 170 degrees between points: no supplement for an angle between points.
        {"AngleByPointsHasNoSupplement", {{1, 0, 0}, {0, 0, 0}, {std::cos(170 * DEG), std::sin(170 * DEG), 0}},
         chainBonds(3), 3, [](C& l) { addAngle(l, 0, 1, 2, 5, 15); }, {0, 1, 2}, "fail"},
        // Lines at 170 degrees: the 10 degree supplement lies within 5..15.
        {"AngleByLinesAcceptsTheSupplement",
         {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {std::cos(170 * DEG), std::sin(170 * DEG), 1}}, {{0, 1}, {2, 3}}, 4,
         [](C& l) {
             // With four atom points in the list the two lines get ids 4 and 5. The second line
             // runs at z = 1, so the lines do not meet and the angle comes from their directions
             // alone.
             const int a = addBestFitLine(l, {0, 1}, 1);
             const int b = addBestFitLine(l, {2, 3}, 1);
             addLineAngle(l, a, b, 5, 15);
         },
         {0, 1, 2, 3}, "pass"},
        {"AngleByLinesOutsideBoth",
         {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {std::cos(60 * DEG), std::sin(60 * DEG), 1}}, {{0, 1}, {2, 3}}, 4,
         [](C& l) {
             // The lines are at 60 degrees and the supplement is 120, so neither value falls
             // within 5 to 15.
             const int a = addBestFitLine(l, {0, 1}, 1);
             const int b = addBestFitLine(l, {2, 3}, 1);
             addLineAngle(l, a, b, 5, 15);
         },
         {0, 1, 2, 3}, "fail"},
        // Planes z = 0 and x = 0 meet at 90 degrees.
        {"AngleByPlanes",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, {0, 1, 5}, {0, 0, 6}}, {{0, 1}, {1, 2}, {3, 4}, {4, 5}}, 6,
         [](C& l) {
             // Three points fix each plane exactly, so the bound of 1 plays no part and the angle
             // decides the result.
             const int a = addBestFitPlane(l, {0, 1, 2}, 1);
             const int b = addBestFitPlane(l, {3, 4, 5}, 1);
             addPlaneAngle(l, a, b, 89, 91);
         },
         {0, 1, 2, 3, 4, 5}, "pass"},
        {"DihedralOf120", dihedralAtoms(120), chainBonds(4), 4,
         [](C& l) { addDihedral(l, 0, 1, 2, 3, 119, 121); }, {0, 1, 2, 3}, "pass"},
        {"DihedralOfMinus120MeasuresTheSame", dihedralAtoms(-120), chainBonds(4), 4,
         [](C& l) { addDihedral(l, 0, 1, 2, 3, 119, 121); }, {0, 1, 2, 3}, "pass"},
        {"DihedralCisIsZero", dihedralAtoms(0), chainBonds(4), 4,
         [](C& l) { addDihedral(l, 0, 1, 2, 3, 119, 121); }, {0, 1, 2, 3}, "fail"},
        {"DihedralTransIsPi", dihedralAtoms(180), chainBonds(4), 4,
         [](C& l) { addDihedral(l, 0, 1, 2, 3, 179, 181); }, {0, 1, 2, 3}, "pass"},
        {"PointOnLinePasses", {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}}, chainBonds(3), 3,
         [](C& l) {
             // The point (3, 3, 3) lies on the diagonal through the first two atoms, beyond both
             // of them, so its distance to the line is 0.
             const int line = addBestFitLine(l, {0, 1}, 1);
             addLineDistance(l, 2, line, 0, 0.01f);
         },
         {0, 1, 2}, "pass"},
        {"PointOffLineMeasuresItsDistance", {{0, 0, 0}, {2, 0, 0}, {5, 0, 2}}, chainBonds(3), 3,
         [](C& l) {
             // The foot of the perpendicular is (5, 0, 0), beyond the second atom at x = 2. The
             // expected 2 therefore holds for an unbounded line; measured to the segment it would
             // be sqrt(9 + 4), about 3.6.
             const int line = addBestFitLine(l, {0, 1}, 1);
             addLineDistance(l, 2, line, 1.99f, 2.01f);
         },
         {0, 1, 2}, "pass"},
        {"PointOnPlanePasses", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {7, -3, 1}}, chainBonds(4), 4,
         [](C& l) {
             // The plane is z = 1. Atom 3 at (7, -3, 1) is far outside the triangle but still in
             // the plane, so the distance is 0.
             const int plane = addBestFitPlane(l, {0, 1, 2}, 0);
             addPlaneDistance(l, 3, plane, 0, 0.01f);
         },
         {0, 1, 2, 3}, "pass"},
        {"PointBelowPlaneHasAPositiveDistance", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {2, 2, -2}}, chainBonds(4), 4,
         [](C& l) {
             // Atom 3 lies at z = -2, below the plane z = 1, and the distance comes out as 3.
             const int plane = addBestFitPlane(l, {0, 1, 2}, 0);
             addPlaneDistance(l, 3, plane, 2.99f, 3.01f);
         },
         {0, 1, 2, 3}, "pass"},
        {"PlaneDistanceNeverBelowZero", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {2, 2, -2}}, chainBonds(4), 4,
         [](C& l) {
             // Same geometry as the case before. A signed distance would be -3 and would satisfy
             // these limits, so the failure shows that the sign is dropped.
             const int plane = addBestFitPlane(l, {0, 1, 2}, 0);
             addPlaneDistance(l, 3, plane, -5, -0.5f);
         },
         {0, 1, 2, 3}, "fail"},
        {"BestFitLineThroughCollinearAtoms", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, chainBonds(3), 3,
         [](C& l) { addBestFitLine(l, {0, 1, 2}, 0); }, {0, 1, 2}, "pass"},
        {"BestFitLineThroughBentAtoms", {{0, 0, 0}, {1, 0.2f, 0}, {2, 0, 0}}, chainBonds(3), 3,
         [](C& l) { addBestFitLine(l, {0, 1, 2}, 0); }, {0, 1, 2}, "fail"},
        // The bound is a sum of squares: three points 0.1 off give about 0.027.
        {"BestFitLineBoundIsASumOfSquares", {{0, 0, 0}, {1, 0.2f, 0}, {2, 0, 0}}, chainBonds(3), 3,
         [](C& l) { addBestFitLine(l, {0, 1, 2}, 0.03f); }, {0, 1, 2}, "pass"},
        {"BestFitPlaneThroughFlatAtoms", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, chainBonds(4), 4,
         [](C& l) { addBestFitPlane(l, {0, 1, 2, 3}, 0); }, {0, 1, 2, 3}, "pass"},
        {"BestFitPlaneThroughPuckeredAtoms", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5f}}, chainBonds(4), 4,
         [](C& l) { addBestFitPlane(l, {0, 1, 2, 3}, 0.01f); }, {0, 1, 2, 3}, "fail"},
        {"CentroidOfThreeAtoms", {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {1, 1, 4}}, chainBonds(4), 4,
         [](C& l) {
             // The centroid of (0, 0, 0), (3, 0, 0) and (0, 3, 0) is (1, 1, 0), exactly 4 below
             // atom 3.
             const int c = addCentroid(l, {0, 1, 2});
             addDistance(l, c, 3, 3.99f, 4.01f);
         },
         {0, 1, 2, 3}, "pass"},
        {"PointByDistanceAlongTheRay", {{0, 0, 0}, {4, 0, 0}, {1, 0, 0}}, chainBonds(3), 3,
         [](C& l) {
             // One unit from atom 0 towards atom 1 is (1, 0, 0), where atom 2 sits, so the
             // distance between them must vanish.
             const int p = addPointByDistance(l, 0, 1, 1);
             addDistance(l, p, 2, 0, 0.001f);
         },
         {0, 1, 2}, "pass"},
        {"PointByPercentageBetweenEnds", {{0, 0, 0}, {4, 0, 0}, {1, 0, 0}}, chainBonds(3), 3,
         [](C& l) {
             // A quarter of the way from x = 0 to x = 4 is x = 1, the position of atom 2.
             const int p = addPointByPercentage(l, 0, 1, 0.25f);
             addDistance(l, p, 2, 0, 0.001f);
         },
         {0, 1, 2}, "pass"},
        // The plane z = 1, its normal through atom 3 and a point 2 above atom 3's foot.
        {"NormaleAndPointByNormale", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {5, 5, 4}, {5, 5, 3}}, chainBonds(5), 5,
         [](C& l) {
             // The normal through atom 3 at (5, 5, 4) runs along z, so atom 4 at (5, 5, 3) lies on
             // it. The derived point is one unit from atom 3 along that line, at z = 3 or z = 5;
             // both are 1 away, so the case does not depend on which way the normal points.
             const int plane = addBestFitPlane(l, {0, 1, 2}, 0);
             const int normal = addNormale(l, 3, plane);
             addLineDistance(l, 4, normal, 0, 0.001f);
             const int above = addPointByNormale(l, 3, normal, 1);
             addDistance(l, above, 3, 0.999f, 1.001f);
         },
         {0, 1, 2, 3, 4}, "pass"},
        // The plane through the line x and the point (0, 1, 0) is z = 0.
        {"PlaneByPointAndLine", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 3, 2}}, chainBonds(4), 4,
         [](C& l) {
             // Atom 3 at (3, 3, 2) is 2 away from that plane.
             const int line = addBestFitLine(l, {0, 1}, 1);
             const int plane = addPlaneByPoint(l, 2, line);
             addPlaneDistance(l, 3, plane, 1.99f, 2.01f);
         },
         {0, 1, 2, 3}, "pass"},
        // Exclusion spheres: the core (atoms 0-1) is allowed, atom 2 of the target is not.
        {"SphereRejectsAnOtherAtomInside", {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.5f, 0}}, {{0, 1}, {1, 2}}, 2,
         [](C& l) {
             // The centroid is (0.5, 0, 0). Atom 2 is 0.5 away from it, inside the radius of 1.
             // The core atoms are just as close but are in the allowed list.
             const int c = addCentroid(l, {0, 1});
             addSphere(l, c, 1, false, {0, 1});
         },
         {0, 1}, "fail"},
        {"SphereAcceptsOtherAtomsOutside", {{0, 0, 0}, {1, 0, 0}, {0.5f, 3, 0}}, {{0, 1}, {1, 2}}, 2,
         [](C& l) {
             // Atom 2 is now 3 away from the centre, and the two atoms inside are both allowed.
             const int c = addCentroid(l, {0, 1});
             addSphere(l, c, 1, false, {0, 1});
         },
         {0, 1}, "pass"},
        {"SphereCountsTheMatchedAtomsThatAreNotAllowed", {{0, 0, 0}, {1, 0, 0}}, {{0, 1}}, 2,
         [](C& l) {
             // Atom 1 is part of the match but missing from the allowed list, and it lies 0.5 from
             // the centre. Being matched does not excuse an atom.
             const int c = addCentroid(l, {0, 1});
             addSphere(l, c, 1, false, {0});
         },
         {0, 1}, "fail"},
        {"SphereWithAllowUnconnectedIgnoresALoneIon", {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.2f, 0}}, {{0, 1}}, 2,
         [](C& l) {
             // Atom 2 is 0.2 from the centre and has no bonds in the target, so the flag makes the
             // check pass over it.
             const int c = addCentroid(l, {0, 1});
             addSphere(l, c, 1, true, {0, 1});
         },
         {0, 1}, "pass"},
        {"SphereWithoutAllowUnconnectedRejectsALoneIon", {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.2f, 0}}, {{0, 1}}, 2,
         [](C& l) {
             // The same target as in the case before; the flag alone turns the result round.
             const int c = addCentroid(l, {0, 1});
             addSphere(l, c, 1, false, {0, 1});
         },
         {0, 1}, "fail"},
        {"SphereRadiusIsExclusive", {{0, 0, 0}, {0, 0, 1}}, {{0, 1}}, 1,
         [](C& l) { addSphere(l, 0, 1, false, {0}); }, {0}, "pass"},
        // Degenerate geometry ends the search with an error.
        {"PointByDistanceOnCoincidentPoints", {{1, 1, 1}, {1, 1, 1}}, {{0, 1}}, 2,
         [](C& l) {
             // With both ends at one place there is no direction to move along. The error comes up
             // while the point is being computed, before the distance limits matter.
             const int p = addPointByDistance(l, 0, 1, 1);
             addDistance(l, p, 0, 0, 1);
         },
         {0, 1}, "molecule 3d constraints checker: point-by-distance: degenerate case"},
        {"PointByPercentageOnCoincidentPoints", {{1, 1, 1}, {1, 1, 1}}, {{0, 1}}, 2,
         [](C& l) {
             // The fraction of a zero-length segment would be well defined, yet the checker treats
             // it as the same kind of error as a point by distance.
             const int p = addPointByPercentage(l, 0, 1, 0.5f);
             addDistance(l, p, 0, 0, 1);
         },
         {0, 1}, "molecule 3d constraints checker: point-by-percentage: degenerate case"},
        {"EmptyCentroid", {{0, 0, 0}}, {}, 1,
         [](C& l) {
             // With no points there is nothing to average. The centroid has to be used by a
             // distance, since a value that no check refers to is not computed.
             const int c = addCentroid(l, {});
             addDistance(l, c, 0, 0, 1);
         },
         {0}, "molecule 3d constraints checker: centroid: have 0 points"},
        {"BestFitLineOfOnePoint", {{0, 0, 0}}, {}, 1, [](C& l) { addBestFitLine(l, {0}, 1); }, {0},
         "molecule 3d constraints checker: best fit line: only 1 points"},
        {"BestFitPlaneOfTwoPointsUsesTheLineWording", {{0, 0, 0}, {1, 0, 0}}, {{0, 1}}, 2,
         [](C& l) { addBestFitPlane(l, {0, 1}, 1); }, {0, 1},
         "molecule 3d constraints checker: best fit line: only 2 points"},
        {"AngleAtACoincidentPoint", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, chainBonds(3), 3,
         [](C& l) { addAngle(l, 0, 1, 2, 0, 180); }, {0, 1, 2},
         "molecule 3d constraints checker: angle by points: degerenate"},
        {"DihedralAboutAZeroAxis", {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 0}}, chainBonds(4), 4,
         [](C& l) { addDihedral(l, 0, 1, 2, 3, 0, 180); }, {0, 1, 2, 3},
         "molecule 3d constraints checker: dihedral angle: degenerate axis"},
        {"DihedralWithAnOuterAtomOnTheAxis", {{2, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, chainBonds(4), 4,
         [](C& l) { addDihedral(l, 0, 1, 2, 3, 0, 180); }, {0, 1, 2, 3},
         "molecule 3d constraints checker: dihedral angle: degenerate"},
        // References of the wrong sort.
        {"AngleOfLinesGivenPoints", {{0, 0, 0}, {1, 0, 0}}, {{0, 1}}, 2, [](C& l) { addLineAngle(l, 0, 1, 0, 180); },
         {0, 1}, "red-black tree: at(): key not found"},
        {"PointThatIsACheck", {{0, 0, 0}, {1, 0, 0}}, {{0, 1}}, 2,
         [](C& l) {
             // A distance entry has no position, so it cannot serve as a point. The 14 in the
             // error is the kind number of a distance between points, the same number describe()
             // prints.
             const int d = addDistance(l, 0, 1, 0, 5);
             addDistance(l, d, 0, 0, 5);
         },
         {0, 1}, "molecule 3d constraints checker: unknown constraint type 14"},
        // A file can make a point depend on itself; that must end, not recurse forever.
        {"PointThatRefersToItself", {{0, 0, 0}, {1, 0, 0}}, {{0, 1}}, 2,
         [](C& l) {
             // end() is the id that the new entry is about to receive, here 2 after the two atom
             // points, so the entry names itself as its far end.
             const int p = addPointByDistance(l, 0, l.end(), 1);
             addDistance(l, p, 0, 0, 5);
         },
         {0, 1}, "molecule 3d constraints checker: constraint 2 depends on itself"},
        {"PointsThatReferToEachOther", {{0, 0, 0}, {1, 0, 0}}, {{0, 1}}, 2,
         [](C& l) {
             // The first point gets id 2 and refers to id 3, which does not exist yet; the next
             // line creates it, referring back to 2. The cycle is reported for the entry where the
             // walk started.
             const int p = addPointByDistance(l, 0, l.end() + 1, 1);
             addPointByDistance(l, 0, p, 1);
             addDistance(l, p, 0, 0, 5);
         },
         {0, 1}, "molecule 3d constraints checker: constraint 2 depends on itself"},
        {"SphereWithAnUnmappedAllowedAtom", {{0, 0, 0}, {5, 0, 0}, {9, 0, 0}}, chainBonds(3), 2,
         [](C& l) { addSphere(l, 0, 1, false, {0, 1}); }, {0, -1}, "array: invalid index -1 (size=3)"},
        // Ids read from a file are not checked against the list when read.
        {"ReferenceToNoEntry", {{0, 0, 0}, {5, 0, 0}}, {{0, 1}}, 2, [](C& l) { addDistance(l, 0, 99, 0, 1); }, {0, 1},
         "array: invalid index 99 (size=3)"},
        {"UnmappedPointAtom", {{0, 0, 0}, {1, 0, 0}}, {{0, 1}}, 2, [](C& l) { addDistance(l, 0, 1, 0, 5); }, {0, -1},
         "array: invalid index -1 (size=2)"},
        {"OnlyValuesCheckNothing", {{0, 0, 0}, {0, 0, 0}}, {{0, 1}}, 2,
         [](C& l) { addPointByDistance(l, 0, 1, 1); }, {0, 1}, "pass"},
    };
}

// Each case gets its own query, target and checker, so ids start afresh and can be written as
// plain numbers in the table.
TEST(Molecule3dConstraintsChecker, ChecksEmbeddings)
{
    for (const CheckCase& c : CHECK_CASES)
    {
        SCOPED_TRACE(c.name);
        auto query = carbons(c.queryAtoms);
        // Has to come before build(), which relies on the atoms' points being entries 0 and up.
        query->constraints_3d.init();
        c.build(query->constraints_3d);
        auto mol = target(c.atoms, c.bonds);
        EXPECT_EQ(c.expected, checkText(*query, *mol, c.mapping));
    }
}

// One checker serves several embeddings during a search, so positions computed for one must not
// leak into the next. The pair 0, 1 is 1.5 apart and passes, the pair 2, 3 is 4 apart and fails,
// and the return to the first pair shows that a failure leaves nothing behind either.
TEST(Molecule3dConstraintsChecker, ValuesAreRecomputedForEveryEmbedding)
{
    auto query = carbons(2);
    query->constraints_3d.init();
    addDistance(query->constraints_3d, 0, 1, 1.4f, 1.6f);
    auto mol = target({{0, 0, 0}, {1.5f, 0, 0}, {3, 0, 0}, {7, 0, 0}}, chainBonds(4));
    Molecule3dConstraintsChecker checker(query->constraints_3d);
    const int near[] = {0, 1};
    const int far[] = {2, 3};
    EXPECT_TRUE(checker.check(*mol, near));
    EXPECT_FALSE(checker.check(*mol, far));
    EXPECT_TRUE(checker.check(*mol, near));
}

// A long chain of derived points is followed without deep recursion.
TEST(Molecule3dConstraintsChecker, LongChainsOfPoints)
{
    auto query = carbons(2);
    C& list = query->constraints_3d;
    list.init();
    int last = 1;
    // Each new point refers to the one before it, so resolving the last one leads through 200000
    // entries. A recursive walk would need a stack frame for each of them.
    for (int k = 0; k < 200000; k++)
        last = addPointByPercentage(list, 0, last, 1);
    // The fraction 1 puts each point exactly on its far end, so the whole chain stays at atom 1
    // and the expected distance is 0.
    addDistance(list, last, 1, 0, 0.001f);
    auto mol = target({{0, 0, 0}, {1, 0, 0}}, chainBonds(2));
    const std::vector<int> mapping = {0, 1};
    EXPECT_EQ("pass", checkText(*query, *mol, mapping));
}

// Removing atoms leaves holes in the atom indices, so a target's last index can lie at
// or beyond its atom count.
TEST(Molecule3dConstraintsChecker, ExclusionSphereOnATargetWithHoles)
{
    struct Case
    {
        const char* name;
        std::vector<TargetAtom> atoms;
        std::vector<int> removed;
        // Written in target indices as they stand after the removal, which keeps the indices of
        // the remaining atoms. Atoms 2 and 3 are still called that once 0 and 1 are gone.
        std::vector<int> mapping;
        const char* expected;
    };
    const Case cases[] = {
        {"IntruderAtTheLastIndex", {{9, 9, 9}, {9, 9, 8}, {0, 0, 0}, {1, 0, 0}, {0.5f, 0.3f, 0}}, {0, 1}, {2, 3},
         "fail"},
        {"NoIntruder", {{9, 9, 9}, {9, 9, 8}, {0, 0, 0}, {1, 0, 0}, {0.5f, 5, 0}}, {0, 1}, {2, 3}, "pass"},
        {"CoreAtTheLastIndices", {{9, 9, 9}, {0.5f, 0.3f, 0}, {9, 9, 8}, {0, 0, 0}, {1, 0, 0}}, {0, 2}, {3, 4},
         "fail"},
        // A removed atom inside the sphere is no atom at all.
        {"RemovedAtomInsideIsGone", {{0.5f, 0.1f, 0}, {9, 9, 8}, {0, 0, 0}, {1, 0, 0}, {0.5f, 5, 0}}, {0, 1}, {2, 3},
         "pass"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto query = carbons(2);
        C& list = query->constraints_3d;
        list.init();
        // The ids and the allowed atoms are on the query side, 0 and 1; the mapping carries them
        // to the target. The centre is (0.5, 0, 0) in all the cases, so an intruder at (0.5, 0.3,
        // 0) is 0.3 away.
        const int center = addCentroid(list, {0, 1});
        addSphere(list, center, 1, false, {0, 1});
        std::vector<std::pair<int, int>> bonds;
        for (int i = 0; i + 1 < static_cast<int>(c.atoms.size()); i++)
            bonds.emplace_back(i, i + 1);
        auto mol = target(c.atoms, bonds);
        Array<int> removed;
        for (int r : c.removed)
            removed.push(r);
        mol->removeAtoms(removed);
        // Makes sure that the target really has the shape under test. Five atoms less two leave a
        // count of 3 while the last index is 4, so a loop bounded by the count would miss the last
        // atom.
        ASSERT_GE(mol->vertexEnd() - 1, mol->vertexCount());
        EXPECT_EQ(c.expected, checkText(*query, *mol, c.mapping));
    }
}

TEST(Molecule3dConstraintsChecker, MarksTheAtomsThatChecksUse)
{
    struct Case
    {
        const char* name;
        int queryAtoms;
        std::function<void(C&)> build;
        // One digit for each query atom, 1 where the atom was marked.
        const char* expected;
    };
    const Case cases[] = {
        {"DistanceMarksBothEnds", 4, [](C& l) { addDistance(l, 0, 2, 0, 1); }, "1010"},
        {"DihedralMarksFourAtoms", 5, [](C& l) { addDihedral(l, 4, 3, 2, 1, 0, 1); }, "01111"},
        {"CentroidMarksItsPoints", 4,
         [](C& l) {
             // The distance reaches atom 0 directly and atoms 1 to 3 through the centroid, so all
             // four are marked.
             const int c = addCentroid(l, {1, 2, 3});
             addDistance(l, c, 0, 0, 1);
         },
         "1111"},
        // A best-fit line alone starts no walk; through a distance its points are reached.
        {"BestFitAloneMarksNothing", 3, [](C& l) { addBestFitLine(l, {0, 1, 2}, 0); }, "000"},
        {"BestFitThroughADistance", 4,
         [](C& l) {
             // The line supplies atoms 0 and 1 and the distance itself supplies atom 3. Atom 2 is
             // in neither.
             const int line = addBestFitLine(l, {0, 1}, 0);
             addLineDistance(l, 3, line, 0, 1);
         },
         "1101"},
        {"SphereMarksItsCentreNotItsAllowedAtoms", 4,
         [](C& l) {
             // The centre is followed through the centroid to atoms 0 and 1. Allowed atoms 2 and 3
             // serve as a filter on the target and do not influence a position, so they stay
             // unmarked.
             const int c = addCentroid(l, {0, 1});
             addSphere(l, c, 1, false, {2, 3});
         },
         "1100"},
        {"NormaleAndPlaneByPoint", 6,
         [](C& l) {
             // The angle reaches atoms 0 to 2 through the first plane, atom 4 through the second,
             // and atom 3 through the normal that the second plane is built on. Atom 5 is in no
             // constraint and stays 0.
             const int plane = addBestFitPlane(l, {0, 1, 2}, 0);
             const int normal = addNormale(l, 3, plane);
             const int planeB = addPlaneByPoint(l, 4, normal);
             addPlaneAngle(l, plane, planeB, 0, 1);
         },
         "111110"},
        {"PointsOnlyMarkNothing", 3,
         [](C& l) {
             // Neither entry is a check, so no walk starts from them and their atoms are not
             // reached.
             addPointByDistance(l, 0, 1, 1);
             addCentroid(l, {0, 1, 2});
         },
         "000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto query = carbons(c.queryAtoms);
        query->constraints_3d.init();
        c.build(query->constraints_3d);
        // The checker writes by atom index, so the array needs a place for each query atom. It
        // starts at zero, which tells untouched atoms from marked ones.
        std::vector<int> marks(c.queryAtoms, 0);
        Molecule3dConstraintsChecker checker(query->constraints_3d);
        checker.markUsedAtoms(marks.data(), 1);
        std::string text;
        for (int m : marks)
            text += std::to_string(m);
        EXPECT_EQ(c.expected, text);
    }
}

// The checker remembers which entries it has visited, so a second call skips them and leaves its
// array at zero. To fill another array, a caller needs a new checker.
TEST(Molecule3dConstraintsChecker, SecondMarkingOnTheSameCheckerReachesNothingNew)
{
    auto query = carbons(3);
    query->constraints_3d.init();
    addDistance(query->constraints_3d, 0, 2, 0, 1);
    Molecule3dConstraintsChecker checker(query->constraints_3d);
    std::vector<int> first(3, 0);
    std::vector<int> second(3, 0);
    checker.markUsedAtoms(first.data(), 1);
    checker.markUsedAtoms(second.data(), 1);
    EXPECT_EQ((std::vector<int>{1, 0, 1}), first);
    EXPECT_EQ((std::vector<int>{0, 0, 0}), second);
}

// ---------------------------------------------------------------- the list

namespace
{
    // One word per entry: the kind and its references, e.g. "1:a2" (atom 2), "14:0,3".
    std::string describe(const C& list)
    {
        std::string text;
        // Joins with commas and no spaces, because a space separates entries in the full text.
        auto join = [](const Array<int>& values) {
            std::string out;
            for (int k = 0; k < values.size(); k++)
                out += (k ? "," : "") + std::to_string(values[k]);
            return out;
        };
        // Walks the ids in order, so the position of a word in the text is the id of its entry.
        // That is how the references inside the words can be followed by hand.
        for (int id = list.begin(); id != list.end(); id++)
        {
            const C::Base& b = list.at(id);
            std::string word = std::to_string(b.type) + ":";
            // The kind number decides which class the entry is cast to; the casts are unchecked,
            // so each label must go with its own class. Kinds without a branch print just their
            // number and a colon.
            switch (b.type)
            {
            case C::POINT_BY_ATOM:
                word += "a" + std::to_string(static_cast<const C::PointByAtom&>(b).atomIdx);
                break;
            case C::POINT_BY_DISTANCE:
                word += std::to_string(static_cast<const C::PointByDistance&>(b).begId) + "," +
                        std::to_string(static_cast<const C::PointByDistance&>(b).endId);
                break;
            case C::CENTROID:
                word += join(static_cast<const C::Centroid&>(b).pointIds);
                break;
            case C::BEST_FIT_LINE:
                word += join(static_cast<const C::BestFitLine&>(b).pointIds);
                break;
            case C::DISTANCE_BY_POINTS: {
                const auto& d = static_cast<const C::DistanceByPoints&>(b);
                word += std::to_string(d.begId) + "," + std::to_string(d.endId);
                break;
            }
            case C::DISTANCE_BY_LINE: {
                const auto& d = static_cast<const C::DistanceByLine&>(b);
                word += std::to_string(d.pointId) + "," + std::to_string(d.lineId);
                break;
            }
            case C::EXCLUSION_SPHERE: {
                const auto& s = static_cast<const C::ExclusionSphere&>(b);
                // The number before the bracket is a point id, and those inside are atom indices.
                word += std::to_string(s.centerId) + "[" + join(s.allowedAtoms) + "]";
                break;
            }
            default:
                break;
            }
            text += (text.empty() ? "" : " ") + word;
        }
        return text;
    }

    // Atoms 0-3; ids 0-3 are their points.
    void buildSample(C& l)
    {
        // The query must have at least four atoms. The numbers at the ends of the lines are ids,
        // and since several calls use them as literals, inserting or moving an entry means
        // renumbering what follows.
        l.init();
        addDistance(l, 0, 3, 0, 1);                        // 4
        const int c = addCentroid(l, {0, 1, 2});           // 5
        addDistance(l, c, 3, 0, 1);                        // 6
        const int line = addBestFitLine(l, {1, 2}, 0.5f);  // 7
        addLineDistance(l, 3, line, 0, 1);                 // 8
        addSphere(l, 3, 1.5f, true, {0, 1, 2, 3});         // 9
        // The entry it names, 11, is the distance added next, which in turn refers back to 10. The
        // sample is rebuilt and described but not checked, so this cycle does no harm here.
        addPointByDistance(l, 0, 11, 1);                   // 10: refers to a later entry
        addDistance(l, 10, 3, 0, 1);                       // 11
    }

    std::string removing(std::vector<int> atoms)
    {
        auto query = carbons(4);
        buildSample(query->constraints_3d);
        Array<int> list;
        for (int a : atoms)
            list.push(a);
        // Removing atoms from the query rebuilds its constraint list. This happens for an empty
        // list of atoms too, which is why entries 10 and 11 are missing even when nothing is
        // removed.
        query->removeAtoms(list);
        return describe(query->constraints_3d);
    }
}

TEST(Molecule3dConstraints, RebuildsAfterAtomRemoval)
{
    struct Case
    {
        const char* name;
        std::vector<int> removed;
        const char* expected;
    };
    // An entry goes when something it refers to goes, and the rest are renumbered. With atom 1
    // removed, the points of atoms 0, 2 and 3 become ids 0, 1 and 2, so the distance 0,3 turns
    // into 0,2. The sphere merely loses atom 1 from its allowed list and keeps the indices 0, 2
    // and 3.
    const Case cases[] = {
        // A forward reference never survives a rebuild; the rest keeps its order.
        {"NothingRemoved", {}, "1:a0 1:a1 1:a2 1:a3 14:0,3 5:0,1,2 14:5,3 7:1,2 15:3,7 17:3[0,1,2,3]"},
        // Atom 0 is gone: its point, the distance and the centroid (with what uses it) go.
        // Removal keeps the other atoms' indices; the ids close up.
        {"FirstAtomRemoved", {0}, "1:a1 1:a2 1:a3 7:0,1 15:2,3 17:2[1,2,3]"},
        // Atom 3 is the sphere's centre: the sphere goes too.
        {"LastAtomRemoved", {3}, "1:a0 1:a1 1:a2 5:0,1,2 7:1,2"},
        // The line through atoms 1 and 2 goes, and with it the distance from it.
        {"MiddleAtomRemoved", {1}, "1:a0 1:a2 1:a3 14:0,2 17:2[0,2,3]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, removing(c.removed));
    }
}

TEST(Molecule3dConstraints, KnowsWhetherAnythingIsChecked)
{
    struct Case
    {
        const char* name;
        std::function<void(C&)> build;
        bool expected;
    };
    const Case cases[] = {
        {"Empty", [](C&) {}, false},
        {"InitOnly", [](C& l) { l.init(); }, false},
        {"ValuesOnly",
         [](C& l) {
             // Covers the kinds that yield a point, line or plane without limits. Some references
             // are of the wrong sort, such as id 0 given as a line, but adding does not look at
             // them and nothing is evaluated here.
             l.init();
             addPointByDistance(l, 0, 1, 1);
             addPointByPercentage(l, 0, 1, 0.5f);
             const int c = addCentroid(l, {0, 1, 2});
             addPointByAtom(l, 2);
             addPlaneByPoint(l, c, 0);
             addNormale(l, 0, 1);
             addPointByNormale(l, 0, 1, 1);
         },
         false},
        {"BestFitLine", [](C& l) { addBestFitLine(l, {0, 1}, 0); }, true},
        {"BestFitPlane", [](C& l) { addBestFitPlane(l, {0, 1, 2}, 0); }, true},
        {"Angle", [](C& l) { addAngle(l, 0, 1, 2, 0, 1); }, true},
        {"Distance", [](C& l) { addDistance(l, 0, 1, 0, 1); }, true},
        {"Sphere", [](C& l) { addSphere(l, 0, 1, false, {}); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto query = carbons(3);
        // No init() beforehand: each case decides for itself, so that the untouched list and the
        // list holding nothing but atom points can be told apart.
        c.build(query->constraints_3d);
        EXPECT_EQ(c.expected, query->constraints_3d.haveConstraints());
    }
}

TEST(Molecule3dConstraints, InitTakesTheUsedAtomsInOrder)
{
    auto query = carbons(4);
    Array<int> removed;
    removed.push(1);
    query->removeAtoms(removed);
    // Called after the removal, so it sees the gap at index 1. Ids 0, 1 and 2 then stand for atoms
    // 0, 2 and 3, which shows that an id must not be taken for an atom index.
    query->constraints_3d.init();
    EXPECT_EQ("1:a0 1:a2 1:a3", describe(query->constraints_3d));
}

TEST(Molecule3dConstraints, RefusesANullConstraint)
{
    auto query = carbons(1);
    try
    {
        // The refusal comes from the pointer array underneath the list, as the wording of the
        // error shows.
        query->constraints_3d.add(nullptr);
        FAIL() << "no error";
    }
    catch (Exception& e)
    {
        EXPECT_STREQ("ptr array: add(): null unique_ptr is not allowed; use expand() for null slots", e.message());
    }
}

TEST(Molecule3dConstraints, UnknownKindCannotBeRebuilt)
{
    auto query = carbons(2);
    // A bare base object can carry any kind number. Adding it succeeds; the rebuild is what has to
    // know the kind, because it must create a matching object and translate its references.
    query->constraints_3d.add(std::make_unique<C::Base>(18));
    Array<int> removed;
    removed.push(0);
    try
    {
        // The list is rebuilt as part of the removal, so the error passes out through
        // removeAtoms().
        query->removeAtoms(removed);
        FAIL() << "no error";
    }
    catch (Exception& e)
    {
        EXPECT_STREQ("molecule 3d constraints: build on submolecule: unknown feature 18", e.message());
    }
}

// Cloning and submolecules carry the constraints through the atom mapping; the merge flag
// 0x100 leaves them out; clear() empties them.
TEST(Molecule3dConstraints, FollowQueryCopies)
{
    struct Case
    {
        const char* name;
        // Returns the description of whichever list the case is about, the copy's or the query's
        // own.
        std::function<std::string(QueryMolecule&)> run;
        const char* expected;
    };
    const Case cases[] = {
        {"Clone",
         [](QueryMolecule& q) {
             QueryMolecule copy;
             // A clone goes through the same rebuild as a removal, so it too drops entries 10 and
             // 11 of the sample.
             copy.clone(q, nullptr, nullptr);
             return describe(copy.constraints_3d);
         },
         "1:a0 1:a1 1:a2 1:a3 14:0,3 5:0,1,2 14:5,3 7:1,2 15:3,7 17:3[0,1,2,3]"},
        {"SubmoleculeInOtherOrder",
         [](QueryMolecule& q) {
             QueryMolecule sub;
             Array<int> atoms;
             // Source atoms 3, 2 and 1 become atoms 0, 1 and 2 of the submolecule. The entries
             // keep the order of the source list, so the points read a2, a1, a0, and the line
             // through source atoms 1 and 2 becomes 0,1 in the new ids.
             atoms.push(3);
             atoms.push(2);
             atoms.push(1);
             sub.makeSubmolecule(q, atoms, nullptr);
             return describe(sub.constraints_3d);
         },
         "1:a2 1:a1 1:a0 7:0,1 15:2,3 17:2[2,1,0]"},
        {"MergeSkippingConstraints",
         [](QueryMolecule& q) {
             QueryMolecule copy;
             // The copy's list stays entirely empty, without even the points of its atoms.
             copy.mergeWithMolecule(q, nullptr, 0x100);
             return describe(copy.constraints_3d);
         },
         ""},
        {"Clear",
         [](QueryMolecule& q) {
             q.clear();
             return describe(q.constraints_3d);
         },
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto query = carbons(4);
        // The sample needs the four atoms created just above, as its ids 0 to 3 are their points.
        buildSample(query->constraints_3d);
        EXPECT_EQ(c.expected, c.run(*query));
    }
}
