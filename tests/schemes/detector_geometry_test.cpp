// The geometric building blocks of the multi-step reaction detector: line crossings, rays,
// arrow end zones, zone shapes, polygon clipping and area, distances, zone shares and the
// components found around a plus sign.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "layout/drawing_units_options.h"
#include "molecule/meta_object.h"
#include "molecule/molecule.h"
#include "reaction/schemes/reaction_multistep_detector.h"

using namespace velmor;

namespace
{
    using Detector = ReactionMultistepDetector;

    // The winding matters when a square is used as a clip: clipPolygon keeps what lies inside a
    // clockwise clip and returns nothing for a counter-clockwise one.
    DetectorPolygon square(float left, float bottom, float right, float top)
    {
        // Clockwise with y up, closed by repeating the first point.
        return {Vec2f(left, top), Vec2f(right, top), Vec2f(right, bottom), Vec2f(left, bottom), Vec2f(left, top)};
    }

    // The extremes start from the first point, so the polygon must have at least one. The repeated
    // closing point does not change the result.
    Rect2f boundsOf(const DetectorPolygon& polygon)
    {
        float l = polygon[0].x, r = polygon[0].x, b = polygon[0].y, t = polygon[0].y;
        for (const Vec2f& p : polygon)
        {
            l = std::min(l, p.x);
            r = std::max(r, p.x);
            b = std::min(b, p.y);
            t = std::max(t, p.y);
        }
        return Rect2f(Vec2f(l, b), Vec2f(r, t));
    }

    // The expected sides come in the order left, bottom, right, top. The checks are EXPECTs, so
    // one call reports each side that is off, labelled with the case name.
    void expectBox(const Rect2f& box, float l, float b, float r, float t, const char* what)
    {
        EXPECT_NEAR(box.left(), l, 1e-5) << what;
        EXPECT_NEAR(box.bottom(), b, 1e-5) << what;
        EXPECT_NEAR(box.right(), r, 1e-5) << what;
        EXPECT_NEAR(box.top(), t, 1e-5) << what;
    }

    // Members are initialised in declaration order, so drawing and options must stay above
    // detector, whose initialiser uses both.
    struct DetectorOn
    {
        Molecule drawing;
        DrawingUnitsOptions options;
        Detector detector{drawing, options};
    };
}

// A line counts as crossing a polygon when the polygon has points strictly on both sides of it.
// Touching an edge or a vertex is not enough.
TEST(DetectorGeometry, PolygonSpansCountOnlyStrictCrossings)
{
    const DetectorPolygon box = square(0, 0, 2, 2);
    // A triangle whose base lies on y = 1 and whose apex is above it.
    const DetectorPolygon onLine = {Vec2f(0, 1), Vec2f(1, 3), Vec2f(2, 1)};
    struct Case
    {
        const char* name;
        // One number serves as two lines: y = value for polygonSpansY and x = value for
        // polygonSpansX. For the triangle at 1, no point lies below y = 1, but the points at x = 0
        // and x = 2 lie on either side of x = 1.
        float value;
        const DetectorPolygon& polygon;
        bool spansY;
        bool spansX;
    } cases[] = {
        {"through the middle", 1.0f, box, true, true},
        {"along an edge", 0.0f, box, false, false},
        {"along the far edge", 2.0f, box, false, false},
        {"outside", 3.0f, box, false, false},
        {"vertex and base on the line", 1.0f, onLine, false, true},
        {"apex level", 3.0f, onLine, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Detector::polygonSpansY(c.value, c.polygon), c.spansY) << c.name;
        EXPECT_EQ(Detector::polygonSpansX(c.value, c.polygon), c.spansX) << c.name;
    }
    // An empty polygon has no points on either side of the line, so the answer is false and no
    // first point may be assumed.
    EXPECT_FALSE(Detector::polygonSpansY(0.5f, DetectorPolygon()));
}

