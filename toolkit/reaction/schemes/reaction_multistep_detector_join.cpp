// Joining of components: pieces of one substance drawn apart (a salt's ions, a hydrate's
// water) are joined before roles are known when they lie close together in the same part
// of one zone; after roles are known, every component left without a role goes into the
// nearest component that has one.
#include <algorithm>
#include <deque>

#include "molecule/base_molecule.h"
#include "reaction/base_reaction.h"
#include "reaction/schemes/detector_boxes.h"
#include "reaction/schemes/reaction_multistep_detector.h"

namespace velmor
{
    // Decides whether the second component belongs to the same substance as the first. An empty
    // result means no; otherwise it is the zone part that the search carries on to the second
    // one's neighbours. The group is the part inherited from the previous piece, and it is filled
    // in here when still empty.
    std::optional<ZonePart> ReactionMultistepDetector::tryJoinComponents(int first, int second,
                                                                        std::optional<ZonePart>& group) const
    {
        const auto& distances = _neighbours.at(first).distance;
        const auto found = distances.find(static_cast<uint64_t>(second));
        // A pair without a recorded distance counts as too far apart.
        if (found == distances.end() || !(found->second < CLOSE_DISTANCE))
            return std::nullopt;

        ZoneOverlaps firstOverlaps;
        ZoneOverlaps secondOverlaps;
        const std::optional<ZonePart> bf = bestZonePart(first, firstOverlaps);
        const std::optional<ZonePart> bs = bestZonePart(second, secondOverlaps);

        // Parts 2 and 3 are the two sides of an arrow zone.
        const auto isArrowSide = [&](const ZonePart& p) {
            return _zones[p.zone].kind == DetectorZone::ARROW && (p.part == 2 || p.part == 3);
        };

        if (bf)
        {
            if (bs)
            {
                // Pieces beside an arrow are conditions or catalysts drawn apart, not one
                // substance.
                if (isArrowSide(*bf) || isArrowSide(*bs))
                    return std::nullopt;
                // Looks at each zone that both outlines touch, even if it is the best zone of
                // neither. When the second component lies in no zone, these checks are skipped and
                // the line tests below decide alone.
                for (const auto& [zone, parts] : firstOverlaps)
                {
                    const auto other = secondOverlaps.find(zone);
                    if (other == secondOverlaps.end())
                        continue;
                    for (int part : parts)
                    {
                        // For a multi-tailed arrow, a part above 1 touched by the first component
                        // is enough to refuse, wherever in that zone the second one lies.
                        if (_zones[zone].kind == DetectorZone::MULTITAIL_ARROW && part > 1)
                            return std::nullopt;
                        // Flipping the lowest bit pairs part 0 with 1 and 2 with 3. If the first
                        // piece touches part 2 and the second part 3, they lie on opposite sides
                        // and stay separate.
                        if (other->second.count(part ^ 1) != 0)
                            return std::nullopt;
                    }
                }
            }
            // An inherited group is kept, so the line tests below run in the zone of the previous
            // piece. A piece that lies in no zone can therefore still extend a chain, but it
            // cannot start one.
            if (!group)
                group = bf;
        }
        else if (!group)
            return std::nullopt;

        const DetectorZone& zone = _zones[group->zone];
        const int k = group->part;
        const DetectorPolygon& of = _components[first].outline;
        const DetectorPolygon& os = _components[second].outline;
        bool joins = false;
        switch (zone.kind)
        {
        case DetectorZone::PLUS: {
            const Vec2f& c = zone.points[0];
            // Parts 2 and 3 need both outlines to cross the vertical line through the plus, the
            // other parts the horizontal one. This keeps the joined pieces in one column or one
            // row with the sign.
            if (k == 2 || k == 3)
                joins = polygonSpansX(c.x, of) && polygonSpansX(c.x, os);
            else
                joins = polygonSpansY(c.y, of) && polygonSpansY(c.y, os);
            break;
        }
        case DetectorZone::ARROW: {
            const Vec2f& p = zone.points[0];
            const Vec2f& q = zone.points[1];
            // Both pieces must be hit by the same ray. One hit ahead of the arrow and the other
            // behind it do not join.
            joins = (rayHitsPolygon(p, q, of) && rayHitsPolygon(p, q, os)) ||
                    (rayHitsPolygon(q, p, of) && rayHitsPolygon(q, p, os));
            break;
        }
        case DetectorZone::MULTITAIL_ARROW: {
            const Vec2f& h = zone.points[0];
            const Vec2f& s1 = zone.points[1];
            const Vec2f& s2 = zone.points[2];
            // The origin takes its height from the head, so the ray runs level. The tails below
            // are handled in the same way with the x of the third point.
            const Vec2f headOrigin(s1.x, h.y);
            joins = rayHitsPolygon(headOrigin, h, of) && rayHitsPolygon(headOrigin, h, os);
            // Tails start at the fourth point. The loop stops at the first tail whose ray meets
            // both outlines.
            for (size_t t = 3; !joins && t < zone.points.size(); t++)
            {
                const Vec2f& tail = zone.points[t];
                const Vec2f tailOrigin(s2.x, tail.y);
                joins = rayHitsPolygon(tailOrigin, tail, of) && rayHitsPolygon(tailOrigin, tail, os);
            }
            break;
        }
        default:
            break;
        }
        if (!joins)
            return std::nullopt;
        // The first component's own best part takes precedence over the inherited one, so the zone
        // can change along a chain.
        return bf ? bf : group;
    }

