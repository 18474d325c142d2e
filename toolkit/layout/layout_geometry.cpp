/*
 * Supplies independent numeric helpers: a ray test against a segment, sines and cosines for fixed
 * turns, and two closure equations for regular curves. The turn helpers round the angle to float,
 * evaluate in double and round again; that order is part of the result and must be kept.
 */
#include "layout/layout_geometry.h"

#include <cmath>

using namespace velmor;

namespace
{
    const float RAY_EPS = 1e-4f;
}

void velmor::quarterTurnSinCos(int r, float& sin, float& cos)
{
    const int RANGE = 8;
    struct Table
    {
        float sin[2 * RANGE + 1];
        float cos[2 * RANGE + 1];
        Table()
        {
            for (int k = -RANGE; k <= RANGE; k++)
            {
                const float angle = (float)(k * M_PI / 2);
                sin[k + RANGE] = (float)std::sin((double)angle);
                cos[k + RANGE] = (float)std::cos((double)angle);
            }
        }
    };
    static const Table table;
    if (r < -RANGE || r > RANGE)
    {
        // Same expression as in the table, so results do not depend on which path serves r. The
        // float angle is not exactly pi/2, so cos for r = 1 is a tiny non-zero value.
        const float angle = (float)(r * M_PI / 2);
        sin = (float)std::sin((double)angle);
        cos = (float)std::cos((double)angle);
        return;
    }
    sin = table.sin[r + RANGE];
    cos = table.cos[r + RANGE];
}

void velmor::rotateSixthTurn(Vec2f& v)
{
    static const float sin = (float)std::sin((double)1.0471976f);
    static const float cos = (float)std::cos((double)1.0471976f);
    v.rotate(sin, cos);
}

int velmor::rayCrossesSegment(float dx, float dy, const Vec2f& origin, const Vec2f& q1, const Vec2f& q2, bool report_ends)
{
    // Determinant of origin + r * d = q1 + t * (q2 - q1); near zero means parallel. For origin (0,
    // 0), d (1, 0), q1 (2, -1), q2 (2, 1): f = -2, t = 0.5, r = 2, a crossing.
    const float f = (q1.y - q2.y) * dx - (q1.x - q2.x) * dy;
    if (std::fabs(f) >= RAY_EPS)
    {
        const float t = ((q1.y - origin.y) * dx - (q1.x - origin.x) * dy) / f;
        const float r = ((q1.y - q2.y) * (q1.x - origin.x) - (q1.y - origin.y) * (q1.x - q2.x)) / f;
        if (report_ends && (std::fabs(t) < RAY_EPS || std::fabs(t - 1) < RAY_EPS))
            return -1;
        return (r >= -RAY_EPS && t >= -RAY_EPS && t <= 1.0001f) ? 1 : 0;
    }

    // Parallel case: unless q1 lies on the ray's line, nothing can meet. Otherwise both ends
    // become multiples of the direction, which must not be zero.
    if (std::fabs((q1.x - origin.x) * dy - (q1.y - origin.y) * dx) > RAY_EPS)
        return 0;
    float lo, hi;
    if (std::fabs(dx) > RAY_EPS)
    {
        lo = (q1.x - origin.x) / dx;
        hi = (q2.x - origin.x) / dx;
    }
    else
    {
        lo = (q1.y - origin.y) / dy;
        hi = (q2.y - origin.y) / dy;
    }
    if (lo > hi)
    {
        const float swap = lo;
        lo = hi;
        hi = swap;
    }
    if (report_ends && std::fabs(lo) < RAY_EPS && std::fabs(hi) <= RAY_EPS)
        return -1;
    // Both ends lie behind the origin. Ends at -1 and 3 pass this test, since the segment then
    // covers the origin.
    if (lo <= -RAY_EPS && hi <= -RAY_EPS)
        return 0;
    return 1;
}

float velmor::curveEquationEven(float x, int m, float s)
{
    // For m = 1 and s = 1 the root is cos x = 0, the right angle of a square.
    float sum = (1 - s) / 2;
    for (int i = 1; i <= m; i++)
    {
        const float term = static_cast<float>(std::cos(static_cast<double>(i * x)));
        sum += (i % 2 == 0) ? term : -term;
    }
    return sum;
}

float velmor::curveEquationOdd(float x, int m, float s)
{
    // For m = 0 and s = 1 the root is sin(x / 2) = 1/2, so x is 60 degrees, an equilateral
    // triangle.
    float sum = -s / 2;
    for (int i = 0; i <= m; i++)
    {
        const float term = static_cast<float>(std::sin(static_cast<double>((2 * i + 1) * x / 2)));
        sum += (i % 2 == 0) ? term : -term;
    }
    return sum;
}
