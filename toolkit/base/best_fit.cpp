#include "base/best_fit.h"

namespace velmor
{
    void bestFitScatter(int count, const Vec3f* points, Vec3f& centroid, Matr3x3d& scatter)
    {
        Vec3f sum;
        for (int i = 0; i < count; i++)
            sum += points[i];
        centroid = sum * (1.0f / count);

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
        scatter.e00 = s[0][0];
        scatter.e01 = s[0][1];
        scatter.e02 = s[0][2];
        scatter.e10 = s[1][0];
        scatter.e11 = s[1][1];
        scatter.e12 = s[1][2];
        scatter.e20 = s[2][0];
        scatter.e21 = s[2][1];
        scatter.e22 = s[2][2];
    }
}
