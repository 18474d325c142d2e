// The geometric tests of the multi-step detector: line crossings and rays on polygons,
// arrow end zones, zone shares of an outline, the side of an arrow where a molecule lies,
// the components around a plus sign, and cutting one component out of the drawing.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "graph/filter.h"
#include "molecule/base_molecule.h"
#include "molecule/dov_text_helpers.h"
#include "molecule/meta_object.h"
#include "reaction/schemes/reaction_multistep_detector.h"

namespace velmor
{
    namespace
    {
        // Walks the edges and reports whether one has its ends strictly on either side of the
        // value. The member pointer picks the coordinate, so one body serves both axes. An edge
        // from 1 to 4 spans 2.5, but an edge that merely ends on the value or runs along it does
        // not count.
        bool _spans(float value, const DetectorPolygon& polygon, float Vec2f::*axis)
        {
            // The modulo closes the ring from the last point back to the first. A repeated first
            // point only adds an edge of zero length, which cannot pass the strict test, and an
            // empty polygon never reaches the modulo.
            const size_t n = polygon.size();
            for (size_t i = 0; i < n; i++)
            {
                const float a = polygon[i].*axis;
                const float b = polygon[(i + 1) % n].*axis;
                if (std::min(a, b) < value && value < std::max(a, b))
                    return true;
            }
            return false;
        }
    }

    bool ReactionMultistepDetector::polygonSpansY(float y, const DetectorPolygon& polygon)
    {
        return _spans(y, polygon, &Vec2f::y);
    }

    bool ReactionMultistepDetector::polygonSpansX(float x, const DetectorPolygon& polygon)
    {
        return _spans(x, polygon, &Vec2f::x);
    }

    // Solves origin + t * v = p + u * w for each edge. The second point only gives the direction,
    // so hits beyond it count too. From (0,0) through (1,0), the edge (3,-1) to (3,1) gives den 2,
    // t = 3 and u = 0.5, which is a hit.
    bool ReactionMultistepDetector::rayHitsPolygon(const Vec2f& origin, const Vec2f& through,
                                                   const DetectorPolygon& polygon)
    {
        const Vec2f v = through - origin;
        const size_t n = polygon.size();
        for (size_t i = 0; i < n; i++)
        {
            const Vec2f& p = polygon[i];
            const Vec2f w = polygon[(i + 1) % n] - p;
            const float den = Vec2f::cross(v, w);
            // Zero means that the edge is parallel to the ray or has no length, so there is
            // nothing to divide by. When origin and through coincide, this skips every edge and
            // the answer is false.
            if (den == 0)
                continue;
            const Vec2f op = p - origin;
            const float t = Vec2f::cross(op, w) / den;
            const float u = Vec2f::cross(op, v) / den;
            // A negative t would lie behind the origin. Both ends of the edge count, so a ray
            // through a corner still hits.
            if (t >= 0 && u >= 0 && u <= 1)
                return true;
        }
        return false;
    }

    // Builds the rectangle that continues the arrow past its second point, so swapping the
    // arguments gives the zone at the other end. The two points must differ, since their
    // difference supplies the direction.
    DetectorPolygon ReactionMultistepDetector::arrowEndZone(const Vec2f& from, const Vec2f& to) const
    {
        Vec2f d = to - from;
        d.normalize();
        // The direction turned by a right angle. The box reaches _arrowReach to either side of the
        // arrow's line.
        const Vec2f r(d.y, -d.x);
        const float w = _arrowReach;
        const float length = 2 * w + _lengthRatio;
        const Vec2f a = to + r * w;
        // The first point is repeated to close the ring. For an arrow from (0,0) to (5,0) with a
        // reach of 1 and a length ratio of 1, the corners are (5,-1), (8,-1), (8,1) and (5,1).
        return {a, a + d * length, a + d * length - r * (2 * w), a - r * (2 * w), a};
    }

    std::optional<ZonePart> ReactionMultistepDetector::bestZonePart(int component, ZoneOverlaps& overlaps) const
    {
        return bestZonePart(_components.at(component).outline, _zones, overlaps);
    }

