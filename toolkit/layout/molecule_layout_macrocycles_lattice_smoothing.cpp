#include <algorithm>
#include <cmath>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "layout/layout_geometry.h"
#include "layout/layout_random.h"
#include "layout/molecule_layout_macrocycles_lattice.h"

using namespace velmor;

using CycleLayout = MoleculeLayoutMacrocyclesLattice::CycleLayout;

namespace
{
    const int SMOOTHING_SEED = 931170240;

    // One polygon under smoothing. Its steps are smoothingStep's with what stays fixed over
    // the loop taken out of them: each corner's neighbours, bond counts and turn, and each
    // touching pair's ends and weights (fixed between two pair updates). Every value is
    // computed by the same operations in the same order, so the drawing comes out bit for
    // bit the same.
    class SmoothingRun
    {
    public:
        SmoothingRun(CycleLayout& layout) : _layout(&layout)
        {
            const int L = layout.vertex_count;
            _corners.resize(L);
            for (int i = 0; i < L; i++)
            {
                Corner& c = _corners[i];
                c.prev = i == 0 ? L - 1 : i - 1;
                c.next = i + 1 == L ? 0 : i + 1;
                c.rotate = layout.rotate[i];
                c.lp = (float)layout.edge_length[c.prev];
                c.ln = (float)layout.edge_length[i];
                c.inv_sum = 1.0f / (c.ln + c.lp);
                quarterTurnSinCos(c.rotate, c.sin, c.cos);
            }
            _first_pair.resize(L + 1);
        }

        void updatePairs(const MoleculeLayoutMacrocyclesLattice& lattice)
        {
            const int L = _layout->vertex_count;
            // updateTouchingPoints lists the pairs corner by corner.
            lattice.updateTouchingPoints(_pairs, *_layout);
            _fixed_pairs.resize(_pairs.size());
            std::fill(_first_pair.begin(), _first_pair.end(), 0);
            for (int k = 0; k < _pairs.size(); k++)
            {
                const int base = (int)std::floor(_pairs[k].position);
                const float f = _pairs[k].position - (float)base;
                _fixed_pairs[k] = Pair{base % L, (base + 1) % L, 1 - f, f};
                _first_pair[_pairs[k].corner + 1]++;
            }
            for (int c = 0; c < L; c++)
                _first_pair[c + 1] += _first_pair[c];
        }

        void step(int i, float factor)
        {
            const float side_scale = (float)(1.0 / std::sqrt(12.0));
            const float root3 = std::sqrt(3.0f);
            Vec2f* point = _layout->point.ptr();
            const Corner& c = _corners[i];
            const Vec2f prev = point[c.prev];
            const Vec2f next = point[c.next];
            const Vec2f here = point[i];
            Vec2f target;
            if (c.rotate != 0)
            {
                const Vec2f side = (next - prev) * side_scale;
                const Vec2f turned(side.x * c.cos - side.y * c.sin, side.x * c.sin + side.y * c.cos);
                target = (prev + next) * 0.5f + turned;
            }
            else
                target = (next * c.lp + prev * c.ln) * c.inv_sum;
            const float dp = exactDist(prev, here);
            const float dn = exactDist(next, here);
            const float dt = exactDist(target, here);
            if (dp < 1e-4f || dn < 1e-4f || dt < 1e-4f)
            {
                point[i] = (prev + next) * 0.5f;
                return;
            }
            const float kt = c.rotate != 0 ? exactDist(prev, next) / root3 / dt - 1 : -1.0f;
            Vec2f force = (here - target) * kt + (here - next) * (c.ln / dn - 1) + (here - prev) * (c.lp / dp - 1);
            _addPairs(i, here, force, factor);
        }


        // The springs of corner i's touching pairs, then the move by the force.
        void _addPairs(int i, const Vec2f& here, Vec2f force, float factor)
        {
            Vec2f* point = _layout->point.ptr();
            for (int k = _first_pair[i]; k < _first_pair[i + 1]; k++)
            {
                const Pair& pair = _fixed_pairs[k];
                const Vec2f q = point[pair.from] * pair.w_from + point[pair.to] * pair.w_to;
                const float d = exactDist(here, q);
                force += (here - q) * ((1 - d) / d);
            }
            point[i] += force * factor;
        }

    private:
        friend class FourRuns;

        struct Corner
        {
            int prev;
            int next;
            int rotate;
            float lp;
            float ln;
            float inv_sum;
            float sin;
            float cos;
        };
        struct Pair
        {
            int from;
            int to;
            float w_from;
            float w_to;
        };

        CycleLayout* _layout;
        std::vector<Corner> _corners;
        Array<MoleculeLayoutMacrocyclesLattice::local_pair_id> _pairs;
        std::vector<Pair> _fixed_pairs;
        std::vector<int> _first_pair;
    };

#if defined(__SSE2__)
    __m128 select(__m128 mask, __m128 a, __m128 b)
    {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    }

