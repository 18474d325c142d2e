// The role stages: which reaction component each arrow and multi-tailed arrow turns into
// which, the catalysts drawn beside arrows, and the ordering of the components by step.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "molecule/base_molecule.h"
#include "molecule/meta_data_storage.h"
#include "molecule/meta_object.h"
#include "reaction/base_reaction.h"
#include "reaction/schemes/detector_boxes.h"
#include "reaction/schemes/reaction_multistep_detector.h"

namespace velmor
{
    namespace
    {
        // The ray from origin in direction v meets one of the box's sides (end points
        // included); sides nearly parallel to the ray are skipped.
        bool _rayHitsBox(const Vec2f& origin, const Vec2f& v, const Rect2f& box)
        {
            // A hit needs t >= 0 along the ray and u in 0..1 along a side. With origin (0,0), v
            // (1,0) and a box from x 2 to 4 and y -1 to 1, the left side gives t = 2 and u = 0.5,
            // a hit. An origin inside the box also hits, because the ray must leave through some
            // side. A zero v makes den 0 for all four sides, so an arrow whose ends coincide hits
            // nothing.
            const Vec2f lb(box.left(), box.bottom());
            const Vec2f lt(box.left(), box.top());
            const Vec2f rt(box.right(), box.top());
            const Vec2f rb(box.right(), box.bottom());
            const Vec2f sides[4][2] = {{lb, lt}, {lt, rt}, {rt, rb}, {rb, lb}};
            for (const auto& side : sides)
            {
                const Vec2f e = side[1] - side[0];
                const float den = Vec2f::cross(v, e);
                if (std::fabs(den) < 1e-6f)
                    continue;
                const Vec2f so = side[0] - origin;
                const float t = Vec2f::cross(so, e) / den;
                const float u = Vec2f::cross(so, v) / den;
                if (t >= 0 && u >= 0 && u <= 1)
                    return true;
            }
            return false;
        }

        DetectorPolygon _boxPolygon(const Rect2f& box)
        {
            // The first corner is repeated at the end, and the overlap test also joins the last
            // point to the first. The extra edge has zero length and so a zero axis, on which all
            // projections are 0 and nothing is ever separated, so it can't change the answer.
            return {Vec2f(box.left(), box.top()), Vec2f(box.right(), box.top()), Vec2f(box.right(), box.bottom()),
                    Vec2f(box.left(), box.bottom()), Vec2f(box.left(), box.top())};
        }

        // Separating axes over the edges of both polygons; touching polygons overlap.
        bool _separatedOnEdgesOf(const DetectorPolygon& edges, const DetectorPolygon& a, const DetectorPolygon& b)
        {
            // Each edge gives its normal as an axis. Both polygons are projected on it, and a gap
            // between the two intervals proves them apart. The axis needs no unit length because
            // only values on the same axis are compared. Both polygons must have at least one
            // point, since front() is read before the loops.
            const size_t n = edges.size();
            for (size_t i = 0; i < n; i++)
            {
                const Vec2f& p = edges[i];
                const Vec2f& q = edges[(i + 1) % n];
                const Vec2f axis(-(q.y - p.y), q.x - p.x);
                float minA = Vec2f::dot(axis, a.front());
                float maxA = minA;
                for (const Vec2f& point : a)
                {
                    const float d = Vec2f::dot(axis, point);
                    minA = std::min(minA, d);
                    maxA = std::max(maxA, d);
                }
                float minB = Vec2f::dot(axis, b.front());
                float maxB = minB;
                for (const Vec2f& point : b)
                {
                    const float d = Vec2f::dot(axis, point);
                    minB = std::min(minB, d);
                    maxB = std::max(maxB, d);
                }
                if (maxA < minB || maxB < minA)
                    return true;
            }
            return false;
        }

        bool _polygonsOverlap(const DetectorPolygon& a, const DetectorPolygon& b)
        {
            // The empty check guards the front() calls in _separatedOnEdgesOf. The edges of both
            // polygons must be tried, since the separating axis may belong to only one of them.
            // The result is exact for convex polygons; for a concave one, a shape lying in its
            // notch can be reported as overlapping.
            if (a.empty() || b.empty())
                return false;
            return !_separatedOnEdgesOf(a, a, b) && !_separatedOnEdgesOf(b, a, b);
        }

        void _leaveUnassigned(std::set<int>& unassigned, int record)
        {
            unassigned.erase(record);
        }
    }

