/*
 * Builds and edits 4x4 matrices for row vectors and finds the similarity transform that best lays
 * one point set over another. bestFit centres both sets, then derives a rotation u in double,
 * through _collinearRotation when both sets lie on lines and through two matched axis triples
 * otherwise. Scale is computed from u, and translation from both, so that order matters. The
 * helpers hold u in column convention (u times v), while elements holds the transpose, hence the
 * swapped indices where one is copied into the other.
 */
#include "base/transform3f.h"

#include <cmath>

#include "base/array.h"
#include "base/line3f.h"
#include "base/matr3x3d.h"

namespace velmor
{
    namespace
    {
        // Length below which a rotation axis is used as given.
        const float AXIS_EPS = 1e-6f;
        // Eigenvalue and collinearity threshold of the superposition (a float constant).
        const double FIT_EPS = 2e-6f;

        struct Vec3d
        {
            double x, y, z;
        };

        double _dot(const Vec3d& a, const Vec3d& b)
        {
            return a.x * b.x + a.y * b.y + a.z * b.z;
        }

        Vec3d _cross(const Vec3d& a, const Vec3d& b)
        {
            return Vec3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        }

        // Scales v to length 1. A squared length under 1e-12, that is a length under 1e-6, returns
        // false and leaves v unchanged; bestFit uses this to notice a missing second direction.
        bool _normalize(Vec3d& v)
        {
            const double l = _dot(v, v);
            if (l < 1e-12)
                return false;
            const double root = std::sqrt(l);
            v.x /= root;
            v.y /= root;
            v.z /= root;
            return true;
        }

        // A unit vector perpendicular to the unit vector v.
        Vec3d _perpendicular(const Vec3d& v)
        {
            // Crossing with the axis v is least aligned with keeps the result well away
            // from zero length.
            Vec3d axis{0, 0, 0};
            if (std::fabs(v.x) <= std::fabs(v.y) && std::fabs(v.x) <= std::fabs(v.z))
                axis.x = 1;
            else if (std::fabs(v.y) <= std::fabs(v.z))
                axis.y = 1;
            else
                axis.z = 1;
            // For v = (0, 0, 1) ties go to the earlier axis, so x is chosen and the product is (0,
            // 1, 0).
            Vec3d p = _cross(v, axis);
            _normalize(p);
            return p;
        }

        Vec3d _column(const double m[3][3], int c)
        {
            return Vec3d{m[0][c], m[1][c], m[2][c]};
        }

