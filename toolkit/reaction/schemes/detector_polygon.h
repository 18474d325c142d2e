// The polygon operations of the multi-step reaction detector: clipping a polygon by a
// convex one and the area of a polygon. A polygon is a list of points taken as closed:
// its edges are (p[i], p[(i+1) mod n]), so a repeated closing point adds only an edge of
// length zero.
#pragma once

#include <vector>

#include "base/vec2f.h"

namespace velmor
{
    using DetectorPolygon = std::vector<Vec2f>;

    // Sutherland-Hodgman: subject clipped edge by edge of clip. A point counts as inside an
    // edge b->c when it lies on it or to its right (y up), so only a clockwise clip polygon
    // keeps anything. An empty clip polygon returns subject unchanged.
    DetectorPolygon clipPolygon(const DetectorPolygon& subject, const DetectorPolygon& clip);

    // |sum of cross(p[i], p[i+1])| / 2; 0 for an empty list.
    float polygonArea(const DetectorPolygon& polygon);
}
