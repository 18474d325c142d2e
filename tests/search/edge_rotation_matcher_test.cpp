// The conformational 3D test: a query may turn about its rotatable chain bonds (and be
// scaled) before its mapped points are compared with the target's by RMS distance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "base/transform3f.h"
#include "molecule/molecule.h"
#include "search/edge_rotation_matcher.h"

using namespace velmor;

namespace
{
    constexpr float DEG = 3.14159265f / 180;
    constexpr float BOND = 1.5f;
    // The angle between neighbouring bonds in every built chain. As it is the same throughout, two
    // chains of equal length differ only in their dihedrals, which turns about bonds can make
    // equal.
    constexpr float BOND_ANGLE = 111 * DEG;

    // The matcher gets coordinates only through this callback. The cast to BaseMolecule suits both
    // the query and the target.
    void getXyz(Graph& graph, int vertex, Vec3f& out)
    {
        out = static_cast<BaseMolecule&>(graph).getAtomXyz(vertex);
    }

    // Only bonds of order 1 turn, as in the substructure matcher.
    bool singleOnly(Graph& graph, int edge)
    {
        return static_cast<BaseMolecule&>(graph).getBondOrder(edge) == 1;
    }

    // Refuses every bond, which leaves the matcher with the rigid comparison.
    bool nothingTurns(Graph&, int)
    {
        return false;
    }

    Vec3f unit(Vec3f v)
    {
        v.normalize();
        return v;
    }

    // The next atom of a chain a-b-c, BOND from c at BOND_ANGLE with the given dihedral.
    Vec3f place(const Vec3f& a, const Vec3f& b, const Vec3f& c, float dihedralDeg)
    {
        // bc, n and m form a right-angled frame at c: bc along the last bond, n normal to the
        // plane of a, b and c, and m within that plane. The three atoms must not lie on one line,
        // or there is no normal.
        const Vec3f bc = unit(c - b);
        const Vec3f n = unit(Vec3f::cross(b - a, bc));
        const Vec3f m = Vec3f::cross(n, bc);
        const float phi = dihedralDeg * DEG;
        // The cosine of 111 degrees is negative, so the new atom lies about 0.54 further along bc
        // and 1.40 to the side, which gives a length of 1.5. A dihedral of 0 puts it on the same
        // side as a, 180 on the opposite side.
        return c + bc * (-BOND * std::cos(BOND_ANGLE)) + m * (BOND * std::sin(BOND_ANGLE) * std::cos(phi)) +
               n * (BOND * std::sin(BOND_ANGLE) * std::sin(phi));
    }

    // A chain of dihedrals.size() + 3 atoms.
    std::vector<Vec3f> chain(const std::vector<float>& dihedrals)
    {
        std::vector<Vec3f> p = {{0, 0, 0}, {BOND, 0, 0}};
        // The third atom is placed at the bond angle in the xy plane, so the first call of place()
        // already has three atoms that are not in line.
        p.push_back(p[1] + Vec3f(-std::cos(BOND_ANGLE), std::sin(BOND_ANGLE), 0) * BOND);
        for (float d : dihedrals)
            p.push_back(place(p[p.size() - 3], p[p.size() - 2], p[p.size() - 1], d));
        return p;
    }

    // Applies one fixed rotation and shift to all points, so that a match cannot come from
    // coordinates that happen to coincide. Distances within the shape change only by the scale.
    std::vector<Vec3f> moved(std::vector<Vec3f> points, float scale = 1)
    {
        Transform3f t;
        t.rotation(-2, 1, 0.5f, 1.2f);
        t.translate(Vec3f(-3, 8, 1));
        for (Vec3f& p : points)
        {
            // Scaling about the origin comes before the rigid motion, so a scale of 0.5 turns
            // bonds of 1.5 into 0.75.
            p *= scale;
            p.transformPoint(t);
        }
        return points;
    }

    // A point's index is its atom number in the bonds, and the one order applies to all bonds of
    // the shape.
    struct Shape
    {
        std::vector<Vec3f> points;
        std::vector<std::pair<int, int>> bonds;
        int order = 1;
    };

    std::vector<std::pair<int, int>> chainBonds(int n)
    {
        std::vector<std::pair<int, int>> bonds;
        // Writing the condition as i + 1 < n yields no bonds for zero or one atom.
        for (int i = 0; i + 1 < n; i++)
            bonds.emplace_back(i, i + 1);
        return bonds;
    }

    Shape chainShape(std::vector<Vec3f> points)
    {
        // The count is taken first because the next line moves the points away before chainBonds
        // is called.
        const int n = static_cast<int>(points.size());
        return Shape{std::move(points), chainBonds(n)};
    }

