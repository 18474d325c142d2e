// Directions around a haptic link end: free sectors between the end's bonds, the exits a
// partner can approach along, the free direction and the pull toward a ring edge.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "haptic_test_molecules.h"

using namespace velmor;
using namespace velmor::haptic_test;

namespace
{
    const float PI_F = 3.14159265f;

    HapticLayout::Endpoint resolve(Probe& layout, const HapticBond::Endpoint& end, const Bodies& b)
    {
        HapticLayout::Endpoint out;
        EXPECT_TRUE(layout._resolveEndpoint(end, b.bodyOfAtom, out));
        return out;
    }

    void expectNear(const Vec2f& a, const Vec2f& b, const char* what)
    {
        EXPECT_NEAR(a.x, b.x, 1e-5) << what;
        EXPECT_NEAR(a.y, b.y, 1e-5) << what;
    }
}

TEST(HapticEndpointDirections, AtomEndsGetGapsBetweenTheirBonds)
{
    struct Case
    {
        const char* what;
        std::vector<Vec2f> neighbours;
        size_t gaps;
        float firstStart;
        float firstWidth;
        Vec2f free;
    };
    const Case cases[] = {
        // Nothing around: no gaps, and the free direction points down.
        {"lone atom", {}, 0, 0, 0, Vec2f(0, -1)},
        // One neighbour: one full turn starting at it; free straight away from it.
        {"one neighbour", {Vec2f(1, 0)}, 1, 0, 2 * PI_F, Vec2f(-1, 0)},
        // Two opposite neighbours make two equal gaps; the wrap-around one comes first.
        {"two opposite", {Vec2f(1, 0), Vec2f(-1, 0)}, 2, PI_F, PI_F, Vec2f(0, -1)},
        // Two neighbours 90 degrees apart: the wide gap runs from the upper one round to the other.
        {"right angle", {Vec2f(1, 0), Vec2f(0, 1)}, 2, PI_F / 2, 1.5f * PI_F,
         Vec2f(-std::sqrt(0.5f), -std::sqrt(0.5f))},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load("[Fe]", mol);
        for (size_t i = 0; i < c.neighbours.size(); i++)
            mol.addBond(0, mol.addAtom(6), 1);
        Bodies b = bodiesOf(mol);
        b.coordinates[0] = Vec2f();
        for (size_t i = 0; i < c.neighbours.size(); i++)
            b.coordinates[static_cast<int>(i) + 1] = c.neighbours[i];
        Probe layout(mol, 1.0f, 1.5f);
        const HapticLayout::Endpoint end = resolve(layout, HapticBond::Endpoint::forAtom(0), b);
        const HapticLayout::Placement identity;
        const std::vector<HapticLayout::Gap> gaps = layout._gaps(end, Vec2f(), {}, b.coordinates, identity);
        ASSERT_EQ(gaps.size(), c.gaps) << c.what;
        if (!gaps.empty())
        {
            EXPECT_NEAR(gaps[0].start, c.firstStart, 1e-5) << c.what;
            EXPECT_NEAR(gaps[0].width, c.firstWidth, 1e-5) << c.what;
        }
        expectNear(layout._freeDirection(end, Vec2f(), {}, b.coordinates, identity), c.free, c.what);
        EXPECT_EQ(layout._exits(end, Vec2f(), {}, b.coordinates, identity).size(), c.gaps) << c.what;
    }
}

TEST(HapticEndpointDirections, ElongatedGroupsAreApproachedAcrossTheirAxis)
{
    struct Case
    {
        const char* smiles;
        std::vector<int> group;
        std::vector<Vec2f> points;
        bool across;
        bool groupAxis;
    };
    const Case cases[] = {
        // Two atoms: minor is 0, so the perpendicular of the bond is the way in.
        {"C=C", {0, 1}, {Vec2f(-0.5f, 0), Vec2f(0.5f, 0)}, true, true},
        // Three atoms on a line count as elongated.
        {"C=C=C", {0, 1, 2}, {Vec2f(-1, 0), Vec2f(0, 0), Vec2f(1, 0)}, true, true},
        // A regular ring is not elongated and, having ring bonds, has no group axis.
        {"C1=CC=C1", {0, 1, 2, 3}, {Vec2f(0.5f, 0.5f), Vec2f(-0.5f, 0.5f), Vec2f(-0.5f, -0.5f), Vec2f(0.5f, -0.5f)},
         false, false},
        // Four atoms on a line: elongated, but too many for a group axis.
        {"CCCC", {0, 1, 2, 3}, {Vec2f(-1.5f, 0), Vec2f(-0.5f, 0), Vec2f(0.5f, 0), Vec2f(1.5f, 0)}, true, false},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load(c.smiles, mol);
        const int g = addGroup(mol, c.group);
        Bodies b = bodiesOf(mol);
        for (size_t i = 0; i < c.points.size(); i++)
            b.coordinates[c.group[i]] = c.points[i];
        Probe layout(mol, 1.0f, 1.5f);
        const HapticLayout::Endpoint end = resolve(layout, HapticBond::Endpoint::forGroup(g), b);
        const HapticLayout::Placement identity;
        Vec2f across;
        ASSERT_EQ(layout._acrossTheGroup(end, Vec2f(), b.coordinates, identity, across), c.across) << c.smiles;
        Vec2f axis;
        EXPECT_EQ(layout._groupAxis(end, b.coordinates, axis), c.groupAxis) << c.smiles;
        if (!c.across)
            continue;
        EXPECT_NEAR(std::fabs(across.y), 1.0f, 1e-5) << c.smiles;
        const std::vector<Vec2f> exits = layout._exits(end, Vec2f(), {}, b.coordinates, identity);
        ASSERT_EQ(exits.size(), 2u) << c.smiles;
        expectNear(exits[1], -exits[0], c.smiles);
    }
}

TEST(HapticEndpointDirections, RingEndsAreLeftThroughTheEdgeNearestThePreferredDirection)
{
    // A square group of unit sides around the origin: edge midpoints at +x, +y, -x, -y.
    Molecule mol;
    load("C1=CC=C1", mol);
    const int g = addGroup(mol, {0, 1, 2, 3});
    Bodies b = bodiesOf(mol);
    const Vec2f corners[] = {Vec2f(0.5f, 0.5f), Vec2f(-0.5f, 0.5f), Vec2f(-0.5f, -0.5f), Vec2f(0.5f, -0.5f)};
    for (int i = 0; i < 4; i++)
        b.coordinates[i] = corners[i];
    Probe layout(mol, 1.0f, 1.5f);
    const HapticLayout::Endpoint end = resolve(layout, HapticBond::Endpoint::forGroup(g), b);
    const HapticLayout::Placement identity;
    EXPECT_EQ(layout._edgeDirections(end, Vec2f(), b.coordinates, identity).size(), 4u);
    EXPECT_EQ(layout._exits(end, Vec2f(), {}, b.coordinates, identity).size(), 4u);

    struct Case
    {
        Vec2f preferred;
        Vec2f expected;
    };
    const Case cases[] = {
        {Vec2f(1, 0.2f), Vec2f(1, 0)},
        {Vec2f(-0.3f, 1), Vec2f(0, 1)},
        // Between two edges equally close, the one clockwise of the preferred direction wins.
        {Vec2f(1, 1), Vec2f(1, 0)},
        {Vec2f(-1, -1), Vec2f(-1, 0)},
    };
    for (const Case& c : cases)
        expectNear(layout._throughAnEdge(end, Vec2f(), b.coordinates, identity, c.preferred), c.expected, "edge");
}
