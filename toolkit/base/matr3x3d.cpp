/*
 * Multiplies, transposes and diagonalizes 3x3 matrices, mostly on plain arrays that _toArray()
 * fills and fromArray() stores back. eigenSystem() applies a reflection where needed, then repeats
 * _qrStep() on a shrinking leading block and finally orders the result with _sortPair().
 * Reflection and rotations act on the working matrix from both sides and on v from the right, so
 * column i of v belongs to diagonal element i. The object itself is overwritten only at the end.
 */
#include "base/matr3x3d.h"

#include <cmath>
#include <utility>

#include "base/vec3f.h"

namespace velmor
{
    namespace
    {
        // Relative size below which a subdiagonal element counts as zero, and absolute
        // size below which a rotation or reflection is skipped.
        const double DEFLATION_EPS = 3e-15;
        const double TINY = 3e-16;
        const int MAX_STEPS = 100;

        void _multiply(const double a[3][3], const double b[3][3], double out[3][3])
        {
            // The product is built in a local array because out may be one of the factors, as in
            // _multiply(h, a, a); writing straight into out would spoil elements that later sums
            // still read.
            double r[3][3];
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    out[i][j] = r[i][j];
        }

        void _transposeOf(const double a[3][3], double out[3][3])
        {
            // Writes out directly, so a and out must be different arrays: in place, a[0][1] would
            // be overwritten before it is read for out[1][0].
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    out[i][j] = a[j][i];
        }

        // (c, s) such that the rotation of the QR step zeroes z against x.
        void _givens(double x, double z, double& c, double& s)
        {
            if (std::fabs(z) < TINY)
            {
                c = 1;
                s = 0;
            }
            else if (std::fabs(z) > std::fabs(x))
            {
                // Dividing by the larger of the two keeps t within [-1, 1]. For x = 3, z = 4: t =
                // -0.75, s = 0.8, c = -0.6, and the lower row becomes s * x + c * z = 2.4 - 2.4 =
                // 0.
                const double t = -x / z;
                s = 1 / std::sqrt(1 + t * t);
                c = s * t;
            }
            else
            {
                const double t = -z / x;
                c = 1 / std::sqrt(1 + t * t);
                s = c * t;
            }
        }

        // One implicit QR step with the Wilkinson shift on rows and columns 0..j.
        void _qrStep(double a[3][3], double v[3][3], int j)
        {
            // The shift mu is the eigenvalue of the trailing 2x2 block that lies nearer to
            // a[j][j]. For the block (5, 2; 2, 2), delta = 1.5 and b = 2 give mu = 2 - 4 / (1.5 +
            // 2.5) = 1; the other eigenvalue is 6. The middle branch also keeps delta = 0 with b =
            // 0 from dividing by zero.
            const double delta = (a[j - 1][j - 1] - a[j][j]) / 2;
            const double b = a[j][j - 1];
            double mu;
            if (delta > 0)
                mu = a[j][j] - b * b / (delta + std::sqrt(delta * delta + b * b));
            else if (std::fabs(delta) < DEFLATION_EPS)
                mu = a[j][j] - std::fabs(b);
            else
                mu = a[j][j] + b * b / (std::sqrt(delta * delta + b * b) - delta);

            int k = 0;
            double x = a[0][0] - mu;
            double z = a[1][0];
            if (j == 2 && (std::fabs(a[0][0]) + std::fabs(a[1][1])) * DEFLATION_EPS > std::fabs(a[1][0]))
            {
                k = 1;
                x = a[1][1] - mu;
                z = a[2][1];
            }
            for (; k < j; k++)
            {
                double c, s;
                _givens(x, z, c, s);
                double g[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
                // g turns the plane of rows k and k + 1. Using gt on the left and g on the right
                // keeps the eigenvalues and the symmetry of a.
                g[k][k] = c;
                g[k + 1][k + 1] = c;
                g[k][k + 1] = s;
                g[k + 1][k] = -s;
                double gt[3][3];
                _transposeOf(g, gt);
                _multiply(gt, a, a);
                _multiply(a, g, a);
                _multiply(v, g, v);
                if (k + 1 < j)
                {
                    // Chase the bulge the rotation left below the subdiagonal.
                    x = a[k + 1][k];
                    z = a[k + 2][k];
                }
            }
        }

        void _sortPair(double a[3][3], double v[3][3], int i, int j)
        {
            if (a[i][i] >= a[j][j])
                return;
            // Exchanging just the diagonal values is enough because eigenSystem() has already
            // cleared the other elements; the columns of v move along to stay matched.
            std::swap(a[i][i], a[j][j]);
            for (int r = 0; r < 3; r++)
                std::swap(v[r][i], v[r][j]);
        }
    }

