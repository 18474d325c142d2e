// Vec3f: a 3D point or vector in single precision: atom coordinates, stereo perception
// and the 3D constraints of queries. Transformations take a Transform3f (row vectors).
#pragma once

namespace velmor
{
    class Transform3f;

    struct Vec3f
    {
        Vec3f() : x(0), y(0), z(0)
        {
        }

        Vec3f(float xx, float yy, float zz) : x(xx), y(yy), z(zz)
        {
        }

        float x;
        float y;
        float z;

        void set(float xx, float yy, float zz)
        {
            x = xx;
            y = yy;
            z = zz;
        }

        Vec3f operator+(const Vec3f& a) const
        {
            return Vec3f(x + a.x, y + a.y, z + a.z);
        }

        Vec3f operator-(const Vec3f& a) const
        {
            return Vec3f(x - a.x, y - a.y, z - a.z);
        }

        Vec3f operator-() const
        {
            return Vec3f(-x, -y, -z);
        }

        Vec3f operator*(float s) const
        {
            return Vec3f(x * s, y * s, z * s);
        }

        Vec3f operator/(float s) const
        {
            return Vec3f(x / s, y / s, z / s);
        }

        Vec3f& operator+=(const Vec3f& a)
        {
            x += a.x;
            y += a.y;
            z += a.z;
            return *this;
        }

        Vec3f& operator-=(const Vec3f& a)
        {
            x -= a.x;
            y -= a.y;
            z -= a.z;
            return *this;
        }

        Vec3f& operator*=(float s)
        {
            x *= s;
            y *= s;
            z *= s;
            return *this;
        }

        bool operator==(const Vec3f& a) const
        {
            return x == a.x && y == a.y && z == a.z;
        }

        bool operator!=(const Vec3f& a) const
        {
            return !(*this == a);
        }

        float length() const;
        float lengthSqr() const;

        static float dot(const Vec3f& a, const Vec3f& b);
        static Vec3f cross(const Vec3f& a, const Vec3f& b);
        static float dist(const Vec3f& a, const Vec3f& b);
        static float distSqr(const Vec3f& a, const Vec3f& b);

        // False (vector unchanged) when x² + y² + z² < 1e-12.
        bool normalize();
        bool normalization(const Vec3f& v);

        // The angle between a and b in [0, pi]; false (out untouched) when either is
        // shorter than 1e-6.
        static bool angle(const Vec3f& a, const Vec3f& b, float& out);

        // Counter-clockwise seen from the positive end of the axis (float sine, cosine).
        void rotateX(float angle);
        void rotateY(float angle);
        void rotateZ(float angle);
        // Applies Transform3f::rotation(axis, angle) as a vector transform (clockwise seen
        // from the positive end of the axis).
        void rotate(const Vec3f& axis, float angle);

        // this = v transformed as a point, as a vector (no translation), and by the
        // transposed linear part (the inverse when that is a rotation). v may be *this.
        void pointTransformation(const Vec3f& v, const Transform3f& t);
        void vectorTransformation(const Vec3f& v, const Transform3f& t);
        void invVectorTransformation(const Vec3f& v, const Transform3f& t);

        void transformPoint(const Transform3f& t);
        void transformVector(const Transform3f& t);
        void invTransformVector(const Transform3f& t);
    };
}
