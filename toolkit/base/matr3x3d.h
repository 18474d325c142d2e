// Matr3x3d: a 3x3 matrix of doubles (eij is row i, column j) with the eigen-decomposition
// of symmetric matrices that the line, plane and superposition fits rest on.
#pragma once

#include "base/exception.h"

namespace velmor
{
    struct Vec3f;

    class Matr3x3d
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Matr3x3d: ");

        // All zero.
        Matr3x3d();

        double e00, e01, e02;
        double e10, e11, e12;
        double e20, e21, e22;

        void identity();
        void transpose();
        void getTransposed(Matr3x3d& out) const;
        // out = this x m; out may be this or m.
        void matrixMatrixMultiply(const Matr3x3d& m, Matr3x3d& out) const;
        // out = this x v (v a column), summed in double and stored as float.
        void matrixVectorMultiply(const Vec3f& v, Vec3f& out) const;

        // For a symmetric matrix: leaves it diagonal with the eigenvalues in descending
        // order (e00 >= e11 >= e22) and puts the matching unit eigenvectors into the
        // columns of vectors. Symmetric QR: a Householder reduction to tridiagonal form,
        // then implicit QR steps with the Wilkinson shift, at most 100 steps per
        // eigenvalue (no failure is reported when that runs out).
        void eigenSystem(Matr3x3d& vectors);

        // Takes every element from a (a[i][j] is row i, column j).
        void fromArray(const double a[3][3]);

    private:
        void _toArray(double a[3][3]) const;
    };
}
