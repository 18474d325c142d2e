/*
 * Computes lengths, rotations, signed angles, distances and intersections for points and vectors
 * in the plane. Positive angles and cross products run counter-clockwise with y pointing up, while
 * the rotateL overloads turn the other way. calc_angle chooses between an arc cosine and an arc
 * sine that share one short series, accurate only for moderate arguments. distSegmentSegment asks
 * segmentsIntersect first and falls back on point distances. Many thresholds are absolute, so
 * outcomes near them depend on the scale of the coordinates.
 */
#include "base/vec2f.h"

#include <cmath>

#include "base/vec3f.h"

namespace velmor
{
    namespace
    {
        const double PI = 3.14159265358979323846;

        // The factors of the arc sine series, term k: (2k - 1) / 2k for the power and
        // 1 / (2k + 1) for the sum, each the one correctly rounded double of its quotient
        // (folded at compile time instead of divided out on every call).
        struct AsinSeries
        {
            // Enough terms for |x| up to about 0.7071, where the first dropped term is near 1e-6.
            // Towards 1 the series converges slowly, so callers need to stay within that range.
            static constexpr int TERMS = 11;
            double ratio[TERMS + 1];
            double inverse[TERMS + 1];

            // Entry 0 is left at zero so that k can index directly. k = 1 gives 1/2 and 1/3, hence
            // the term x³ / 6.
            constexpr AsinSeries() : ratio(), inverse()
            {
                for (int k = 1; k <= TERMS; k++)
                {
                    ratio[k] = (2.0 * k - 1) / (2.0 * k);
                    inverse[k] = 1.0 / (2.0 * k + 1);
                }
            }
        };
        constexpr AsinSeries ASIN_SERIES;

        // The hypotenuse of (dx, dy): squares and sum in double (the squares of floats are
        // exact there), one correctly rounded square root, then rounding to float.
        float _hypot(float dx, float dy)
        {
            return static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
        }
    }

    float Vec2f::length() const
    {
        return _hypot(x, y);
    }

    float Vec2f::lengthSqr() const
    {
        return x * x + y * y;
    }

    float Vec2f::dot(const Vec2f& a, const Vec2f& b)
    {
        return a.x * b.x + a.y * b.y;
    }

    float Vec2f::cross(const Vec2f& a, const Vec2f& b)
    {
        return a.x * b.y - a.y * b.x;
    }

    float Vec2f::relativeCross(const Vec2f& a, const Vec2f& b) const
    {
        // Cross product with this point as the origin: positive when b lies counter-clockwise from
        // a as seen from here.
        return (a.x - x) * (b.y - y) - (a.y - y) * (b.x - x);
    }

    float Vec2f::triangleArea(const Vec2f& a, const Vec2f& b, const Vec2f& c)
    {
        // The cross product of two sides, which is twice the signed area: (0, 0), (1, 0), (0, 1)
        // gives 1, and swapping two corners gives -1.
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    }

    float Vec2f::dist(const Vec2f& a, const Vec2f& b)
    {
        return _hypot(b.x - a.x, b.y - a.y);
    }

    float Vec2f::distSqr(const Vec2f& a, const Vec2f& b)
    {
        const float d = dist(a, b);
        return d * d;
    }

    bool Vec2f::normalize()
    {
        const float l = x * x + y * y;
        // l is a squared length, so the limit is a length of 1e-6. The vector is left unchanged on
        // false.
        if (l < 1e-12)
            return false;
        const float root = std::sqrt(l);
        x /= root;
        y /= root;
        return true;
    }

    bool Vec2f::normalization(const Vec2f& v)
    {
        // Working on a copy keeps *this intact on failure and lets v be this same vector.
        Vec2f copy = v;
        if (!copy.normalize())
            return false;
        *this = copy;
        return true;
    }

    void Vec2f::projectZ(Vec2f& out, const Vec3f& w)
    {
        out.x = w.x;
        out.y = w.y;
    }

