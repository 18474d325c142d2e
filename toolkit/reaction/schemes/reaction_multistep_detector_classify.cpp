// The detection run: components, distances between them, joining, grouping by plus signs
// and the role stages, in that order.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "molecule/base_molecule.h"
#include "molecule/meta_data_storage.h"
#include "molecule/meta_object.h"
#include "reaction/schemes/detector_boxes.h"
#include "reaction/schemes/reaction_multistep_detector.h"

namespace velmor
{
    // The stages pass their results on through the members: components feed the distances, joined
    // components become objects, and plus groups become the records that receive roles.
    // _components is appended to without being cleared, so a second call would mix two runs.
    int ReactionMultistepDetector::classifyDrawing()
    {
        collectZones();

        Graph::VertexGroups groups;
        _drawing.collectExternalNeighbors(groups);
        _componentCount = _drawing.countComponents(groups);
        // extractComponent reads the drawing's last component numbering, so nothing may renumber
        // the drawing between countComponents and the end of this loop.
        for (int i = 0; i < _componentCount; i++)
        {
            _pollCancellation();
            std::unique_ptr<BaseMolecule> molecule = extractComponent(i);
            Rect2f box;
            molecule->getBoundingBox(box, Vec2f(1.0f, 1.0f));
            _components.emplace_back(std::move(molecule), detector_boxes::outline(box));
        }

        distributeRGroups();
        measureComponentDistances();
        joinNearbyComponents();
        groupComponentsByPluses();
        // The set holds positions in _reactionComponents, so it can be filled only after grouping
        // has built that list. The role stages start with every record unassigned.
        for (size_t i = 0; i < _reactionComponents.size(); i++)
            _unassigned.insert(static_cast<int>(i));

        // Both role stages must run whatever the other returns, so their results are stored first.
        // Joining the calls in one short-circuit condition could skip a stage.
        const bool multistep = assignArrowRoles();
        const bool pathway = assignMultitailRoles();
        markCatalysts();
        orderRecordsByStep();
        absorbUndefinedComponents();
        // A pathway outranks a multi-step result: two plain arrows plus a fully matched
        // multi-tailed arrow give PATHWAY.
        if (pathway)
            return PATHWAY;
        return multistep ? MULTI_STEP : SINGLE_STEP;
    }

    // ---------------------------------------------------------------- distances

    float ReactionMultistepDetector::outlineDistance(const DetectorPolygon& a, const DetectorPolygon& b)
    {
        // This value is returned unchanged when either outline is empty, so an empty outline is
        // never close to anything.
        float best = FLT_MAX;
        const auto scan = [&best](const DetectorPolygon& points, const DetectorPolygon& edges) {
            const size_t n = edges.size();
            for (const Vec2f& p : points)
            {
                float pointBest = FLT_MAX;
                for (size_t j = 0; j < n; j++)
                {
                    const Vec2f& q = edges[j];
                    const Vec2f e = edges[(j + 1) % n] - q;
                    // t is where p projects on the edge, as a fraction of its length. For q = (0,
                    // 0), an edge ending at (4, 0) and p = (1, 3), t is 4 / 16 = 0.25, the nearest
                    // point is (1, 0) and the distance 3.
                    float t = Vec2f::dot(p - q, e) / Vec2f::dot(e, e);
                    // Beyond the far end, that end is the nearest point. A zero-length edge gives
                    // 0 / 0, and turning the NaN into 1 measures to the edge's single point.
                    if (t >= 1 || std::isnan(t))
                        t = 1;
                    if (t < 0)
                        t = 0;
                    const float l = (p - (q + e * t)).length();
                    pointBest = std::min(pointBest, l);
                    // The first edge that beats the best so far ends the search for this point.
                    // The very first point therefore stops at its first edge: at distance 5 it
                    // records 5, even if its next edge lies at 3.
                    if (l < best)
                        break;
                }
                best = std::min(best, pointBest);
            }
        };
        // The closest vertex may belong to either outline, so both directions are scanned. The
        // second scan starts from the first one's best, so exchanging the arguments can change the
        // result.
        scan(a, b);
        scan(b, a);
        return best;
    }

