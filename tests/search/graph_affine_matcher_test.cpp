// The rigid 3D test: mapped points superposed by rotation, uniform scale and translation,
// judged by the root of the summed squared residuals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/transform3f.h"
#include "molecule/molecule.h"
#include "search/graph_affine_matcher.h"

using namespace velmor;

namespace
{
    // The matcher knows its operands just as Graph, so the callback has to downcast before it can
    // read coordinates. The cast is unchecked and holds here because both graphs in these tests
    // are Molecule objects.
    void getXyz(Graph& graph, int vertex, Vec3f& out)
    {
        out = static_cast<BaseMolecule&>(graph).getAtomXyz(vertex);
    }

    // A non-planar set of six points.
    const std::vector<Vec3f> SHAPE = {{0, 0, 0}, {1.5f, 0, 0}, {2, 1.4f, 0}, {1, 2, 1.1f}, {-0.5f, 1, 0.7f},
                                      {3, -1, -0.8f}};

    // Point i becomes atom i, which is what lets the mappings below be written as positions in the
    // point list. Consecutive atoms are bonded, so an empty or single-point list gives no bonds.
    std::unique_ptr<Molecule> molecule(const std::vector<Vec3f>& points)
    {
        auto mol = std::make_unique<Molecule>();
        for (const Vec3f& p : points)
            mol->setAtomXyz(mol->addAtom(6), p);
        for (int i = 0; i + 1 < static_cast<int>(points.size()); i++)
            mol->addBond(i, i + 1, 1);
        return mol;
    }

    // The points turned about (1, 2, 3) by 50 degrees, scaled, then moved.
    std::vector<Vec3f> moved(std::vector<Vec3f> points, float scale = 1)
    {
        Transform3f t;
        t.rotation(1, 2, 3, 0.87f);
        t.translate(Vec3f(4, -2, 7));
        for (Vec3f& p : points)
        {
            // Scaling comes before the transform, so the translation (4, -2, 7) keeps its length
            // whatever the scale is.
            p *= scale;
            p.transformPoint(t);
        }
        return points;
    }

    std::vector<Vec3f> withAtomMoved(std::vector<Vec3f> points, int atom, Vec3f by)
    {
        points[atom] += by;
        return points;
    }

    // Point i ends up at position 5 - i for the six-point shape, so the mapping {5, 4, 3, 2, 1, 0}
    // undoes it and the identity mapping pairs the wrong atoms.
    std::vector<Vec3f> reversed(std::vector<Vec3f> points)
    {
        return std::vector<Vec3f>(points.rbegin(), points.rend());
    }

    struct Case
    {
        const char* name;
        std::vector<Vec3f> target;
        // Entry i is the target atom for query atom i, and -1 leaves that query atom unmapped.
        std::vector<int> mapping;
        std::vector<int> fitVertices; // empty: none given
        // Kept apart from the list because an empty list handed to the matcher differs from no
        // list: with atom 3 moved by 5, the empty list leaves nothing to fit and matches even at
        // threshold 0.
        bool useFitVertices;
        float threshold;
        bool expected;
    };

    const std::vector<int> IDENTITY = {0, 1, 2, 3, 4, 5};

