/*
 * Searches for the angle and shift of one body whose linked partners already have placements.
 * _place derives a preferred direction from the first link's partner, asks _candidatesAt for
 * placements at growing stretches and keeps the best by hard cost, then stretch, then soft cost.
 * One link leaves a circle of positions around the partner; with more links the body goes to
 * circle intersections, onto a chord, or where an iterative fit leads, depending on which ends
 * coincide. Own ends stay in the body's frame and partner ends in the cluster frame, so partners
 * have to be placed first.
 */
#include <cmath>

#include "layout/haptic_layout.h"

using namespace velmor;

namespace
{
    const float TWO_PI = 6.2831855f;
    // Links are stretched step by step when nothing is clean at the nominal length.
    const float STRETCHES[] = {1.0f, 1.25f, 1.5f, 2.0f, 2.75f, 4.0f};
    // Steps of 15 degrees around the partner.
    const int DIRECTIONS = 24;
    // Steps of 30 degrees for the body's own rotation; together with the directions a full grid
    // has 288 candidates.
    const int ORIENTATIONS = 12;
    const int FIT_ITERATIONS = 40;
    // In bond lengths.
    const float LENGTH_TOLERANCE = 0.02f;

    float turnFraction(int i, int n)
    {
        return static_cast<float>(i) * TWO_PI / static_cast<float>(n);
    }

    float angleOf(float y, float x)
    {
        return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
    }

    Vec2f unitAt(float angle)
    {
        return Vec2f(static_cast<float>(std::cos(static_cast<double>(angle))),
                     static_cast<float>(std::sin(static_cast<double>(angle))));
    }

    Vec2f turned(const Vec2f& p, float angle)
    {
        // Only the angle matters here: the cluster of -1 and the empty shift belong to a temporary
        // placement used for its rotation.
        return HapticPlacement(-1, angle, Vec2f()).turn(p);
    }

    // The point at the held length from the partner in direction theta.
    Vec2f targetOf(const HapticLayout::Held& h, float theta)
    {
        return h.world + unitAt(theta) * h.length;
    }
}

std::vector<HapticLayout::Held> HapticLayout::_heldBy(int body, const LinkList& links,
                                                      const Array<Vec2f>& coordinates,
                                                      const Array<Placement>& placements, float stretch) const
{
    // The entries keep the order of links, so held[0] belongs to the first link, on which several
    // callers rely.
    std::vector<Held> held;
    for (const Link* link : links)
    {
        Held h;
        h.local = _endpointPos(_ownEnd(*link, body), coordinates);
        h.world = _placedEndpointPos(_partnerEnd(*link, body), coordinates, placements);
        // This has to agree with _lengthOf times the stretch, because _fits later checks
        // candidates against that value.
        h.length = (link->viaGroup ? _multiplier : 1.0f) * _bondLength * stretch;
        held.push_back(h);
    }
    return held;
}

Vec2f HapticLayout::_heldCentre(const std::vector<Held>& held, float& spread)
{
    // The spread is the largest distance of an own end from their mean. It is 0 when all links
    // start at the same point, such as a lone metal atom, and rotating the body then cannot change
    // any link length.
    spread = 0;
    if (held.empty())
        return Vec2f();
    Vec2f sum;
    for (const Held& h : held)
        sum += h.local;
    const Vec2f centre = sum * (1.0f / static_cast<float>(held.size()));
    for (const Held& h : held)
        spread = std::max(spread, Vec2f::dist(centre, h.local));
    return centre;
}

HapticLayout::Candidate HapticLayout::_candidateAt(const Held& held, float direction, float rotation,
                                                   const Vec2f& target)
{
    Candidate c;
    // The shift is what remains after turning, so the own end lands exactly on target. An end at
    // (1, 0) turned by 180 degrees is at (-1, 0), and a target of (5, 5) then needs the shift (6,
    // 5).
    c.placement = Placement(-1, rotation, target - turned(held.local, rotation));
    c.direction = direction;
    c.rotation = rotation;
    c.stretch = 1;
    return c;
}

