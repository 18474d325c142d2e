/*
 * Holds what the detection of a multi-step drawing produces and carries out two of its stages.
 * collectZones reads the arrows and plus signs from the drawing's meta data and passes their
 * coordinates to the add...Zones methods, which append polygons marking where neighbours of each
 * sign are to be looked for. distributeRGroups hands R-groups that no component refers to over to
 * the nearest component, so it needs _components to be filled beforehand. The remaining methods
 * mostly give read access to the collected results.
 */
#include "reaction/schemes/reaction_multistep_detector.h"

#include <cmath>

#include "layout/drawing_units_options.h"
#include "molecule/base_molecule.h"
#include "molecule/meta_data_storage.h"
#include "molecule/meta_object.h"
#include "reaction/base_reaction.h"
#include "reaction/schemes/detector_boxes.h"

namespace velmor
{
    // The sizes and reaches set here shape the zones. A plus of 1 by 1 with a reach of 2 extends
    // 2.5 from its centre in each direction, and an arrow's end zones extend 2 beyond its tips.
    ReactionMultistepDetector::ReactionMultistepDetector(BaseMolecule& drawing, const DrawingUnitsOptions& options)
        : _plusSize(1.0f, 1.0f), _arrowMargin(0.0f, 0.9f), _plusReach(2.0f), _arrowReach(2.0f), _drawing(drawing),
          _unitsOptions(options), _lengthRatio(options.lengthRatio()), _cancellation(64)
    {
    }

    ReactionMultistepDetector::~ReactionMultistepDetector() = default;

    // Returns the detector's own list by reference, as do the other container accessors, so a
    // caller that outlives the detector has to take a copy.
    const std::vector<DrawingComponent>& ReactionMultistepDetector::components() const
    {
        return _components;
    }

    const std::vector<DrawingComponent>& ReactionMultistepDetector::joinedComponents() const
    {
        return _joinedComponents;
    }

    const std::vector<DrawingObject>& ReactionMultistepDetector::objects() const
    {
        return _objects;
    }

    const std::vector<ReactionComponent>& ReactionMultistepDetector::reactionComponents() const
    {
        return _reactionComponents;
    }

    const std::vector<DetectedReaction>& ReactionMultistepDetector::detectedReactions() const
    {
        return _detectedReactions;
    }

    const std::map<int, Mixture>& ReactionMultistepDetector::mixtures() const
    {
        return _mixtures;
    }

    const std::map<int, std::vector<int>>& ReactionMultistepDetector::stepConditions() const
    {
        return _stepConditions;
    }

    const std::set<int>& ReactionMultistepDetector::unassigned() const
    {
        return _unassigned;
    }

    const std::vector<ComponentNeighbours>& ReactionMultistepDetector::neighbours() const
    {
        return _neighbours;
    }

    const std::vector<DetectorZone>& ReactionMultistepDetector::zones() const
    {
        return _zones;
    }

    int ReactionMultistepDetector::componentCount() const
    {
        return _componentCount;
    }

    const Vec2f& ReactionMultistepDetector::plusSize() const
    {
        return _plusSize;
    }

    const Vec2f& ReactionMultistepDetector::arrowMargin() const
    {
        return _arrowMargin;
    }

    float ReactionMultistepDetector::plusReach() const
    {
        return _plusReach;
    }

    float ReactionMultistepDetector::arrowReach() const
    {
        return _arrowReach;
    }

    float ReactionMultistepDetector::lengthRatio() const
    {
        return _lengthRatio;
    }

    void ReactionMultistepDetector::_pollCancellation()
    {
        // The message goes through "%s" so that a percent sign in it is not read as a format
        // directive.
        if (_cancellation.cancelled())
            throw Error("%s", _cancellation.message());
    }

    void ReactionMultistepDetector::_arrowEnds(const ReactionArrowObject& arrow, Vec2f& tail, Vec2f& head)
    {
        tail = arrow.beginPoint();
        head = arrow.endPoint();
        // A retrosynthetic arrow points from the product back to what it is made from, so the
        // reaction runs against the drawn direction. Begin (0, 0) and end (5, 0) give tail (5, 0)
        // and head (0, 0).
        if (arrow.arrowType() == ReactionArrowObject::RETROSYNTHETIC)
            std::swap(tail, head);
    }

    // ---------------------------------------------------------------- zones