    float ReactionMultistepDetector::boxDistance(const Rect2f& a, const Rect2f& b)
    {
        if (!(b.left() > a.right() || a.left() > b.right() || b.bottom() > a.top() || a.bottom() > b.top()))
            return 0;
        // Gap along each axis. Where the two spans overlap both differences are negative or zero,
        // and the clamp makes the gap 0.
        const float dx = std::max(std::max(a.left() - b.right(), b.left() - a.right()), 0.0f);
        const float dy = std::max(std::max(a.bottom() - b.top(), b.bottom() - a.top()), 0.0f);
        // Boxes apart on both axes are measured corner to corner: gaps of 3 and 4 give 5. With a
        // gap on one axis the other term is 0, so the sum is that gap.
        if (dx > 0 && dy > 0)
            return Vec2f(dx, dy).length();
        return dx + dy;
    }

    namespace
    {
        void _sortClose(ComponentNeighbours& record)
        {
            // The callers append in ascending index order and the sort is stable, so at equal
            // distance the lower index comes first.
            std::stable_sort(record.close.begin(), record.close.end(),
                             [](const auto& x, const auto& y) { return x.second < y.second; });
        }
    }

    void ReactionMultistepDetector::measureComponentDistances()
    {
        _neighbours.clear();
        _neighbours.resize(static_cast<size_t>(_componentCount));
        for (size_t a = 0; a < _neighbours.size(); a++)
        {
            for (size_t i = a + 1; i < _neighbours.size(); i++)
            {
                _pollCancellation();
                // Measured once per pair and stored on both sides, which keeps the table symmetric
                // although outlineDistance can depend on the argument order.
                const float d = outlineDistance(_components[a].outline, _components[i].outline);
                // The limit is exclusive: a pair exactly 2.0 apart is entered in distance but not
                // in close.
                if (d < CLOSE_DISTANCE)
                {
                    _neighbours[a].close.emplace_back(i, d);
                    _neighbours[i].close.emplace_back(a, d);
                }
                _neighbours[i].distance.emplace(a, d);
                _neighbours[a].distance.emplace(i, d);
            }
            // Record a is complete here: the earlier rows have added their entries, and later rows
            // only touch records with higher indexes.
            _sortClose(_neighbours[a]);
        }
    }

    void ReactionMultistepDetector::measureBoxDistances(const BoxList& defined, const BoxList& undefined,
                                                        std::vector<ComponentNeighbours>& amongUndefined,
                                                        std::vector<ComponentNeighbours>& toDefined)
    {
        amongUndefined.clear();
        toDefined.clear();
        amongUndefined.resize(undefined.size());
        toDefined.resize(undefined.size());
        for (size_t i = 0; i < undefined.size(); i++)
        {
            for (size_t j = i + 1; j < undefined.size(); j++)
            {
                const float d = boxDistance(undefined[i].second, undefined[j].second);
                if (d < CLOSE_DISTANCE)
                {
                    amongUndefined[i].close.emplace_back(j, d);
                    amongUndefined[j].close.emplace_back(i, d);
                }
                amongUndefined[j].distance.emplace(i, d);
                amongUndefined[i].distance.emplace(j, d);
            }
            _sortClose(amongUndefined[i]);
            // This direction is one-way: the defined entries get no records of their own. With an
            // empty defined list, the toDefined records stay empty.
            for (size_t k = 0; k < defined.size(); k++)
            {
                const float d = boxDistance(undefined[i].second, defined[k].second);
                toDefined[i].distance.emplace(k, d);
                if (d < CLOSE_DISTANCE)
                    toDefined[i].close.emplace_back(k, d);
            }
            _sortClose(toDefined[i]);
        }
    }

    // ---------------------------------------------------------------- grouping by plus signs