void HapticLayout::_aroundOnePartner(int body, const Link& link, const std::vector<Held>& held,
                                     const Array<Vec2f>& coordinates, float preferred,
                                     const std::vector<Vec2f>& partnerExits, int orientations,
                                     std::vector<Candidate>& out) const
{
    const Held& h = held.at(0);
    const Endpoint& own = _ownEnd(link, body);
    std::vector<Vec2f> ownExits;
    // The identity placement keeps these exits in the body's own frame, so the angle from an exit
    // to a wanted direction is directly the rotation to use. A body without extent has no
    // orientation and skips this.
    if (orientations > 1)
        ownExits = _exits(own, h.local, {}, coordinates, Placement(-1, 0, Vec2f()));

    // With own exits the body turns one of them toward the partner instead of trying
    // evenly spaced orientations.
    auto tryDirection = [&](float theta) {
        const Vec2f target = targetOf(h, theta);
        if (ownExits.empty())
        {
            for (int i = 0; i < orientations; i++)
                out.push_back(_candidateAt(h, theta, turnFraction(i, orientations), target));
            return;
        }
        // Seen from the body, the partner lies opposite to theta.
        const Vec2f towardPartner(-static_cast<float>(std::cos(static_cast<double>(theta))),
                                  -static_cast<float>(std::sin(static_cast<double>(theta))));
        for (const Vec2f& x : ownExits)
            out.push_back(_candidateAt(h, theta, Vec2f().calc_angle(x, towardPartner), target));
    };

    // The partner's exits replace the even directions when there are any. A ring with six edges
    // and a one-atom body thus gives six candidates, plus the preferred one added below.
    if (!partnerExits.empty())
        for (const Vec2f& x : partnerExits)
            tryDirection(angleOf(x.y, x.x));
    else if (!ownExits.empty())
        for (int j = 0; j < DIRECTIONS; j++)
            tryDirection(turnFraction(j, DIRECTIONS));
    else
        for (int i = 0; i < orientations; i++)
            for (int j = 0; j < DIRECTIONS; j++)
            {
                const float theta = turnFraction(j, DIRECTIONS);
                out.push_back(_candidateAt(h, theta, turnFraction(i, orientations), targetOf(h, theta)));
            }

    // The preferred direction is tried as well, since it need not coincide with a listed exit or a
    // 15 degree step.
    if (!ownExits.empty())
    {
        tryDirection(preferred);
        return;
    }
    float r0 = 0;
    Vec2f axis;
    // The angle of (sin, -cos) is perpendicular to the preferred direction; subtracting the axis
    // angle gives the rotation that lays the group across the link.
    if (orientations > 1 && _groupAxis(own, coordinates, axis))
        r0 = angleOf(-static_cast<float>(std::cos(static_cast<double>(preferred))),
                     static_cast<float>(std::sin(static_cast<double>(preferred)))) -
             angleOf(axis.y, axis.x);
    out.push_back(_candidateAt(h, preferred, r0, targetOf(h, preferred)));
}

// Handles own ends that coincide: that common point must lie on a circle around each of the first
// two partners, so the two intersections are the possible positions. Further links are not
// considered here; _candidatesAt checks them with _fits.
void HapticLayout::_betweenTwoPartners(const std::vector<Held>& held, int orientations,
                                       std::vector<Candidate>& out) const
{
    const Vec2f w0 = held.at(0).world;
    const Vec2f w1 = held.at(1).world;
    const float r0 = held[0].length;
    const float r1 = held[1].length;
    const float d = Vec2f::dist(w0, w1);
    // Partners at the same point define no line between them. Nothing is added, and _candidatesAt
    // goes on to the iterative fit.
    if (d < 1e-6f)
        return;
    // This is the distance from w0 along the line of partners to the foot of the intersections.
    // Radii of 5 and 5 with partners 6 apart give a = 3 and s2 = 16, so the points lie 4 to either
    // side of that line.
    const float a = (r0 * r0 - r1 * r1 + d * d) / (2 * d);
    const float s2 = r0 * r0 - a * a;
    // The squared value itself is compared with the tolerance.
    if (s2 < -LENGTH_TOLERANCE * _bondLength)
        return;
    // A slightly negative s2 passes the test above and counts as touching circles, so it is
    // clamped before the root.
    const float s = static_cast<float>(std::sqrt(static_cast<double>(std::max(s2, 0.0f))));
    const Vec2f u = (w1 - w0) * (1.0f / d);
    const Vec2f m = w0 + u * a;
    for (const float sign : {1.0f, -1.0f})
    {
        const Vec2f p = m + Vec2f(-u.y, u.x) * (sign * s);
        const float theta = angleOf(p.y - w0.y, p.x - w0.x);
        for (int i = 0; i < orientations; i++)
        {
            const float r = turnFraction(i, orientations);
            Candidate c;
            // Either own end would do, as both have the same local position.
            c.placement = Placement(-1, r, p - turned(held[0].local, r));
            c.direction = theta;
            c.rotation = r;
            out.push_back(c);
        }
    }
}

