// The records that ReactionMultistepDetector keeps while it reads a drawing: its
// components, the uniform objects made of components and drawing objects, the zones
// around arrows and pluses, the distances between components, the reaction components
// (groups of molecules acting together), and the detected reactions and mixtures that the
// JSON writer reads. Every record copies deeply: a copy owns its own molecule.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/rect2f.h"
#include "base/vec2f.h"
#include "reaction/schemes/detector_polygon.h"

namespace velmor
{
    class BaseMolecule;

    // One connected component of the drawing, or, after joining, several of them.
    struct DrawingComponent
    {
        DrawingComponent();
        DrawingComponent(std::unique_ptr<BaseMolecule> molecule, DetectorPolygon outline);
        DrawingComponent(const DrawingComponent& other);
        DrawingComponent(DrawingComponent&& other) noexcept;
        DrawingComponent& operator=(const DrawingComponent& other);
        DrawingComponent& operator=(DrawingComponent&& other) noexcept;
        ~DrawingComponent();

        // Of the drawing's class (Molecule or QueryMolecule); null once joined into another.
        std::unique_ptr<BaseMolecule> molecule;
        // The closed box outline: left-top, left-bottom, right-bottom, right-top, left-top.
        DetectorPolygon outline;
        // Empty in the plain components; a joined one lists its own former index and then
        // those of the components joined into it.
        std::vector<uint64_t> sourceIndexes;
    };

    // A joined component, a plus sign, an arrow, a multi-tailed arrow or a text, as one kind
    // of object for the grouping and role stages.
    struct DrawingObject
    {
        enum
        {
            COMPONENT = 0,
            PLUS = 1,
            // 2 to 19: an arrow, the kind being its arrow type.
            MULTITAIL_ARROW = 20,
            TEXT = 21
        };
        // recordIndex values below 0.
        enum
        {
            TAKEN = -1,
            FREE = -2
        };

        DrawingObject(int kind, const Rect2f& box, int index, std::unique_ptr<BaseMolecule> molecule);
        DrawingObject(const DrawingObject& other);
        DrawingObject(DrawingObject&& other) noexcept;
        DrawingObject& operator=(const DrawingObject& other);
        DrawingObject& operator=(DrawingObject&& other) noexcept;
        ~DrawingObject();

        int kind;
        Rect2f box;
        // Only for components.
        std::unique_ptr<BaseMolecule> molecule;
        // The group that the object joined while components are grouped by plus signs
        // (-1 none); meaningless afterwards.
        int group = -1;
        // FREE: in no reaction component; TAKEN: a plus sign that joined two components or
        // an object of a group still being built; 0 and above: index of its reaction component.
        int recordIndex = FREE;
        // Plus: its position. Arrow: tail, head. Multi-tailed arrow: head, the tails, spine
        // begin, spine end.
        std::vector<Vec2f> points;
        // The component index for a component, else the position among the drawing
        // objects of its class.
        int index;
    };

    // The parts that an arrow, a plus sign or a multi-tailed arrow claims around itself.
    struct DetectorZone
    {
        enum
        {
            PLUS = 0,
            ARROW = 1,
            MULTITAIL_ARROW = 2
        };

        int kind = PLUS;
        std::vector<DetectorPolygon> parts;
        std::vector<Vec2f> points;
    };

    // Distances from one item to the others measured with it.
    struct ComponentNeighbours
    {
        // Only the items closer than the detector's closeness limit, nearest first.
        std::vector<std::pair<uint64_t, float>> close;
        // One entry per other item measured.
        std::unordered_map<uint64_t, float> distance;
    };

    // A group of objects that act together in a reaction: one molecule, or several joined
    // by plus signs.
    struct ReactionComponent
    {
        ReactionComponent();
        explicit ReactionComponent(const Rect2f& box);

        Rect2f box;
        // Indexes into the detector's objects (components only).
        std::vector<int> members;
        // Positions among the plus signs of those that joined the members.
        std::vector<int> pluses;
        // A side code of BaseReaction: 1 reactant, 2 product, 4 intermediate, 8 undefined,
        // 16 catalyst.
        int role;
        // The step whose product this is; -1 none.
        int step;
        // (role, step) for every part played.
        std::vector<std::pair<int, int>> roleSteps;
        // Indexes of reaction components.
        std::vector<int> successors;
        std::vector<int> predecessors;
    };

    // Reaction components that hang together through steps.
    struct DetectedReaction
    {
        std::vector<int> members;
        // step -> (role, reaction component index)
        std::map<int, std::vector<std::pair<int, int>>> steps;
    };

    // A joined component made of two or more drawn components.
    struct Mixture
    {
        int number = 0;
        std::vector<uint64_t> sourceIndexes;
    };

    // A part of a zone: (zone index, part index).
    struct ZonePart
    {
        int zone;
        int part;

        bool operator==(const ZonePart& other) const
        {
            return zone == other.zone && part == other.part;
        }
    };

    // Zone index -> the parts of that zone that a component's outline overlaps.
    using ZoneOverlaps = std::map<int, std::set<int>>;
}
