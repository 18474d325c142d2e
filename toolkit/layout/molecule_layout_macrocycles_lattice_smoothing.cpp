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
#if defined(__SSE2__)
            // The four roots and three of the quotients two and three at a time: each lane
            // does exactly the scalar operations, so the values are the same bits.
            const __m128d dx1 = _mm_set_pd((double)(here.x - next.x), (double)(here.x - prev.x));
            const __m128d dy1 = _mm_set_pd((double)(here.y - next.y), (double)(here.y - prev.y));
            const __m128d dx2 = _mm_set_pd((double)(here.x - target.x), (double)(next.x - prev.x));
            const __m128d dy2 = _mm_set_pd((double)(here.y - target.y), (double)(next.y - prev.y));
            const __m128 roots1 = _mm_cvtpd_ps(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx1, dx1), _mm_mul_pd(dy1, dy1))));
            const __m128 roots2 = _mm_cvtpd_ps(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx2, dx2), _mm_mul_pd(dy2, dy2))));
            alignas(16) float r1[4], r2[4];
            _mm_store_ps(r1, roots1);
            _mm_store_ps(r2, roots2);
            const float dp = r1[0];
            const float dn = r1[1];
            const float dt = r2[1];
            if (dp < 1e-4f || dn < 1e-4f || dt < 1e-4f)
            {
                point[i] = (prev + next) * 0.5f;
                return;
            }
            alignas(16) float q[4];
            _mm_store_ps(q, _mm_div_ps(_mm_set_ps(1.0f, c.lp, c.ln, r2[0]), _mm_set_ps(1.0f, dp, dn, root3)));
            const float kt = c.rotate != 0 ? q[0] / dt - 1 : -1.0f;
            Vec2f force = (here - target) * kt + (here - next) * (q[1] - 1) + (here - prev) * (q[2] - 1);
#else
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
#endif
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
    LayoutRandom rand(SMOOTHING_SEED);
    const float factor = SMOOTHING_MULTIPLIER * CHANGE_FACTOR;
    const int iterations = std::max(2000, 50 * length);
    for (int j = 0; j < iterations; j++)
    {
        if (j == 0 || (j & (j - 1)) == 0)
            for (SmoothingRun& run : runs)
                run.updatePairs(*this);
        const int i = rand.next(L);
        for (SmoothingRun& run : runs)
            run.step(i, factor);
    }
}
