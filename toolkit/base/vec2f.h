// Vec2f: a 2D point or vector in single precision, for drawing coordinates and the 2D
// layout, with the toolkit's plane geometry (angles, rotations, segment tests).
// Where a step is done in double precision that is stated; it changes the last bits.
#pragma once

#include "base/exception.h"

namespace velmor
{
    struct Vec3f;

    struct Vec2f
    {
        VELMOR_DECLARE_ERROR(Error, "Vec2f: ");

        Vec2f() : x(0), y(0)
        {
        }

        Vec2f(float xx, float yy) : x(xx), y(yy)
        {
        }

        float x;
        float y;

        void set(float xx, float yy)
        {
            x = xx;
            y = yy;
        }

        Vec2f operator+(const Vec2f& a) const
        {
            return Vec2f(x + a.x, y + a.y);
        }

        Vec2f operator-(const Vec2f& a) const
        {
            return Vec2f(x - a.x, y - a.y);
        }

        Vec2f operator-() const
        {
            return Vec2f(-x, -y);
        }

        Vec2f operator*(float s) const
        {
            return Vec2f(x * s, y * s);
        }

        Vec2f operator/(float s) const
        {
            return Vec2f(x / s, y / s);
        }

        Vec2f& operator+=(const Vec2f& a)
        {
            x += a.x;
            y += a.y;
            return *this;
        }

        Vec2f& operator-=(const Vec2f& a)
        {
            x -= a.x;
            y -= a.y;
            return *this;
        }

        Vec2f& operator*=(float s)
        {
            x *= s;
            y *= s;
            return *this;
        }

        bool operator==(const Vec2f& a) const
        {
            return x == a.x && y == a.y;
        }

        bool operator!=(const Vec2f& a) const
        {
            return !(*this == a);
        }

        // Hypotenuse in double precision, rounded to float (as dist()).
        float length() const;
        float lengthSqr() const;

        static float dot(const Vec2f& a, const Vec2f& b);
        static float cross(const Vec2f& a, const Vec2f& b);
        // (a - this) x (b - this).
        float relativeCross(const Vec2f& a, const Vec2f& b) const;
        // Twice the signed area of the triangle; positive when a, b, c turn counter-clockwise.
        static float triangleArea(const Vec2f& a, const Vec2f& b, const Vec2f& c);
        static float dist(const Vec2f& a, const Vec2f& b);
        // dist(a, b) rounded to float, then squared in float.
        static float distSqr(const Vec2f& a, const Vec2f& b);

        // False (vector unchanged) when x² + y² < 1e-12.
        bool normalize();
        bool normalization(const Vec2f& v);

        static void projectZ(Vec2f& out, const Vec3f& w);

        // Counter-clockwise by angle radians (sine and cosine in double precision).
        void rotate(float angle);
        void rotate(float sin, float cos);
        // Complex multiplication by d: a rotation by d's angle when d is a unit vector.
        void rotate(const Vec2f& d);
        // The same three, clockwise.
        void rotateL(float angle);
        void rotateL(float sin, float cos);
        void rotateL(const Vec2f& d);
        // this = b + (a - b) turned counter-clockwise by angle.
        void rotateAroundSegmentEnd(const Vec2f& a, const Vec2f& b, float angle);

        // Direction in (-pi, pi]; 0 for a vector shorter than 1e-6.
        float tiltAngle() const;
        // Direction in [0, 2 pi); 0 for a vector shorter than 1e-6.
        float tiltAngle2() const;

        // Signed angle at this point from the direction to a to the direction to b,
        // counter-clockwise positive, in (-pi, pi]. A zero-length direction gives NaN.
        float calc_angle(const Vec2f& a, const Vec2f& b) const;
        // calc_angle moved into [0, 2 pi).
        float calc_angle_pos(const Vec2f& a, const Vec2f& b) const;

        // Arc sine and cosine by a fixed Maclaurin series: accurate well inside (-1, 1)
        // only, which is all calc_angle asks of them.
        static float asin_stable(float x);
        static float acos_stable(float x);

        static float distPointSegment(const Vec2f& p, const Vec2f& a, const Vec2f& b);
        // Touching end points and collinear overlaps count as intersecting.
        static bool segmentsIntersect(const Vec2f& a1, const Vec2f& a2, const Vec2f& b1, const Vec2f& b2);
        // Strict: each segment's ends lie strictly on opposite sides of the other's line.
        static bool segmentsIntersectInternal(const Vec2f& a1, const Vec2f& a2, const Vec2f& b1, const Vec2f& b2);
        static float distSegmentSegment(const Vec2f& a1, const Vec2f& a2, const Vec2f& b1, const Vec2f& b2);
        // A crossing strictly inside both segments (away from their end points); false for
        // parallel segments and for crossings at or beyond an end point.
        static bool intersection(const Vec2f& a1, const Vec2f& a2, const Vec2f& b1, const Vec2f& b2, Vec2f& out);

        // Centre of the circle through three points; the midpoint of p2 and p3 when the
        // points are collinear.
        static Vec2f get_circle_center(const Vec2f& p1, const Vec2f& p2, const Vec2f& p3);
        // Centre of the circle through p and q on which the chord pq subtends angle
        // (radians, 0 < angle < 2 pi) at the centre, the arc from p to q running
        // counter-clockwise: the centre lies left of p->q for angle < pi.
        static Vec2f get_circle_center(const Vec2f& p, const Vec2f& q, float angle);
    };
}
