/*
 * Arranges linked bodies relative to one another, giving each a cluster number, a rotation and a
 * shift. plan walks the links breadth first: an unplaced body becomes the root of a new cluster,
 * and the bodies reached from it are fitted one by one to those already placed. If the summed cost
 * is positive, _sweep refits the non-root bodies; _orient then turns whole clusters. The steps
 * share _links, whose elements are held by pointer, so it must not change while a plan is being
 * made.
 */
#include <algorithm>
#include <cmath>
#include <deque>

#include "layout/haptic_layout.h"

using namespace velmor;

int HapticLayout::plan(int bodyCount, const Array<int>& bodyOfAtom, const Array<Vec2f>& coordinates,
                       const Array<int>& fixedBodies, Array<Placement>& placements)
{
    const int n = std::max(bodyCount, 0);
    placements.clear();
    placements.expandFill(n, Placement(-1, 0, Vec2f()));
    Array<int> placed;
    placed.expandFill(n, 0);
    if (n < 1)
        return 0;
    _collectLinks(bodyOfAtom, fixedBodies);
    _buildBodies(n, bodyOfAtom, coordinates);

    int clusters = 0;
    std::vector<int> order;
    double total = 0;
    std::vector<LinkList> linkLists(n);
    std::vector<char> hasList(n, 0);
    auto otherBody = [](const Link& link, int body) {
        return link.first.body == body ? link.second.body : (link.second.body == body ? link.first.body : -1);
    };
    for (int r = 0; r < n; r++)
    {
        if (placements[r].cluster != -1)
            continue;
        const int g = clusters++;
        // The root keeps angle 0 and a zero shift, so its own coordinates define the cluster's
        // frame. It is not added to order, so _sweep does not refit it.
        placements[r].cluster = g;
        placed[r] = 1;
        std::deque<int> queue{r};
        while (!queue.empty())
        {
            const int w = queue.front();
            queue.pop_front();
            std::vector<int> reached;
            for (const Link& link : _links)
            {
                const int x = otherBody(link, w);
                // A link that does not touch w yields -1, and one from w to itself yields w, which
                // is already placed; both drop out here.
                if (x < 0 || placed[x] != 0)
                    continue;
                // Several links may join w and x, but x must enter reached once, or it would be
                // placed and queued twice.
                if (!hasList[x])
                {
                    hasList[x] = 1;
                    reached.push_back(x);
                }
                linkLists[x].push_back(&link);
            }
            for (int x : reached)
            {
                // After the links to w come the links to every other body placed so far.
                for (const Link& link : _links)
                {
                    const int other = otherBody(link, x);
                    if (other < 0 || other == w || placed[other] == 0)
                        continue;
                    LinkList& list = linkLists[x];
                    if (std::find(list.begin(), list.end(), &link) == list.end())
                        list.push_back(&link);
                }
                const double cost = _place(x, g, linkLists[x], coordinates, placed, placements);
                placements[x].cluster = g;
                // Set inside the loop so that the next body sees this one. With links 0-1, 0-2,
                // 1-2 and root 0, body 1 is fitted by 0-1 alone, then body 2 by 0-2 and 1-2.
                placed[x] = 1;
                order.push_back(x);
                queue.push_back(x);
                total += cost;
            }
        }
    }

    if (total > 0)
        _sweep(order, coordinates, placed, placements);

    // Comes after the sweep because the turn is computed from the final positions. The first link
    // of a cluster in _links order decides its turn; a cluster without links keeps its frame.
    std::vector<char> oriented(clusters, 0);
    for (const Link& link : _links)
    {
        const int g = placements.at(link.first.body).cluster;
        if (oriented.at(g))
            continue;
        oriented[g] = 1;
        _orient(link, coordinates, placements);
    }
    return clusters;
}

// Refits each body against all its links, including those to bodies that were still unplaced at
// its first fit. Each fit sees the moves made earlier in the same pass. It stops after three
// passes, or sooner once nothing moves by more than 1e-6 or the cost is no longer positive.
void HapticLayout::_sweep(const std::vector<int>& order, const Array<Vec2f>& coordinates,
                          const Array<int>& placedFlags, Array<Placement>& placements) const
{
    if (order.empty())
        return;
    for (int pass = 0; pass < 3; pass++)
    {
        bool moved = false;
        double total = 0;
        for (int x : order)
        {
            LinkList links;
            for (const Link& link : _links)
                if (link.first.body == x || link.second.body == x)
                    links.push_back(&link);
            // Must be a copy: _place writes its result into this same element, and the test below
            // needs the old values.
            const Placement before = placements.at(x);
            total += _place(x, before.cluster, links, coordinates, placedFlags, placements);
            const Placement& after = placements[x];
            if (std::fabs(after.angle - before.angle) > 1e-6f || Vec2f::dist(after.shift, before.shift) > 1e-6f)
                moved = true;
        }
        if (!moved || total <= 0)
            break;
    }
}

void HapticLayout::_orient(const Link& link, const Array<Vec2f>& coordinates, Array<Placement>& placements) const
{
    // The group side anchors the turn, so a metal-ring link ends up pointing down from the ring.
    const Endpoint& anchor = link.second.isGroup && !link.first.isGroup ? link.second : link.first;
    const int a = anchor.body;
    const int b = link.second.body != a ? link.second.body : link.first.body;
    // Summing over every link between the two bodies, from a's end to b's, gives parallel links
    // one common direction.
    Vec2f v;
    for (const Link& l : _links)
    {
        if (l.first.body == a && l.second.body == b)
            v += _placedEndpointPos(l.second, coordinates, placements) -
                 _placedEndpointPos(l.first, coordinates, placements);
        else if (l.first.body == b && l.second.body == a)
            v += _placedEndpointPos(l.first, coordinates, placements) -
                 _placedEndpointPos(l.second, coordinates, placements);
    }
    // When the sum is shorter than 1e-6, as when opposite links cancel, there is no direction to
    // turn and the cluster stays as it is.
    if (v.x * v.x + v.y * v.y < 1e-12f)
        return;
    const float theta = Vec2f().calc_angle(v, Vec2f(0, -1));
    const int cluster = placements.at(a).cluster;
    for (int i = 0; i < placements.size(); i++)
    {
        Placement& p = placements[i];
        if (p.cluster != cluster)
            continue;
        // Turning R(angle)p + shift by theta about the origin gives R(angle + theta)p +
        // R(theta)shift, so both parts must change to keep the cluster rigid.
        p.angle += theta;
        p.shift.rotate(theta);
    }
}
