/*
 * Rotates a point about the origin and then adds the shift, so the shift is measured in cluster
 * axes and is not itself turned.
 */
#include "layout/haptic_placement.h"

#include <cmath>

using namespace velmor;

Vec2f HapticPlacement::turn(const Vec2f& p) const
{
    if (angle == 0)
        return p;
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    return Vec2f(p.x * c - p.y * s, p.x * s + p.y * c);
}

Vec2f HapticPlacement::apply(const Vec2f& p) const
{
    return turn(p) + shift;
}