        Vec3d _apply(const double m[3][3], const Vec3d& v)
        {
            return Vec3d{m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                         m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
        }

        void _setIdentity(double u[3][3])
        {
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    u[r][c] = (r == c) ? 1 : 0;
        }

        // u = b1 a1' + b2 a2' + b3 a3'.
        void _outerSum(const Vec3d a[3], const Vec3d b[3], double u[3][3])
        {
            // With a and b both orthonormal, u carries each a[i] onto b[i], because the products
            // with the other two a vanish.
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    u[r][c] = 0;
            for (int i = 0; i < 3; i++)
            {
                const double bv[3] = {b[i].x, b[i].y, b[i].z};
                const double av[3] = {a[i].x, a[i].y, a[i].z};
                for (int r = 0; r < 3; r++)
                    for (int c = 0; c < 3; c++)
                        u[r][c] += bv[r] * av[c];
            }
        }

        void _fromMatrix(const Matr3x3d& r, double m[3][3])
        {
            m[0][0] = r.e00;
            m[0][1] = r.e01;
            m[0][2] = r.e02;
            m[1][0] = r.e10;
            m[1][1] = r.e11;
            m[1][2] = r.e12;
            m[2][0] = r.e20;
            m[2][1] = r.e21;
            m[2][2] = r.e22;
        }

        // The rotation (column convention) between two collinear point sets. The fitted
        // line directions have arbitrary signs, so the target direction is first turned to
        // run the same way as the points' order along it; a half turn about a
        // perpendicular axis covers directions that are then opposite, where
        // rotationVecVec would give the identity.
        void _collinearRotation(int count, const Array<Vec3d>& f, const Array<Vec3d>& t, Vec3f fromDir, Vec3f toDir,
                                double u[3][3])
        {
            const Vec3d df{fromDir.x, fromDir.y, fromDir.z};
            const Vec3d dt{toDir.x, toDir.y, toDir.z};
            // Sums, over the pairs, the product of the two positions along their lines. Positions
            // -1, 1 against 1, -1 give -2: the points run in opposite order, so toDir is flipped
            // before the rotation is built.
            double correlation = 0;
            for (int i = 0; i < count; i++)
                correlation += _dot(f[i], df) * _dot(t[i], dt);
            if (correlation < 0)
                toDir = -toDir;

            Transform3f r;
            if (Vec3f::dot(fromDir, toDir) < -0.999999f)
            {
                // A half turn about any axis square to the line reverses it, so neither the sign
                // of p nor the sense of the angle matters.
                const Vec3d p = _perpendicular(df);
                r.rotation(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                           3.14159265f);
            }
            else
                r.rotationVecVec(fromDir, toDir);
            // Transform3f holds the transposed (row-vector) form.
            for (int row = 0; row < 3; row++)
                for (int c = 0; c < 3; c++)
                    u[row][c] = r.elements[c * 4 + row];
        }
    }

    Transform3f::Transform3f()
    {
        identity();
    }

