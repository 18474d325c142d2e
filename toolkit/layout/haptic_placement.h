// HapticPlacement: the rigid move (rotation, then shift) that puts one component of a
// haptic complex into its cluster's frame; the haptic layout computes it and the layout
// graph applies it when it copies and measures placed components.
#pragma once

#include "base/vec2f.h"

namespace velmor
{
    struct HapticPlacement
    {
        // -1 while the body belongs to no cluster yet.
        int cluster = -1;
        // Radians, counter-clockwise.
        float angle = 0;
        Vec2f shift;

        HapticPlacement() = default;
        HapticPlacement(int c, float a, Vec2f s) : cluster(c), angle(a), shift(s)
        {
        }

        // An angle of exactly 0 only shifts, so unmoved bodies keep their coordinates bit for bit.
        Vec2f apply(const Vec2f& p) const;
        // The rotation alone (no shift).
        Vec2f turn(const Vec2f& p) const;
    };
}