    bool ReactionMultistepDetector::assignArrowRoles()
    {
        MetaDataStorage& meta = _drawing.meta();
        const int arrowCount = meta.getMetaCount(ReactionArrowObject::CID);
        // _objects holds the components first, then the pluses, the arrows and the multi-tailed
        // arrows. With 5 components and 2 pluses, arrow b is object 7 + b. A change in that layout
        // has to be repeated here and in assignMultitailRoles().
        const int arrowBase = _componentCount + meta.getMetaCount(ReactionPlusObject::CID);
        for (int b = 0; b < arrowCount; b++)
        {
            const auto& arrow = static_cast<const ReactionArrowObject&>(meta.getMetaObject(ReactionArrowObject::CID, b));
            Vec2f r;
            Vec2f e;
            _arrowEnds(arrow, r, e);
            // The two zones come from the same helper with the ends swapped, one for each end of
            // the arrow. They matter only in a drawing with a single arrow, where they back up the
            // ray test.
            const DetectorPolygon productZone = arrowEndZone(r, e);
            const DetectorPolygon reactantZone = arrowEndZone(e, r);

            int product = -1;
            int reactant = -1;
            float productDistance = 0;
            float reactantDistance = 0;
            for (size_t j = 0; j < _reactionComponents.size(); j++)
            {
                _pollCancellation();
                const ReactionComponent& record = _reactionComponents[j];
                // Without a member that has a molecule, side stays -1, and the record can then get
                // a role from this arrow only through the ray test.
                int side = -1;
                std::array<int, 4> counters{0, 0, 0, 0};
                for (int m : record.members)
                {
                    const DrawingObject& object = _objects[static_cast<size_t>(m)];
                    if (object.kind == DrawingObject::COMPONENT && object.molecule)
                        side = dominantArrowSide(arrow, *object.molecule, counters);
                }

                // The ray that continues the arrow beyond e decides by itself. The weaker test,
                // atoms mostly on side 3 plus an overlap with the end zone, is used only when the
                // drawing has one arrow; with several, a component near one arrow may belong to
                // another.
                const bool isProduct = _rayHitsBox(e, e - r, record.box) ||
                                       (arrowCount == 1 && side == 3 &&
                                        _polygonsOverlap(_boxPolygon(record.box), productZone));
                if (isProduct)
                {
                    const float d = detector_boxes::pointDistance(e, record.box);
                    // Several components can lie on the same line, so the one closest to the arrow
                    // end wins. On equal distances the earlier record stays, as the comparison is
                    // strict.
                    if (product < 0 || d < productDistance)
                    {
                        product = static_cast<int>(j);
                        productDistance = d;
                    }
                    // A record that passes the product test is not tried as reactant of the same
                    // arrow, even if a closer product beats it. One arrow therefore can't link a
                    // record to itself.
                    continue;
                }
                const bool isReactant = _rayHitsBox(r, r - e, record.box) ||
                                        (arrowCount == 1 && side == 0 &&
                                         _polygonsOverlap(_boxPolygon(record.box), reactantZone));
                if (isReactant)
                {
                    const float d = detector_boxes::pointDistance(r, record.box);
                    if (reactant < 0 || d < reactantDistance)
                    {
                        reactant = static_cast<int>(j);
                        reactantDistance = d;
                    }
                }
            }

            if (product < 0 && reactant < 0)
                continue;
            // One found side is enough to mark the arrow object as taken. An arrow with neither
            // side has left the loop body above and keeps its recordIndex.
            _objects[static_cast<size_t>(arrowBase + b)].recordIndex = DrawingObject::TAKEN;
            if (product >= 0)
            {
                ReactionComponent& p = _reactionComponents[static_cast<size_t>(product)];
                // The old role is saved because p.role changes before the second test below. A
                // component between arrows 0 and 1 becomes PRODUCT at arrow 0 and INTERMEDIATE at
                // arrow 1, with the role steps (PRODUCT, 0) and (REACTANT, 1). A second arrow that
                // ends at the same product adds a predecessor but no further role step.
                const int was = p.role;
                if (was == BaseReaction::UNDEFINED)
                {
                    p.role = BaseReaction::PRODUCT;
                    _leaveUnassigned(_unassigned, product);
                }
                else if (was == BaseReaction::REACTANT)
                    p.role = BaseReaction::INTERMEDIATE;
                if (was == BaseReaction::UNDEFINED || was == BaseReaction::REACTANT)
                    p.roleSteps.emplace_back(BaseReaction::PRODUCT, b);
                if (reactant >= 0)
                    p.predecessors.push_back(reactant);
                // The step of a record is the index of the last arrow that produces it. A record
                // that is only a reactant gets no step here, so orderRecordsByStep() sorts it by
                // the value it already had.
                p.step = b;
            }
            if (reactant >= 0)
            {
                ReactionComponent& rc = _reactionComponents[static_cast<size_t>(reactant)];
                const int was = rc.role;
                if (was == BaseReaction::UNDEFINED)
                {
                    rc.role = BaseReaction::REACTANT;
                    _leaveUnassigned(_unassigned, reactant);
                }
                else if (was == BaseReaction::PRODUCT)
                    rc.role = BaseReaction::INTERMEDIATE;
                if (was == BaseReaction::UNDEFINED || was == BaseReaction::PRODUCT)
                    rc.roleSteps.emplace_back(BaseReaction::REACTANT, b);
                if (product >= 0)
                    rc.successors.push_back(product);
            }
        }
        // The result tells whether the drawing has more than one arrow, not whether the arrows
        // found their components.
        return arrowCount > 1;
    }