    void Transform3f::identity()
    {
        // The multiples of 5 (0, 5, 10 and 15) are the diagonal.
        for (int i = 0; i < 16; i++)
            elements[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }

    void Transform3f::rotation(float x, float y, float z, float angle)
    {
        const float s = std::sin(angle);
        const float c = std::cos(angle);
        const float length = std::sqrt(x * x + y * y + z * z);
        if (length > AXIS_EPS)
        {
            x /= length;
            y /= length;
            z /= length;
        }
        float* m = elements;
        // Rodrigues' formula for a unit axis. About z by 90 degrees, s = 1 and c = 0 give m[1] =
        // -1, so (1, 0, 0) goes to (0, -1, 0). The whole matrix is replaced, including any
        // translation it held.
        m[0] = x * x + (1 - x * x) * c;
        m[1] = (1 - c) * x * y - s * z;
        m[2] = (1 - c) * x * z + s * y;
        m[3] = 0;
        m[4] = (1 - c) * x * y + s * z;
        m[5] = y * y + (1 - y * y) * c;
        m[6] = (1 - c) * y * z - s * x;
        m[7] = 0;
        m[8] = (1 - c) * x * z - s * y;
        m[9] = (1 - c) * y * z + s * x;
        m[10] = z * z + (1 - z * z) * c;
        m[11] = 0;
        m[12] = m[13] = m[14] = 0;
        m[15] = 1;
    }

    void Transform3f::rotationZ(float angle)
    {
        const float s = std::sin(angle);
        const float c = std::cos(angle);
        for (int i = 0; i < 16; i++)
            elements[i] = 0;
        // Row 0 is where the x axis lands: (c, s, 0), which at 90 degrees is (0, 1, 0). Any
        // earlier translation has been zeroed above.
        elements[0] = c;
        elements[1] = s;
        elements[4] = -s;
        elements[5] = c;
        elements[10] = 1;
        elements[15] = 1;
    }

    bool Transform3f::rotationVecVec(const Vec3f& from, const Vec3f& to)
    {
        Vec3f f;
        Vec3f t;
        // A false return comes before any write to elements, so the matrix keeps its old value.
        if (!f.normalization(from) || !t.normalization(to))
            return false;
        // The length of this product is the sine of the angle between f and t. It vanishes for
        // parallel and opposite directions alike, and then it defines no axis.
        Vec3f axis = Vec3f::cross(f, t);
        if (!axis.normalize())
        {
            identity();
            return true;
        }
        // Rounding can push d slightly past 1 or -1, where acos yields NaN, so both ends are cut
        // off first. From x to y, d = 0 gives an angle of -pi/2 about z, which carries (1, 0, 0)
        // onto (0, 1, 0).
        const float d = Vec3f::dot(f, t);
        float angle;
        if (d > 0.999999f)
            angle = 0;
        else if (d < -0.999999f)
            angle = -3.1415927f;
        else
            angle = -std::acos(d);
        // rotation() turns clockwise; the negated angle makes it carry from onto to.
        rotation(axis.x, axis.y, axis.z, angle);
        return true;
    }

    void Transform3f::translate(const Vec3f& v)
    {
        // Shifts the transformed point, so the linear part does not act on v.
        elements[12] += v.x;
        elements[13] += v.y;
        elements[14] += v.z;
    }

    void Transform3f::translateLocal(float x, float y, float z)
    {
        const float* m = elements;
        // Equivalent to moving a point by (x, y, z) before transforming it, since (p + v)M = pM +
        // vM. m aliases elements, but only the linear part is read and only the translation
        // written, so the lines can update in place.
        elements[12] += x * m[0] + y * m[4] + z * m[8];
        elements[13] += x * m[1] + y * m[5] + z * m[9];
        elements[14] += x * m[2] + y * m[6] + z * m[10];
    }

    void Transform3f::translateLocalInv(const Vec3f& v)
    {
        // Undoes translateLocal with the same v, up to rounding, provided the linear part has not
        // changed in between.
        translateLocal(-v.x, -v.y, -v.z);
    }

    // Kabsch's superposition with a uniform scale.
    bool Transform3f::bestFit(int count, const Vec3f* from, const Vec3f* to, float* sqsum)
    {
        if (count < 1)
        {
            // No points: the centroids would be 0/0. Leave a harmless identity behind.
            identity();
            if (sqsum != nullptr)
                *sqsum = 0;
            return false;
        }

        // Centring removes translation from the problem: in a least-squares fit the centroid of
        // from lands on the centroid of to, whatever the rotation and scale. The sums are kept in
        // double to limit rounding over many points.
        Vec3d cf{0, 0, 0};
        Vec3d ct{0, 0, 0};
        for (int i = 0; i < count; i++)
        {
            cf.x += from[i].x;
            cf.y += from[i].y;
            cf.z += from[i].z;
            ct.x += to[i].x;
            ct.y += to[i].y;
            ct.z += to[i].z;
        }
        cf = Vec3d{cf.x / count, cf.y / count, cf.z / count};
        ct = Vec3d{ct.x / count, ct.y / count, ct.z / count};

        Array<Vec3d> f;
        Array<Vec3d> t;
        f.resize(count);
        t.resize(count);
        for (int i = 0; i < count; i++)
        {
            f[i] = Vec3d{from[i].x - cf.x, from[i].y - cf.y, from[i].z - cf.z};
            t[i] = Vec3d{to[i].x - ct.x, to[i].y - ct.y, to[i].z - ct.z};
        }

        double u[3][3];
        float scale = 1;
        _setIdentity(u);

        // A single point fixes neither turn nor size: u stays the identity and scale 1, so the
        // result is the plain shift ct - cf.
        if (count > 1)
        {
            // R = sum t_i f_i' (rows from `to`, columns from `from`).
            double r[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
            for (int i = 0; i < count; i++)
            {
                const double tv[3] = {t[i].x, t[i].y, t[i].z};
                const double fv[3] = {f[i].x, f[i].y, f[i].z};
                for (int row = 0; row < 3; row++)
                    for (int c = 0; c < 3; c++)
                        r[row][c] += tv[row] * fv[c];
            }
            Matr3x3d rm;
            rm.fromArray(r);
            Matr3x3d rt;
            rm.getTransposed(rt);
            // W = R'R is symmetric and its eigenvectors lie in the space of from. The code below
            // relies on w.e00 holding the largest eigenvalue afterwards, with its vector in column
            // 0 and the next one in column 1.
            Matr3x3d w;
            rt.matrixMatrixMultiply(rm, w);
            Matr3x3d vectors;
            w.eigenSystem(vectors);

            // When either set shrinks to one point R is zero. The identity and scale 1 then stand,
            // and the division num / den, which would be 0 / 0 for coinciding from points, is not
            // reached.
            if (w.e00 > FIT_EPS)
            {
                Line3f lineFrom;
                Line3f lineTo;
                float sqFrom = 0;
                float sqTo = 0;
                lineFrom.bestFit(count, from, &sqFrom);
                lineTo.bestFit(count, to, &sqTo);
                // Both residuals must be small. A single collinear set goes through the general
                // branch, which has its own fallback for b[1].
                if (sqFrom < FIT_EPS && sqTo < FIT_EPS)
                    _collinearRotation(count, f, t, lineFrom.direction, lineTo.direction, u);
                else
                {
                    double va[3][3];
                    _fromMatrix(vectors, va);
                    Vec3d a[3] = {_column(va, 0), _column(va, 1), {0, 0, 0}};
                    // b[i] = R a[i]. Because the a[i] are eigenvectors of R'R, the two b are
                    // perpendicular, and the squared length of b[0] is the eigenvalue already
                    // found above 2e-6, so it can be normalised.
                    Vec3d b[3] = {_apply(r, a[0]), _apply(r, a[1]), {0, 0, 0}};
                    _normalize(b[0]);
                    // A rank-one R (one set collinear, the other not) gives no second
                    // direction; any perpendicular one keeps U a rotation.
                    if (!_normalize(b[1]))
                        b[1] = _perpendicular(b[0]);
                    // The third axes come from cross products rather than from R, which makes both
                    // triples right-handed and gives u determinant 1. A mirror-image set therefore
                    // gets a rotation, not a reflection.
                    a[2] = _cross(a[0], a[1]);
                    b[2] = _cross(b[0], b[1]);
                    _outerSum(a, b, u);
                }

                // For a fixed u, the sum of |t - s uf|² is least at s = sum(t . uf) / sum(uf .
                // uf). From positions -1, 1 and to positions -2, 2 along matching lines give 4 / 2
                // = 2.
                float num = 0;
                float den = 0;
                for (int i = 0; i < count; i++)
                {
                    const Vec3d uf = _apply(u, f[i]);
                    num += static_cast<float>(_dot(t[i], uf));
                    den += static_cast<float>(_dot(uf, uf));
                }
                scale = num / den;
            }
        }

        // The translation ct - scale * u cf is what brings the centroids together, so it needs the
        // final u and scale.
        const Vec3d ucf = _apply(u, cf);
        for (int row = 0; row < 3; row++)
            for (int c = 0; c < 3; c++)
                elements[row * 4 + c] = static_cast<float>(scale * u[c][row]);
        elements[3] = elements[7] = elements[11] = 0;
        elements[12] = static_cast<float>(ct.x - scale * ucf.x);
        elements[13] = static_cast<float>(ct.y - scale * ucf.y);
        elements[14] = static_cast<float>(ct.z - scale * ucf.z);
        elements[15] = 1;

        if (sqsum != nullptr)
        {
            // Has to follow the writes to elements, as the points are moved by *this. The sum thus
            // measures the float matrix the caller receives, not the double solution behind it.
            float sum = 0;
            for (int i = 0; i < count; i++)
            {
                Vec3f p;
                p.pointTransformation(from[i], *this);
                sum += Vec3f::distSqr(p, to[i]);
            }
            *sqsum = sum;
        }
        return true;
    }
}
