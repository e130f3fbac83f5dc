// The cut equaliser's bands as a wavefront over a stereo span, in SSE2 (which every x86-64
// processor has): in step t, enabled band j works on sample t - j, which the band before it
// finished in step t - 1. The same operations happen on the same values in the same order per
// band as in the plain order, so the result is identical, but many independent recursions are in
// flight at once instead of each band's waiting on its previous sample.

#include "engine/CutChainState.h"
#include "engine/LaneArithmetic.h"
#include "engine/LaneSse2.h"

#include <algorithm>
#include <type_traits>

namespace tavrel::detail
{

namespace
{
    // Groups of up to three bands keep their whole state in registers and run over the span one
    // group after the other.
    constexpr int wavefrontWidth = 3;

    using Pair = Lane2; // both channels of a band side by side

    struct WavefrontChain
    {
        Pair b0, a1, b2, a2, x1, x2, y1, y2;
    };

    // One band, one sample, both channels side by side, exactly as the plain path does it. The
    // next band's input is y rounded to single, as if it had been written back to the buffer.
    inline void stepChain (WavefrontChain& c, __m128d* samples, int i) noexcept
    {
        const Pair x { samples[i] };
        const Pair y = detail::cutBiquad (c.b0, c.a1, c.b2, c.a2, x, c.x1, c.x2, c.y1, c.y2);
        c.x2 = c.x1;
        c.x1 = x;
        c.y2 = c.y1;
        c.y1 = y;
        samples[i] = _mm_cvtps_pd (_mm_cvtpd_ps (y.v));
    }

    // Chain j works on sample t - j in step t: it reads what chain j - 1 wrote one step earlier.
    template <int W>
    inline void runWavefront (WavefrontChain (&chains)[W], __m128d* samples, int n) noexcept
    {
        for (int t = 0; t < n + W - 1; ++t)
        {
            if (t >= W - 1 && t < n)
            {
                for (int j = 0; j < W; ++j)
                    stepChain (chains[j], samples, t - j);
            }
            else
            {
                for (int j = 0; j < W; ++j)
                    if (t - j >= 0 && t - j < n)
                        stepChain (chains[j], samples, t - j);
            }
        }
    }

    template <int W>
    inline void runGroup (CutChainState& s, const int* order, __m128d* samples, int n) noexcept
    {
        WavefrontChain chains[W];
        for (int c = 0; c < W; ++c)
        {
            const int k = order[c];
            chains[c] = { { _mm_set1_pd (s.b0[k]) }, { _mm_set1_pd (s.a1[k]) }, { _mm_set1_pd (s.b2[k]) }, { _mm_set1_pd (s.a2[k]) },
                          { _mm_load_pd (s.x1[k]) },   { _mm_load_pd (s.x2[k]) },   { _mm_load_pd (s.y1[k]) },   { _mm_load_pd (s.y2[k]) } };
        }
        runWavefront<W> (chains, samples, n);
        for (int c = 0; c < W; ++c)
        {
            const int k = order[c];
            _mm_store_pd (s.x1[k], chains[c].x1.v);
            _mm_store_pd (s.x2[k], chains[c].x2.v);
            _mm_store_pd (s.y1[k], chains[c].y1.v);
            _mm_store_pd (s.y2[k], chains[c].y2.v);
        }
    }
} // namespace

void runCutWavefrontSse2 (CutChainState& chain, const int* order, int count, float* left, float* right, int n) noexcept
{
    // Both channels widened once, side by side; written back once at the end.
    __m128d samples[longestWavefrontSpan];
    for (int i = 0; i < n; ++i)
        samples[i] = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)));

    for (int j = 0; j < count; j += wavefrontWidth)
    {
        const int width = std::min (wavefrontWidth, count - j);
        if (width == 3)
            runGroup<3> (chain, order + j, samples, n);
        else if (width == 2)
            runGroup<2> (chain, order + j, samples, n);
        else
            runGroup<1> (chain, order + j, samples, n);
    }

    for (int i = 0; i < n; ++i)
    {
        const __m128 out = _mm_cvtpd_ps (samples[i]);
        _mm_store_ss (left + i, out);
        _mm_store_ss (right + i, _mm_shuffle_ps (out, out, 1));
    }
}

} // namespace tavrel::detail
