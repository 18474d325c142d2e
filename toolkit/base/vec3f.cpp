/*
 * Does the arithmetic behind the 3D vector: lengths, products, normalising, angles, rotations and
 * matrix transforms. The rotations about x, y and z share one plane rotation, while a rotation
 * about a free axis builds a Transform3f and goes through the vector transform. The in-place
 * transforms pass the vector itself as the source, so the functions they call copy the source
 * before writing.
 */
#include "base/vec3f.h"

#include <cmath>

#include "base/transform3f.h"

namespace velmor
{
    namespace
    {
        // Turns the point (a, b) by angle about the origin, from the a axis towards b.
        void _rotateInPlane(float& a, float& b, float angle)
        {
            const float s = std::sin(angle);
            const float c = std::cos(angle);
            // Both results are taken from the old a and b before either is written, since a and b
            // refer to the vector's own fields. (1, 0) turned by pi/2 gives about (0, 1).
            const float aa = a * c - b * s;
            const float bb = b * c + a * s;
            a = aa;
            b = bb;
        }
    }

    float Vec3f::length() const
    {
        return std::sqrt(x * x + y * y + z * z);
    }

    float Vec3f::lengthSqr() const
    {
        return x * x + y * y + z * z;
    }

    float Vec3f::dot(const Vec3f& a, const Vec3f& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }

    Vec3f Vec3f::cross(const Vec3f& a, const Vec3f& b)
    {
        return Vec3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }

    float Vec3f::dist(const Vec3f& a, const Vec3f& b)
    {
        return (b - a).length();
    }

    float Vec3f::distSqr(const Vec3f& a, const Vec3f& b)
    {
        return (b - a).lengthSqr();
    }

    bool Vec3f::normalize()
    {
        const float l = x * x + y * y + z * z;
        // l is the squared length, so the limit stands for a length of 1e-6: (1e-7, 0, 0) gives
        // about 1e-14 and is refused before any division.
        if (l < 1e-12)
            return false;
        const float root = std::sqrt(l);
        x /= root;
        y /= root;
        z /= root;
        return true;
    }

    bool Vec3f::normalization(const Vec3f& v)
    {
        // Working on a copy leaves this vector unchanged when v is too short, and lets v be this
        // same vector.
        Vec3f copy = v;
        if (!copy.normalize())
            return false;
        *this = copy;
        return true;
    }

    bool Vec3f::angle(const Vec3f& a, const Vec3f& b, float& out)
    {
        const float la = a.length();
        const float lb = b.length();
        if (la < 1e-6 || lb < 1e-6)
            return false;
        // Rounding can put the quotient of (anti)parallel vectors just beyond 1; clamping
        // gives 0 or pi there instead of NaN.
        float c = dot(a, b) / (la * lb);
        if (c > 1)
            c = 1;
        else if (c < -1)
            c = -1;
        out = std::acos(c);
        return true;
    }

    void Vec3f::rotateX(float angle)
    {
        _rotateInPlane(y, z, angle);
    }

    void Vec3f::rotateY(float angle)
    {
        // The order z, x follows the cycle x, y, z, so a positive angle turns z towards x: (0, 0,
        // 1) by pi/2 becomes about (1, 0, 0).
        _rotateInPlane(z, x, angle);
    }

    void Vec3f::rotateZ(float angle)
    {
        _rotateInPlane(x, y, angle);
    }

    void Vec3f::rotate(const Vec3f& axis, float angle)
    {
        Transform3f t;
        t.rotation(axis.x, axis.y, axis.z, angle);
        transformVector(t);
    }

    void Vec3f::pointTransformation(const Vec3f& v, const Transform3f& t)
    {
        const float* m = t.elements;
        const Vec3f p = v;
        x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
        y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
        z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    }

    void Vec3f::vectorTransformation(const Vec3f& v, const Transform3f& t)
    {
        const float* m = t.elements;
        const Vec3f p = v;
        x = p.x * m[0] + p.y * m[4] + p.z * m[8];
        y = p.x * m[1] + p.y * m[5] + p.z * m[9];
        z = p.x * m[2] + p.y * m[6] + p.z * m[10];
    }

    void Vec3f::invVectorTransformation(const Vec3f& v, const Transform3f& t)
    {
        const float* m = t.elements;
        const Vec3f p = v;
        // Each sum runs over consecutive elements, where vectorTransformation steps by four; that
        // applies the transposed matrix.
        x = p.x * m[0] + p.y * m[1] + p.z * m[2];
        y = p.x * m[4] + p.y * m[5] + p.z * m[6];
        z = p.x * m[8] + p.y * m[9] + p.z * m[10];
    }

    void Vec3f::transformPoint(const Transform3f& t)
    {
        pointTransformation(*this, t);
    }

    void Vec3f::transformVector(const Transform3f& t)
    {
        vectorTransformation(*this, t);
    }

    void Vec3f::invTransformVector(const Transform3f& t)
    {
        invVectorTransformation(*this, t);
    }
}