    Matr3x3d::Matr3x3d() : e00(0), e01(0), e02(0), e10(0), e11(0), e12(0), e20(0), e21(0), e22(0)
    {
    }

    void Matr3x3d::identity()
    {
        e00 = e11 = e22 = 1;
        e01 = e02 = e10 = e12 = e20 = e21 = 0;
    }

    void Matr3x3d::transpose()
    {
        std::swap(e01, e10);
        std::swap(e02, e20);
        std::swap(e12, e21);
    }

    void Matr3x3d::getTransposed(Matr3x3d& out) const
    {
        double a[3][3];
        double t[3][3];
        _toArray(a);
        _transposeOf(a, t);
        out.fromArray(t);
    }

    void Matr3x3d::matrixMatrixMultiply(const Matr3x3d& m, Matr3x3d& out) const
    {
        double a[3][3];
        double b[3][3];
        double r[3][3];
        _toArray(a);
        m._toArray(b);
        _multiply(a, b, r);
        out.fromArray(r);
    }

    void Matr3x3d::matrixVectorMultiply(const Vec3f& v, Vec3f& out) const
    {
        const double x = v.x;
        const double y = v.y;
        const double z = v.z;
        out.set(static_cast<float>(e00 * x + e01 * y + e02 * z), static_cast<float>(e10 * x + e11 * y + e12 * z),
                static_cast<float>(e20 * x + e21 * y + e22 * z));
    }

    void Matr3x3d::eigenSystem(Matr3x3d& vectors)
    {
        double a[3][3];
        double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        _toArray(a);

        // Householder reflection on column 0 making the matrix tridiagonal.
        if (std::fabs(a[2][0]) >= TINY)
        {
            const double d = a[1][0];
            // r takes the sign opposite to d so that d - r adds magnitudes and cannot cancel. For
            // a[1][0] = 3, a[2][0] = 4: r = -5, k = 1.6, q = 0.5, and h turns (3, 4) into (-5, 0).
            double r = std::sqrt(a[1][0] * a[1][0] + a[2][0] * a[2][0]);
            if (d >= 0)
                r = -r;
            const double k = (r - d) / r;
            const double q = a[2][0] / (d - r);
            const double h[3][3] = {{1, 0, 0}, {0, 1 - k, -k * q}, {0, -k * q, 1 - k * q * q}};
            _multiply(h, a, a);
            _multiply(a, h, a);
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    v[i][j] = h[i][j];
        }

        int j = 2;
        int steps = 0;
        while (steps < MAX_STEPS)
        {
            const double sub = std::fabs(a[j][j - 1]);
            // An exactly zero element is negligible too, also between zero diagonal
            // elements, where the relative test alone would never deflate.
            if ((std::fabs(a[j - 1][j - 1]) + std::fabs(a[j][j])) * DEFLATION_EPS > sub || sub == 0)
            {
                // Row j is now decoupled, so work goes on with the smaller leading block, and the
                // step count restarts for the next eigenvalue.
                j--;
                steps = 0;
                if (j == 0)
                    break;
                continue;
            }
            _qrStep(a, v, j);
            steps++;
        }

        // What is left off the diagonal is rounding noise (or, after an unconverged run,
        // the best there is); the result is stated as diagonal.
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                if (r != c)
                    a[r][c] = 0;

        // Three exchanges order any three values: 1, 2, 3 becomes 2, 1, 3, then 2, 3, 1, then 3,
        // 2, 1.
        _sortPair(a, v, 0, 1);
        _sortPair(a, v, 1, 2);
        _sortPair(a, v, 0, 1);

        fromArray(a);
        // Written last, so passing this matrix as vectors would lose the eigenvalues.
        vectors.fromArray(v);
    }

    void Matr3x3d::_toArray(double a[3][3]) const
    {
        a[0][0] = e00;
        a[0][1] = e01;
        a[0][2] = e02;
        a[1][0] = e10;
        a[1][1] = e11;
        a[1][2] = e12;
        a[2][0] = e20;
        a[2][1] = e21;
        a[2][2] = e22;
    }

    void Matr3x3d::fromArray(const double a[3][3])
    {
        e00 = a[0][0];
        e01 = a[0][1];
        e02 = a[0][2];
        e10 = a[1][0];
        e11 = a[1][1];
        e12 = a[1][2];
        e20 = a[2][0];
        e21 = a[2][1];
        e22 = a[2][2];
    }
}