    void Vec2f::rotate(float angle)
    {
        rotate(static_cast<float>(std::sin(static_cast<double>(angle))),
               static_cast<float>(std::cos(static_cast<double>(angle))));
    }

    void Vec2f::rotate(float sin, float cos)
    {
        // Both results are computed before either is stored, since yy still needs the old x.
        const float xx = x * cos - y * sin;
        const float yy = x * sin + y * cos;
        x = xx;
        y = yy;
    }

    void Vec2f::rotate(const Vec2f& d)
    {
        // d stands for (cos, sin) of the turn, so it should have unit length; a longer d also
        // stretches the vector by its length.
        const float xx = x * d.x - y * d.y;
        const float yy = x * d.y + y * d.x;
        x = xx;
        y = yy;
    }

    void Vec2f::rotateL(float angle)
    {
        rotateL(static_cast<float>(std::sin(static_cast<double>(angle))),
                static_cast<float>(std::cos(static_cast<double>(angle))));
    }

    void Vec2f::rotateL(float sin, float cos)
    {
        // The sine terms have the opposite sign to rotate: a quarter turn takes (1, 0) to (0, -1).
        const float xx = x * cos + y * sin;
        const float yy = -x * sin + y * cos;
        x = xx;
        y = yy;
    }

    void Vec2f::rotateL(const Vec2f& d)
    {
        // Turns by the negative of d's own angle, so a unit d itself would land on (1, 0).
        const float xx = x * d.x + y * d.y;
        const float yy = -x * d.y + y * d.x;
        x = xx;
        y = yy;
    }

    void Vec2f::rotateAroundSegmentEnd(const Vec2f& a, const Vec2f& b, float angle)
    {
        // Turns a about b and stores the result here; the previous value of this point plays no
        // part.
        Vec2f d = a - b;
        d.rotate(angle);
        *this = b + d;
    }

    float Vec2f::tiltAngle() const
    {
        const float l = length();
        if (l < 1e-6)
            return 0;
        // |x| <= l always (the rounded root is never below |x|), so acos stays defined.
        const float a = std::acos(x / l);
        return y < 0 ? -a : a;
    }

    float Vec2f::tiltAngle2() const
    {
        const float l = length();
        if (l < 1e-6)
            return 0;
        // acos covers only the upper half plane. For y < 0 the angle is taken from a full turn, so
        // (0, -1) gives 3 pi / 2 where tiltAngle gives -pi / 2.
        const double a = std::acos(static_cast<double>(x / l));
        if (y < 0)
            return static_cast<float>(2 * PI - a);
        return static_cast<float>(a);
    }

    float Vec2f::calc_angle(const Vec2f& a, const Vec2f& b) const
    {
        // The signed angle at this point from the ray to a round to the ray to b, positive when
        // counter-clockwise.
        const Vec2f u = a - *this;
        const Vec2f v = b - *this;
        const float uu = u.x * u.x + u.y * u.y;
        const float vv = v.x * v.x + v.y * v.y;
        const double norm = std::sqrt(static_cast<double>(uu) * static_cast<double>(vv));
        const double dotp = static_cast<double>(u.x * v.x + u.y * v.y);
        const double crossp = static_cast<double>(u.x * v.y - u.y * v.x);
        const float h = static_cast<float>(dotp / norm);
        // Away from the axes the arc cosine is well conditioned; near them the arc sine of
        // the cross product is, so each quadrant uses the stable one.
        if (2 * h * h < 1)
        {
            const float angle = acos_stable(h);
            return crossp < 0 ? -angle : angle;
        }
        // Here |h| is at least about 0.7071, so the sine is at most about that and suits the
        // series. For u = (1, 0), v = (-1, 0.5), s is 0.464 and dotp is negative, so the result is
        // pi - 0.464 = 2.678; with v = (-1, -0.5) it is -2.678.
        const float s = asin_stable(static_cast<float>(crossp / norm));
        if (dotp >= 0)
            return s;
        if (crossp >= 0)
            return static_cast<float>(PI - s);
        return static_cast<float>(-PI - s);
    }