    bool ReactionMultistepDetector::assignMultitailRoles()
    {
        MetaDataStorage& meta = _drawing.meta();
        const int arrowCount = meta.getMetaCount(ReactionArrowObject::CID);
        const int multitailCount = meta.getMetaCount(ReactionMultitailArrowObject::CID);
        const int multitailBase = _componentCount + meta.getMetaCount(ReactionPlusObject::CID) + arrowCount;
        // With no multi-tailed arrow the result is false. Otherwise it stays true only if every
        // head and every tail finds a record; a miss clears it, but the roles that were found are
        // still assigned.
        bool complete = multitailCount > 0;
        for (int i = 0; i < multitailCount; i++)
        {
            const auto& arrow = static_cast<const ReactionMultitailArrowObject&>(
                meta.getMetaObject(ReactionMultitailArrowObject::CID, i));
            // Steps of multi-tailed arrows follow those of the plain arrows: with 2 plain arrows,
            // the first multi-tailed one is step 2. This keeps step numbers in roleSteps distinct
            // between the two kinds.
            const int step = arrowCount + i;
            const Vec2f& h = arrow.head();
            const Vec2f& s1 = arrow.spineBegin();
            const Array<Vec2f>& tails = arrow.tails();

            int product = -1;
            float productDistance = 0;
            std::vector<int> tailRecords(static_cast<size_t>(tails.size()), -1);
            std::vector<float> tailDistances(static_cast<size_t>(tails.size()), 0.0f);
            for (size_t j = 0; j < _reactionComponents.size(); j++)
            {
                _pollCancellation();
                const Rect2f& box = _reactionComponents[j].box;
                const Vec2f centre = box.center();
                // The rays are horizontal and lead away from the spine. With the spine at x = 5, a
                // head at x = 8 looks along (3, 0) and a tail at x = 1 along (-4, 0), so the sign
                // of the difference also handles arrows drawn from right to left.
                if (_rayHitsBox(h, Vec2f(h.x - s1.x, 0), box))
                {
                    // Distance runs from the box centre to the spine at the height of the head,
                    // not to the nearest box edge as for plain arrows. Tails are measured the same
                    // way, each at its own height.
                    const float d = Vec2f::dist(centre, Vec2f(s1.x, h.y));
                    if (product < 0 || d < productDistance)
                    {
                        product = static_cast<int>(j);
                        productDistance = d;
                    }
                }
                for (int k = 0; k < tails.size(); k++)
                {
                    const Vec2f& t = tails[k];
                    if (!_rayHitsBox(t, Vec2f(t.x - s1.x, 0), box))
                        continue;
                    const float d = Vec2f::dist(centre, Vec2f(s1.x, t.y));
                    const size_t kk = static_cast<size_t>(k);
                    if (tailRecords[kk] < 0 || d < tailDistances[kk])
                    {
                        tailRecords[kk] = static_cast<int>(j);
                        tailDistances[kk] = d;
                    }
                }
            }

            if (product >= 0)
            {
                ReactionComponent& p = _reactionComponents[static_cast<size_t>(product)];
                p.step = step;
                _objects[static_cast<size_t>(multitailBase + i)].recordIndex = DrawingObject::TAKEN;
                if (p.role == BaseReaction::UNDEFINED || p.role == BaseReaction::REACTANT)
                {
                    // The unassigned set must be updated before the role is overwritten, because
                    // UNDEFINED is what shows that the record is still in it. The tail branch
                    // below keeps the same order.
                    if (p.role == BaseReaction::UNDEFINED)
                        _leaveUnassigned(_unassigned, product);
                    p.role = p.role == BaseReaction::UNDEFINED ? BaseReaction::PRODUCT : BaseReaction::INTERMEDIATE;
                    p.roleSteps.emplace_back(BaseReaction::PRODUCT, step);
                }
            }
            else
                complete = false;

            for (size_t k = 0; k < tailRecords.size(); k++)
            {
                const int record = tailRecords[k];
                if (record < 0)
                {
                    complete = false;
                    continue;
                }
                ReactionComponent& rc = _reactionComponents[static_cast<size_t>(record)];
                if (rc.role == BaseReaction::UNDEFINED || rc.role == BaseReaction::PRODUCT)
                {
                    if (rc.role == BaseReaction::UNDEFINED)
                        _leaveUnassigned(_unassigned, record);
                    rc.role = rc.role == BaseReaction::UNDEFINED ? BaseReaction::REACTANT : BaseReaction::INTERMEDIATE;
                    rc.roleSteps.emplace_back(BaseReaction::REACTANT, step);
                }
                if (product >= 0)
                {
                    // Links are added for each tail, whatever role the record had before. Without
                    // a product there is nothing to link, and the tail record gets only its role.
                    rc.successors.push_back(product);
                    _reactionComponents[static_cast<size_t>(product)].predecessors.push_back(record);
                }
            }
        }
        return complete;
    }