    // Clips the outline by each zone part and keeps the part that covers the largest share of its
    // area. Covered areas of 1 and 3 out of 4 give 0.25 and 0.75, so the second wins. The result
    // is empty when no part covers anything.
    std::optional<ZonePart> ReactionMultistepDetector::bestZonePart(const DetectorPolygon& outline,
                                                                   const std::vector<DetectorZone>& zones,
                                                                   ZoneOverlaps& overlaps)
    {
        const float f = polygonArea(outline);
        std::optional<ZonePart> result;
        float best = 0;
        for (size_t i = 0; i < zones.size(); i++)
        {
            const std::vector<DetectorPolygon>& parts = zones[i].parts;
            for (size_t j = 0; j < parts.size(); j++)
            {
                float share = 0;
                // An outline without area has no shares to compare. All of them stay 0, so there
                // is no result and no overlap is recorded.
                if (f != 0)
                {
                    const DetectorPolygon clipped = clipPolygon(outline, parts[j]);
                    if (!clipped.empty())
                    {
                        const float e = polygonArea(clipped);
                        // Rounding can leave a fully covered outline just off its own area.
                        // Snapping the share to 1 makes such parts tie, and the strict comparison
                        // below then keeps the earliest.
                        share = std::fabs(e - f) < 1e-6f ? 1.0f : e / f;
                    }
                }
                if (share > best)
                {
                    result = ZonePart{static_cast<int>(i), static_cast<int>(j)};
                    best = share;
                }
                // Every part with a positive share is recorded, not only the best one, because
                // tryJoinComponents looks for pieces on opposite parts. Entries are added to what
                // the caller passed in; nothing is cleared here.
                if (share > 0)
                    overlaps[static_cast<int>(i)].insert(static_cast<int>(j));
            }
        }
        return result;
    }

    int ReactionMultistepDetector::segmentProjectionCode(const Vec2f& point, const Vec2f& a, const Vec2f& b)
    {
        // The namespace must be spelled out, or the member would call itself without end.
        return velmor::segmentProjectionCode(point, a, b);
    }

    // Lets each atom vote with its projection code and returns the code with the most votes, or -1
    // for a molecule without atoms. The counters are not reset here, so votes already in them
    // count as well.
    int ReactionMultistepDetector::dominantArrowSide(const ReactionArrowObject& arrow, BaseMolecule& molecule,
                                                     std::array<int, 4>& counters)
    {
        if (molecule.vertexBegin() == molecule.vertexEnd())
            return -1;
        Vec2f a;
        Vec2f b;
        _arrowEnds(arrow, a, b);
        for (int i = molecule.vertexBegin(); i != molecule.vertexEnd(); i = molecule.vertexNext(i))
        {
            const Vec3f& xyz = molecule.getAtomXyz(i);
            // The code is used as an index, so it must stay within 0 to 3.
            counters[segmentProjectionCode(Vec2f(xyz.x, xyz.y), a, b)]++;
        }
        // On a tie the lowest code wins: counters of 2, 5, 5 and 0 give 1.
        int best = 0;
        for (int k = 1; k < 4; k++)
            if (counters[k] > counters[best])
                best = k;
        return best;
    }

    namespace
    {
        // The object indexes of the entries from the first one that passes onwards, sorted.
        std::vector<int> _tailIndexes(const ReactionMultistepDetector::EdgeList& list,
                                      const ReactionMultistepDetector::EdgeList::const_iterator& from)
        {
            std::vector<int> indexes;
            indexes.reserve(static_cast<size_t>(std::distance(from, list.end())));
            for (auto it = from; it != list.end(); ++it)
                indexes.push_back(it->second);
            // The list is ordered by coordinate, while the intersection needs ascending indexes.
            std::sort(indexes.begin(), indexes.end());
            return indexes;
        }

        // Both inputs must be sorted in ascending order. The result is sorted too, which gives
        // _firstBy its index order for ties.
        std::vector<int> _intersect(const std::vector<int>& a, const std::vector<int>& b)
        {
            std::vector<int> both;
            std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
            return both;
        }

        // The first of the candidates, ordered by key (ties in index order), that passes.
        template <typename Key, typename Pass>
        int _firstBy(std::vector<int> candidates, Key key, Pass pass)
        {
            std::stable_sort(candidates.begin(), candidates.end(), [&](int a, int b) { return key(a, b); });
            for (int c : candidates)
                if (pass(c))
                    return c;
            return -1;
        }
    }

