/*
 * Fits or builds a plane and measures points against it. Both builders set a unit normal first,
 * then derive d from a point that must lie on the plane: the centroid or the line's origin.
 * Distance and projection depend on that unit length, since they never divide by it.
 */
#include "base/plane3f.h"

#include <cmath>

#include "base/best_fit.h"
#include "base/line3f.h"

namespace velmor
{
    Plane3f::Plane3f() : normal(0, 0, 1), d(0)
    {
    }

    bool Plane3f::bestFit(int count, const Vec3f* points, float* sqsum)
    {
        if (count < 1)
            return false;
        Matr3x3d scatter;
        Matr3x3d vectors;
        Vec3f centroid;
        bestFitScatter(count, points, centroid, scatter);
        scatter.eigenSystem(vectors);
        // The third eigenvector column becomes the normal, so the fit relies on eigenSystem
        // putting the axis of least spread last.
        normal.set(static_cast<float>(vectors.e02), static_cast<float>(vectors.e12), static_cast<float>(vectors.e22));
        d = -Vec3f::dot(normal, centroid);
        if (sqsum != nullptr)
        {
            float sum = 0;
            for (int i = 0; i < count; i++)
            {
                const float dist = distFromPoint(points[i]);
                sum += dist * dist;
            }
            *sqsum = sum;
        }
        return true;
    }

    bool Plane3f::byPointAndLine(const Vec3f& p, const Line3f& line)
    {
        Vec3f n = Vec3f::cross(p - line.origin, line.direction);
        if (!n.normalize())
            return false;
        normal = n;
        d = -Vec3f::dot(normal, line.origin);
        return true;
    }

    float Plane3f::distFromPoint(const Vec3f& p) const
    {
        return std::fabs(Vec3f::dot(normal, p) + d);
    }

    void Plane3f::projection(const Vec3f& p, Vec3f& out) const
    {
        // Subtracts the signed distance along the normal: with normal (0, 0, 1) and d = -2, the
        // point (1, 1, 5) moves by 3 to (1, 1, 2).
        out = p - normal * (Vec3f::dot(normal, p) + d);
    }
}