    // Four lengths (x, y) as exactDist takes them: squares summed and rooted in double.
    __m128 roots(__m128 x, __m128 y)
    {
        const __m128d x_low = _mm_cvtps_pd(x), x_high = _mm_cvtps_pd(_mm_movehl_ps(x, x));
        const __m128d y_low = _mm_cvtps_pd(y), y_high = _mm_cvtps_pd(_mm_movehl_ps(y, y));
        const __m128d low = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(x_low, x_low), _mm_mul_pd(y_low, y_low)));
        const __m128d high = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(x_high, x_high), _mm_mul_pd(y_high, y_high)));
        return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
    }

    // The points of four polygons, one per lane, as their x and y parts.
    void gather(const Vec2f* const* points, int i, __m128& x, __m128& y)
    {
        auto pair = [&](int b) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&points[b][i]))); };
        const __m128 low = _mm_unpacklo_ps(pair(0), pair(1));
        const __m128 high = _mm_unpacklo_ps(pair(2), pair(3));
        x = _mm_movelh_ps(low, high);
        y = _mm_movehl_ps(high, low);
    }

    // Up to four polygons of one ring smoothed side by side, one per lane: the steps of all
    // four on the same corner are taken at once. Every lane does SmoothingRun::step's
    // operations in its order, the roots in double as there, so each drawing comes out the
    // same bits as when stepped alone. Lanes past the count repeat the first polygon and
    // are not written.
    class FourRuns
    {
    public:
        FourRuns(SmoothingRun* const* runs, int lanes) : _lanes(lanes)
        {
            // The smoothing only moves points: the point arrays stay where they are.
            for (int b = 0; b < 4; b++)
            {
                _runs[b] = runs[b < lanes ? b : 0];
                _points[b] = _runs[b]->_layout->point.ptr();
            }
            const int L = (int)_runs[0]->_corners.size();
            _corners.resize(L);
            for (int i = 0; i < L; i++)
                for (int b = 0; b < 4; b++)
                {
                    const SmoothingRun::Corner& c = _runs[b]->_corners[i];
                    LaneCorner& lane = _corners[i];
                    lane.prev = c.prev;
                    lane.next = c.next;
                    lane.lp[b] = c.lp;
                    lane.ln[b] = c.ln;
                    lane.inv_sum[b] = c.inv_sum;
                    lane.sin[b] = c.sin;
                    lane.cos[b] = c.cos;
                    lane.turning[b] = c.rotate != 0 ? -1 : 0;
                }
        }

        void step(int i, float factor)
        {
            const LaneCorner& c = _corners[i];
            const Vec2f* points[4];
            for (int b = 0; b < 4; b++)
                points[b] = _points[b];
            __m128 Px, Py, Nx, Ny, Hx, Hy;
            gather(points, c.prev, Px, Py);
            gather(points, c.next, Nx, Ny);
            gather(points, i, Hx, Hy);
            const __m128 turn = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(c.turning)));
            const __m128 one = _mm_set1_ps(1.0f);

            // The target: the turned apex for a turning corner, the weighted chord point else.
            const __m128 side_scale = _mm_set1_ps((float)(1.0 / std::sqrt(12.0)));
            const __m128 sx = _mm_mul_ps(_mm_sub_ps(Nx, Px), side_scale);
            const __m128 sy = _mm_mul_ps(_mm_sub_ps(Ny, Py), side_scale);
            const __m128 Sn = _mm_load_ps(c.sin), Cs = _mm_load_ps(c.cos);
            const __m128 half = _mm_set1_ps(0.5f);
            const __m128 apex_x =
                _mm_add_ps(_mm_mul_ps(_mm_add_ps(Px, Nx), half), _mm_sub_ps(_mm_mul_ps(sx, Cs), _mm_mul_ps(sy, Sn)));
            const __m128 apex_y =
                _mm_add_ps(_mm_mul_ps(_mm_add_ps(Py, Ny), half), _mm_add_ps(_mm_mul_ps(sx, Sn), _mm_mul_ps(sy, Cs)));
            const __m128 Lp = _mm_load_ps(c.lp), Ln = _mm_load_ps(c.ln), Inv = _mm_load_ps(c.inv_sum);
            const __m128 chord_x = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(Nx, Lp), _mm_mul_ps(Px, Ln)), Inv);
            const __m128 chord_y = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(Ny, Lp), _mm_mul_ps(Py, Ln)), Inv);
            const __m128 Tx = select(turn, apex_x, chord_x);
            const __m128 Ty = select(turn, apex_y, chord_y);

            const __m128 to_prev_x = _mm_sub_ps(Hx, Px), to_prev_y = _mm_sub_ps(Hy, Py);
            const __m128 to_next_x = _mm_sub_ps(Hx, Nx), to_next_y = _mm_sub_ps(Hy, Ny);
            const __m128 to_target_x = _mm_sub_ps(Hx, Tx), to_target_y = _mm_sub_ps(Hy, Ty);
            const __m128 dp = roots(to_prev_x, to_prev_y);
            const __m128 dn = roots(to_next_x, to_next_y);
            const __m128 dt = roots(to_target_x, to_target_y);
            const __m128 chord = roots(_mm_sub_ps(Nx, Px), _mm_sub_ps(Ny, Py));
            const __m128 small = _mm_set1_ps(1e-4f);
            const int degenerate = _mm_movemask_ps(
                _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(dp, small), _mm_cmplt_ps(dn, small)), _mm_cmplt_ps(dt, small)));

            const __m128 h = _mm_div_ps(chord, _mm_set1_ps(std::sqrt(3.0f)));
            const __m128 kt = select(turn, _mm_sub_ps(_mm_div_ps(h, dt), one), _mm_set1_ps(-1.0f));
            const __m128 kn = _mm_sub_ps(_mm_div_ps(Ln, dn), one);
            const __m128 kp = _mm_sub_ps(_mm_div_ps(Lp, dp), one);
            const __m128 Fx =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(to_target_x, kt), _mm_mul_ps(to_next_x, kn)), _mm_mul_ps(to_prev_x, kp));
            const __m128 Fy =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(to_target_y, kt), _mm_mul_ps(to_next_y, kn)), _mm_mul_ps(to_prev_y, kp));
            // The move of a corner without touching pairs, as _addPairs makes it.
            const __m128 f = _mm_set1_ps(factor);
            alignas(16) float fx[4], fy[4], moved_x[4], moved_y[4];
            _mm_store_ps(fx, Fx);
            _mm_store_ps(fy, Fy);
            _mm_store_ps(moved_x, _mm_add_ps(Hx, _mm_mul_ps(Fx, f)));
            _mm_store_ps(moved_y, _mm_add_ps(Hy, _mm_mul_ps(Fy, f)));

            for (int b = 0; b < _lanes; b++)
            {
                Vec2f* point = _points[b];
                const int* first_pair = _runs[b]->_first_pair.data();
                if (degenerate & (1 << b))
                    point[i] = (point[c.prev] + point[c.next]) * 0.5f;
                else if (first_pair[i] == first_pair[i + 1])
                    point[i] = Vec2f(moved_x[b], moved_y[b]);
                else
                    _runs[b]->_addPairs(i, point[i], Vec2f(fx[b], fy[b]), factor);
            }
        }

    private:
        struct LaneCorner
        {
            alignas(16) float lp[4];
            alignas(16) float ln[4];
            alignas(16) float inv_sum[4];
            alignas(16) float sin[4];
            alignas(16) float cos[4];
            alignas(16) int turning[4];
            int prev;
            int next;
        };

        SmoothingRun* _runs[4];
        Vec2f* _points[4];
        int _lanes;
        std::vector<LaneCorner> _corners;
    };
