// ReactionMultistepDetector: reads a flat drawing (one merged molecule with its arrows, plus
// signs, multi-tailed arrows and texts) and says which reaction scheme it shows: a
// single-step reaction, a multi-step reaction or a pathway. It cuts the drawing into
// components, joins pieces that belong together, groups what plus signs join, gives each
// group a role along the arrows and fills a reaction. The editor JSON reaction reader and
// writer build one per drawing: construct, classifyDrawing, one builder, destroy.
//
// Geometry is in single-precision drawing units with y growing upwards; where a best
// candidate is picked, a later one replaces it only when strictly better.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "base/cancellation_poll.h"
#include "base/exception.h"
#include "base/rect2f.h"
#include "base/vec2f.h"
#include "reaction/schemes/multistep_detector_records.h"
#include "reaction/schemes/pathway_reaction.h"

namespace velmor
{
    class BaseMolecule;
    class BaseReaction;
    class ReactionArrowObject;
    class SimpleTextObject;
    struct DrawingUnitsOptions;

    class ReactionMultistepDetector
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction multistep detector: ");

        // Results of classifyDrawing.
        enum
        {
            SINGLE_STEP = 0,
            MULTI_STEP = 1,
            PATHWAY = 2
        };

        // Components whose outlines lie closer than this are neighbours.
        static constexpr float CLOSE_DISTANCE = 2.0f;

        // (coordinate, object index), for the edge lists of the plus-sign search.
        using EdgeList = std::vector<std::pair<float, int>>;
        // (object index, box), for the box distances.
        using BoxList = std::vector<std::pair<int, Rect2f>>;

        // Reads nothing of the drawing yet; both arguments must outlive the detector.
        ReactionMultistepDetector(BaseMolecule& drawing, const DrawingUnitsOptions& options);
        ~ReactionMultistepDetector();

        ReactionMultistepDetector(const ReactionMultistepDetector&) = delete;
        ReactionMultistepDetector& operator=(const ReactionMultistepDetector&) = delete;

        // The detection; once per detector. SINGLE_STEP, MULTI_STEP or PATHWAY.
        int classifyDrawing();
        // The builders, one of them after classifyDrawing, by its result. They only append
        // to the reaction. The single-step builder reads the arrows and texts of the
        // reaction's own drawing objects, which the caller has made a copy of the drawing's.
        void buildSingleStepReaction(BaseReaction& reaction);
        void buildMultistepReaction(BaseReaction& reaction);
        // One step per product or intermediate component, in component order; the caller
        // then runs copyRootSides. Texts near a step's arrow become its name and conditions.
        void buildPathwayReaction(PathwayReaction& reaction);
        // After the builder, for the JSON writer: checks that catalysts play no other part,
        // collects the components that steps link into detected reactions and numbers the
        // mixtures.
        void linkCatalystsAndConditions();

        // ---- the condition texts of a pathway's steps
        void attachStepConditions(PathwayReaction& pathway);
        // The text meeting the area whose lower-left corner lies nearest to the area's.
        void findConditionText(int step, PathwayReaction& pathway, const Rect2f& area);
        // Paragraphs up to the first empty one are the step's "Name", the rest its
        // "Reaction Conditions"; lines joined by line feeds.
        static void readConditionText(PathwayReaction::SimpleReaction& step,
                                      const SimpleTextObject& text);

        // ---- read access for the builders, the JSON writer and tests
        const std::vector<DrawingComponent>& components() const;
        const std::vector<DrawingComponent>& joinedComponents() const;
        const std::vector<DrawingObject>& objects() const;
        const std::vector<ReactionComponent>& reactionComponents() const;
        const std::vector<DetectedReaction>& detectedReactions() const;
        const std::map<int, Mixture>& mixtures() const;
        const std::map<int, std::vector<int>>& stepConditions() const;
        const std::set<int>& unassigned() const;
        const std::vector<ComponentNeighbours>& neighbours() const;
        const std::vector<DetectorZone>& zones() const;
        int componentCount() const;

        const Vec2f& plusSize() const;
        const Vec2f& arrowMargin() const;
        float plusReach() const;
        float arrowReach() const;
        float lengthRatio() const;

        // ---- the stages of classifyDrawing, in their order of use
        // Zones of every arrow, then every plus sign, then every multi-tailed arrow.
        void collectZones();
        void addArrowZones(Vec2f begin, Vec2f end);
        void addPlusZones(Vec2f position);
        void addMultitailZones(Vec2f head, Vec2f spineBegin, Vec2f spineEnd, const std::vector<Vec2f>& tails);
        // The molecule of component number n of the drawing's last component numbering.
        std::unique_ptr<BaseMolecule> extractComponent(int n);
        // R-group definitions that no component's R-site uses go to the nearest component.
        void distributeRGroups();
        void measureComponentDistances();
        void joinNearbyComponents();
        void groupComponentsByPluses();
        // True when the drawing holds more than one arrow.
        bool assignArrowRoles();
        // True when there is a multi-tailed arrow and each found its product and all tails.
        bool assignMultitailRoles();
        void markCatalysts();
        void orderRecordsByStep();
        void absorbUndefinedComponents();