    void ReactionMultistepDetector::groupComponentsByPluses()
    {
        MetaDataStorage& meta = _drawing.meta();
        EdgeList tops;
        EdgeList bottoms;
        EdgeList lefts;
        EdgeList rights;
        const auto addEdges = [&](const Rect2f& box, int o) {
            tops.emplace_back(box.top(), o);
            bottoms.emplace_back(box.bottom(), o);
            lefts.emplace_back(box.left(), o);
            rights.emplace_back(box.right(), o);
        };
        const auto lastObject = [&]() { return static_cast<int>(_objects.size()) - 1; };

        // Objects are laid out as components, plus signs, arrows, then multi-tailed arrows.
        // Component i is object i and plus l is object _componentCount + l, as the grouping below
        // assumes: with 3 components, plus 1 is object 4.
        _objects.reserve(static_cast<size_t>(_componentCount));
        for (int i = 0; i < _componentCount; i++)
        {
            BaseMolecule& source = *_joinedComponents[static_cast<size_t>(i)].molecule;
            Rect2f box;
            source.getBoundingBox(box, Vec2f(0.5f, 0.5f));
            // Each object owns a separate copy, so dropping an absorbed object's molecule later
            // leaves _joinedComponents intact.
            std::unique_ptr<BaseMolecule> copy = source.neu();
            copy->clone(source, nullptr, nullptr);
            _objects.emplace_back(DrawingObject::COMPONENT, box, i, std::move(copy));
            addEdges(box, i);
        }

        const int plusCount = meta.getMetaCount(ReactionPlusObject::CID);
        for (int f = 0; f < plusCount; f++)
        {
            const auto& plus = static_cast<const ReactionPlusObject&>(meta.getMetaObject(ReactionPlusObject::CID, f));
            const Vec2f c = plus.position();
            // _plusSize is a half extent, so the box is twice as wide and high: a size of (0.5,
            // 0.5) around (3, 1) spans (2.5, 0.5) to (3.5, 1.5).
            const Rect2f box(c - _plusSize, c + _plusSize);
            _objects.emplace_back(DrawingObject::PLUS, box, f, nullptr);
            _objects.back().points.push_back(c);
            addEdges(box, lastObject());
        }

        for (int g = 0; g < meta.getMetaCount(ReactionArrowObject::CID); g++)
        {
            const auto& arrow = static_cast<const ReactionArrowObject&>(meta.getMetaObject(ReactionArrowObject::CID, g));
            Vec2f tail;
            Vec2f head;
            _arrowEnds(arrow, tail, head);
            // The margin widens the box on both sides whichever way the arrow points (taking
            // the corners tail - margin and head + margin would shrink a downward arrow's box).
            const Rect2f ends(tail, head);
            const Rect2f box(ends.leftBottom() - _arrowMargin, ends.rightTop() + _arrowMargin);
            // The kind is the arrow's type; a type outside the arrow codes (from a damaged
            // input) would pass for a component, plus or text, so it counts as a plain arrow.
            int kind = arrow.arrowType();
            if (kind < ReactionArrowObject::OPEN_ANGLE || kind > ReactionArrowObject::RETROSYNTHETIC)
                kind = ReactionArrowObject::OPEN_ANGLE;
            _objects.emplace_back(kind, box, g, nullptr);
            // The reactant end comes first and the product end second, also for a retrosynthetic
            // arrow.
            _objects.back().points = {tail, head};
            addEdges(box, lastObject());
        }

        for (int g = 0; g < meta.getMetaCount(ReactionMultitailArrowObject::CID); g++)
        {
            const auto& arrow = static_cast<const ReactionMultitailArrowObject&>(
                meta.getMetaObject(ReactionMultitailArrowObject::CID, g));
            const Array<Vec2f>& tails = arrow.tails();
            const Rect2f box(Vec2f(arrow.head().x, arrow.spineBegin().y), tails.top());
            _objects.emplace_back(DrawingObject::MULTITAIL_ARROW, box, g, nullptr);
            std::vector<Vec2f>& points = _objects.back().points;
            // Point order is the head, the tails, then the two spine ends. Tail k is thus point k
            // + 1, and the number of tails is the point count minus 3.
            points.push_back(arrow.head());
            for (int k = 0; k < tails.size(); k++)
                points.push_back(tails[k]);
            points.push_back(arrow.spineBegin());
            points.push_back(arrow.spineEnd());
            addEdges(box, lastObject());
        }

        const auto ascending = [](const auto& x, const auto& y) { return x.first < y.first; };
        const auto descending = [](const auto& x, const auto& y) { return x.first > y.first; };
        // Sorting has to wait until the objects of all kinds are entered. The comparisons look at
        // the coordinate alone, so objects with equal edges come in no defined order.
        std::sort(tops.begin(), tops.end(), ascending);
        std::sort(rights.begin(), rights.end(), ascending);
        std::sort(bottoms.begin(), bottoms.end(), descending);
        std::sort(lefts.begin(), lefts.end(), descending);

        // Groups under construction; a group taken over by another stays in the list as dead.
        std::vector<ReactionComponent> groups;
        // Runs parallel to groups. Dead groups are flagged rather than erased because objects
        // refer to their groups by position.
        std::vector<bool> alive;
        for (int l = 0; l < plusCount; l++)
        {
            _pollCancellation();
            const auto& plus = static_cast<const ReactionPlusObject&>(meta.getMetaObject(ReactionPlusObject::CID, l));
            std::pair<int, int> pair;
            if (!componentsAroundPlus(plus.position(), _plusSize, _objects, tops, bottoms, rights, lefts, pair))
                continue;
            _objects[static_cast<size_t>(_componentCount + l)].recordIndex = DrawingObject::TAKEN;
            DrawingObject& a = _objects[static_cast<size_t>(pair.first)];
            DrawingObject& b = _objects[static_cast<size_t>(pair.second)];
            // During grouping recordIndex only tells whether a component already has a group, and
            // group tells which one. The final record number is set after all merging is done.
            const bool aFree = a.recordIndex == DrawingObject::FREE;
            const bool bFree = b.recordIndex == DrawingObject::FREE;
            if (aFree && bFree)
            {
                ReactionComponent group(detector_boxes::unite(a.box, b.box));
                group.members = {pair.first, pair.second};
                group.pluses = {l};
                a.group = b.group = static_cast<int>(groups.size());
                a.recordIndex = b.recordIndex = DrawingObject::TAKEN;
                groups.push_back(std::move(group));
                alive.push_back(true);
            }
            else if (!aFree && bFree)
            {
                // A chain grows here: for A + B + C, the first plus makes the group {A, B}, and
                // the second finds B taken and C free and adds C to it.
                ReactionComponent& group = groups[static_cast<size_t>(a.group)];
                group.pluses.push_back(l);
                group.members.push_back(pair.second);
                group.box = detector_boxes::unite(group.box, b.box);
                b.group = a.group;
                b.recordIndex = DrawingObject::TAKEN;
            }
            else if (aFree && !bFree)
            {
                ReactionComponent& group = groups[static_cast<size_t>(b.group)];
                group.pluses.push_back(l);
                group.members.push_back(pair.first);
                group.box = detector_boxes::unite(group.box, a.box);
                a.group = b.group;
                a.recordIndex = DrawingObject::TAKEN;
            }
            else if (a.group != b.group)
            {
                // The number is copied because b is itself a member of the group taken over, and
                // the loop below overwrites b.group.
                const int from = b.group;
                ReactionComponent& into = groups[static_cast<size_t>(a.group)];
                ReactionComponent& taken = groups[static_cast<size_t>(from)];
                into.box = detector_boxes::unite(into.box, taken.box);
                into.pluses.insert(into.pluses.end(), taken.pluses.begin(), taken.pluses.end());
                for (int member : taken.members)
                {
                    into.members.push_back(member);
                    // Members are pointed at the surviving group so that a later plus beside one
                    // of them extends that group and not the dead one.
                    _objects[static_cast<size_t>(member)].group = a.group;
                }
                alive[static_cast<size_t>(from)] = false;
            }
        }

        for (size_t g = 0; g < groups.size(); g++)
        {
            if (!alive[g])
                continue;
            // Skipping dead groups closes the gaps in the numbering: if group 1 of three is dead,
            // groups 0 and 2 become records 0 and 1.
            const int record = static_cast<int>(_reactionComponents.size());
            for (int member : groups[g].members)
                _objects[static_cast<size_t>(member)].recordIndex = record;
            _reactionComponents.push_back(std::move(groups[g]));
        }
        // Components that no plus sign joined become records of one member, behind the plus
        // groups, so each component ends up in a record. If a plus joins components 0 and 2 of
        // three, they form record 0 and component 1 becomes record 1.
        for (size_t o = 0; o < static_cast<size_t>(_componentCount); o++)
        {
            DrawingObject& object = _objects[o];
            if (object.recordIndex != DrawingObject::FREE)
                continue;
            object.recordIndex = static_cast<int>(_reactionComponents.size());
            ReactionComponent single(object.box);
            single.members.push_back(static_cast<int>(o));
            _reactionComponents.push_back(std::move(single));
        }
    }
}
