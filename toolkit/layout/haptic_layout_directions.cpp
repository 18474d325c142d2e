/*
 * Finds the directions in which a link can leave an end: the sectors between what is already
 * attached there, the two sides of a stretched-out group, or the edges of a ring. Occupied
 * directions come from the end's neighbours in its own body and from placed bodies linked to the
 * same end. _exits offers a list of directions to try, while _freeDirection picks a single one and
 * _throughAnEdge snaps it to a ring edge. Centres and taken points must be in the frame that the
 * given placement maps into.
 */
#include <algorithm>
#include <cmath>

#include "layout/haptic_layout.h"

using namespace velmor;

namespace
{
    const float TWO_PI = 6.2831855f;

    float atan2f_(const Vec2f& v)
    {
        return static_cast<float>(std::atan2(static_cast<double>(v.y), static_cast<double>(v.x)));
    }

    Vec2f unitAt(float angle)
    {
        return Vec2f(static_cast<float>(std::cos(static_cast<double>(angle))),
                     static_cast<float>(std::sin(static_cast<double>(angle))));
    }

    // The scatter of points about a centre that need not be their mean; false when there
    // is no spread at all (the axis is then left as it was).
    bool scatterAxis(const std::vector<Vec2f>& points, const Vec2f& centre, Vec2f& axis, float& major, float& minor)
    {
        float sxx = 0, syy = 0, sxy = 0;
        for (const Vec2f& p : points)
        {
            const float dx = p.x - centre.x;
            const float dy = p.y - centre.y;
            sxx += dx * dx;
            syy += dy * dy;
            sxy += dx * dy;
        }
        // The two results are the eigenvalues of the 2x2 scatter matrix. Points (1, 0) and (-1, 0)
        // about the origin give sxx = 2, syy = 0 and root = 2, so major is 2 and minor is 0.
        const float root = static_cast<float>(
            std::sqrt(static_cast<double>(std::max(0.0f, 4 * sxy * sxy + (sxx - syy) * (sxx - syy)))));
        major = (sxx + syy + root) / 2;
        minor = (sxx + syy - root) / 2;
        if (major < 1e-6f)
            return false;
        // Without the mixed term the formula yields a zero vector whenever syy is the larger, so a
        // coordinate axis is chosen instead, x on a tie.
        if (std::fabs(sxy) > 1e-6f)
            axis = Vec2f(major - syy, sxy);
        else
            axis = syy <= sxx ? Vec2f(1, 0) : Vec2f(0, 1);
        return true;
    }
}

// Collects the far ends of the other links that meet at the same partner end, in the cluster
// frame, so that a new body avoids their directions.
std::vector<Vec2f> HapticLayout::_takenAround(int body, const Endpoint& partner, const Array<Vec2f>& coordinates,
                                              const Array<int>& placedFlags, const Array<Placement>& placements) const
{
    std::vector<Vec2f> taken;
    for (const Link& link : _links)
    {
        const Endpoint* other = nullptr;
        if (_sameEndpoint(partner, link.first))
            other = &link.second;
        else if (_sameEndpoint(partner, link.second))
            other = &link.first;
        else
            continue;
        if (other->body == body)
            continue;
        // A body not yet placed has no meaningful position and must not block a direction.
        if (placedFlags.at(other->body) != 0)
            taken.push_back(_placedEndpointPos(*other, coordinates, placements));
    }
    return taken;
}

std::vector<HapticLayout::Gap> HapticLayout::_gaps(const Endpoint& end, const Vec2f& centre,
                                                   const std::vector<Vec2f>& taken, const Array<Vec2f>& coordinates,
                                                   const Placement& placement)
{
    std::vector<float> angles;
    auto keep = [&](const Vec2f& d) {
        // A point on the centre has no direction, and an angle taken from it would split a free
        // sector for nothing.
        if (d.x * d.x + d.y * d.y > 1e-12f)
            angles.push_back(atan2f_(d));
    };
    // Neighbours belong to the end's own body and still need its placement, whereas the taken
    // points are already placed.
    for (int atom : end.neighbours)
        keep(placement.apply(coordinates.at(atom)) - centre);
    for (const Vec2f& p : taken)
        keep(p - centre);
    std::vector<Gap> gaps;
    if (angles.empty())
        return gaps;
    std::sort(angles.begin(), angles.end());
    // The sector that wraps past pi comes first.
    gaps.push_back({angles.back(), TWO_PI - (angles.back() - angles.front())});
    for (size_t i = 1; i < angles.size(); i++)
        gaps.push_back({angles[i - 1], angles[i] - angles[i - 1]});
    return gaps;
}

bool HapticLayout::_principalAxis(const std::vector<Vec2f>& points, const Vec2f& centre, Vec2f& axis, float& major,
                                  float& minor)
{
    // The work is done on a copy, so the caller's axis survives when the points have no spread.
    Vec2f a = axis;
    if (!scatterAxis(points, centre, a, major, minor))
        return false;
    axis = a;
    return axis.normalize();
}

