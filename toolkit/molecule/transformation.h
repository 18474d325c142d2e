// Transformation: how a monomer drawn as a unit is mirrored, turned and moved relative to
// its template's own coordinates. A plain value record: template atoms of a molecule and
// monomer nodes of the editor document each hold one by value.
#pragma once

#include <string>

#include "base/exception.h"
#include "base/vec2f.h"

namespace velmor
{
    class Transformation
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Transformation: ");

        // The flip codes; their names are "" (none), "horizontal" and "vertical".
        enum : int
        {
            FLIP_NONE = 0,
            FLIP_HORIZONTAL = 1,
            FLIP_VERTICAL = 2
        };

        // Below this magnitude a rotation (radians) or a shift coordinate counts as zero.
        static constexpr double TOLERANCE = 1e-5;
        // Relative difference allowed between the column lengths of a matrix read as a
        // uniform scaling, and the tolerance of its orthonormality tests.
        static constexpr double RELATIVE_TOLERANCE = 1e-4;
        static constexpr double ORTHONORMALITY_TOLERANCE = 1e-3;

        // No rotation, no shift, no flip.
        Transformation();
        // flip is a flip name, matched exactly and case-sensitively; any other text throws
        // "Invalid flip value: %s".
        Transformation(float rotate, Vec2f shift, const std::string& flip);

        // Rotation angle in radians; positive turns x towards y.
        float rotate() const;
        const Vec2f& shift() const;
        int flip() const;
        // The uniform scale a fitted drawing was found at; placing a monomer ignores it.
        float scale() const;

        void setRotate(float rotate);
        void setShift(const Vec2f& shift);
        // One of the flip codes.
        void setFlip(int flip);
        void setScale(float scale);

        // The name of the flip code; the empty text for none and for any unknown code.
        std::string getFlip() const;

        // True when the transformation changes nothing within TOLERANCE: |rotate|, |shift.x|
        // and |shift.y| are all at most TOLERANCE and there is no flip.
        bool isIdentity() const;

    private:
        float _rotate;
        float _scale;
        Vec2f _shift;
        int _flip;
    };
}
