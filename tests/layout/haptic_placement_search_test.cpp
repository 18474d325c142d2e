// The placement search for one haptic body: candidates at the nominal link length around
// one partner, the edge of a ring turned toward a metal, and bodies without links.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "haptic_test_molecules.h"

using namespace velmor;
using namespace velmor::haptic_test;

namespace
{
    const std::vector<int> RING = {1, 2, 3, 4, 5};

    // A metal and a five-ring group joined by one ATTACH=ALL bond, the ring drawn around the
    // origin; which of the two is already placed is the case's choice.
    struct MetalOverRing
    {
        Molecule mol;
        Bodies b;
        int metalBody = 0;
        int ringBody = 1;

        MetalOverRing() : b(build(mol))
        {
        }

        static Bodies build(Molecule& mol)
        {
            load("[Fe].C1=CC=CC1", mol);
            atomToGroup(mol, 0, addGroup(mol, RING));
            return bodiesOf(mol, {RING});
        }
    };

    Vec2f ringCentre(const MetalOverRing& s, const HapticLayout::Placement& p)
    {
        Vec2f sum;
        for (int a : RING)
            sum += p.apply(s.b.coordinates[a]);
        return sum * 0.2f;
    }
}

TEST(HapticPlacementSearch, PlacesABodyAtTheNominalLinkLengthWithoutClashes)
{
    struct Case
    {
        const char* what;
        bool placeMetal;
        float multiplier;
        float length;
    };
    const Case cases[] = {
        // A link through a group is 1.5 bond lengths with the default multiplier.
        {"metal beside a placed ring", true, 1.5f, 1.5f},
        {"ring beside a placed metal", false, 1.5f, 1.5f},
        {"metal with a longer multiplier", true, 2.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        MetalOverRing s;
        Probe layout(s.mol, 1.0f, c.multiplier);
        layout._collectLinks(s.b.bodyOfAtom, s.b.fixed);
        layout._buildBodies(s.b.count, s.b.bodyOfAtom, s.b.coordinates);
        ASSERT_EQ(layout.links().size(), 1u);
        const int body = c.placeMetal ? s.metalBody : s.ringBody;
        const int root = c.placeMetal ? s.ringBody : s.metalBody;
        Array<int> flags;
        flags.expandFill(2, 0);
        flags[root] = 1;
        Array<HapticLayout::Placement> placements;
        placements.expandFill(2, HapticLayout::Placement(-1, 0, Vec2f()));
        placements[root].cluster = 0;
        const HapticLayout::LinkList links = {&layout.links()[0]};
        const double hard = layout._place(body, 0, links, s.b.coordinates, flags, placements);
        EXPECT_EQ(hard, 0.0) << c.what;
        const Vec2f metal = placements[s.metalBody].apply(s.b.coordinates[0]);
        const Vec2f centre = ringCentre(s, placements[s.ringBody]);
        EXPECT_NEAR(Vec2f::dist(metal, centre), c.length, 0.02) << c.what;
        EXPECT_TRUE(layout._fits(body, links, s.b.coordinates, placements, placements[body], 1.0f)) << c.what;
        // The link leaves the ring through an edge: the metal lies on the perpendicular
        // through an edge's middle, about 0.95 bond lengths from that edge's atoms.
        float nearest = 1e9f;
        for (int a : RING)
            nearest = std::min(nearest, Vec2f::dist(metal, placements[s.ringBody].apply(s.b.coordinates[a])));
        if (c.length == 1.5f)
        {
            EXPECT_NEAR(nearest, 0.953f, 0.01) << c.what;
        }
        int atTheNearest = 0;
        for (int a : RING)
            if (std::fabs(Vec2f::dist(metal, placements[s.ringBody].apply(s.b.coordinates[a])) - nearest) < 1e-3f)
                atTheNearest++;
        EXPECT_EQ(atTheNearest, 2) << c.what;
    }
}

TEST(HapticPlacementSearch, LeavesABodyWithoutLinksWhereItIs)
{
    MetalOverRing s;
    Probe layout(s.mol, 1.0f, 1.5f);
    layout._buildBodies(s.b.count, s.b.bodyOfAtom, s.b.coordinates);
    Array<int> flags;
    flags.expandFill(2, 1);
    Array<HapticLayout::Placement> placements;
    placements.expandFill(2, HapticLayout::Placement(0, 0.25f, Vec2f(3, 4)));
    EXPECT_EQ(layout._place(0, 0, {}, s.b.coordinates, flags, placements), 0.0);
    EXPECT_EQ(placements[0].angle, 0.25f);
    EXPECT_EQ(placements[0].shift, Vec2f(3, 4));
}

TEST(HapticPlacementSearch, KeepsOnlyCandidatesThatHoldTheLinkLengths)
{
    // A metal between two placed rings (as on a later visit by the sweep): both links hold
    // the metal's one point, and the circle intersections give the candidates.
    struct Case
    {
        const char* what;
        float gap;
        bool allFit;
    };
    const Case cases[] = {
        // Ring centres 2.4 apart: two circles of 1.5 meet, every candidate fits.
        {"partners in reach", 2.4f, true},
        // 4 apart: the circles do not meet; the fitting path cannot keep both lengths.
        {"partners too far apart", 4.0f, false},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load("[Fe].C1=CC=CC1.C1=CC=CC1", mol);
        atomToGroup(mol, 0, addGroup(mol, {1, 2, 3, 4, 5}));
        atomToGroup(mol, 0, addGroup(mol, {6, 7, 8, 9, 10}));
        Bodies b = bodiesOf(mol, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}});
        Probe layout(mol, 1.0f, 1.5f);
        layout._collectLinks(b.bodyOfAtom, b.fixed);
        layout._buildBodies(b.count, b.bodyOfAtom, b.coordinates);
        ASSERT_EQ(layout.links().size(), 2u);
        Array<HapticLayout::Placement> placements;
        placements.expandFill(3, HapticLayout::Placement(0, 0, Vec2f()));
        placements[1].shift = Vec2f(-c.gap / 2, 0);
        placements[2].shift = Vec2f(c.gap / 2, 0);
        const HapticLayout::LinkList links = {&layout.links()[0], &layout.links()[1]};
        std::vector<HapticLayout::Candidate> candidates;
        layout._candidatesAt(0, links, b.coordinates, placements, 0, {}, 1.0f, candidates);
        ASSERT_FALSE(candidates.empty()) << c.what;
        bool allFit = true;
        for (const HapticLayout::Candidate& candidate : candidates)
            allFit = allFit && layout._fits(0, links, b.coordinates, placements, candidate.placement, 1.0f);
        EXPECT_EQ(allFit, c.allFit) << c.what;
        if (c.allFit)
        {
            // One point-like body: one orientation per intersection.
            EXPECT_EQ(candidates.size(), 2u) << c.what;
        }
    }
}