    float Vec2f::calc_angle_pos(const Vec2f& a, const Vec2f& b) const
    {
        const float angle = calc_angle(a, b);
        return angle < 0 ? angle + 6.2831855f : angle;
    }

    float Vec2f::asin_stable(float x)
    {
        const double xd = x;
        const double x2 = xd * xd;
        double power = xd;
        double sum = xd;
        for (int k = 1; k <= AsinSeries::TERMS; k++)
        {
            // power goes from term to term by one factor, so no power of x is computed afresh.
            power = (x2 * ASIN_SERIES.ratio[k]) * power;
            sum += power * ASIN_SERIES.inverse[k];
        }
        return static_cast<float>(sum);
    }

    float Vec2f::acos_stable(float x)
    {
        return static_cast<float>(PI / 2 - static_cast<double>(asin_stable(x)));
    }

    float Vec2f::distPointSegment(const Vec2f& p, const Vec2f& a, const Vec2f& b)
    {
        // A dot product of zero or less means the perpendicular from p meets the line at or before
        // a, so a is nearest. This also catches a == b, which keeps n below from having zero
        // length.
        if (dot(p - a, b - a) <= 0)
            return dist(p, a);
        if (dot(p - b, a - b) <= 0)
            return dist(p, b);
        // n is normal to the segment, and the gap between the projections of a and p on it is the
        // distance times |n|. For a = (0, 0), b = (2, 0), p = (1, 3), n = (0, 2) and 6 / 2 = 3.
        const Vec2f n(a.y - b.y, b.x - a.x);
        return std::fabs(dot(n, a) - dot(n, p)) / n.length();
    }

    bool Vec2f::segmentsIntersect(const Vec2f& a1, const Vec2f& a2, const Vec2f& b1, const Vec2f& b2)
    {
        const float eps = 0.001f;
        // The box tests are needed for segments on one line, where every cross product below is 0.
        // They part (0, 0)-(1, 0) from (2, 0)-(3, 0), since 2 > 1 + eps.
        if (std::fmin(b1.x, b2.x) > std::fmax(a1.x, a2.x) + eps || std::fmin(a1.x, a2.x) > std::fmax(b1.x, b2.x) + eps)
            return false;
        if (std::fmin(b1.y, b2.y) > std::fmax(a1.y, a2.y) + eps || std::fmin(a1.y, a2.y) > std::fmax(b1.y, b2.y) + eps)
            return false;
        const Vec2f da = a2 - a1;
        const Vec2f db = b2 - b1;
        // Equal signs put both ends of b on one side of the line through a. A product near 0
        // passes, so touching counts as intersecting.
        if (cross(da, b1 - a1) * cross(da, b2 - a1) >= 1e-6)
            return false;
        if (cross(db, a1 - b1) * cross(db, a2 - b1) >= 1e-6)
            return false;
        return true;
    }

    bool Vec2f::segmentsIntersectInternal(const Vec2f& a1, const Vec2f& a2, const Vec2f& b1, const Vec2f& b2)
    {
        const float eps = 0.001f;
        // The tolerance works the other way from segmentsIntersect: the boxes must overlap by at
        // least eps, which rules out exactly horizontal or vertical segments meeting only at their
        // ends.
        if (std::fmin(b1.x, b2.x) + eps > std::fmax(a1.x, a2.x) || std::fmin(a1.x, a2.x) + eps > std::fmax(b1.x, b2.x))
            return false;
        if (std::fmin(b1.y, b2.y) + eps > std::fmax(a1.y, a2.y) || std::fmin(a1.y, a2.y) + eps > std::fmax(b1.y, b2.y))
            return false;
        const Vec2f da = a2 - a1;
        const Vec2f db = b2 - b1;
        // Requires clearly opposite signs. An end lying on the other line gives a product of 0 and
        // is rejected, so a shared endpoint is no crossing.
        if (cross(da, b1 - a1) * cross(da, b2 - a1) >= -1e-6)
            return false;
        if (cross(db, a1 - b1) * cross(db, a2 - b1) >= -1e-6)
            return false;
        return true;
    }