    std::unique_ptr<Molecule> molecule(const Shape& shape)
    {
        auto mol = std::make_unique<Molecule>();
        // Atoms are added in the order of the points, so the indices in the bonds and in the
        // mappings hold for the molecule too.
        for (const Vec3f& p : shape.points)
            mol->setAtomXyz(mol->addAtom(6), p);
        for (const auto& b : shape.bonds)
            mol->addBond(b.first, b.second, shape.order);
        return mol;
    }

    std::vector<int> identity(int n)
    {
        std::vector<int> mapping;
        for (int i = 0; i < n; i++)
            mapping.push_back(i);
        return mapping;
    }

    // A triangle: every bond lies on a ring.
    Shape triangle(float side)
    {
        // The factor 0.866 is half the square root of 3, which makes the triangle equilateral: for
        // side 1.5 the third corner is at (0.75, 1.299).
        return Shape{{{0, 0, 0}, {side, 0, 0}, {side / 2, side * 0.866f, 0}}, {{0, 1}, {1, 2}, {2, 0}}};
    }

    Shape transformed(Shape s, float scale = 1)
    {
        s.points = moved(s.points, scale);
        return s;
    }

    // A centre (atom 1) with three substituents, and a tail on atom 0.
    Shape branched(float dihedral)
    {
        // Atom 1 is bonded to atoms 0, 2, 4 and 5, and atom 3 hangs on atom 2. Seen along bond
        // 1-2, atoms 0, 4 and 5 stand at the given dihedral, 120 and 240 degrees beyond it. Going
        // from 30 to 160 thus moves all three together, as one turn of 130 degrees.
        std::vector<Vec3f> p = chain({dihedral});
        p.push_back(place(p[3], p[2], p[1], 120 + dihedral));
        p.push_back(place(p[3], p[2], p[1], 240 + dihedral));
        return Shape{p, {{0, 1}, {1, 2}, {2, 3}, {1, 4}, {1, 5}}};
    }

    // The mapping gives the target atom of each query atom, with -1 for an unmapped one. A null
    // rotatable callback leaves the chain bonds free to turn.
    struct Case
    {
        const char* name;
        Shape query;
        Shape target;
        std::vector<int> mapping;
        bool (*rotatable)(Graph&, int);
        bool scale;
        float rms;
        float tolerance;
        bool expected;
    };

