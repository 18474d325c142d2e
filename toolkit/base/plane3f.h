// Plane3f: the plane normal . x + d = 0 (unit normal), fitted by least squares through
// points or built from a point and a line; used by the 3D constraints of queries.
#pragma once

#include "base/vec3f.h"

namespace velmor
{
    class Line3f;

    class Plane3f
    {
    public:
        // Normal (0, 0, 1), d = 0.
        Plane3f();

        Vec3f normal;
        float d;

        // Normal the axis of least spread of the points (its sign is arbitrary), through
        // their centroid. sqsum, when not null, receives the sum of the squared distances
        // of the points from the plane. False (plane and sqsum untouched) when count < 1.
        bool bestFit(int count, const Vec3f* points, float* sqsum);
        // The plane through p and the line; false (plane unchanged) when p is on the line.
        bool byPointAndLine(const Vec3f& p, const Line3f& line);

        float distFromPoint(const Vec3f& p) const;
        // The foot of the perpendicular from p on the plane.
        void projection(const Vec3f& p, Vec3f& out) const;
    };
}