        // ---- geometry tests
        // Some edge strictly crosses the horizontal line y (the vertical line x).
        static bool polygonSpansY(float y, const DetectorPolygon& polygon);
        static bool polygonSpansX(float x, const DetectorPolygon& polygon);
        // The ray from origin through `through` (unbounded beyond it) meets an edge; edges
        // parallel to the ray are skipped.
        static bool rayHitsPolygon(const Vec2f& origin, const Vec2f& through, const DetectorPolygon& polygon);
        // The rectangle beyond `to` on the far side from `from`: 2 * arrowReach wide, centred
        // on the line, 2 * arrowReach + lengthRatio long; five points, closed.
        DetectorPolygon arrowEndZone(const Vec2f& from, const Vec2f& to) const;
        // The zone part covering the largest share of component c's outline (of
        // components()); overlaps gets every part with a positive share.
        std::optional<ZonePart> bestZonePart(int component, ZoneOverlaps& overlaps) const;
        static std::optional<ZonePart> bestZonePart(const DetectorPolygon& outline, const std::vector<DetectorZone>& zones,
                                                    ZoneOverlaps& overlaps);
        // Counts the molecule's atoms by where they project along the arrow (0 behind the
        // reactant end, 1 alongside, 3 beyond the product end) into the caller's counters,
        // which are not reset; the index of the largest counter (lowest on a tie), or -1
        // without atoms.
        static int dominantArrowSide(const ReactionArrowObject& arrow, BaseMolecule& molecule,
                                     std::array<int, 4>& counters);
        // The two components (object indexes) that a plus sign at centre joins. tops and
        // rights ascending, bottoms and lefts descending, over objects of every kind.
        static bool componentsAroundPlus(const Vec2f& centre, const Vec2f& plusSize,
                                         const std::vector<DrawingObject>& objects, const EdgeList& tops,
                                         const EdgeList& bottoms, const EdgeList& rights, const EdgeList& lefts,
                                         std::pair<int, int>& pair);
        // Present when second may join the group that first belongs to; group is the
        // caller's working copy for first and may be set here.
        std::optional<ZonePart> tryJoinComponents(int first, int second, std::optional<ZonePart>& group) const;
        // An early-stopping scan that can stay above the true gap between the outlines; kept
        // as it is because which components count as close depends on it.
        static float outlineDistance(const DetectorPolygon& a, const DetectorPolygon& b);
        // 0 for overlapping or touching boxes.
        static float boxDistance(const Rect2f& a, const Rect2f& b);
        // Per entry of undefined: its box distances to the other undefined entries and to the
        // defined ones; indexes are positions in the two lists.
        static void measureBoxDistances(const BoxList& defined, const BoxList& undefined,
                                        std::vector<ComponentNeighbours>& amongUndefined,
                                        std::vector<ComponentNeighbours>& toDefined);
        // 0 before a, 1 between a and b, 3 beyond b (2 only by rounding); by the signs of two
        // dot products, a negative zero counting as negative.
        static int segmentProjectionCode(const Vec2f& point, const Vec2f& a, const Vec2f& b);

    private:
        void _pollCancellation();
        // The arrow's reactant end and product end: begin and end, exchanged for a
        // retrosynthetic arrow.
        static void _arrowEnds(const ReactionArrowObject& arrow, Vec2f& tail, Vec2f& head);
        void _copyComponent(BaseReaction& reaction, int role, BaseMolecule& molecule);

        // Fixed at construction.
        const Vec2f _plusSize;
        const Vec2f _arrowMargin;
        const float _plusReach;
        const float _arrowReach;

        BaseMolecule& _drawing;
        std::vector<DrawingComponent> _components;
        std::vector<DrawingComponent> _joinedComponents;
        std::vector<DrawingObject> _objects;
        std::vector<ReactionComponent> _reactionComponents;
        std::vector<DetectedReaction> _detectedReactions;
        std::map<int, Mixture> _mixtures;
        std::map<int, std::vector<int>> _stepConditions;
        std::set<int> _unassigned;
        std::vector<ComponentNeighbours> _neighbours;
        std::vector<DetectorZone> _zones;
        int _componentCount = 0;
        const DrawingUnitsOptions& _unitsOptions;
        const float _lengthRatio;

        CancellationPoll _cancellation;
    };
}
