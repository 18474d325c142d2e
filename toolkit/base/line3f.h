// Line3f: a line in 3D (origin and unit direction), fitted by least squares through
// points; the 3D constraints of query molecules measure distances to it.
#pragma once

#include "base/vec3f.h"

namespace velmor
{
    class Line3f
    {
    public:
        // Origin (0, 0, 0), direction (0, 0, 1).
        Line3f();

        Vec3f origin;
        Vec3f direction;

        // Origin the centroid, direction the principal axis of the points (its sign is
        // arbitrary). sqsum, when not null, receives the sum of the squared distances of
        // the points from the line. False (line and sqsum untouched) when count < 1.
        bool bestFit(int count, const Vec3f* points, float* sqsum);

        // Distance of p from the line; the direction is taken as unit length.
        float distFromPoint(const Vec3f& p) const;
    };
}
