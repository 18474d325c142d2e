// AffineMatrix and affineToTransformation: the 2D affine map that fits a template's drawing
// onto a monomer drawn in full, and its reading as a placement (rotation, uniform scale,
// shift, at most one mirror) for the collapse of expanded monomers into template atoms.
#pragma once

#include <array>

#include "molecule/transformation.h"

namespace velmor
{
    // Rows (a, b, tx) and (c, d, ty): a point (x, y) maps to (a x + b y + tx, c x + d y + ty).
    using AffineMatrix = std::array<std::array<float, 3>, 2>;

    // Fills the rotation, scale, shift and flip of transform from the matrix, using the
    // transformation's tolerances; false when the matrix is no uniform scaling with a
    // rotation and at most one mirror (transform is then left as it was).
    bool affineToTransformation(Transformation& transform, const AffineMatrix& matrix);
}