    // Runs a breadth-first search from each component and merges all it reaches into the starting
    // one. If 0 joins 1 and 1 joins 2, component 0 absorbs both, however far apart 0 and 2 are.
    // The survivors are then moved into _joinedComponents, whose positions no longer match those
    // of _components.
    void ReactionMultistepDetector::joinNearbyComponents()
    {
        for (size_t h = 0; h < _components.size(); h++)
        {
            // A component absorbed by an earlier start has no molecule left and must not start a
            // search of its own.
            if (_neighbours[h].close.empty() || !_components[h].molecule)
                continue;

            std::vector<uint64_t> visited{h};
            std::deque<std::pair<uint64_t, std::optional<ZonePart>>> queue;
            queue.emplace_back(h, std::nullopt);
            while (!queue.empty())
            {
                // The front entry is copied before it is popped. The zone copy is shared by all
                // neighbours of this piece, so a group filled in by one call is seen by the next.
                auto [e, zone] = queue.front();
                queue.pop_front();
                for (const auto& [a, distance] : _neighbours[e].close)
                {
                    _pollCancellation();
                    if (!_components[a].molecule)
                        continue;
                    // Only joined components are marked as visited. One refused here can still be
                    // reached from another piece of the chain.
                    if (std::find(visited.begin(), visited.end(), a) != visited.end())
                        continue;
                    const std::optional<ZonePart> r =
                        tryJoinComponents(static_cast<int>(e), static_cast<int>(a), zone);
                    if (r)
                    {
                        visited.push_back(a);
                        queue.emplace_back(a, r);
                    }
                }
            }

            DrawingComponent& target = _components[h];
            // Position 0 is the target itself. The merges wait until the search is over, because
            // the search skips components whose molecule is gone.
            for (size_t i = 1; i < visited.size(); i++)
            {
                DrawingComponent& piece = _components[visited[i]];
                target.molecule->mergeWithMolecule(*piece.molecule, nullptr, 0);
                target.sourceIndexes.push_back(visited[i]);
                // A piece may have absorbed others when it was a start itself, so its own sources
                // move along with it.
                target.sourceIndexes.insert(target.sourceIndexes.end(), piece.sourceIndexes.begin(),
                                            piece.sourceIndexes.end());
                piece.sourceIndexes.clear();
                piece.molecule.reset();
            }
        }

        for (size_t n = 0; n < _components.size(); n++)
        {
            DrawingComponent& component = _components[n];
            if (!component.molecule)
                continue;
            DrawingComponent joined(std::move(component.molecule), component.outline);
            // The component's own index comes first, so an undivided one ends up with exactly one
            // source. More than one is what linkCatalystsAndConditions takes as a mixture.
            joined.sourceIndexes.push_back(n);
            joined.sourceIndexes.insert(joined.sourceIndexes.end(), component.sourceIndexes.begin(),
                                        component.sourceIndexes.end());
            _joinedComponents.push_back(std::move(joined));
        }
        _componentCount = static_cast<int>(_joinedComponents.size());
    }