    // The tolerance is added to the RMS threshold only when something can turn. In the last two
    // rows 0.5 + 0.25 = 0.75 covers the RMS of 0.707, while 0.5 + 0.19 = 0.69 does not.
    const Case CASES[] = {
        {"OneAtomAlwaysMatches", Shape{{{0, 0, 0}}, {}}, Shape{{{5, 5, 5}}, {}}, {0}, nullptr, false, 0, 0, true},
        {"NoBondAlwaysMatches", Shape{{{0, 0, 0}, {1, 0, 0}}, {}}, Shape{{{5, 5, 5}, {9, 9, 9}}, {}}, {0, 1}, nullptr,
         false, 0, 0, true},
        {"RigidCopyMatches", chainShape(chain({60})), chainShape(moved(chain({60}))), identity(4), nullptr, false, 0,
         0.01f, true},
        // Butane drawn gauche, target anti: one turn about the middle bond.
        {"TurnAboutOneBond", chainShape(chain({60})), chainShape(moved(chain({180}))), identity(4), singleOnly, false,
         0, 0.01f, true},
        {"TurnsAboutSeveralBonds", chainShape(chain({60, -70, 180, 45})), chainShape(moved(chain({180, 60, -60, 170}))),
         identity(7), nullptr, false, 0, 0.01f, true},
        {"SeveralBondsWithAnUnmappedEnd", chainShape(chain({60, -70, 180})), chainShape(moved(chain({180, 60, -60}))),
         {-1, 1, 2, 3, 4, 5}, nullptr, false, 0, 0.01f, true},
        {"BranchedCentreTurnsAsAWhole", branched(30), transformed(branched(160)), identity(6), nullptr, false, 0,
         0.01f, true},
        // A turn cannot change a bond angle.
        {"DifferentBondAngleFails", chainShape(chain({60})),
         [] {
             auto p = chain({180});
             // Tilts the last bond and restores its length, so that only the angle at atom 2
             // changes, from 111 to about 137 degrees.
             p[3] = p[2] + unit(p[3] - p[2] + Vec3f(0, 0.8f, 0.4f)) * BOND;
             return chainShape(moved(p));
         }(),
         identity(4), nullptr, false, 0, 0.1f, false},
        // Nothing may turn: the rigid test decides, without the tolerance.
        {"RefusedBondsFallBackToTheRigidTest", chainShape(chain({60})), chainShape(moved(chain({180}))), identity(4),
         nothingTurns, false, 0.01f, 10, false},
        {"DoubleBondsDoNotTurn",
         [] {
             Shape s = chainShape(chain({60}));
             // Order 2 on the query's bonds makes singleOnly refuse each of them, so the gauche
             // query cannot be turned into the anti target.
             s.order = 2;
             return s;
         }(),
         chainShape(moved(chain({180}))), identity(4), singleOnly, false, 0.01f, 10, false},
        {"RigidFallbackAcceptsARigidCopy", chainShape(chain({60})), chainShape(moved(chain({60}))), identity(4),
         nothingTurns, false, 0.01f, 0, true},
        {"RingOnlyQueryMatchesARigidCopy", triangle(1.5f), transformed(triangle(1.5f)), identity(3), nullptr, false,
         0.01f, 0, true},
        {"RingOnlyQueryIgnoresTheTolerance", triangle(1.5f),
         [] {
             Shape s = triangle(1.5f);
             // Lifting one corner lengthens two sides from 1.5 to about 1.66, so no rigid motion
             // fits the triangles within 0.01. The tolerance of 10 would hide this if it counted.
             s.points[2].z = 0.7f;
             return transformed(s);
         }(),
         identity(3), nullptr, false, 0.01f, 10, false},
        // Query drawn at twice the target's bond length.
        {"ScaledQueryMatchesWithScaling", chainShape(chain({60})), chainShape(moved(chain({180}), 0.5f)), identity(4),
         nullptr, true, 0, 0.01f, true},
        {"ScaledQueryFailsWithoutScaling", chainShape(chain({60})), chainShape(moved(chain({180}), 0.5f)),
         identity(4), nullptr, false, 0, 0.1f, false},
        // One bond 1 longer in the target: the far atom is 1 off, an RMS of 0.707.
        {"ToleranceIsAddedToTheThreshold", chainShape({{0, 0, 0}, {1.5f, 0, 0}}),
         chainShape(moved({{0, 0, 0}, {0, 2.5f, 0}})), identity(2), nullptr, false, 0.5f, 0.25f, true},
        {"RmsAboveThresholdAndTolerance", chainShape({{0, 0, 0}, {1.5f, 0, 0}}),
         chainShape(moved({{0, 0, 0}, {0, 2.5f, 0}})), identity(2), nullptr, false, 0.5f, 0.19f, false},
    };
}

TEST(EdgeRotationMatcher, MatchesConformations)
{
    for (const Case& c : CASES)
    {
        SCOPED_TRACE(c.name);
        auto query = molecule(c.query);
        auto target = molecule(c.target);
        EdgeRotationMatcher matcher(*query, *target, c.mapping.data());
        // The callbacks and the scaling flag are set between construction and match(), and the
        // coordinate callback is required.
        matcher.cb_get_xyz = getXyz;
        matcher.cb_is_rotatable = c.rotatable;
        matcher.scale_bond_lengths = c.scale;
        EXPECT_EQ(c.expected, matcher.match(c.rms, c.tolerance));
    }
}

TEST(EdgeRotationMatcher, ReportsErrors)
{
    struct Row
    {
        const char* name;
        Shape query;
        bool callback;
        const char* expected;
    };
    // In the second row atoms 0 and 1 coincide, so the bond between them has no direction from
    // which a rotation could be worked out.
    const Row rows[] = {
        {"NoCoordinateCallback", chainShape(chain({60})), false, "edge rotation matcher: cb_get_xyz not specified"},
        {"ZeroLengthStartBond", chainShape({{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {2, 1, 0}}), true,
         "edge rotation matcher: error calling RotationVecVec()"},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        auto query = molecule(r.query);
        auto target = molecule(chainShape(chain({180})));
        // The matcher is given a raw pointer into this vector, so it is kept in a named variable
        // that outlives the matcher.
        const std::vector<int> mapping = identity(4);
        EdgeRotationMatcher matcher(*query, *target, mapping.data());
        if (r.callback)
            matcher.cb_get_xyz = getXyz;
        try
        {
            matcher.match(0.1f, 0.1f);
            // Reached only when match() returns normally; without this line a missing exception
            // would pass unnoticed.
            ADD_FAILURE() << "no error";
        }
        catch (Exception& e)
        {
            EXPECT_STREQ(r.expected, e.message());
        }
    }
}
