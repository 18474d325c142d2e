/*
 * Clips one polygon by another and measures areas. clipPolygon passes the subject through each
 * clip edge in turn, asking _insideEdge about every point and _intersection for the points where
 * the outline crosses the edge; polygonArea can then measure the result.
 */
#include "reaction/schemes/detector_polygon.h"

#include <cmath>

namespace velmor
{
    namespace
    {
        bool _insideEdge(const Vec2f& b, const Vec2f& c, const Vec2f& q)
        {
            // When b and c coincide the cross product is 0 and everything counts as inside, so a
            // repeated closing point in the clip polygon removes nothing.
            return b.relativeCross(c, q) <= 0;
        }

        // Where the segment prev-q meets the line through b and c; prev itself when the two
        // are (nearly) parallel.
        Vec2f _intersection(const Vec2f& prev, const Vec2f& q, const Vec2f& b, const Vec2f& c)
        {
            const float den = (c.y - b.y) * (q.x - prev.x) - (c.x - b.x) * (q.y - prev.y);
            if (std::fabs(den) < 1e-6f)
                return prev;
            // For prev (0,0), q (2,0), b (1,1), c (1,-1): den = -4, the numerator is -2, t = 0.5,
            // and the result is (1,0).
            const float t = ((b.x - prev.x) * (c.y - b.y) - (b.y - prev.y) * (c.x - b.x)) / den;
            return prev + (q - prev) * t;
        }
    }

    DetectorPolygon clipPolygon(const DetectorPolygon& subject, const DetectorPolygon& clip)
    {
        DetectorPolygon current = subject;
        const size_t n = clip.size();
        for (size_t i = 0; i < n && !current.empty(); i++)
        {
            const Vec2f& b = clip[i];
            const Vec2f& c = clip[(i + 1) % n];
            DetectorPolygon next;
            next.reserve(current.size() + 2);
            // Starting from the last point covers the closing edge; the loop condition guarantees
            // that there is one.
            Vec2f prev = current.back();
            bool prevInside = _insideEdge(b, c, prev);
            for (const Vec2f& q : current)
            {
                const bool inside = _insideEdge(b, c, q);
                if (inside)
                {
                    if (!prevInside)
                        next.push_back(_intersection(prev, q, b, c));
                    next.push_back(q);
                }
                else if (prevInside)
                    next.push_back(_intersection(prev, q, b, c));
                prev = q;
                prevInside = inside;
            }
            current.swap(next);
        }
        return current;
    }

    float polygonArea(const DetectorPolygon& polygon)
    {
        const size_t n = polygon.size();
        float sum = 0;
        for (size_t i = 0; i < n; i++)
            sum += Vec2f::cross(polygon[i], polygon[(i + 1) % n]);
        // The absolute value makes the area independent of the winding direction.
        return std::fabs(sum) / 2;
    }
}