    // Finds the components on both sides of a plus, left and right or above and below, and prefers
    // the closer pair. The bisection needs tops and rights in ascending order of their first
    // value, bottoms and lefts in descending order. The pair is left untouched when the result is
    // false.
    bool ReactionMultistepDetector::componentsAroundPlus(const Vec2f& c, const Vec2f& size,
                                                         const std::vector<DrawingObject>& objects,
                                                         const EdgeList& tops, const EdgeList& bottoms,
                                                         const EdgeList& rights, const EdgeList& lefts,
                                                         std::pair<int, int>& pair)
    {
        const float x = c.x;
        const float y = c.y;
        const float sx = size.x;
        const float sy = size.y;

        // Bisection over the sorted lists: every entry after the bound passes.
        const auto topFrom =
            std::partition_point(tops.begin(), tops.end(), [&](const auto& e) { return !(e.first > y - sy); });
        const auto bottomFrom =
            std::partition_point(bottoms.begin(), bottoms.end(), [&](const auto& e) { return !(e.first < y + sy); });
        const auto rightFrom =
            std::partition_point(rights.begin(), rights.end(), [&](const auto& e) { return !(e.first > x - sx); });
        const auto leftFrom =
            std::partition_point(lefts.begin(), lefts.end(), [&](const auto& e) { return !(e.first < x + sx); });

        // An object must pass both bounds of an axis, so those kept for the horizontal pair reach
        // into the band from y - sy to y + sy.
        const std::vector<int> horizontal = _intersect(_tailIndexes(tops, topFrom), _tailIndexes(bottoms, bottomFrom));
        const std::vector<int> vertical = _intersect(_tailIndexes(rights, rightFrom), _tailIndexes(lefts, leftFrom));

        std::vector<int> sideways;
        for (int o : horizontal)
        {
            const DrawingObject& object = objects[o];
            const Vec2f centre = object.box.center();
            // The centre must be displaced more sideways than up or down. With the opposite test
            // below, no component can serve both directions, and one exactly on the diagonal
            // serves neither.
            if (object.kind == DrawingObject::COMPONENT && std::fabs(centre.y - y) < std::fabs(centre.x - x))
                sideways.push_back(o);
        }
        std::vector<int> upright;
        for (int o : vertical)
        {
            const DrawingObject& object = objects[o];
            const Vec2f centre = object.box.center();
            if (object.kind == DrawingObject::COMPONENT && std::fabs(centre.x - x) < std::fabs(centre.y - y))
                upright.push_back(o);
        }

        const auto box = [&](int o) -> const Rect2f& { return objects[o].box; };
        // Tries the rightmost edge first and takes the first one short of x + sx. With x = 10, sx
        // = 1 and right edges at 14, 10.5 and 8, the edge at 14 fails and 10.5 is chosen.
        const int l = _firstBy(
            sideways, [&](int a, int b) { return box(a).right() > box(b).right(); },
            [&](int o) { return box(o).right() < x + sx; });
        const int r = _firstBy(
            sideways, [&](int a, int b) { return box(a).left() < box(b).left(); },
            [&](int o) { return box(o).left() > x - sx; });
        const int above = _firstBy(
            upright, [&](int a, int b) { return box(a).top() < box(b).top(); },
            [&](int o) { return box(o).top() > y + sy; });
        const int below = _firstBy(
            upright, [&](int a, int b) { return box(a).bottom() > box(b).bottom(); },
            [&](int o) { return box(o).bottom() < y - sy; });

        bool found = false;
        float gap = 0;
        // A small component lying within the width of the plus can pass both searches, and it must
        // not be paired with itself.
        if (l >= 0 && r >= 0 && l != r)
        {
            pair = {l, r};
            found = true;
            gap = std::min(std::fabs((x - sx) - box(r).left()), std::fabs(box(l).right() - (x + sx)));
        }
        if (above >= 0 && below >= 0 && above != below)
        {
            const float verticalGap =
                std::min(std::fabs(box(below).bottom() - (y - sy)), std::fabs(box(above).top() - (y + sy)));
            // The vertical pair replaces a horizontal one only when its gap is strictly smaller,
            // so a tie stays horizontal.
            if (!found || gap > verticalGap)
            {
                pair = {above, below};
                found = true;
            }
        }
        return found;
    }

    // Copies the atoms whose entry in the drawing's decomposition equals n into a new molecule
    // that the caller owns. R-groups are left out of that copy and brought over by a separate
    // call.
    std::unique_ptr<BaseMolecule> ReactionMultistepDetector::extractComponent(int n)
    {
        std::unique_ptr<BaseMolecule> molecule = _drawing.neu();
        const Array<int>& numbering = _drawing.getDecomposition();
        Filter filter(numbering.ptr(), Filter::EQ, n);
        molecule->makeSubmolecule(_drawing, filter, nullptr, nullptr, BaseMolecule::OMIT_RGROUPS);
        molecule->copyUsedRGroupsFrom(_drawing);
        return molecule;
    }
}