    void ReactionMultistepDetector::collectZones()
    {
        // Zones are appended by kind: arrows, then pluses, then multi-tailed arrows. With two
        // arrows and three pluses in a list that was empty, zone 2 is the first plus and zone 5
        // the first multi-tailed arrow. The list is not emptied here, so a second call would add
        // everything again.
        MetaDataStorage& meta = _drawing.meta();
        for (int i = 0; i < meta.getMetaCount(ReactionArrowObject::CID); i++)
        {
            // The cast relies on the class id: the storage is asked only for objects registered
            // under this class's CID.
            const auto& arrow = static_cast<const ReactionArrowObject&>(meta.getMetaObject(ReactionArrowObject::CID, i));
            // Taken from begin to end whatever the type: only the role stages read a
            // retrosynthetic arrow from its end.
            addArrowZones(arrow.beginPoint(), arrow.endPoint());
        }
        for (int i = 0; i < meta.getMetaCount(ReactionPlusObject::CID); i++)
        {
            const auto& plus = static_cast<const ReactionPlusObject&>(meta.getMetaObject(ReactionPlusObject::CID, i));
            addPlusZones(plus.position());
        }
        for (int i = 0; i < meta.getMetaCount(ReactionMultitailArrowObject::CID); i++)
        {
            const auto& arrow = static_cast<const ReactionMultitailArrowObject&>(
                meta.getMetaObject(ReactionMultitailArrowObject::CID, i));
            std::vector<Vec2f> tails;
            for (int k = 0; k < arrow.tails().size(); k++)
                tails.push_back(arrow.tails()[k]);
            addMultitailZones(arrow.head(), arrow.spineBegin(), arrow.spineEnd(), tails);
        }
    }

    void ReactionMultistepDetector::addArrowZones(Vec2f p, Vec2f q)
    {
        const Vec2f d = q - p;
        const float length = d.length();
        // A copy, because normalize works in place and d is still needed at full length for the
        // normals.
        Vec2f u = d;
        u.normalize();
        // A zero-length arrow gives non-finite normals; editors do not draw such arrows.
        const Vec2f nL = Vec2f(-d.y, d.x) / length;
        const Vec2f nR = -nL;
        // The side zones grow with the arrow: one of length 4 reaches 2 to either side, one of
        // length 10 reaches 5.
        const float h = length / 2;
        const float w = _arrowReach;

        DetectorZone zone;
        zone.kind = DetectorZone::ARROW;
        zone.points = {p, q};
        // Parts are ordered tail end, head end, left side, right side. For p = (0, 0), q = (4, 0)
        // and a reach of 2, the tail box spans x from -2 to 0 and the head box x from 4 to 6, both
        // with y from -0.5 to 0.5; the sides span x from 0 to 4, with y from 0 to 2 and from 0 to
        // -2.
        zone.parts.push_back({p + nR * 0.5f, p + nR * 0.5f - u * w, p + nL * 0.5f - u * w, p + nL * 0.5f, p + nR * 0.5f});
        zone.parts.push_back({q + nL * 0.5f, q + nL * 0.5f + u * w, q + nR * 0.5f + u * w, q + nR * 0.5f, q + nL * 0.5f});
        zone.parts.push_back({q, p, p + nL * h, q + nL * h});
        zone.parts.push_back({p, q, q + nR * h, p + nR * h});
        _zones.push_back(std::move(zone));
    }

    void ReactionMultistepDetector::addPlusZones(Vec2f c)
    {
        const float x0 = c.x - _plusSize.x / 2;
        const float x1 = c.x + _plusSize.x / 2;
        const float y0 = c.y - _plusSize.y / 2;
        const float y1 = c.y + _plusSize.y / 2;
        const float r = _plusReach;

        DetectorZone zone;
        zone.kind = DetectorZone::PLUS;
        zone.points = {c};
        // The order is left, right, larger y, smaller y. Each outline starts and ends at the
        // centre, so the four parts also cover the plus box between them. For c = (10, 5), size 1
        // and reach 2, the left part runs through (9.5, 4.5), (7.5, 4.5), (7.5, 5.5) and (9.5,
        // 5.5).
        zone.parts.push_back({c, Vec2f(x0, y0), Vec2f(x0 - r, y0), Vec2f(x0 - r, y1), Vec2f(x0, y1), c});
        zone.parts.push_back({c, Vec2f(x1, y1), Vec2f(x1 + r, y1), Vec2f(x1 + r, y0), Vec2f(x1, y0), c});
        zone.parts.push_back({c, Vec2f(x0, y1), Vec2f(x0, y1 + r), Vec2f(x1, y1 + r), Vec2f(x1, y1), c});
        zone.parts.push_back({c, Vec2f(x1, y0), Vec2f(x1, y0 - r), Vec2f(x0, y0 - r), Vec2f(x0, y0), c});
        _zones.push_back(std::move(zone));
    }