    void ReactionMultistepDetector::markCatalysts()
    {
        MetaDataStorage& meta = _drawing.meta();
        const int arrowCount = meta.getMetaCount(ReactionArrowObject::CID);
        for (int b = 0; b < arrowCount; b++)
        {
            const DetectorZone& zone = _zones[static_cast<size_t>(b)];
            // Only records left without a role by the arrow stages are looked at, so this has to
            // run after them. The set is not changed inside the loop, and a record that lies
            // beside several arrows gets a CATALYST step for each.
            for (int e : _unassigned)
            {
                ReactionComponent& record = _reactionComponents[static_cast<size_t>(e)];
                for (int l : record.members)
                {
                    _pollCancellation();
                    if (_objects[static_cast<size_t>(l)].kind != DrawingObject::COMPONENT)
                        continue;
                    const DetectorPolygon& outline = _joinedComponents[static_cast<size_t>(l)].outline;
                    if (_polygonsOverlap(outline, zone.parts[2]) || _polygonsOverlap(outline, zone.parts[3]))
                    {
                        record.role = BaseReaction::CATALYST;
                        record.roleSteps.emplace_back(BaseReaction::CATALYST, b);
                    }
                }
            }
        }
    }

    void ReactionMultistepDetector::orderRecordsByStep()
    {
        const size_t count = _reactionComponents.size();
        std::vector<int> order(count);
        std::iota(order.begin(), order.end(), 0);
        // Sorting indices instead of records keeps the old numbers at hand for the renumbering.
        // The stable sort leaves records of equal step in their previous order.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return _reactionComponents[static_cast<size_t>(a)].step < _reactionComponents[static_cast<size_t>(b)].step;
        });
        // position is the inverse of order, from old index to new. Steps 2, 0, 1 give order 1, 2,
        // 0 and position 2, 0, 1, so a link to old record 0 becomes a link to record 2.
        std::vector<int> position(count);
        for (size_t i = 0; i < count; i++)
            position[static_cast<size_t>(order[i])] = static_cast<int>(i);
        const auto renumber = [&](int& index) {
            // Values outside the record range are markers rather than record indices and must pass
            // through unchanged.
            if (index >= 0 && static_cast<size_t>(index) < count)
                index = position[static_cast<size_t>(index)];
        };

        std::vector<ReactionComponent> ordered;
        ordered.reserve(count);
        for (int old : order)
            ordered.push_back(std::move(_reactionComponents[static_cast<size_t>(old)]));
        for (ReactionComponent& record : ordered)
        {
            // Successors and predecessors hold record indices and have to follow the move. The
            // numbers in roleSteps are arrow steps, so they stay as they are.
            std::for_each(record.successors.begin(), record.successors.end(), renumber);
            std::for_each(record.predecessors.begin(), record.predecessors.end(), renumber);
        }
        for (DrawingObject& object : _objects)
            renumber(object.recordIndex);
        // The set of records without a role names records too; it follows them so that it
        // stays true after the reordering.
        std::set<int> unassigned;
        for (int index : _unassigned)
        {
            // Elements of a std::set can't be changed in place, so the new numbers go into a
            // second set that is swapped in afterwards.
            int renumbered = index;
            renumber(renumbered);
            unassigned.insert(renumbered);
        }
        _unassigned.swap(unassigned);
        _reactionComponents.swap(ordered);
    }
}
