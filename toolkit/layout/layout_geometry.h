// Free geometric helpers of the layout: the ray test behind every outside test, the two
// equations whose roots give the angles of a regular curve between fixed ends, and inline
// or table-backed forms of Vec2f distances and turns that give the very same bits.
#pragma once

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/vec2f.h"

namespace velmor
{
    // Ray origin + r * (dx, dy), r >= 0, against the segment q1 - q2 (tolerance 1e-4):
    // 1 crosses, 0 misses, -1 passes through an end when report_ends is set.
    int rayCrossesSegment(float dx, float dy, const Vec2f& origin, const Vec2f& q1, const Vec2f& q2, bool report_ends);

    // Vec2f::dist(a, b) bit for bit, inline for the inner loops of the smoothing and the
    // fault counts (squares and sum in double, one rounded square root, then float).
    inline float exactDist(const Vec2f& a, const Vec2f& b)
    {
        const double dx = static_cast<double>(b.x - a.x);
        const double dy = static_cast<double>(b.y - a.y);
#if defined(__SSE2__)
        // The same correctly rounded root, without the error-number check that std::sqrt
        // keeps for negative arguments (a sum of squares is never negative).
        __m128d sum = _mm_set_sd(dx * dx + dy * dy);
        return static_cast<float>(_mm_cvtsd_f64(_mm_sqrt_sd(sum, sum)));
#else
        return static_cast<float>(std::sqrt(dx * dx + dy * dy));
#endif
    }

    // The sine and cosine with which Vec2f::rotate(r * pi / 2) turns a vector, bit for bit;
    // those of small turn counts come from a table made once.
    void quarterTurnSinCos(int r, float& sin, float& cos);

    // v.rotate(1.0471976f) (a sixth of a turn, the lattice's step), bit for bit, with the
    // sine and cosine computed once.
    void rotateSixthTurn(Vec2f& v);

    // Closure condition of a regular curve with an even number 2m of inner vertices whose
    // ends are s bond lengths apart, as a function of the vertex angle x.
    float curveEquationEven(float x, int m, float s);
    // The same for 2m + 1 inner vertices.
    float curveEquationOdd(float x, int m, float s);
}