    // Built at start-up from SHAPE and IDENTITY, which must stay defined above it, since objects
    // in one source file are initialised in order of definition.
    const Case CASES[] = {
        {"RotatedAndTranslatedCopyMatchesTightly", moved(SHAPE), IDENTITY, {}, false, 1e-3f, true},
        {"ScaledCopyMatches", moved(SHAPE, 2.5f), IDENTITY, {}, false, 1e-3f, true},
        {"CopyInOtherAtomOrderMatchesThroughTheMapping", reversed(moved(SHAPE)), {5, 4, 3, 2, 1, 0}, {}, false, 1e-3f,
         true},
        {"WrongMappingFails", reversed(moved(SHAPE)), IDENTITY, {}, false, 0.5f, false},
        {"DistortedCopyFails", withAtomMoved(moved(SHAPE), 3, {0, 0.6f, 0}), IDENTITY, {}, false, 0.1f, false},
        {"DistortedCopyPassesALooseThreshold", withAtomMoved(moved(SHAPE), 3, {0, 0.6f, 0}), IDENTITY, {}, false, 1,
         true},
        {"MirrorImageFails", [] {
             // Negating z reflects the shape. As the points are not planar, no rotation with
             // positive scale can bring the copy back, so the residual stays above 0.1.
             auto p = SHAPE;
             for (Vec3f& v : p)
                 v.z = -v.z;
             return p;
         }(),
         IDENTITY, {}, false, 0.1f, false},
        {"UnmappedVerticesAreLeftOut", withAtomMoved(moved(SHAPE), 3, {0, 5, 0}), {0, 1, 2, -1, 4, 5}, {}, false,
         1e-3f, true},
        {"NothingMappedMatches", SHAPE, {-1, -1, -1, -1, -1, -1}, {}, false, 0, true},
        {"FitVerticesLeaveOthersOut", withAtomMoved(moved(SHAPE), 3, {0, 5, 0}), IDENTITY, {0, 1, 2, 4, 5}, true,
         1e-3f, true},
        {"FitVerticesIncludingTheDistortedOne", withAtomMoved(moved(SHAPE), 3, {0, 5, 0}), IDENTITY, {0, 1, 3, 4},
         true, 0.1f, false},
        {"FitVerticesWithNoneMapped", withAtomMoved(moved(SHAPE), 3, {0, 5, 0}), {-1, -1, 2, 3, -1, -1}, {0, 1},
         true, 0, true},
        {"EmptyFitVerticesMatch", withAtomMoved(moved(SHAPE), 3, {0, 5, 0}), IDENTITY, {}, true, 0, true},
    };
}

TEST(GraphAffineMatcher, SuperposesMappedPoints)
{
    auto query = molecule(SHAPE);
    for (const Case& c : CASES)
    {
        SCOPED_TRACE(c.name);
        auto target = molecule(c.target);
        GraphAffineMatcher matcher(*query, *target, c.mapping.data());
        matcher.cb_get_xyz = getXyz;
        Array<int> fit;
        for (int v : c.fitVertices)
            fit.push(v);
        // The pointer is set on request alone, and fit is declared outside this condition so that
        // it still exists when match() reads it.
        if (c.useFitVertices)
            matcher.fit_vertices = &fit;
        EXPECT_EQ(c.expected, matcher.match(c.threshold));
    }
}

// The threshold bounds the square root of the summed squares, not a mean.
TEST(GraphAffineMatcher, ThresholdBoundsTheRootOfTheSum)
{
    auto query = molecule(SHAPE);
    // Two atoms are displaced, by 0.3 and 0.2, so the squares add up to 0.13 before fitting, and
    // the best fit can only lower that.
    const std::vector<Vec3f> distorted = withAtomMoved(withAtomMoved(moved(SHAPE), 3, {0, 0.3f, 0}), 0, {0.2f, 0, 0});
    auto target = molecule(distorted);

    Transform3f fit;
    float sqsum = 0;
    // The reference residual comes from the same point pairs in the same direction, query onto
    // target.
    ASSERT_TRUE(fit.bestFit(static_cast<int>(SHAPE.size()), SHAPE.data(), distorted.data(), &sqsum));
    // A residual near zero would make the one percent margins below meaningless.
    ASSERT_GT(sqsum, 0.01f);
    const float root = std::sqrt(sqsum);

    struct Row
    {
        float threshold;
        bool expected;
    };
    // The first two rows bracket the root by one percent. The third sits just above root /
    // sqrt(6), the root mean square over six atoms, so a matcher that averaged would accept it and
    // fail the test.
    const Row rows[] = {{root * 1.01f, true}, {root * 0.99f, false}, {root / std::sqrt(6.0f) * 1.01f, false}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.threshold);
        GraphAffineMatcher matcher(*query, *target, IDENTITY.data());
        matcher.cb_get_xyz = getXyz;
        EXPECT_EQ(r.expected, matcher.match(r.threshold));
    }
}

TEST(GraphAffineMatcher, NeedsACoordinateCallback)
{
    auto query = molecule(SHAPE);
    auto target = molecule(SHAPE);
    // Construction succeeds without the callback; the error is expected from match().
    GraphAffineMatcher matcher(*query, *target, IDENTITY.data());
    try
    {
        matcher.match(1);
        FAIL() << "no error";
    }
    catch (Exception& e)
    {
        EXPECT_STREQ("graph affine matcher: cb_get_xyz not set", e.message());
    }
}
