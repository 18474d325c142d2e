/*
 * Averages the points in float, then sums the products of their offsets from that rounded mean in
 * double, so the scatter belongs to the very centroid the caller receives.
 */
#include "base/best_fit.h"

namespace velmor
{
    void bestFitScatter(int count, const Vec3f* points, Vec3f& centroid, Matr3x3d& scatter)
    {
        Vec3f sum;
        for (int i = 0; i < count; i++)
            sum += points[i];
        centroid = sum * (1.0f / count);

        // Points (0,0,0) and (2,0,0) give centroid (1,0,0) and s[0][0] = 2, the rest 0.
        double s[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        for (int i = 0; i < count; i++)
        {
            const double p[3] = {static_cast<double>(points[i].x) - centroid.x,
                                 static_cast<double>(points[i].y) - centroid.y,
                                 static_cast<double>(points[i].z) - centroid.z};
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    s[r][c] += p[r] * p[c];
        }
        scatter.fromArray(s);
    }
}
