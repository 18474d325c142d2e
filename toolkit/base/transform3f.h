// Transform3f: a 4x4 affine transform applied to row vectors, a point p becoming
// (x, y, z, 1) times the matrix. Moves molecules and superposes point sets.
#pragma once

#include "base/exception.h"
#include "base/vec3f.h"

namespace velmor
{
    class Transform3f
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "transform3f: ");

        // The identity.
        Transform3f();

        // Row by row: elements[0..2], [4..6], [8..10] the linear part, [12..14] the
        // translation; [3], [7], [11] are 0 and [15] is 1 in every matrix built here.
        float elements[16];

        void identity();
        // Rotation by angle about the axis (x, y, z), normalised when longer than 1e-6.
        // Applied to row vectors it turns points clockwise seen from the positive end of
        // the axis: the opposite sense to rotationZ and Vec3f::rotateZ.
        void rotation(float x, float y, float z, float angle);
        // Counter-clockwise about z.
        void rotationZ(float angle);
        // The rotation carrying the direction of from onto that of to; false when either
        // cannot be normalised. Parallel or opposite directions give the identity.
        bool rotationVecVec(const Vec3f& from, const Vec3f& to);

        void translate(const Vec3f& v);
        // Adds (x, y, z) times the linear part to the translation.
        void translateLocal(float x, float y, float z);
        void translateLocalInv(const Vec3f& v);

        // The least-squares similarity transform (rotation, uniform scale, translation)
        // carrying each from[i] towards to[i]; sqsum, when not null, receives the sum of
        // the squared residual distances. False (identity, sqsum 0) when count < 1.
        bool bestFit(int count, const Vec3f* from, const Vec3f* to, float* sqsum);
    };
}
