// MoleculeLayoutSmoothingSegment: one rigid piece of a ring cut at its rotation points, used
// by the smart graph's segment smoothing. Its vertices keep fixed positions in a frame in
// which the start point is (0, 0) and the finish point (1, 0); moving the two rotation
// points moves, turns and stretches the piece.
#pragma once

#include "base/array.h"
#include "base/vec2f.h"

namespace velmor
{
    class MoleculeLayoutGraphSmart;

    class MoleculeLayoutSmoothingSegment
    {
    public:
        // The rotation points live in points, which may grow while segments exist: the
        // segment keeps the indices of its start and finish, not pointers.
        MoleculeLayoutSmoothingSegment(MoleculeLayoutGraphSmart& graph, Array<Vec2f>& points, int start_index,
                                       int finish_index);
        MoleculeLayoutSmoothingSegment(MoleculeLayoutSmoothingSegment&& other) noexcept;

        Vec2f getPosition(int v) const;
        Vec2f _getPosition(Vec2f q) const;
        Vec2f getCenter() const;
        Vec2f getIntCenter() const
        {
            return _center;
        }
        Vec2f getIntPosition(int v) const
        {
            return _relative_pos.at(v);
        }
        float getLength() const
        {
            return _length;
        }
        // Stretch pull: k (length - current) / current, k = 5 for a piece with more than two
        // vertices, else 1.
        float getLengthCoef() const;
        float get_radius() const
        {
            return _radius * _length;
        }
        float get_square() const
        {
            return _square;
        }
        int get_start() const
        {
            return _start;
        }
        int get_finish() const
        {
            return _finish;
        }
        int get_layout_component_number() const
        {
            return _layout_component_number;
        }
        bool is_start(int v) const
        {
            return v == _start;
        }
        bool is_finish(int v) const
        {
            return v == _finish;
        }
        bool isVertexUp(int v) const
        {
            return _relative_pos.at(v).y > 0;
        }

        float get_min_x() const;
        float get_max_x() const;
        float get_min_y() const;
        float get_max_y() const;

        float calc_radius(Vec2f q) const;
        // Mirrors the piece across its chord; the centre keeps its value.
        void inverse();
        void shiftStartBy(Vec2f d);
        void shiftFinishBy(Vec2f d);
        void updateStartFinish();
        void set_layout_component_number(int number)
        {
            _layout_component_number = number;
        }
        // a and b are vertices of the parent smart graph.
        void set_start_finish_number(int a, int b);
        void calculate_square();
        bool can_touch_to(const MoleculeLayoutSmoothingSegment& other) const;

        MoleculeLayoutGraphSmart& graph() const
        {
            return *_graph;
        }
        const Vec2f& startPoint() const
        {
            return _points->at(_start_index);
        }
        const Vec2f& finishPoint() const
        {
            return _points->at(_finish_index);
        }

    private:
        float _length;
        Array<Vec2f> _relative_pos;
        int _finish;
        int _start;
        // Not owned.
        Array<Vec2f>* _points;
        int _start_index;
        int _finish_index;
        Vec2f _center;
        int _layout_component_number;
        float _square;
        float _radius;
        // Not owned.
        MoleculeLayoutGraphSmart* _graph;
    };
}