// Handles two own ends linked to partners at one point: the ends form a chord of a circle around
// that point. For two links centre is the middle of the chord, and it is set at distance k from
// the partner.
void HapticLayout::_onAChordOfOnePartner(const std::vector<Held>& held, const Vec2f& centre, float preferred,
                                         std::vector<Candidate>& out)
{
    const Vec2f w = held.at(0).world;
    const Vec2f l0 = held[0].local;
    const Vec2f l1 = held.at(1).local;
    const float half = Vec2f::dist(l0, l1) * 0.5f;
    // One circle needs one radius, so the two lengths are averaged; if they differ much, _fits
    // will turn the result down.
    const float r = (held[1].length + held[0].length) * 0.5f;
    // The ends are too far apart to lie on the circle as a chord with any height, so the iterative
    // fit takes over.
    if (half >= r)
        return;
    // With a radius of 5 and ends 6 apart, half is 3 and the middle of the chord is 4 from the
    // partner.
    const float k = static_cast<float>(std::sqrt(static_cast<double>(r * r - half * half)));
    const float phi = angleOf(l1.y - l0.y, l1.x - l0.x);
    auto add = [&](float theta) {
        // The chord is turned across theta, so the partner sits on its perpendicular.
        const float rho = angleOf(-static_cast<float>(std::cos(static_cast<double>(theta))),
                                  static_cast<float>(std::sin(static_cast<double>(theta)))) -
                          phi;
        Candidate c;
        c.placement = Placement(-1, rho, w + unitAt(theta) * k - turned(centre, rho));
        c.direction = theta;
        c.rotation = rho;
        out.push_back(c);
    };
    for (int j = 0; j < DIRECTIONS; j++)
        add(turnFraction(j, DIRECTIONS));
    add(preferred);
}

// The general case without a closed solution: it starts from an even grid of placements that meet
// the first link exactly and lets _refine balance the remaining links.
void HapticLayout::_byFitting(int body, const LinkList& links, const std::vector<Held>& held,
                              const Array<Vec2f>& coordinates, const Array<Placement>& placements, float stretch,
                              int orientations, std::vector<Candidate>& out) const
{
    const Held& h = held.at(0);
    for (int i = 0; i < orientations; i++)
    {
        const float r = turnFraction(i, orientations);
        for (int j = 0; j < DIRECTIONS; j++)
        {
            const float theta = turnFraction(j, DIRECTIONS);
            Placement p(-1, r, targetOf(h, theta) - turned(h.local, r));
            _refine(body, links, coordinates, placements, stretch, p, FIT_ITERATIONS);
            // Refinement moves the body away from the start, so direction and rotation are read
            // back from the result; _place scores with them.
            const Vec2f v = p.apply(h.local) - h.world;
            Candidate c;
            c.placement = p;
            c.direction = angleOf(v.y, v.x);
            c.rotation = p.angle;
            out.push_back(c);
        }
    }
}

