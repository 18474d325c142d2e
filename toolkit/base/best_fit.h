// The centroid and scatter matrix of a 3D point set: the common first step of the
// least-squares line and plane fits (Line3f, Plane3f).
#pragma once

#include "base/matr3x3d.h"
#include "base/vec3f.h"

namespace velmor
{
    // centroid = the float mean (float sum times the float 1 / count); scatter(i, j) =
    // the sum of (p - c)_i (p - c)_j with the centred coordinates in double, not divided
    // by the count. count must be at least 1.
    void bestFitScatter(int count, const Vec3f* points, Vec3f& centroid, Matr3x3d& scatter);
}
