/*
 * Scores a trial placement of one body against the bodies already placed. _placedBodies moves
 * those bodies into the cluster frame once, so that _cost and _lineCost can be run for many
 * candidates without repeating the work. Hard cost stands for overlaps, contacts and crossings,
 * while soft cost grades mere crowding; the search compares hard cost first.
 */
#include "layout/haptic_layout.h"

using namespace velmor;

std::vector<HapticLayout::Placed> HapticLayout::_placedBodies(int cluster, int excludedBody,
                                                              const Array<int>& placedFlags,
                                                              const Array<Placement>& placements) const
{
    std::vector<Placed> placed;
    for (int i = 0; i < static_cast<int>(_bodies.size()); i++)
    {
        // The body being placed is left out, since on a later visit it would otherwise collide
        // with its own earlier position.
        if (i == excludedBody || placedFlags.at(i) == 0 || placements.at(i).cluster != cluster ||
            _bodies[i].points.empty())
            continue;
        const Placement& p = placements.at(i);
        Placed record;
        record.body = i;
        // Point order is kept, so the local index pairs in the body's bonds also fit these moved
        // points.
        for (const Vec2f& point : _bodies[i].points)
            record.points.push_back(p.apply(point));
        record.centre = p.apply(_bodies[i].centre);
        record.radius = _bodies[i].radius;
        placed.push_back(std::move(record));
    }
    return placed;
}

HapticLayout::DrawingCost HapticLayout::_cost(int body, const Placement& placement,
                                              const std::vector<Placed>& placed) const
{
    DrawingCost cost;
    const HapticBody& own = _bodies.at(body);
    if (own.points.empty() || placed.empty())
        return cost;
    const float near = 0.5f * _bondLength;
    const float far = 1.6f * _bondLength;
    const float segment = 0.3f * _bondLength;
    std::vector<Vec2f> points;
    points.reserve(own.points.size());
    for (const Vec2f& p : own.points)
        points.push_back(placement.apply(p));
    const Vec2f centre = placement.apply(own.centre);

    for (const Placed& q : placed)
    {
        // Distant bodies are skipped before any point or bond is looked at.
        if (Vec2f::dist(centre, q.centre) > (q.radius + own.radius) + far)
            continue;
        const std::vector<AtomPair>& qBonds = _bodies.at(q.body).bonds;
        for (const Vec2f& x : points)
            for (const Vec2f& y : q.points)
            {
                const float d = Vec2f::dist(x, y);
                // With a bond length of 1, near is 0.5: a pair 0.25 apart costs 60, and coinciding
                // points cost 80.
                if (d < near)
                    cost.hard += 40.0 * (1.0 + static_cast<double>((near - d) / near));
                else if (d < far)
                {
                    // The overlap o falls from 1 at near to 0 at far, so a pair 1.05 apart at bond
                    // length 1 has o = 0.5 and costs 0.5.
                    const float o = (far - d) / (far - near);
                    cost.soft += 2.0 * static_cast<double>(o) * static_cast<double>(o);
                }
            }
        // Atoms lying on bonds are looked for both ways, here and in the next loop, because either
        // body can have the bond.
        for (const Vec2f& x : points)
            for (const AtomPair& b : qBonds)
                if (Vec2f::distPointSegment(x, q.points[b.first], q.points[b.second]) < segment)
                    cost.hard += 20;
        for (const Vec2f& y : q.points)
            for (const AtomPair& b : own.bonds)
                if (Vec2f::distPointSegment(y, points[b.first], points[b.second]) < segment)
                    cost.hard += 20;
        for (const AtomPair& a : own.bonds)
            for (const AtomPair& b : qBonds)
                if (Vec2f::segmentsIntersectInternal(points[a.first], points[a.second], q.points[b.first],
                                                     q.points[b.second]))
                    cost.hard += 15;
    }
    return cost;
}

double HapticLayout::_lineCost(const Vec2f& from, const Vec2f& to, int skippedBody,
                               const std::vector<Placed>& placed) const
{
    const float segment = 0.3f * _bondLength;
    double cost = 0;
    for (const Placed& q : placed)
    {
        // The line starts at an end inside this body, whose own atoms and bonds would otherwise be
        // charged to every candidate.
        if (q.body == skippedBody)
            continue;
        for (const AtomPair& b : _bodies.at(q.body).bonds)
            if (Vec2f::segmentsIntersectInternal(from, to, q.points[b.first], q.points[b.second]))
                cost += 3;
        for (const Vec2f& y : q.points)
            if (Vec2f::distPointSegment(y, from, to) < segment)
                cost += 3;
    }
    return cost;
}