// Improves a placement by repeating two steps: turn the body so that its ends point at their
// nearest positions of correct length, then shift it by the mean length error. It lowers the
// errors without guaranteeing zero, which is why _fits is asked afterwards.
void HapticLayout::_refine(int body, const LinkList& links, const Array<Vec2f>& coordinates,
                           const Array<Placement>& placements, float stretch, Placement& placement,
                           int iterations) const
{
    const std::vector<Held> held = _heldBy(body, links, coordinates, placements, stretch);
    if (held.empty())
        return;
    float spread = 0;
    const Vec2f c = _heldCentre(held, spread);
    std::vector<Vec2f> x(held.size());
    auto place = [&]() {
        for (size_t j = 0; j < held.size(); j++)
            x[j] = placement.apply(held[j].local);
    };
    for (int k = 0; k < iterations; k++)
    {
        place();
        // Ends that coincide do not move when the body turns about them, so only the shift step
        // can help.
        if (spread > 1e-6f)
        {
            std::vector<Vec2f> targets(held.size());
            Vec2f sum;
            for (size_t j = 0; j < held.size(); j++)
            {
                Vec2f v = x[j] - held[j].world;
                // An own end lying on its partner has no direction to keep, so a fixed one is used
                // to pull them apart.
                if (!v.normalize())
                    v = Vec2f(0, -1);
                targets[j] = held[j].world + v * held[j].length;
                sum += targets[j];
            }
            const Vec2f tc = sum * (1.0f / static_cast<float>(held.size()));
            float cs = 0, sn = 0;
            for (size_t j = 0; j < held.size(); j++)
            {
                const Vec2f l = held[j].local - c;
                const Vec2f s = targets[j] - tc;
                // The sums of dot and cross products are the cosine and sine parts of the best
                // rotation. For l = (1, 0) and s = (0, 1) they are 0 and 1, which gives 90
                // degrees. When both are near 0 no rotation is better than another and the angle
                // stays.
                cs += Vec2f::dot(l, s);
                sn += Vec2f::cross(l, s);
            }
            // The rotation that best turns the own ends onto the targets, about the own centre.
            if (std::fabs(sn) > 1e-6f || std::fabs(cs) > 1e-6f)
            {
                const Vec2f q = placement.apply(c);
                // The local vectors are not yet turned, so the result is the full angle and
                // replaces the old one instead of being added to it.
                placement.angle = angleOf(sn, cs);
                // Keeps the centre of the own ends where it was, leaving translation to the step
                // below.
                placement.shift = q - turned(c, placement.angle);
                // The shift step reads x, which still holds the ends before the turn.
                place();
            }
        }
        Vec2f move;
        for (size_t j = 0; j < held.size(); j++)
        {
            Vec2f v = x[j] - held[j].world;
            const float delta = v.length();
            if (delta < 1e-6f)
                continue;
            v = v * (1.0f / delta);
            // A link that is too long pulls toward the partner: at length 2 and distance 3 the
            // contribution is 1 that way. The sum is divided by the number of links, so opposing
            // pulls cancel.
            move += v * (held[j].length - delta);
        }
        placement.shift += move * (1.0f / static_cast<float>(held.size()));
    }
}

bool HapticLayout::_fits(int body, const LinkList& links, const Array<Vec2f>& coordinates,
                         const Array<Placement>& placements, const Placement& placement, float stretch) const
{
    for (const Link* link : links)
    {
        const Vec2f own = placement.apply(_endpointPos(_ownEnd(*link, body), coordinates));
        const Vec2f partner = _placedEndpointPos(_partnerEnd(*link, body), coordinates, placements);
        // The tolerance does not grow with the stretch. At bond length 1 and stretch 1.5, an
        // atom-to-atom link passes between about 1.48 and 1.52.
        if (std::fabs(Vec2f::dist(own, partner) - _lengthOf(*link) * stretch) > LENGTH_TOLERANCE * _bondLength)
            return false;
    }
    return true;
}

void HapticLayout::_candidatesAt(int body, const LinkList& links, const Array<Vec2f>& coordinates,
                                 const Array<Placement>& placements, float preferred,
                                 const std::vector<Vec2f>& partnerExits, float stretch,
                                 std::vector<Candidate>& out) const
{
    out.clear();
    if (links.empty())
        return;
    const std::vector<Held> held = _heldBy(body, links, coordinates, placements, stretch);
    // Turning a body whose points all coincide changes nothing, so one orientation is enough.
    const int orientations = _bodies.at(body).radius > 1e-6f ? ORIENTATIONS : 1;
    if (links.size() == 1)
    {
        // These candidates are built at the exact length, so the filter at the end is not needed
        // for them.
        _aroundOnePartner(body, *links[0], held, coordinates, preferred, partnerExits, orientations, out);
        return;
    }
    float spread = 0;
    const Vec2f c = _heldCentre(held, spread);
    // From here on there are at least two links. Coinciding own ends lead to circle intersections
    // and coinciding partners to a chord; any other arrangement, or a special case that found
    // nothing, goes to the fit.
    if (spread < 1e-6f)
        _betweenTwoPartners(held, orientations, out);
    else if (Vec2f::dist(held[0].world, held[1].world) < 1e-6f)
        _onAChordOfOnePartner(held, c, preferred, out);
    if (out.empty())
        _byFitting(body, links, held, coordinates, placements, stretch, orientations, out);

    std::vector<Candidate> fitting;
    for (const Candidate& candidate : out)
        if (_fits(body, links, coordinates, placements, candidate.placement, stretch))
            fitting.push_back(candidate);
    // Off-length candidates are used only when nothing keeps the lengths.
    if (!fitting.empty())
        out.swap(fitting);
}

