// Rect2f: an axis-aligned rectangle (left, bottom, right, top) for the boxes of drawing
// objects, molecules and layout items; y grows upwards.
#pragma once

#include "base/vec2f.h"

namespace velmor
{
    class Rect2f
    {
    public:
        // The all-zero rectangle.
        Rect2f() : _left(0), _bottom(0), _right(0), _top(0)
        {
        }

        // The box spanned by two corners, whichever corners they are.
        Rect2f(const Vec2f& a, const Vec2f& b)
            : _left(a.x < b.x ? a.x : b.x), _bottom(a.y < b.y ? a.y : b.y), _right(a.x < b.x ? b.x : a.x),
              _top(a.y < b.y ? b.y : a.y)
        {
        }

        float left() const
        {
            return _left;
        }

        float bottom() const
        {
            return _bottom;
        }

        float right() const
        {
            return _right;
        }

        float top() const
        {
            return _top;
        }

        float width() const
        {
            return _right - _left;
        }

        float height() const
        {
            return _top - _bottom;
        }

        Vec2f leftBottom() const
        {
            return Vec2f(_left, _bottom);
        }

        Vec2f rightTop() const
        {
            return Vec2f(_right, _top);
        }

        Vec2f center() const
        {
            return Vec2f((_left + _right) / 2, (_bottom + _top) / 2);
        }

    private:
        float _left;
        float _bottom;
        float _right;
        float _top;
    };
}