#endif
}

void MoleculeLayoutMacrocyclesLattice::smoothing(CycleLayout& layout) const
{
    closing(layout);
    CycleLayout* one = &layout;
    smoothClosed(&one, 1);
}

void MoleculeLayoutMacrocyclesLattice::smoothClosed(CycleLayout* const* layouts, int count) const
{
    if (count <= 0)
        return;
    const int L = layouts[0]->vertex_count;
    for (int b = 1; b < count; b++)
        if (layouts[b]->vertex_count != L)
            throw Error("smoothing together: %d corners and %d", L, layouts[b]->vertex_count);
    if (L <= 0)
        return;
    // The corner sequence depends on the corner count only, so polygons of one ring take
    // their steps side by side: each polygon's arithmetic is the same as alone, and the
    // independent steps overlap in the processor.
    std::vector<SmoothingRun> runs;
    runs.reserve(count);
    for (int b = 0; b < count; b++)
        runs.emplace_back(*layouts[b]);
#if defined(__SSE2__)
    std::vector<SmoothingRun*> each(count);
    for (int b = 0; b < count; b++)
        each[b] = &runs[b];
    std::vector<FourRuns> fours;
    for (int b = 0; b < count; b += 4)
        fours.emplace_back(each.data() + b, std::min(4, count - b));
#endif
    LayoutRandom rand(SMOOTHING_SEED);
    const float factor = SMOOTHING_MULTIPLIER * CHANGE_FACTOR;
    const int iterations = std::max(2000, 50 * length);
    for (int j = 0; j < iterations; j++)
    {
        if (j == 0 || (j & (j - 1)) == 0)
            for (SmoothingRun& run : runs)
                run.updatePairs(*this);
        const int i = rand.next(L);
#if defined(__SSE2__)
        for (FourRuns& four : fours)
            four.step(i, factor);
#else
        for (SmoothingRun& run : runs)
            run.step(i, factor);
#endif
    }
}
