// The ring pattern drawings that molecules inherit: even bonds, room between atoms that are
// not bonded, and no crossings where the pattern can be drawn without them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "layout/molecule_layout_graph_simple.h"
#include "layout/pattern_layout.h"

using namespace velmor;

namespace
{
    // Scans the shared library in order and returns the first pattern whose name matches exactly.
    // The pointer leads into that library, so the caller must not delete it. An unknown name gives
    // null, which the test asserts against before it uses the pattern.
    const PatternLayout* findPattern(const char* name)
    {
        const PtrArray<PatternLayout>& patterns = MoleculeLayoutGraphSimple::getPatterns();
        for (int i = 0; i < patterns.size(); i++)
            if (std::strcmp(patterns[i].getName(), name) == 0)
                return &patterns[i];
        return nullptr;
    }

    // Twice the signed area of triangle a, b, c: positive when c lies to the left of the line from
    // a to b, negative to the right, zero on it. For a = (0, 0), b = (1, 0), c = (0, 1) it gives 1
    // * 1 - 0 * 0 = 1.
    double side(const Vec2f& a, const Vec2f& b, const Vec2f& c)
    {
        return (double)(b.x - a.x) * (c.y - a.y) - (double)(b.y - a.y) * (c.x - a.x);
    }

    // Bond pairs without a shared atom whose segments cross inside both.
    int crossingBonds(const PatternLayout& p)
    {
        int count = 0;
        for (int e = p.edgeBegin(); e != p.edgeEnd(); e = p.edgeNext(e))
            for (int f = p.edgeNext(e); f != p.edgeEnd(); f = p.edgeNext(f))
            {
                const Edge& u = p.getEdge(e);
                const Edge& w = p.getEdge(f);
                // Bonds that meet at an atom touch there by design, so they are left out. Since f
                // starts after e, a pair is counted once.
                if (u.beg == w.beg || u.beg == w.end || u.end == w.beg || u.end == w.end)
                    continue;
                const Vec2f& a = p.getAtom(u.beg).pos;
                const Vec2f& b = p.getAtom(u.end).pos;
                const Vec2f& c = p.getAtom(w.beg).pos;
                const Vec2f& d = p.getAtom(w.end).pos;
                // Segments cross when c and d lie on opposite sides of line ab and a and b on
                // opposite sides of line cd. The strict comparisons leave out an end that only
                // touches the other line, and collinear bonds, because one product is then zero.
                if (side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0)
                    count++;
            }
        return count;
    }

    bool bonded(const PatternLayout& p, int v, int w)
    {
        const Vertex& vertex = p.getVertex(v);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
            if (vertex.neiVertex(k) == w)
                return true;
        return false;
    }
}

TEST(LayoutPatternDrawing, BondsAreEvenAndAtomsApart)
{
    // Limits for one drawing. The bond bounds are inclusive, and maxCrossings is a ceiling, so a
    // drawing with fewer crossings passes too.
    struct Case
    {
        const char* name;
        float minBond;
        float maxBond;
        int maxCrossings;
        float minApart;
    };
    // The bicyclics and the necklaces have unit bonds throughout; adamantane and the other
    // small cages keep the usual drawing seen in depth, with its few crossings, since every
    // flat drawing of them needs bonds far from the median.
    const Case cases[] = {
        {"aw00196.mol", 0.95f, 1.05f, 0, 0.5f},
        {"1293.mol", 0.95f, 1.05f, 0, 0.5f},
        {"krabe.mol", 0.95f, 1.05f, 0, 0.5f},
        {"krabe2.mol", 0.95f, 1.05f, 0, 0.5f},
        {"big_semicube.mol", 0.95f, 1.06f, 1, 0.5f},
        {"cd00846.mol", 0.95f, 1.06f, 1, 0.5f},
        {"s13133.mol", 0.95f, 1.05f, 0, 0.5f},
        {"btb12419.mol", 0.9f, 1.1f, 3, 0.5f},
        {"highvalence.mol", 0.88f, 1.12f, 1, 0.5f},
        {"complexring1.mol", 0.95f, 1.05f, 0, 0.5f},
        {"complexring2.mol", 0.95f, 1.05f, 0, 0.5f},
        {"complexring3.mol", 0.95f, 1.05f, 0, 0.5f},
        {"complexring4.mol", 0.95f, 1.05f, 0, 0.5f},
        {"complexring5.mol", 0.95f, 1.05f, 0, 0.5f},
        {"complexring6.mol", 0.95f, 1.05f, 0, 0.5f},
        {"complexring7.mol", 0.95f, 1.05f, 10, 0.5f},
    };
    for (const Case& c : cases)
    {
        const PatternLayout* p = findPattern(c.name);
        // A missing pattern ends the test here, since the loops below dereference p. The checks
        // after it only record a failure and go on, so one run reports the remaining bad bonds and
        // atoms as well.
        ASSERT_NE(p, nullptr) << c.name;
        for (int e = p->edgeBegin(); e != p->edgeEnd(); e = p->edgeNext(e))
        {
            const Edge& edge = p->getEdge(e);
            const float length = Vec2f::dist(p->getAtom(edge.beg).pos, p->getAtom(edge.end).pos);
            EXPECT_GE(length, c.minBond) << c.name << " bond " << e;
            EXPECT_LE(length, c.maxBond) << c.name << " bond " << e;
        }
        // Bonded pairs are skipped because the bond limits above already judge them. What remains
        // catches atoms drawn almost on top of each other without a bond between them.
        for (int v = p->vertexBegin(); v != p->vertexEnd(); v = p->vertexNext(v))
            for (int w = p->vertexNext(v); w != p->vertexEnd(); w = p->vertexNext(w))
                if (!bonded(*p, v, w))
                {
                    EXPECT_GE(Vec2f::dist(p->getAtom(v).pos, p->getAtom(w).pos), c.minApart)
                        << c.name << " atoms " << v << ", " << w;
                }
        EXPECT_LE(crossingBonds(*p), c.maxCrossings) << c.name;
    }
}
