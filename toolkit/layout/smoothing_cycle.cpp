/*
 * Relaxes a closed ring of points in place by gradient descent, trading segment lengths against
 * the angles at the points. Segment i joins points i and i + 1, the last one wrapping to point 0.
 * Each step sums the pulls on all points from the same positions, caps the total and only then
 * moves them. Points, angles and segments are borrowed, so they must outlive the object.
 */
#include "layout/smoothing_cycle.h"

#include <cmath>
#include <utility>

using namespace velmor;

namespace
{
    int sign(float v)
    {
        return v > 0 ? 1 : (v < 0 ? -1 : 0);
    }

    float lengthOf(const Vec2f& v)
    {
        return v.length();
    }

    // dE/dL of E = (L/t - 1)^2 for L >= t and (t/L - 1)^2 below.
    float lengthEnergyDerivative(float len, float t)
    {
        if (len >= t)
            return 2 * (len / t - 1) / t;
        // Squeezing costs far more than stretching: with t = 1, a length of 0.5 gives -8 while a
        // length of 2 gives 2.
        return -2 * (t / len - 1) * t / (len * len);
    }
}

// No target lengths are set, and the size of -1 makes _gradient_step return at once.
SmoothingCycle::SmoothingCycle(Array<Vec2f>& points, Array<float>& target_angle)
    : _size(-1), _points(&points), _target_angle(&target_angle), _segments(nullptr)
{
}

SmoothingCycle::SmoothingCycle(Array<Vec2f>& points, Array<float>& target_angle, const Array<int>& lengths, int n)
    : _size(n), _points(&points), _target_angle(&target_angle), _segments(nullptr)
{
    for (int i = 0; i < n; i++)
        _target_length.push((float)lengths.at(i));
}

SmoothingCycle::SmoothingCycle(Array<Vec2f>& points, Array<float>& target_angle,
                               PtrArray<MoleculeLayoutSmoothingSegment>& segments)
    : _size(segments.size()), _points(&points), _target_angle(&target_angle), _segments(&segments)
{
    for (int i = 0; i < _size; i++)
        _target_length.push(segments[i].getLength());
}

SmoothingCycle::SmoothingCycle(SmoothingCycle&& other) noexcept
    : _size(other._size), _points(other._points), _target_angle(other._target_angle), _segments(other._segments),
      _target_length(std::move(other._target_length))
{
}

Vec2f SmoothingCycle::get_center(int i) const
{
    if (_segments != nullptr)
        return (*_segments)[i].getCenter();
    return ((*_points)[i] + (*_points)[(i + 1) % _size]) * 0.5f;
}

float SmoothingCycle::get_radius(int i) const
{
    if (_segments != nullptr)
        return (*_segments)[i].get_radius();
    return Vec2f::dist((*_points)[i], (*_points)[(i + 1) % _size]) * 0.5f;
}

bool SmoothingCycle::is_simple_component(int i) const
{
    return _segments == nullptr || (*_segments)[i].get_layout_component_number() == -1;
}

float SmoothingCycle::_weight(int i) const
{
    // A segment with a layout component number other than -1 holds its length five times as
    // strongly.
    return (_segments != nullptr && !is_simple_component(i)) ? 5.0f : 1.0f;
}

Vec2f SmoothingCycle::_get_len_derivative(Vec2f v, float target, bool)
{
    const float len = lengthOf(v);
    // Coinciding points give no direction to push in, and dividing by len would fail.
    if (len <= 0)
        return Vec2f(0, 0);
    // v runs from the moved point to its neighbour, hence the minus sign. For v = (2, 0) and
    // target 1 the result is (-2, 0); the step subtracts it, which draws the point towards the
    // neighbour.
    return v * (-lengthEnergyDerivative(len, target) / len);
}

