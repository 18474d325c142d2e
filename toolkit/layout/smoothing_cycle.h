// SmoothingCycle: the closed chain of rotation points of a ring cut into segments, with the
// target length of each segment and the target angle at each point, and the gradient step
// that pulls lengths and angles towards them. Used by the smart graph's segment smoothing.
#pragma once

#include "base/array.h"
#include "base/ptr_array.h"
#include "base/vec2f.h"
#include "layout/molecule_layout_smoothing_segment.h"

namespace velmor
{
    // Two segment indices.
    struct local_pair_ii
    {
        int left;
        int right;
    };

    class SmoothingCycle
    {
    public:
        SmoothingCycle(Array<Vec2f>& points, Array<float>& target_angle);
        SmoothingCycle(Array<Vec2f>& points, Array<float>& target_angle, const Array<int>& lengths, int n);
        SmoothingCycle(Array<Vec2f>& points, Array<float>& target_angle,
                       PtrArray<MoleculeLayoutSmoothingSegment>& segments);
        SmoothingCycle(SmoothingCycle&& other) noexcept;

        Vec2f get_center(int i) const;
        float get_radius(int i) const;
        float get_length(int i) const
        {
            return _target_length.at(i);
        }
        bool is_simple_component(int i) const;

        // The pair array and the flag are not read.
        void _gradient_step(float coef, Array<local_pair_ii>& pairs, bool flag);
        // 100 gradient steps, the step factor shrinking by 0.9 after each.
        void _do_smoothing(int);

        // Gradient of (theta - target)^2 with theta the signed angle from l to r, for a point
        // on which l depends with +1 and r with -1.
        static Vec2f _get_angle_derivative(Vec2f l, Vec2f r, float target, bool flag);
        static Vec2f _get_len_derivative(Vec2f v, float target, bool flag);

        int size() const
        {
            return _size;
        }

    private:
        float _weight(int i) const;

        int _size;
        // Not owned.
        Array<Vec2f>* _points;
        Array<float>* _target_angle;
        PtrArray<MoleculeLayoutSmoothingSegment>* _segments;
        Array<float> _target_length;
    };
}
