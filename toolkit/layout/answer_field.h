// AnswerField: the dynamic programme over closed lattice walks of one ring, used by the
// macrocycle layout. For every step count, accumulated rotation and turn state it keeps a
// TriangleLattice of the least penalty with which a walk obeying the ring's turn rules
// reaches each point, and recovers the walk behind a chosen end point.
#pragma once

#include <cstdint>
#include <vector>

#include "base/exception.h"
#include "layout/triangle_lattice.h"

namespace velmor
{
    // One state of a walk: rotation in sixths of a turn, direction of the last non-zero
    // turn (1 left, 0 right or none yet) and the lattice point.
    struct answer_point
    {
        int rot;
        int state;
        int x;
        int y;
    };

    class AnswerField
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "answer_field: ");

        // Tables beyond this size are not built (the walk table grows with the fourth
        // power of the ring size); the caller then keeps its polygon drawing.
        static constexpr long long MAX_CELL_BYTES = 48LL * 1024 * 1024;

        // The float argument is not used.
        AnswerField(int n, int target_x, int target_y, float, const int* vertex_weight, const int* vertex_stereo,
                    const int* edge_stereo);

        // False when the table would pass MAX_CELL_BYTES: nothing was allocated and fill
        // does nothing.
        bool isAllocated() const
        {
            return _allocated;
        }
        long long cellBytes() const
        {
            return _cell_bytes;
        }

        void fill();

        TriangleLattice& getLattice(int step, int rot, int state);
        uint16_t& get_field(int step, const answer_point& p);
        uint16_t& get_field(const answer_point& p);

        // path has n + 1 entries.
        void _restore_path(answer_point* path, const answer_point& end);

        static int score(AnswerField& field, const answer_point& p);
        static int _cmp_answer_points(answer_point& a, answer_point& b, void* field);
        // The order in which the macrocycle layout tries end points: ascending score, then
        // rotation, state, x and y.
        static bool endPointBefore(AnswerField& field, const answer_point& a, const answer_point& b);

        static const int DX[6];
        static const int DY[6];
        static int latticeDistance(int x, int y);

    private:
        int _index(int step, int rot, int state) const
        {
            return (step * step + rot + step) * 2 + state;
        }
        int _penalty(int g, int new_state) const;

        int _length;
        int _free_steps;
        std::vector<int> _vertex_weight;
        std::vector<int> _vertex_stereo;
        std::vector<int> _edge_stereo;
        std::vector<int> _turn_parity;
        std::vector<int> _cell_shift;
        std::vector<rectangle> _bounds;
        std::vector<TriangleLattice> _lattices;
        std::vector<unsigned char> _cells;
        TriangleLattice _void_lattice;
        long long _cell_bytes;
        bool _allocated;
    };
}