Vec2f SmoothingCycle::_get_angle_derivative(Vec2f l, Vec2f r, float target, bool)
{
    const float ll = lengthOf(l), lr = lengthOf(r);
    const float P = ll * lr;
    if (P <= 0)
        return Vec2f(0, 0);
    const float dot = Vec2f::dot(l, r);
    const float crs = Vec2f::cross(l, r);
    const float cosv = dot / P;
    const float sinv = crs / P;
    float theta;
    Vec2f dtheta;
    // The inverse function is chosen to keep its derivative bounded: acos divides by |sin|, here
    // above 0.86, and the other branch divides by |cos|, there at least 0.5.
    if (std::fabs(cosv) < 0.5f)
    {
        theta = (float)std::acos((double)cosv) * (float)sign(crs);
        const Vec2f inner = (r - l) * P - (l * (lr * lr) - r * (ll * ll)) * (dot / P);
        dtheta = inner * (-(1.0f / std::sqrt(1 - cosv * cosv)) * (float)sign(crs) / (P * P));
    }
    else
    {
        // asin reaches only a quarter turn either way, so obtuse angles are folded back: 150
        // degrees has sine 0.5, asin gives 30, and the negative cosine turns that into 180 - 30.
        // The clamp keeps rounding from leaving asin's domain.
        theta = (float)std::asin((double)std::max(-1.0f, std::min(1.0f, sinv)));
        if (cosv < 0 && theta > 0)
            theta = (float)M_PI - theta;
        else if (cosv < 0)
            theta = -(float)M_PI - theta;
        const Vec2f sum = l + r;
        const Vec2f v(sum.y, -sum.x);
        const Vec2f inner = v * P - (l * (lr * lr) - r * (ll * ll)) * (crs / P);
        dtheta = inner * ((1.0f / std::sqrt(std::max(1e-12f, 1 - sinv * sinv))) * (float)sign(dot) / (P * P));
    }
    return dtheta * (2 * (theta - target));
}

void SmoothingCycle::_gradient_step(float coef, Array<local_pair_ii>&, bool)
{
    const int n = _size;
    if (n <= 0)
        return;
    Array<Vec2f>& p = *_points;
    // Collected apart from the points, so that a point moved early cannot affect the pull on a
    // later one.
    Array<Vec2f> change;
    change.expandFill(n, Vec2f(0, 0));
    for (int i = 0; i < n; i++)
    {
        const int j = (i + 1) % n;
        const int h = (i - 1 + n) % n;
        change[i] += _get_len_derivative(p[j] - p[i], _target_length[i], false) * _weight(i);
        // The segment before point i carries index h, so its length and weight are taken from
        // there.
        change[i] += _get_len_derivative(p[h] - p[i], _target_length[h], false) * _weight(h);
    }
    for (int i = 0; i < n; i++)
    {
        const int j = (i + 1) % n;
        const int h = (i - 1 + n) % n;
        const float t = (*_target_angle)[i];
        // Targets are interior angles, while the derivative works on the turn between successive
        // segments: an interior 120 degrees is a turn of 60. Points meant to be straight get no
        // angle pull.
        if (std::fabs(t - (float)M_PI) > 0.01f)
            change[i] += _get_angle_derivative(p[i] - p[h], p[j] - p[i], (float)M_PI - t, false);
    }
    if (_segments != nullptr)
        for (int i = 0; i < n; i++)
            for (int k = i + 2; k < n; k++)
            {
                // Neighbouring segments share a point and cannot be parted; k starts at i + 2 for
                // that reason, and k - i == n - 1 is the pair that meets across the wrap.
                if (k - i == n - 1 || is_simple_component(i) || is_simple_component(k))
                    continue;
                const Vec2f ci = get_center(i), ck = get_center(k);
                if (Vec2f::dist(ci, ck) < get_radius(i) + get_radius(k) + 1.0f)
                {
                    // As the change is subtracted at the end, these signs drive the two segments
                    // apart.
                    const Vec2f u = (ci - ck) * 0.5f;
                    change[k] += u;
                    change[(k + 1) % n] += u;
                    change[i] -= u;
                    change[(i + 1) % n] -= u;
                }
            }
    double total = 0;
    for (int i = 0; i < n; i++)
        total += (double)change[i].x * change[i].x + (double)change[i].y * change[i].y;
    const float norm = (float)std::sqrt(total);
    // Scales the whole change, not each point, so its direction is kept and one step moves the
    // points by at most coef in total.
    if (norm > 1)
        for (int i = 0; i < n; i++)
            change[i] *= 1.0f / norm;
    for (int i = 0; i < n; i++)
        p[i] -= change[i] * coef;
}

void SmoothingCycle::_do_smoothing(int)
{
    Array<local_pair_ii> pairs;
    // With the cap in _gradient_step, the shrinking factors sum to less than 10, which bounds the
    // travel of the whole run.
    float coef = 1.0f;
    for (int k = 0; k < 100; k++)
    {
        _gradient_step(coef, pairs, false);
        coef *= 0.9f;
    }
}
