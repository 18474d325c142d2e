// Small box helpers shared by the stages of the multi-step reaction detector.
#pragma once

#include <algorithm>
#include <vector>

#include "base/rect2f.h"
#include "base/vec2f.h"

namespace velmor
{
    namespace detector_boxes
    {
        inline Rect2f unite(const Rect2f& a, const Rect2f& b)
        {
            return Rect2f(Vec2f(std::min(a.left(), b.left()), std::min(a.bottom(), b.bottom())),
                          Vec2f(std::max(a.right(), b.right()), std::max(a.top(), b.top())));
        }

        // Euclidean distance from the point to the box; 0 inside or on it.
        inline float pointDistance(const Vec2f& p, const Rect2f& box)
        {
            const float dx = std::max({box.left() - p.x, 0.0f, p.x - box.right()});
            const float dy = std::max({box.bottom() - p.y, 0.0f, p.y - box.top()});
            return Vec2f(dx, dy).length();
        }

        // The closed outline left-top, left-bottom, right-bottom, right-top, left-top.
        inline std::vector<Vec2f> outline(const Rect2f& box)
        {
            return {Vec2f(box.left(), box.top()), Vec2f(box.left(), box.bottom()), Vec2f(box.right(), box.bottom()),
                    Vec2f(box.right(), box.top()), Vec2f(box.left(), box.top())};
        }
    }
}
