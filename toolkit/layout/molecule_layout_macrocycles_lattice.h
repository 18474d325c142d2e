// MoleculeLayoutMacrocyclesLattice: draws one ring as a closed polygon of unit bonds. Small
// rings without trans bonds become regular polygons; any other ring is drawn from the best
// of its triangle-lattice walks (AnswerField), closed and smoothed, or from a crude circle
// drawing when no walk rates better. Used by the smart component layout, one object per ring.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "base/vec2f.h"
#include "layout/answer_field.h"

namespace velmor
{
    class RingDrawingMemo;

    class MoleculeLayoutMacrocyclesLattice
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "molecule_layout_macrocycles_lattice: ");

        // One candidate drawing as a polygon of its corners (ring vertex 0 and the vertices
        // at which the ring turns); the ring vertices between two corners lie evenly on the
        // edge joining them.
        class CycleLayout
        {
        public:
            VELMOR_DECLARE_ERROR(Error, "cycle_layout: ");

            CycleLayout();

            void copy(const CycleLayout& other);

            // From a lattice walk of n + 1 points.
            void init(const answer_point* path);
            // On a circle of circumference n; a value of 1 pushes the corner one bond outwards.
            void init(const int* values);

            float area() const;
            float perimeter() const;
            Vec2f getWantedVector(int i) const;
            void soft_move_vertex(int i, Vec2f v);
            void stright_move_chein(int i, Vec2f v);
            void stright_rotate_chein(int i, float angle);

            int vertex_count;
            Array<Vec2f> point;
            Array<int> rotate;
            Array<int> external_vertex_number;
            Array<int> edge_length;

            // The smoothing force on corner i (springs of rest length equal to the bond
            // counts, and the pull towards a 120 degree corner); degenerate when the corner
            // sits on a neighbour or on its target, and then the midpoint of its neighbours.
            Vec2f force(int i, bool& degenerate) const;
        };

        // A touching pair: a corner and a place on the polygon (integer part: the corner at
        // which the edge starts, fraction: the share of the way to the next corner).
        struct local_pair_id
        {
            int corner;
            float position;
        };

        explicit MoleculeLayoutMacrocyclesLattice(int n);

        void addVertexOutsideWeight(int i, int w);
        void setVertexEdgeParallel(int i, bool parallel);
        bool getVertexStereo(int i) const;
        void setEdgeStereo(int i, int stereo);
        void setVertexDrawn(int i, bool drawn);
        void setTargetAngle(int i, float angle);
        void setAngleImportance(int i, float importance);
        void setVertexAddedSquare(int i, float value);
        void setComponentFinish(int i, int j);

        // drawings, when given, is looked up before and filled after a lattice drawing.
        void doLayout(RingDrawingMemo* drawings = nullptr);
        const Vec2f& getPos(int i) const;

        void initCycleLayout(CycleLayout& layout) const;
        float preliminary_layout(CycleLayout& layout);
        float rating(CycleLayout& layout) const;
        int internalValue(CycleLayout& layout) const;
        bool is_period(CycleLayout& layout, int p) const;
        int period(CycleLayout& layout) const;

        void closing(CycleLayout& layout) const;
        void closingStep(CycleLayout& layout, int iteration, int k, bool rotation_mode, bool second_edge,
                         float factor) const;
        void smoothing(CycleLayout& layout) const;
        // The smoothing that follows closing, for closed polygons with the same corner
        // count side by side; each ends as smoothing alone leaves it.
        void smoothClosed(CycleLayout* const* layouts, int count) const;
        void smoothingStep(CycleLayout& layout, int i, float factor, Array<local_pair_id>& pairs) const;
        void updateTouchingPoints(Array<local_pair_id>& pairs, CycleLayout& layout) const;

        // Set by doLayout: whether a lattice drawing beat the preliminary one.
        bool usedLatticeDrawing() const
        {
            return _used_lattice;
        }
        int rotateLength() const
        {
            return rotate_length;
        }
        // Exposed for tests of the renumbering.
        void calculate_rotate_length();
        void rotate_cycle(int k);

    private:
        static const float SMOOTHING_MULTIPLIER;
        static const float CHANGE_FACTOR;

        // The step on corner i with the pairs of that corner only.
        void _smoothingStep(CycleLayout& layout, int i, float factor, const local_pair_id* pairs, int count) const;
        static void _rotate_ar_i(Array<int>& ar, Array<int>& tmp, int k);
        static void _rotate_ar_d(Array<float>& ar, Array<float>& tmp, int k);
        static void _rotate_ar_v(Array<Vec2f>& ar, Array<Vec2f>& tmp, int k);
        // doLayout of a ring that is not a small regular polygon, from its settings.
        void _drawOnLattice();
        void _writePositions(const CycleLayout& layout);
        // The circle drawing of preliminary_layout before its smoothing.
        void _preliminaryPolygon(CycleLayout& layout) const;
        void _drawRegularPolygon();
        void _equalizeBondLengths();
        void _projectBondLengths();
        void _turnSides(Array<int>& sides) const;
        bool _keepsTurnSides(const Array<int>& turns) const;

        int length;
        int rotate_length;
        Array<int> _vertex_weight;
        Array<int> _vertex_stereo;
        Array<int> _edge_stereo;
        Array<Vec2f> _positions;
        Array<float> _vertex_added_square;
        Array<int> _vertex_drawn;
        Array<int> _component_finish;
        Array<float> _target_angle;
        Array<float> _angle_importance;
        bool _used_lattice;
    };
}
