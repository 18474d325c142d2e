/*
 * Splits a 2x3 matrix into scale, rotation, shift and flip by normalising its two linear columns
 * and testing them against three candidate mirrors. Each candidate undoes one mirror, and the one
 * that leaves a pure rotation supplies the angle and flip.
 */
#include "molecule/affine_transformation.h"

#include <cmath>

namespace velmor
{
    namespace
    {
        struct Reading
        {
            double px, py; // first column
            double qx, qy; // second column
            int flip;

            bool valid() const
            {
                const double tol = Transformation::ORTHONORMALITY_TOLERANCE;
                const double pp = px * px + py * py;
                const double qq = qx * qx + qy * qy;
                const double dot = px * qx + py * qy;
                const double det = px * qy - py * qx;
                // Unit, perpendicular columns have a determinant near 1 or -1, so its sign alone
                // tells a rotation from a mirror image.
                return std::fabs(pp - 1) <= tol && std::fabs(qq - 1) <= tol && std::fabs(dot) <= tol && det > 0;
            }

            double absAngle() const
            {
                return std::fabs(std::atan2(py, px));
            }
        };
    }

    bool affineToTransformation(Transformation& transform, const AffineMatrix& matrix)
    {
        double px = matrix[0][0], py = matrix[1][0];
        double qx = matrix[0][1], qy = matrix[1][1];
        const double lp = std::hypot(px, py);
        const double lq = std::hypot(qx, qy);
        if (lp < Transformation::TOLERANCE || lq < Transformation::TOLERANCE)
            return false;
        // The gap is measured against the longer column, so the test is equally strict for large
        // and small drawings.
        if (std::fabs(lp - lq) > std::max(lp, lq) * Transformation::RELATIVE_TOLERANCE)
            return false;

        const double s = (lp + lq) / 2;
        px /= s;
        py /= s;
        qx /= s;
        qy /= s;

        const Reading plain{px, py, qx, qy, Transformation::FLIP_NONE};
        const Reading vertical{px, py, -qx, -qy, Transformation::FLIP_VERTICAL};
        const Reading horizontal{-px, -py, qx, qy, Transformation::FLIP_HORIZONTAL};

        // A mirrored matrix normally fits both flips, with angles half a turn apart; the smaller
        // turn wins and a tie goes to vertical. Rows (-2, 0) and (0, 2) give scale 2, vertical at
        // pi and horizontal at 0, so horizontal is chosen.
        const Reading* chosen = nullptr;
        if (plain.valid())
            chosen = &plain;
        else if (vertical.valid() && horizontal.valid())
            chosen = horizontal.absAngle() < vertical.absAngle() ? &horizontal : &vertical;
        else if (vertical.valid())
            chosen = &vertical;
        else if (horizontal.valid())
            chosen = &horizontal;
        if (chosen == nullptr)
            return false;

        float rotation = static_cast<float>(std::atan2(chosen->py, chosen->px));
        if (std::fabs(rotation) < Transformation::TOLERANCE)
            rotation = 0;
        float scale = static_cast<float>(s);
        if (scale < Transformation::TOLERANCE)
            scale = 0;
        transform.setRotate(rotation);
        transform.setScale(scale);
        transform.setShift(Vec2f(matrix[0][2], matrix[1][2]));
        transform.setFlip(chosen->flip);
        return true;
    }
}