    void ReactionMultistepDetector::addMultitailZones(Vec2f h, Vec2f s1, Vec2f s2, const std::vector<Vec2f>& tails)
    {
        const float w = _arrowReach;

        DetectorZone zone;
        zone.kind = DetectorZone::MULTITAIL_ARROW;
        // The head and both spine ends come first, so tail k is point 3 + k. Its zone is part 3 +
        // k as well, since three parts precede the tails.
        zone.points = {h, s1, s2};
        zone.points.insert(zone.points.end(), tails.begin(), tails.end());
        // The first two parts are the rectangles between the head and each spine end. With h = (5,
        // 0), s1 = (2, 3) and s2 = (2, -3), they span x from 2 to 5, with y from 0 to 3 and from 0
        // to -3.
        zone.parts.push_back({h, Vec2f(s1.x, h.y), s1, Vec2f(h.x, s1.y), h});
        zone.parts.push_back({h, Vec2f(h.x, s2.y), s2, Vec2f(s2.x, h.y), h});
        // The directions are fixed: the head box extends towards larger x and the tail boxes
        // towards smaller x, so this fits an arrow drawn from left to right. A head at (5, 0) with
        // a reach of 2 gives x from 5 to 7 and y from -0.5 to 0.5.
        zone.parts.push_back({Vec2f(h.x, h.y + 0.5f), Vec2f(h.x + w, h.y + 0.5f), Vec2f(h.x + w, h.y - 0.5f),
                              Vec2f(h.x, h.y - 0.5f), Vec2f(h.x, h.y + 0.5f)});
        for (const Vec2f& t : tails)
            zone.parts.push_back({Vec2f(t.x, t.y - 0.5f), Vec2f(t.x - w, t.y - 0.5f), Vec2f(t.x - w, t.y + 0.5f),
                                  Vec2f(t.x, t.y + 0.5f), Vec2f(t.x, t.y - 0.5f)});
        _zones.push_back(std::move(zone));
    }

    // ---------------------------------------------------------------- R-groups

    void ReactionMultistepDetector::distributeRGroups()
    {
        MoleculeRGroups& rgroups = _drawing.rgroups;
        if (rgroups.getRGroupCount() < 1 || _components.empty())
            return;

        // Gathers the R-group numbers that the R-sites of any component allow; only groups outside
        // this set are handed out below.
        std::set<int> used;
        Array<int> allowed;
        for (DrawingComponent& component : _components)
        {
            BaseMolecule& mol = *component.molecule;
            for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
            {
                if (!mol.isRSite(i))
                    continue;
                mol.getAllowedRGroups(i, allowed);
                for (int k = 0; k < allowed.size(); k++)
                    used.insert(allowed[k]);
            }
        }

        // R-group numbers start at 1, hence the inclusive upper bound.
        for (int n = 1; n <= rgroups.getRGroupCount(); n++)
        {
            _pollCancellation();
            if (used.count(n) != 0)
                continue;
            RGroup& group = rgroups.getRGroup(n);
            if (group.fragments.size() == 0)
                continue;
            bool first = true;
            Rect2f united;
            for (int f = group.fragments.begin(); f != group.fragments.end(); f = group.fragments.next(f))
            {
                Rect2f box;
                group.fragments.at(f).getBoundingBox(box);
                // The first fragment's box is taken as it is, so that the initial value of united
                // does not enter the union.
                united = first ? box : detector_boxes::unite(united, box);
                first = false;
            }
            const Vec2f centre = united.center();
            size_t winner = 0;
            float best = 0;
            for (size_t k = 0; k < _components.size(); k++)
            {
                Rect2f box;
                _components[k].molecule->getBoundingBox(box);
                const float d = detector_boxes::pointDistance(centre, box);
                // The first component always sets the starting distance, and the strict comparison
                // lets the lower index win a tie: distances 3, 1.5 and 1.5 choose component 1.
                if (k == 0 || d < best)
                {
                    winner = k;
                    best = d;
                }
            }
            // The group keeps its number n in the component. The index is valid because an empty
            // component list has already returned at the top.
            _components[winner].molecule->rgroups.getRGroup(n).copy(group);
        }
    }
}
