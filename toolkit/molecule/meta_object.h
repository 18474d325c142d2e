// MetaObject and the drawing objects that travel with a molecule or a reaction beside its
// atoms and bonds: reaction arrows, plus signs, multi-tailed arrows and simple shapes.
// The family is closed and told apart by a 32-bit class id, not by RTTI: code switches on
// classId() and then casts. Text boxes and embedded images join it with their own headers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/array.h"
#include "base/rect2f.h"
#include "base/vec2f.h"

namespace velmor
{
    class MetaObject
    {
    public:
        explicit MetaObject(uint32_t classId);
        virtual ~MetaObject();

        MetaObject(const MetaObject&) = delete;
        MetaObject& operator=(const MetaObject&) = delete;

        // Set by the concrete class's constructor, never changed afterwards.
        uint32_t classId() const;

        // A deep copy of the same concrete class; clone is the only way an object is copied.
        virtual std::unique_ptr<MetaObject> clone() const = 0;
        // The axis-aligned box (left = smallest x, bottom = smallest y, ...).
        virtual void getBoundingBox(Rect2f& out) const = 0;
        // Moves every point of the object by d.
        virtual void offset(const Vec2f& d) = 0;

    private:
        const uint32_t _classId;
    };

    // A reaction arrow from begin (its tail, the reactant side) to end (its head).
    class ReactionArrowObject : public MetaObject
    {
    public:
        static constexpr uint32_t CID = 0xA78CDA42;

        // Arrow kinds; readers take an arrow from begin to end, except RETROSYNTHETIC,
        // which they read from end to begin. OPEN_ANGLE is the kind of an arrow made
        // without a stated kind.
        enum ArrowType : int
        {
            OPEN_ANGLE = 2,
            FILLED_TRIANGLE = 3,
            FILLED_BOW = 4,
            DASHED_OPEN_ANGLE = 5,
            FAILED = 6,
            BOTH_ENDS_FILLED_TRIANGLE = 7,
            EQUILIBRIUM_FILLED_HALF_BOW = 8,
            EQUILIBRIUM_FILLED_TRIANGLE = 9,
            EQUILIBRIUM_OPEN_ANGLE = 10,
            UNBALANCED_EQUILIBRIUM_FILLED_HALF_BOW = 11,
            UNBALANCED_EQUILIBRIUM_LARGE_FILLED_HALF_BOW = 12,
            UNBALANCED_EQUILIBRIUM_OPEN_HALF_ANGLE = 13,
            UNBALANCED_EQUILIBRIUM_FILLED_HALF_TRIANGLE = 14,
            ELLIPTICAL_ARC_ARROW_FILLED_BOW = 15,
            ELLIPTICAL_ARC_ARROW_FILLED_TRIANGLE = 16,
            ELLIPTICAL_ARC_ARROW_OPEN_ANGLE = 17,
            ELLIPTICAL_ARC_ARROW_OPEN_HALF_ANGLE = 18,
            RETROSYNTHETIC = 19
        };

        // height is 0 when none was given; it never widens the bounding box.
        ReactionArrowObject(int type, Vec2f begin, Vec2f end, float height = 0);

        int arrowType() const;
        float height() const;
        const Vec2f& beginPoint() const;
        const Vec2f& endPoint() const;

        std::unique_ptr<MetaObject> clone() const override;
        void getBoundingBox(Rect2f& out) const override;
        void offset(const Vec2f& d) override;

    private:
        int _arrowType;
        float _height;
        Vec2f _begin;
        Vec2f _end;
    };

    // A "+" sign at one position.
    class ReactionPlusObject : public MetaObject
    {
    public:
        static constexpr uint32_t CID = 0xB9DB3C7F;

        explicit ReactionPlusObject(Vec2f position);

        const Vec2f& position() const;

        std::unique_ptr<MetaObject> clone() const override;
        // The empty box at the position.
        void getBoundingBox(Rect2f& out) const override;
        void offset(const Vec2f& d) override;

    private:
        Vec2f _position;
    };

    // An arrow with one head and two or more tails whose lines meet on a spine running
    // from spine begin to spine end. The tails always hold at least two points.
    class ReactionMultitailArrowObject : public MetaObject
    {
    public:
        static constexpr uint32_t CID = 0x638D09C1;

        // Copies the tails; fewer than two throw "ReactionMultitailArrowObject: invalid arguments".
        ReactionMultitailArrowObject(Vec2f head, const Array<Vec2f>& tails, Vec2f spineBegin, Vec2f spineEnd);
        // points are the head, the tails, the spine end and last the spine begin; fewer
        // than five points throw the same error.
        explicit ReactionMultitailArrowObject(const std::vector<Vec2f>& points);

        const Vec2f& head() const;
        // In stored order.
        const Array<Vec2f>& tails() const;
        const Vec2f& spineBegin() const;
        const Vec2f& spineEnd() const;

        std::unique_ptr<MetaObject> clone() const override;
        // x from the leftmost tail to the head, y over the spine; the tails' y, the head's
        // y and the spine's x do not enter the box.
        void getBoundingBox(Rect2f& out) const override;
        void offset(const Vec2f& d) override;

    private:
        Vec2f _head;
        Array<Vec2f> _tails;
        Vec2f _spineBegin;
        Vec2f _spineEnd;
    };

    // A shape given by two points: the ends of a line, or two opposite corners of the box
    // enclosing an ellipse or a rectangle.
    class SimpleGraphicsObject : public MetaObject
    {
    public:
        static constexpr uint32_t CID = 0xD23CA227;

        enum Mode : int
        {
            ELLIPSE = 0,
            RECTANGLE = 1,
            LINE = 2
        };

        SimpleGraphicsObject(int mode, Vec2f first, Vec2f second);

        int mode() const;
        const Vec2f& firstPoint() const;
        const Vec2f& secondPoint() const;

        std::unique_ptr<MetaObject> clone() const override;
        void getBoundingBox(Rect2f& out) const override;
        void offset(const Vec2f& d) override;

    private:
        int _mode;
        Vec2f _points[2];
    };
}