// Gives a unit vector perpendicular to an elongated group. Its sign is arbitrary, so the callers
// either use both sides or choose one. Two distinct atoms about their midpoint have minor 0 up to
// rounding and so qualify.
bool HapticLayout::_acrossTheGroup(const Endpoint& end, const Vec2f& centre, const Array<Vec2f>& coordinates,
                                   const Placement& placement, Vec2f& direction)
{
    if (end.atoms.size() < 2)
        return false;
    std::vector<Vec2f> points;
    for (int atom : end.atoms)
        points.push_back(placement.apply(coordinates.at(atom)));
    Vec2f axis;
    float major = 0, minor = 0;
    if (!scatterAxis(points, centre, axis, major, minor))
        return false;
    // A ratio of exactly 0.15 still counts as elongated.
    if (!axis.normalize() || minor > 0.15f * major)
        return false;
    direction = Vec2f(-axis.y, axis.x);
    return true;
}

bool HapticLayout::_groupAxis(const Endpoint& end, const Array<Vec2f>& coordinates, Vec2f& axis)
{
    // Rings and groups of more than three atoms are treated as having no axis. The axis is in the
    // own frame, so it has to be turned by a candidate's rotation before it is compared with a
    // link direction.
    if (end.atoms.size() < 2 || end.atoms.size() > 3 || !end.ringBonds.empty())
        return false;
    std::vector<Vec2f> points;
    Vec2f sum;
    for (int atom : end.atoms)
    {
        points.push_back(coordinates.at(atom));
        sum += coordinates.at(atom);
    }
    const Vec2f centre = sum * (1.0f / static_cast<float>(points.size()));
    float major = 0, minor = 0;
    return _principalAxis(points, centre, axis, major, minor);
}

std::vector<Vec2f> HapticLayout::_edgeDirections(const Endpoint& end, const Vec2f& centre,
                                                 const Array<Vec2f>& coordinates, const Placement& placement)
{
    std::vector<Vec2f> directions;
    for (const AtomPair& bond : end.ringBonds)
    {
        const Vec2f m = placement.apply(coordinates.at(bond.first)) * 0.5f +
                        placement.apply(coordinates.at(bond.second)) * 0.5f;
        Vec2f d = m - centre;
        // An edge whose midpoint falls on the centre points nowhere and is left out.
        if (d.normalize())
            directions.push_back(d);
    }
    return directions;
}

std::vector<Vec2f> HapticLayout::_exits(const Endpoint& end, const Vec2f& centre, const std::vector<Vec2f>& taken,
                                        const Array<Vec2f>& coordinates, const Placement& placement)
{
    // The cases are ordered: a ring is left through the middle of its edges, an elongated group
    // sideways, and other ends through the middle of each free sector. Only the last case looks at
    // neighbours and taken points, and it yields nothing when there are none.
    if (!end.ringBonds.empty())
        return _edgeDirections(end, centre, coordinates, placement);
    Vec2f across;
    if (_acrossTheGroup(end, centre, coordinates, placement, across))
        return {across, -across};
    std::vector<Vec2f> exits;
    for (const Gap& gap : _gaps(end, centre, taken, coordinates, placement))
        exits.push_back(unitAt(gap.start + gap.width * 0.5f));
    return exits;
}

Vec2f HapticLayout::_freeDirection(const Endpoint& end, const Vec2f& centre, const std::vector<Vec2f>& taken,
                                   const Array<Vec2f>& coordinates, const Placement& placement)
{
    const std::vector<Gap> gaps = _gaps(end, centre, taken, coordinates, placement);
    Vec2f across;
    const bool isAcross = _acrossTheGroup(end, centre, coordinates, placement, across);
    // With nothing around the end any direction is free, so a fixed one keeps the result
    // repeatable.
    if (gaps.empty())
        return isAcross ? across : Vec2f(0, -1);
    size_t widest = 0;
    // The strict comparison keeps the first of equally wide sectors, and the one that wraps past
    // pi is listed first.
    for (size_t i = 1; i < gaps.size(); i++)
        if (gaps[i].width > gaps[widest].width)
            widest = i;
    const Vec2f f = unitAt(gaps[widest].start + gaps[widest].width * 0.5f);
    if (!isAcross)
        return f;
    // Of the two sides of the group, the one facing the widest sector is taken.
    return Vec2f::dot(across, f) >= 0 ? across : -across;
}

Vec2f HapticLayout::_throughAnEdge(const Endpoint& end, const Vec2f& centre, const Array<Vec2f>& coordinates,
                                   const Placement& placement, Vec2f preferred)
{
    Vec2f q = preferred;
    // With unit vectors on both sides the dot products below are cosines, so the largest one marks
    // the edge nearest to the preferred direction. Without ring edges this unit vector is itself
    // the result.
    q.normalize();
    Vec2f result = q;
    bool taken = false;
    float best = 0;
    for (const Vec2f& r : _edgeDirections(end, centre, coordinates, placement))
    {
        const float d = Vec2f::dot(r, q);
        // Of two edges equally close to q the clockwise one wins, whatever their order.
        if (!taken || d > best + 1e-4f || (std::fabs(d - best) <= 1e-4f && Vec2f::cross(q, r) < 0))
        {
            result = r;
            best = d;
            taken = true;
        }
    }
    return result;
}

float HapticLayout::_preferredDirection(const Endpoint& end, const Vec2f& centre, const std::vector<Vec2f>& taken,
                                        const Array<Vec2f>& coordinates, const Array<Placement>& placements) const
{
    const Placement& placement = placements.at(end.body);
    Vec2f f = _freeDirection(end, centre, taken, coordinates, placement);
    // A ring end is snapped to an edge so that the link crosses the middle of a bond and does not
    // run over a ring atom.
    if (!end.ringBonds.empty())
        f = _throughAnEdge(end, centre, coordinates, placement, f);
    return atan2f_(f);
}
