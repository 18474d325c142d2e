/*
 * Fits a line by taking the eigenvector of the largest eigenvalue of the points' scatter matrix as
 * its direction. The optional error sum comes from distFromPoint(), so origin and direction must
 * be final before it runs.
 */
#include "base/line3f.h"

#include <cmath>

#include "base/best_fit.h"

namespace velmor
{
    Line3f::Line3f() : origin(0, 0, 0), direction(0, 0, 1)
    {
    }

    bool Line3f::bestFit(int count, const Vec3f* points, float* sqsum)
    {
        // With no points the centroid would be 0/0; callers report the count themselves,
        // this only keeps NaN out of the line.
        if (count < 1)
            return false;
        Matr3x3d scatter;
        Matr3x3d vectors;
        bestFitScatter(count, points, origin, scatter);
        scatter.eigenSystem(vectors);
        direction.set(static_cast<float>(vectors.e00), static_cast<float>(vectors.e10),
                      static_cast<float>(vectors.e20));
        // Rounding to float disturbs the unit length that distFromPoint() relies on.
        direction.normalize();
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

    float Line3f::distFromPoint(const Vec3f& p) const
    {
        const Vec3f v = p - origin;
        // Removes the part of v along the line: for direction (0, 0, 1) and v = (3, 4, 7) that
        // leaves (3, 4, 0), length 5.
        return (v - direction * Vec3f::dot(direction, v)).length();
    }
}