    float Vec2f::distSegmentSegment(const Vec2f& a1, const Vec2f& a2, const Vec2f& b1, const Vec2f& b2)
    {
        if (segmentsIntersect(a1, a2, b1, b2))
            return 0;
        // When two segments do not cross, their shortest gap involves an endpoint of one of them,
        // so four point distances suffice.
        float d = distPointSegment(b2, a1, a2);
        d = std::fmin(d, distPointSegment(b1, a1, a2));
        d = std::fmin(d, distPointSegment(a2, b1, b2));
        d = std::fmin(d, distPointSegment(a1, b1, b2));
        return d;
    }

    bool Vec2f::intersection(const Vec2f& a1, const Vec2f& a2, const Vec2f& b1, const Vec2f& b2, Vec2f& out)
    {
        const Vec2f d = a2 - a1;
        const Vec2f e = b2 - b1;
        const float g = e.x * d.y - d.x * e.y;
        if (std::fabs(g) < 1e-6)
            return false;
        // t and s are the positions along a and b where a1 + d t = b1 + e s. Segments (0, 0)-(2,
        // 0) and (1, -1)-(1, 1) give g = -4, t = s = 0.5 and the point (1, 0). Hits at an end are
        // refused, and out is written only on success.
        const float t = (e.x * (b1.y - a1.y) - e.y * (b1.x - a1.x)) / g;
        if (std::fabs(t) < 1e-6 || std::fabs(t - 1) < 1e-6)
            return false;
        const float s = (d.x * (b1.y - a1.y) - (b1.x - a1.x) * d.y) / g;
        if (std::fabs(s) < 1e-6 || std::fabs(s - 1) < 1e-6 || t < 0 || t > 1 || s < 0 || s > 1)
            return false;
        out = a1 + d * t;
        return true;
    }

    Vec2f Vec2f::get_circle_center(const Vec2f& p1, const Vec2f& p2, const Vec2f& p3)
    {
        const Vec2f u = p2 - p1;
        const Vec2f v = p3 - p1;
        const float g = u.x * v.y - u.y * v.x;
        const float h = -(v.x * v.x + v.y * v.y) / 2;
        const float l = -(u.x * u.x + u.y * u.y) / 2;
        // The centre c (relative to p1) solves c . u = |u|² / 2 and c . v = |v|² / 2.
        if (std::fabs(g) >= 1e-6)
            return Vec2f(p1.x + (u.y * h - v.y * l) / g, p1.y + (v.x * l - u.x * h) / g);
        // Nearly collinear points have no usable circle, so the midpoint of p2 and p3 stands in.
        return Vec2f((p2.x + p3.x) / 2, (p2.y + p3.y) / 2);
    }

    Vec2f Vec2f::get_circle_center(const Vec2f& p, const Vec2f& q, float angle)
    {
        // The centre sits on the perpendicular bisector of pq at |pq| / 2 x cot(angle / 2)
        // from the midpoint; cot(angle / 2) = tan((pi - angle) / 2).
        const float t = static_cast<float>(std::tan((PI - static_cast<double>(angle)) / 2));
        // left points to the left of the way from p to q, so an angle below pi puts the centre
        // there and one above pi, with t negative, on the right. For (0, 0), (2, 0) and pi / 2, t
        // = 1 and the centre is (1, 1).
        const Vec2f chord = q - p;
        const Vec2f left(-chord.y, chord.x);
        return Vec2f((p.x + q.x) / 2 + left.x * t / 2, (p.y + q.y) / 2 + left.y * t / 2);
    }
}