TEST(DetectorGeometry, RayHitsPolygonAheadOfItsOriginOnly)
{
    const DetectorPolygon box = square(0, 0, 2, 2);
    // A polygon of two points is a single edge on the x axis. The ray from (0, 0) along that axis
    // runs over it, yet a parallel edge gives no crossing and so no hit.
    const DetectorPolygon segment = {Vec2f(3, 0), Vec2f(5, 0)};
    struct Case
    {
        const char* name;
        Vec2f origin;
        // This point gives the direction and does not end the ray: from (-30, 1) through (-29, 1)
        // the ray still reaches the box, whose left edge is at x = 0.
        Vec2f through;
        const DetectorPolygon& polygon;
        // An origin inside the box counts as a hit because the right edge still lies ahead, while
        // a box that lies wholly behind the origin does not count.
        bool hits;
    } cases[] = {
        {"towards the box", Vec2f(-3, 1), Vec2f(-2, 1), box, true},
        {"beyond the through point", Vec2f(-30, 1), Vec2f(-29, 1), box, true},
        {"origin inside", Vec2f(1, 1), Vec2f(1.5f, 1), box, true},
        {"box behind the origin", Vec2f(3, 1), Vec2f(4, 1), box, false},
        {"through a corner", Vec2f(-1, -1), Vec2f(0, 0), box, true},
        {"passing above", Vec2f(-3, 3), Vec2f(-2, 3), box, false},
        {"running along a parallel edge", Vec2f(0, 0), Vec2f(1, 0), segment, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Detector::rayHitsPolygon(c.origin, c.through, c.polygon), c.hits) << c.name;
}

TEST(DetectorGeometry, ArrowEndZoneLiesBeyondTheTarget)
{
    DetectorOn on;
    // The coordinates below hold for this ratio, so the test stops here if it differs. The arrow
    // is 4 long, and 4 * 0.5 gives the zone's half width of 2.
    ASSERT_FLOAT_EQ(on.detector.lengthRatio(), 0.5f);
    const DetectorPolygon zone = on.detector.arrowEndZone(Vec2f(0, 0), Vec2f(4, 0));
    // The corners run counter-clockwise here, opposite to square() and to the parts made by
    // addArrowZones, so this polygon would keep nothing if it were used as a clip.
    const std::vector<Vec2f> expected = {Vec2f(4, -2), Vec2f(8.5f, -2), Vec2f(8.5f, 2), Vec2f(4, 2), Vec2f(4, -2)};
    ASSERT_EQ(zone.size(), expected.size());
    for (size_t i = 0; i < zone.size(); i++)
    {
        EXPECT_NEAR(zone[i].x, expected[i].x, 1e-5) << i;
        EXPECT_NEAR(zone[i].y, expected[i].y, 1e-5) << i;
    }
    // Swapping the two ends turns the zone round: the target is now (0, 0), and the zone reaches
    // 4.5 to the left of it.
    const DetectorPolygon behind = on.detector.arrowEndZone(Vec2f(4, 0), Vec2f(0, 0));
    expectBox(boundsOf(behind), -4.5f, -2, 0, 2, "reactant zone behind the tail");
    // A zero-length arrow collapses onto its end.
    for (const Vec2f& p : on.detector.arrowEndZone(Vec2f(1, 1), Vec2f(1, 1)))
        EXPECT_EQ(p, Vec2f(1, 1));
}

// Each add call appends one zone, so a zone's index is the position of its call. Within a zone the
// part index carries the meaning, which makes the order of the parts something callers rely on.
TEST(DetectorGeometry, ZonesOfArrowsPlusSignsAndMultitailArrows)
{
    DetectorOn on;
    on.detector.addArrowZones(Vec2f(0, 0), Vec2f(4, 0));
    on.detector.addArrowZones(Vec2f(4, 0), Vec2f(0, 0));
    on.detector.addPlusZones(Vec2f(0, 0));
    // The arguments are the head, the spine's begin, the spine's end and then the tails. The parts
    // follow the same scheme: two between head and spine, one beyond the head, then one for each
    // tail.
    on.detector.addMultitailZones(Vec2f(6, 0), Vec2f(3, 2), Vec2f(3, -2), {Vec2f(2, 2), Vec2f(2, 0), Vec2f(2, -2)});
    const std::vector<DetectorZone>& zones = on.detector.zones();
    ASSERT_EQ(zones.size(), 4u);
    struct Case
    {
        size_t zone;
        // For an arrow, part 0 is behind the tail, 1 beyond the head, 2 on the left and 3 on the
        // right, seen along its direction. Reversing the arrow therefore moves part 2 from above
        // the line to below it.
        size_t part;
        float l, b, r, t;
        const char* name;
    } cases[] = {
        {0, 0, -2, -0.5f, 0, 0.5f, "arrow: behind the tail"},
        {0, 1, 4, -0.5f, 6, 0.5f, "arrow: beyond the head"},
        {0, 2, 0, 0, 4, 2, "arrow: left side, above"},
        {0, 3, 0, -2, 4, 0, "arrow: right side, below"},
        {1, 0, 4, -0.5f, 6, 0.5f, "reversed arrow: behind its tail, right of 4"},
        {1, 2, 0, -2, 4, 0, "reversed arrow: its left side lies below"},
        {2, 0, -2.5f, -0.5f, 0, 0.5f, "plus: left, with the triangle to the centre"},
        {2, 1, 0, -0.5f, 2.5f, 0.5f, "plus: right"},
        {2, 2, -0.5f, 0, 0.5f, 2.5f, "plus: top"},
        {2, 3, -0.5f, -2.5f, 0.5f, 0, "plus: bottom"},
        {3, 0, 3, 0, 6, 2, "multitail: head to spine begin"},
        {3, 1, 3, -2, 6, 0, "multitail: head to spine end"},
        {3, 2, 6, -0.5f, 8, 0.5f, "multitail: beyond the head"},
        {3, 5, 0, -2.5f, 2, -1.5f, "multitail: third tail"},
    };
    for (const Case& c : cases)
        expectBox(boundsOf(zones[c.zone].parts[c.part]), c.l, c.b, c.r, c.t, c.name);
    EXPECT_EQ(zones[0].kind, DetectorZone::ARROW);
    EXPECT_EQ(zones[2].kind, DetectorZone::PLUS);
    EXPECT_EQ(zones[3].kind, DetectorZone::MULTITAIL_ARROW);
    // Three fixed parts and three tails make 6, so the third tail at (2, -2) is part 3 + 2 = 5.
    EXPECT_EQ(zones[3].parts.size(), 6u);
    const std::vector<Vec2f> points = {Vec2f(6, 0), Vec2f(3, 2), Vec2f(3, -2), Vec2f(2, 2), Vec2f(2, 0), Vec2f(2, -2)};
    EXPECT_EQ(zones[3].points, points);

    // Every part keeps what lies inside it: each one is clockwise.
    for (size_t z = 0; z < 4; z++)
        for (const DetectorPolygon& part : zones[z].parts)
        {
            // The square is one unit larger than the part on each side, so clipping it by the part
            // should leave the part itself. With the wrong winding nothing would be left and the
            // area would be 0.
            const Rect2f box = boundsOf(part);
            const DetectorPolygon whole = square(box.left() - 1, box.bottom() - 1, box.right() + 1, box.top() + 1);
            EXPECT_GT(polygonArea(clipPolygon(whole, part)), 0.0f) << "zone " << z;
        }
}

TEST(DetectorGeometry, MultitailPartRunningTheOtherWayKeepsNothing)
{
    DetectorOn on;
    // The spine begin lies below and left of the head.
    on.detector.addMultitailZones(Vec2f(6, 0), Vec2f(3, -2), Vec2f(3, 2), {Vec2f(2, 2), Vec2f(2, -2)});
    // Part 0 is built from the head and the spine's begin in a fixed order. With the begin below
    // the head instead of above it, the same order runs counter-clockwise, and such a clip keeps
    // nothing.
    const DetectorPolygon& part0 = on.detector.zones()[0].parts[0];
    // This square lies within the box between head and spine begin, x from 3 to 6 and y from -2 to
    // 0, so it is the winding and not the position that empties the result.
    EXPECT_TRUE(clipPolygon(square(3.5f, -1.5f, 5.5f, -0.5f), part0).empty());
    EXPECT_TRUE(clipPolygon(square(-10, -10, 10, 10), part0).empty());
}

TEST(DetectorGeometry, ClippingAndArea)
{
    const DetectorPolygon box = square(0, 0, 2, 2);
    struct Case
    {
        const char* name;
        DetectorPolygon clip;
        // The quarter overlap is the unit square from (1, 1) to (2, 2). The strip is cut to the
        // box's width, which gives 2 * 0.5 = 1. The counter-clockwise clip surrounds the box and
        // still yields 0.
        float area;
    } cases[] = {
        {"containing clip", square(-1, -1, 3, 3), 4.0f},
        {"disjoint clip", square(5, 5, 6, 6), 0.0f},
        {"quarter overlap", square(1, 1, 3, 3), 1.0f},
        {"strip", square(-1, 0.5f, 3, 1.0f), 1.0f},
        {"counter-clockwise clip", {Vec2f(-1, -1), Vec2f(3, -1), Vec2f(3, 3), Vec2f(-1, 3)}, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(polygonArea(clipPolygon(box, c.clip)), c.area, 1e-5) << c.name;

    // A clip that contains the polygon must hand back the same points in the same order, including
    // the starting point and the repeated closing one, not merely an equal area.
    EXPECT_EQ(clipPolygon(box, square(-1, -1, 3, 3)), box);
    EXPECT_TRUE(clipPolygon(box, square(5, 5, 6, 6)).empty());
    EXPECT_TRUE(clipPolygon(DetectorPolygon(), box).empty());
    EXPECT_FLOAT_EQ(polygonArea(square(0, 0, 2, 3)), 6.0f);
    EXPECT_FLOAT_EQ(polygonArea(DetectorPolygon()), 0.0f);
}

TEST(DetectorGeometry, BoxAndOutlineDistances)
{
    struct Case
    {
        const char* name;
        Rect2f a;
        Rect2f b;
        // The gaps along x and y combine as the sides of a right triangle: the diagonal case has
        // gaps of 0.3 and 0.4, hence 0.5. Where the boxes overlap along one axis, the gap on the
        // other axis is the distance.
        float box;
    } cases[] = {
        {"overlapping", Rect2f(Vec2f(0, 0), Vec2f(2, 2)), Rect2f(Vec2f(1, 1), Vec2f(3, 3)), 0.0f},
        {"touching", Rect2f(Vec2f(0, 0), Vec2f(2, 2)), Rect2f(Vec2f(2, 0), Vec2f(3, 2)), 0.0f},
        {"apart horizontally", Rect2f(Vec2f(0, 0), Vec2f(1, 1)), Rect2f(Vec2f(1.7f, 0), Vec2f(3, 1)), 0.7f},
        {"apart vertically", Rect2f(Vec2f(0, 2), Vec2f(1, 3)), Rect2f(Vec2f(0, 0), Vec2f(1, 1)), 1.0f},
        {"apart diagonally", Rect2f(Vec2f(0, 0), Vec2f(1, 1)), Rect2f(Vec2f(1.3f, 1.4f), Vec2f(2, 2)), 0.5f},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(Detector::boxDistance(c.a, c.b), c.box, 1e-5) << c.name;
        // The arguments are swapped to check that the distance does not depend on which box comes
        // first.
        EXPECT_NEAR(Detector::boxDistance(c.b, c.a), c.box, 1e-5) << c.name;
    }

    // These outlines start at the top left and run counter-clockwise, the reverse of square(), and
    // are closed by repeating the first point.
    const auto outline = [](float l, float b, float r, float t) {
        return DetectorPolygon{Vec2f(l, t), Vec2f(l, b), Vec2f(r, b), Vec2f(r, t), Vec2f(l, t)};
    };
    EXPECT_NEAR(Detector::outlineDistance(outline(0, 0, 1, 1), outline(2.5f, 0, 3.5f, 1)), 1.5f, 1e-5);
    // Only corners are measured against edges: overlapping boxes are not at distance 0.
    EXPECT_NEAR(Detector::outlineDistance(outline(0, 0, 1, 1), outline(0.5f, 0.5f, 2, 2)), 0.5f, 1e-5);
    EXPECT_NEAR(Detector::outlineDistance(outline(0, 0, 1, 1), outline(0, 3, 1, 4)), 2.0f, 1e-5);
}

TEST(DetectorGeometry, BoxDistancesListCloseEntriesNearestFirst)
{
    const Detector::BoxList defined = {{10, Rect2f(Vec2f(0, 0), Vec2f(1, 1))}, {11, Rect2f(Vec2f(5, 0), Vec2f(6, 1))}};
    const Detector::BoxList undefined = {{20, Rect2f(Vec2f(1.5f, 0), Vec2f(2, 1))},
                                         {21, Rect2f(Vec2f(3.5f, 0), Vec2f(4, 1))},
                                         {22, Rect2f(Vec2f(2.2f, 0), Vec2f(3, 1))}};
    std::vector<ComponentNeighbours> among;
    std::vector<ComponentNeighbours> toDefined;
    // The list starts with a wrong size on purpose: measureBoxDistances has to bring it to one
    // entry for each undefined component, here 3.
    among.resize(7);
    Detector::measureBoxDistances(defined, undefined, among, toDefined);
    ASSERT_EQ(among.size(), 3u);
    ASSERT_EQ(toDefined.size(), 3u);
    // Undefined 0: 22 at 0.2, 21 at 1.5; defined 10 at 0.5 (11 at 3.0 is not close).
    ASSERT_EQ(among[0].close.size(), 2u);
    // The numbers in the close lists are positions in the input lists, not the component ids
    // stored there. Position 2 is component 22, which starts at 2.2 where component 20 ends at
    // 2.0.
    EXPECT_EQ(among[0].close[0].first, 2u);
    EXPECT_NEAR(among[0].close[0].second, 0.2f, 1e-5);
    EXPECT_EQ(among[0].close[1].first, 1u);
    ASSERT_EQ(toDefined[0].close.size(), 1u);
    EXPECT_EQ(toDefined[0].close[0].first, 0u);
    EXPECT_NEAR(toDefined[0].close[0].second, 0.5f, 1e-5);
    // The distance map also keeps defined components that are too far away for the close list:
    // component 11 is 5 - 2 = 3.0 away and is still found under its position 1.
    EXPECT_EQ(toDefined[0].distance.size(), 2u);
    EXPECT_NEAR(toDefined[0].distance.at(1), 3.0f, 1e-5);
    // Undefined 1 is 1.5 from defined 11 and nearer to undefined 2.
    ASSERT_EQ(toDefined[1].close.size(), 1u);
    // Position 1 is component 11, at a gap of 5 - 4 = 1.0. Component 10 is 2.5 away and stays out
    // of the list.
    EXPECT_EQ(toDefined[1].close[0].first, 1u);
    EXPECT_EQ(among[1].close[0].first, 2u);
}

TEST(DetectorGeometry, SegmentProjectionCodes)
{
    const Vec2f a(0, 0);
    const Vec2f b(4, 0);
    struct Case
    {
        Vec2f point;
        // The code tells where the point falls when projected on the line from a to b: 0 up to and
        // including a, 1 between them and at b itself, 3 beyond b. The distance from the line
        // plays no part, and code 2 does not occur in these cases.
        int code;
    } cases[] = {
        {Vec2f(-1, 3), 0}, {Vec2f(2, -5), 1}, {Vec2f(5, 1), 3}, {Vec2f(4, 2), 1}, {Vec2f(0, 2), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Detector::segmentProjectionCode(c.point, a, b), c.code) << c.point.x << "," << c.point.y;
}

TEST(DetectorGeometry, DominantArrowSideAccumulatesOverMolecules)
{
    // Builds a molecule of unbonded carbons, one for each x. They sit 0.3 off the arrow's line,
    // which does not affect their projection on it.
    const auto atomsAt = [](const std::vector<float>& xs) {
        auto mol = std::make_unique<Molecule>();
        for (float x : xs)
            mol->setAtomXyz(mol->addAtom(6), x, 0.3f, 0);
        return mol;
    };
    const ReactionArrowObject arrow(ReactionArrowObject::OPEN_ANGLE, Vec2f(0, 0), Vec2f(4, 0));
    const ReactionArrowObject retro(ReactionArrowObject::RETROSYNTHETIC, Vec2f(0, 0), Vec2f(4, 0));

    std::array<int, 4> counters{0, 0, 0, 0};
    // Two atoms lie behind the tail and one beside the arrow, so the counters become {2, 1, 0, 0}
    // and code 0 leads. The next call adds three atoms beyond the head to the same counters, and
    // code 3 leads with 3 against 2.
    EXPECT_EQ(Detector::dominantArrowSide(arrow, *atomsAt({-1, -2, 2}), counters), 0);
    EXPECT_EQ(Detector::dominantArrowSide(arrow, *atomsAt({5, 6, 7}), counters), 3);
    EXPECT_EQ((std::array<int, 4>{2, 1, 0, 3}), counters);

    // Equal counts behind and beyond: the lower code.
    std::array<int, 4> tie{0, 0, 0, 0};
    EXPECT_EQ(Detector::dominantArrowSide(arrow, *atomsAt({-1, 5}), tie), 0);

    // A retrosynthetic arrow runs from its end to its begin: left of begin is beyond it.
    std::array<int, 4> reversed{0, 0, 0, 0};
    EXPECT_EQ(Detector::dominantArrowSide(retro, *atomsAt({-1}), reversed), 3);

    // A molecule without atoms gives -1 even though the counters already hold a leader from
    // before, and it leaves them as they were.
    std::array<int, 4> untouched{1, 0, 0, 0};
    EXPECT_EQ(Detector::dominantArrowSide(arrow, *atomsAt({}), untouched), -1);
    EXPECT_EQ(untouched[0], 1);
}

TEST(DetectorGeometry, BestZonePartTakesTheLargestShareAndTheFirstOnTies)
{
    DetectorOn on;
    on.detector.addArrowZones(Vec2f(0, 0), Vec2f(4, 0));
    // The second zone repeats the first, so an outline has equal shares in both and the zone added
    // first must be chosen.
    on.detector.addArrowZones(Vec2f(0, 0), Vec2f(4, 0));
    on.detector.addPlusZones(Vec2f(10, 0));
    const std::vector<DetectorZone>& zones = on.detector.zones();
    struct Case
    {
        const char* name;
        DetectorPolygon outline;
        bool found;
        ZonePart part;
        // This counts the zones the outline overlaps, not the parts. An outline across the arrow
        // touches parts 2 and 3 in each of the two arrow zones and still counts 2.
        size_t overlappedZones;
    } cases[] = {
        {"beyond the head, in two equal zones", square(4.5f, -0.25f, 5.0f, 0.25f), true, {0, 1}, 2},
        {"mostly above the arrow", square(1, -0.2f, 2, 1.5f), true, {0, 2}, 2},
        {"left of the plus sign", square(7.6f, -0.2f, 8.4f, 0.2f), true, {2, 0}, 1},
        {"far away", square(50, 50, 51, 51), false, {0, 0}, 0},
        {"zero area", DetectorPolygon{Vec2f(4.5f, 0), Vec2f(5, 0), Vec2f(4.5f, 0)}, false, {0, 0}, 0},
    };
    for (const Case& c : cases)
    {
        // The call fills this map, so each case gets a fresh one and its size is not mixed with
        // zones from earlier cases.
        ZoneOverlaps overlaps;
        const std::optional<ZonePart> part = Detector::bestZonePart(c.outline, zones, overlaps);
        ASSERT_EQ(part.has_value(), c.found) << c.name;
        // Without a match there is no value to read, and the part given in the table has no
        // meaning.
        if (c.found)
        {
            EXPECT_EQ(*part, c.part) << c.name;
        }
        EXPECT_EQ(overlaps.size(), c.overlappedZones) << c.name;
    }
    ZoneOverlaps overlaps;
    Detector::bestZonePart(square(1, -0.2f, 2, 1.5f), zones, overlaps);
    EXPECT_EQ(overlaps.at(0), (std::set<int>{2, 3}));
}

TEST(DetectorGeometry, ComponentsAroundAPlusSign)
{
    const auto component = [](float l, float b, float r, float t) {
        return DrawingObject(DrawingObject::COMPONENT, Rect2f(Vec2f(l, b), Vec2f(r, t)), 0, nullptr);
    };
    struct Case
    {
        const char* name;
        std::vector<DrawingObject> objects;
        bool found;
        // Holds positions in objects, left before right or above before below. For a case that
        // finds nothing it is not compared.
        std::pair<int, int> pair;
    };
    std::vector<Case> cases;
    cases.push_back({"left and right",
                     {component(-3, -0.5f, -1.5f, 0.5f), component(1.5f, -0.5f, 3, 0.5f)},
                     true,
                     {0, 1}});
    cases.push_back({"left only", {component(-3, -0.5f, -1.5f, 0.5f)}, false, {-1, -1}});
    cases.push_back({"left only, then above and below",
                     {component(-3, -0.5f, -1.5f, 0.5f), component(-0.5f, 1.5f, 0.5f, 2.5f),
                      component(-0.5f, -2.5f, 0.5f, -1.5f)},
                     true,
                     {1, 2}});
    // The box reaches from -0.9 to 0.8 across the centre, so it could serve on both sides, but a
    // pair needs two different components.
    cases.push_back({"one component as both neighbours", {component(-0.9f, -0.2f, 0.8f, 0.2f)}, false, {-1, -1}});
    cases.push_back({"equal gaps keep the horizontal pair",
                     {component(-0.5f, 2, 0.5f, 3.5f), component(-3, -0.5f, -1.5f, 0.5f),
                      component(-0.5f, -3.5f, 0.5f, -2), component(1.5f, -0.5f, 3, 0.5f)},
                     true,
                     {1, 3}});
    // The near edges of the vertical pair stay at 2 and -2 as in the case before. Only its outer
    // edges move, from 3.5 to 2.5, and that changes the winner, so the near edges alone do not
    // decide the choice.
    cases.push_back({"a closer vertical pair wins",
                     {component(-0.5f, 2, 0.5f, 2.5f), component(-3, -0.5f, -1.5f, 0.5f),
                      component(-0.5f, -2.5f, 0.5f, -2), component(1.5f, -0.5f, 3, 0.5f)},
                     true,
                     {0, 2}});
    cases.push_back({"two left candidates at the same edge: the first",
                     {component(-3, 0, -1.5f, 0.5f), component(-3, -0.5f, -1.5f, 0), component(1.5f, -0.5f, 3, 0.5f)},
                     true,
                     {0, 2}});
    {
        std::vector<DrawingObject> objects = {component(-3, -0.5f, -1.5f, 0.5f), component(1.5f, -0.5f, 3, 0.5f)};
        objects.emplace_back(ReactionArrowObject::OPEN_ANGLE, Rect2f(Vec2f(-1.2f, -0.9f), Vec2f(1.2f, 0.9f)), 0,
                             nullptr);
        // With the right-hand object turned into a plus sign and an arrow added around the centre,
        // one component is left, and no pair can be formed.
        objects[1].kind = DrawingObject::PLUS;
        cases.push_back({"only components are neighbours", std::move(objects), false, {-1, -1}});
    }

    const Vec2f centre(0, 0);
    const Vec2f size(1, 1);
    for (const Case& c : cases)
    {
        // Each entry pairs an edge's coordinate with the object's position, so that position
        // survives the sorting. Objects of each kind are listed, which leaves it to
        // componentsAroundPlus to pass over those that are not components.
        Detector::EdgeList tops, bottoms, rights, lefts;
        for (size_t i = 0; i < c.objects.size(); i++)
        {
            const Rect2f& box = c.objects[i].box;
            tops.emplace_back(box.top(), static_cast<int>(i));
            bottoms.emplace_back(box.bottom(), static_cast<int>(i));
            rights.emplace_back(box.right(), static_cast<int>(i));
            lefts.emplace_back(box.left(), static_cast<int>(i));
        }
        const auto asc = [](const auto& x, const auto& y) { return x.first < y.first; };
        const auto desc = [](const auto& x, const auto& y) { return x.first > y.first; };
        // Tops and rights go in ascending order, bottoms and lefts in descending order. The sort
        // must be stable: two left candidates that both end at x = -1.5 keep their drawing order,
        // and the expected result is the first of them.
        std::stable_sort(tops.begin(), tops.end(), asc);
        std::stable_sort(rights.begin(), rights.end(), asc);
        std::stable_sort(bottoms.begin(), bottoms.end(), desc);
        std::stable_sort(lefts.begin(), lefts.end(), desc);
        std::pair<int, int> pair{-1, -1};
        EXPECT_EQ(Detector::componentsAroundPlus(centre, size, c.objects, tops, bottoms, rights, lefts, pair), c.found)
            << c.name;
        if (c.found)
        {
            EXPECT_EQ(pair, c.pair) << c.name;
        }
    }
}
