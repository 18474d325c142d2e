// The drawing cost of a haptic placement: clashing atoms, atoms on bonds, crossing bonds,
// crowding, and the cost of the line that shows a link.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "haptic_test_molecules.h"

using namespace velmor;
using namespace velmor::haptic_test;

namespace
{
    // Body 0: an iron atom at the origin. Body 1: a C-C bond from (0, 0) to (1, 0).
    // Body 2: a C-C bond from (0, -0.5) to (0, 0.5). Body 3: an iron atom at the origin.
    struct Scene
    {
        Molecule mol;
        Bodies b;

        Scene() : b(build(mol))
        {
            b.coordinates[1] = Vec2f(0, 0);
            b.coordinates[2] = Vec2f(1, 0);
            b.coordinates[3] = Vec2f(0, -0.5f);
            b.coordinates[4] = Vec2f(0, 0.5f);
        }

        static Bodies build(Molecule& mol)
        {
            load("[Fe].CC.CC.[Fe]", mol);
            return bodiesOf(mol);
        }
    };

    std::vector<HapticLayout::Placed> placedOnly(Probe& layout, const Bodies& b, int body,
                                                const HapticLayout::Placement& where)
    {
        Array<int> flags;
        flags.expandFill(b.count, 0);
        flags[body] = 1;
        Array<HapticLayout::Placement> placements;
        placements.expandFill(b.count, HapticLayout::Placement(0, 0, Vec2f()));
        placements[body] = HapticLayout::Placement(0, where.angle, where.shift);
        return layout._placedBodies(0, -1, flags, placements);
    }
}

TEST(HapticDrawingCost, ChargesClashesCrowdingAndCrossings)
{
    struct Case
    {
        const char* what;
        int body;
        int placedBody;
        Vec2f shift;
        double hard;
        double soft;
    };
    const Case cases[] = {
        // Two atoms on one point: 40 x (1 + 1).
        {"same point", 0, 3, Vec2f(0, 0), 80, 0},
        // Exactly near apart: no hard cost, full crowding (2 x 1 squared).
        {"at near", 0, 3, Vec2f(0.5f, 0), 0, 2},
        // Far apart or more: nothing.
        {"at far", 0, 3, Vec2f(1.6f, 0), 0, 0},
        // A distant body is skipped before any point or bond is looked at.
        {"distant", 0, 1, Vec2f(10, 0), 0, 0},
        // Crossing bonds (a plus sign) add 15; the four atoms crowd each other at sqrt(0.5).
        {"crossing", 2, 1, Vec2f(-0.5f, 0), 15, 4 * 2 * std::pow((1.6 - std::sqrt(0.5)) / 1.1, 2)},
    };
    for (const Case& c : cases)
    {
        Scene s;
        Probe layout(s.mol, 1.0f, 1.5f);
        layout._buildBodies(s.b.count, s.b.bodyOfAtom, s.b.coordinates);
        const auto placed = placedOnly(layout, s.b, c.placedBody, HapticLayout::Placement(0, 0, c.shift));
        const HapticLayout::DrawingCost cost = layout._cost(c.body, HapticLayout::Placement(-1, 0, Vec2f()), placed);
        EXPECT_NEAR(cost.hard, c.hard, 1e-4) << c.what;
        EXPECT_NEAR(cost.soft, c.soft, 1e-4) << c.what;
    }
}

TEST(HapticDrawingCost, AnAtomOnABondAddsTwentyPerBond)
{
    struct Case
    {
        const char* what;
        std::vector<int> placedBodies;
        double hard;
    };
    const Case cases[] = {
        {"no placed bodies", {}, 0},
        // The iron atom lies on the middle of the horizontal bond, 0.5 from its ends.
        {"one bond", {1}, 20},
        // Equally near to a bond of each of two bodies: 20 for each.
        {"two bonds", {1, 2}, 20 + 20},
    };
    for (const Case& c : cases)
    {
        Scene s;
        Probe layout(s.mol, 1.0f, 1.5f);
        layout._buildBodies(s.b.count, s.b.bodyOfAtom, s.b.coordinates);
        Array<int> flags;
        flags.expandFill(s.b.count, 0);
        Array<HapticLayout::Placement> placements;
        placements.expandFill(s.b.count, HapticLayout::Placement(0, 0, Vec2f()));
        // The horizontal bond is moved so that its middle is at the origin.
        placements[1].shift = Vec2f(-0.5f, 0);
        // The vertical bond keeps its middle at the origin.
        for (int body : c.placedBodies)
            flags[body] = 1;
        const auto placed = layout._placedBodies(0, -1, flags, placements);
        const HapticLayout::DrawingCost cost = layout._cost(0, HapticLayout::Placement(-1, 0, Vec2f()), placed);
        EXPECT_NEAR(cost.hard, c.hard, 1e-4) << c.what;
    }
}

TEST(HapticDrawingCost, ALinkLineIsChargedForOtherBodiesOnly)
{
    struct Case
    {
        const char* what;
        int skipped;
        double cost;
    };
    const Case cases[] = {
        // The line from (-1, 0) to (1, 0) runs through the vertical bond (crossing, 3) and
        // passes both of its atoms at 0.5 (not below 0.3): 3 in all.
        {"crossing counted", -1, 3},
        {"own body skipped", 2, 0},
    };
    for (const Case& c : cases)
    {
        Scene s;
        Probe layout(s.mol, 1.0f, 1.5f);
        layout._buildBodies(s.b.count, s.b.bodyOfAtom, s.b.coordinates);
        const auto placed = placedOnly(layout, s.b, 2, HapticLayout::Placement(0, 0, Vec2f()));
        EXPECT_NEAR(layout._lineCost(Vec2f(-1, 0), Vec2f(1, 0), c.skipped, placed), c.cost, 1e-9) << c.what;
    }
}