    // Merges components without a role into components that have one, in rounds, until no merge is
    // left. It needs the roles in _reactionComponents to be settled, and it empties the molecule
    // of every object it absorbs.
    void ReactionMultistepDetector::absorbUndefinedComponents()
    {
        BoxList undefined;
        BoxList defined;
        for (size_t o = 0; o < _objects.size(); o++)
        {
            DrawingObject& object = _objects[o];
            if (object.kind != DrawingObject::COMPONENT || !object.molecule)
                continue;
            Rect2f box;
            // The box is taken from the molecule as it is now, and it grows with later merges. The
            // lists hold object indexes, whereas the distance results refer to positions in these
            // lists.
            object.molecule->getBoundingBox(box);
            const int role = _reactionComponents.at(object.recordIndex).role;
            (role == BaseReaction::UNDEFINED ? undefined : defined).emplace_back(static_cast<int>(o), box);
        }

        std::vector<ComponentNeighbours> among;
        std::vector<ComponentNeighbours> toDefined;
        // Each round that goes on removes at least one undefined entry, so the loop ends.
        while (true)
        {
            _pollCancellation();
            measureBoxDistances(defined, undefined, among, toDefined);

            // (position in undefined, position in defined)
            std::vector<std::pair<size_t, size_t>> merges;
            std::optional<std::pair<size_t, size_t>> fallback;
            float fallbackDistance = 0;
            for (size_t j = 0; j < undefined.size(); j++)
            {
                const auto& nd = toDefined[j].close;
                if (nd.empty())
                    continue;
                const auto& nu = among[j].close;
                // A component merges at once only if a defined one is strictly nearer than any
                // other undefined one. Otherwise it waits, since its undefined neighbour may be
                // absorbed first and bring the defined box closer.
                if (nu.empty() || nu.front().second > nd.front().second)
                    merges.emplace_back(j, nd.front().first);
                else if (!fallback || nu.front().second < fallbackDistance)
                {
                    fallback = std::make_pair(j, static_cast<size_t>(nd.front().first));
                    fallbackDistance = nu.front().second;
                }
            }
            // Keeps the rounds moving when undefined components are closest to each other. With A
            // and B 1 apart, A 3 from D and B 2 from D, neither qualifies; A comes first, so it
            // goes into D, and B is measured against the larger box next.
            if (merges.empty() && fallback)
                merges.push_back(*fallback);
            if (merges.empty())
                break;

            // Entries are only flagged here. Removing them at once would shift the positions that
            // the remaining merges refer to.
            std::vector<bool> merged(undefined.size(), false);
            for (const auto& [u, d] : merges)
            {
                DrawingObject& from = _objects[undefined[u].first];
                DrawingObject& into = _objects[defined[d].first];
                if (from.molecule && into.molecule)
                {
                    into.molecule->mergeWithMolecule(*from.molecule, nullptr, 0);
                    from.molecule.reset();
                    // The next round must measure against the extent of the merged molecule.
                    defined[d].second = detector_boxes::unite(defined[d].second, undefined[u].second);
                }
                merged[u] = true;
            }
            BoxList left;
            for (size_t j = 0; j < undefined.size(); j++)
                if (!merged[j])
                    left.push_back(undefined[j]);
            undefined.swap(left);
        }
    }
}