// Writes the best placement found for the body and returns its hard cost, where 0 means no
// overlap, contact or crossing was counted. Without links it returns 0 and changes nothing.
double HapticLayout::_place(int body, int cluster, const LinkList& links, const Array<Vec2f>& coordinates,
                            const Array<int>& placedFlags, Array<Placement>& placements) const
{
    if (links.empty())
        return 0;
    // The first link alone sets the preferred direction, the exits and the line that is checked
    // for crossings, so the order of links influences the result.
    const Link& first = *links[0];
    const Endpoint& own = _ownEnd(first, body);
    const Endpoint& partner = _partnerEnd(first, body);
    const Vec2f q = _placedEndpointPos(partner, coordinates, placements);
    const Placement partnerPlacement = placements.at(partner.body);

    const std::vector<Vec2f> taken = _takenAround(body, partner, coordinates, placedFlags, placements);
    Vec2f f = _freeDirection(partner, q, taken, coordinates, partnerPlacement);
    if (!partner.ringBonds.empty())
        f = _throughAnEdge(partner, q, coordinates, partnerPlacement, f);
    const float preferred = angleOf(f.y, f.x);
    const std::vector<Vec2f> exits = _exits(partner, q, taken, coordinates, partnerPlacement);
    Vec2f axis;
    const bool hasAxis = _groupAxis(own, coordinates, axis);
    // Collected once for all stretches and candidates, because the other bodies do not move during
    // this search.
    const std::vector<Placed> placed = _placedBodies(cluster, body, placedFlags, placements);

    bool found = false;
    Candidate best;
    double bestHard = 0, bestSoft = 0;
    std::vector<Candidate> candidates;
    // A longer stretch is tried only while the best hard cost is above zero, so links stay as
    // short as a clean position allows.
    for (const float stretch : STRETCHES)
    {
        _candidatesAt(body, links, coordinates, placements, preferred, exits, stretch, candidates);
        for (Candidate& c : candidates)
            c.stretch = stretch;
        // Entering it in the first round is enough, as best is carried over to the later
        // stretches. A revisit therefore does not trade the current placement for one with a
        // higher hard cost, apart from the tolerance.
        if (stretch == 1.0f && placedFlags.at(body) != 0)
        {
            // A later visit: the current placement competes with its actual stretch.
            Candidate current;
            current.placement = placements.at(body);
            const Vec2f ownPos = _placedEndpointPos(own, coordinates, placements);
            const Vec2f v = ownPos - q;
            current.direction = angleOf(v.y, v.x);
            current.rotation = current.placement.angle;
            const float nominal = _lengthOf(first);
            current.stretch = nominal > 1e-6f ? Vec2f::dist(ownPos, q) / nominal : 1.0f;
            candidates.push_back(current);
        }
        for (const Candidate& c : candidates)
        {
            const DrawingCost cost = _cost(body, c.placement, placed);
            const Vec2f ownPos = c.placement.apply(_endpointPos(own, coordinates));
            // The partner's body is skipped for the line, since the line begins there; its
            // overlaps with the placed body are already in cost.hard.
            const double hard = cost.hard + _lineCost(q, ownPos, partner.body, placed);
            // Links along the preferred direction, and across the own group's axis, look best.
            double soft = cost.soft + (1.0 - std::cos(static_cast<double>(c.direction - preferred))) * 0.35 * 0.5;
            if (hasAxis)
                soft += 0.35 * std::fabs(static_cast<double>(
                                   Vec2f::dot(turned(axis, c.rotation), unitAt(c.direction))));
            bool better = !found;
            if (!better)
            {
                // Hard cost decides first, so a clean position at stretch 1.25 beats a crossing
                // worth 15 at stretch 1. At equal hard cost the shorter stretch wins, and soft
                // cost only breaks what is left. The tolerances keep rounding noise from deciding,
                // and on a tie the earlier candidate stays.
                if (std::fabs(hard - bestHard) > 1e-6)
                    better = hard < bestHard;
                else if (std::fabs(c.stretch - best.stretch) > 1e-4f)
                    better = c.stretch < best.stretch;
                else
                    better = soft < bestSoft - 1e-6;
            }
            if (better)
            {
                found = true;
                best = c;
                bestHard = hard;
                bestSoft = soft;
            }
        }
        if (found && bestHard <= 0)
            break;
    }
    if (!found)
        return 0;
    Placement& result = placements.at(body);
    // Only angle and shift are copied: candidates carry the cluster -1, and assigning the whole
    // placement would erase the body's cluster.
    result.angle = best.placement.angle;
    result.shift = best.placement.shift;
    return bestHard;
}
