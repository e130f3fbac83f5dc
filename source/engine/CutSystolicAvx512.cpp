// Compiled with -mavx512f. Only code reached through runCutSystolicAvx512 may live here: any
// inline function emitted in this file could otherwise be picked by the linker for callers on
// processors without AVX-512.
//
// The twelve bands run as a systolic array over the run: band k works on sample t - 2k in step t,
// so that what band k - 1 handed on two steps earlier is ready, and each step has all twelve
// bands of both channels in flight, 24 independent recursions in three registers of eight
// doubles. Lane 2 (k mod 4) + channel of register k / 4 holds band k.

#include "engine/CutChainState.h"
#include "engine/LaneArithmetic.h"
#include "engine/LaneAvx512.h"

#include <immintrin.h>

#include <limits>

namespace tavrel::detail
{

namespace
{
    constexpr int skew = 2;
    constexpr int lag = skew * (cutBandCount - 1); // steps from a sample's entry to its exit

    // The array's state, meant to live in registers. Its members are of the unaligned vector
    // type: a local object that asks for 64-byte alignment is placed by GCC for Win64 (which
    // cannot align the stack beyond 16 bytes) at a run-time aligned address, where it stays in
    // memory and the loop writes it back at every step, a third slower than on Linux. Without
    // that demand the members are kept in registers on both systems.
    struct Registers
    {
        __m512d_u b0, a1, b2, a2;
        __m512d_u x1, x2, y1, y2;
        __m512d_u handedOn, handedOnBefore; // y rounded to single, one and two steps back
        __m512d_u largest;                  // the largest |y| seen
        __mmask8 enabled;
    };

    inline __m512d shiftIn (__m512d upper, __m512d lower) noexcept
    {
        // Lanes 6 and 7 of lower (the last band's pair there) become lanes 0 and 1.
        return _mm512_castsi512_pd (_mm512_alignr_epi64 (_mm512_castpd_si512 (upper), _mm512_castpd_si512 (lower), 6));
    }

    // One step of four bands. `active` selects the lanes whose band has a sample in this step:
    // all of them except while the array fills and drains.
    template <bool allActive>
    inline void step (Registers& r, __m512d x, __mmask8 active) noexcept
    {
        __m512d y = detail::cutBiquadHead (Lane8 { r.b0 }, Lane8 { r.a1 }, Lane8 { r.b2 }, Lane8 { x }, Lane8 { r.x1 }, Lane8 { r.x2 },
                                           Lane8 { r.y1 })
                        .v;
        // The biquad's last term; a band switched out hands on its input as it is.
        y = _mm512_mask_sub_pd (x, r.enabled, y, _mm512_mul_pd (r.a2, r.y2));

        // No sample can leave the range without some |y| first exceeding the largest float:
        // every input is finite and the states are earlier outputs. A NaN therefore only ever
        // follows a value the maximum has kept (maxpd returns its second operand on NaN).
        const __m512d magnitude = _mm512_abs_pd (y);
        if constexpr (allActive)
        {
            r.x2 = r.x1;
            r.x1 = x;
            r.y2 = r.y1;
            r.y1 = y;
            r.largest = _mm512_max_pd (magnitude, r.largest);
        }
        else
        {
            r.x2 = _mm512_mask_mov_pd (r.x2, active, r.x1);
            r.x1 = _mm512_mask_mov_pd (r.x1, active, x);
            r.y2 = _mm512_mask_mov_pd (r.y2, active, r.y1);
            r.y1 = _mm512_mask_mov_pd (r.y1, active, y);
            r.largest = _mm512_mask_max_pd (r.largest, active, magnitude, r.largest);
        }
        r.handedOnBefore = r.handedOn;
        r.handedOn = _mm512_cvtps_pd (_mm512_cvtpd_ps (y));
    }

    template <bool allActive>
    inline void stepAll (Registers (&r)[3], const double* pairs, double* out, int t, int n) noexcept
    {
        // The new sample enters band 0; every other band takes what the band before it handed
        // on two steps ago.
        // The pair in every 128-bit lane; lanes 6 and 7 are the ones taken.
        const __m512d in = t < n ? _mm512_broadcast_f64x4 (_mm256_broadcast_pd (reinterpret_cast<const __m128d*> (pairs + 2 * t)))
                                 : _mm512_setzero_pd();
        const __m512d x0 = shiftIn (r[0].handedOnBefore, in);
        const __m512d x1 = shiftIn (r[1].handedOnBefore, r[0].handedOnBefore);
        const __m512d x2 = shiftIn (r[2].handedOnBefore, r[1].handedOnBefore);

        __mmask8 active[3] { 0xff, 0xff, 0xff };
        if constexpr (! allActive)
        {
            for (int g = 0; g < 3; ++g)
            {
                unsigned mask = 0;
                for (int j = 0; j < 4; ++j)
                {
                    const int sample = t - skew * (4 * g + j);
                    if (sample >= 0 && sample < n)
                        mask |= 3u << (2 * j);
                }
                active[g] = (__mmask8) mask;
            }
        }
        step<allActive> (r[0], x0, active[0]);
        step<allActive> (r[1], x1, active[1]);
        step<allActive> (r[2], x2, active[2]);

        // The last band's pair leaves the array.
        const int done = t - lag;
        if (done >= 0)
            _mm_storeu_pd (out + 2 * done, _mm256_extractf128_pd (_mm512_extractf64x4_pd (r[2].handedOn, 1), 1));
    }
} // namespace

bool runCutSystolicAvx512 (CutChainState& bands, double* pairs, int n) noexcept
{
    if (n < shortestSystolicRun || n > longestSystolicRun)
        return false;

    alignas (64) double lanes[8][3][8];
    enum { b0, a1, b2, a2, x1, x2, y1, y2 };
    Registers r[3];
    for (int g = 0; g < 3; ++g)
    {
        unsigned enabled = 0;
        for (int j = 0; j < 4; ++j)
        {
            const int k = 4 * g + j;
            for (int c = 0; c < 2; ++c)
            {
                const int lane = 2 * j + c;
                lanes[b0][g][lane] = bands.b0[k];
                lanes[a1][g][lane] = bands.a1[k];
                lanes[b2][g][lane] = bands.b2[k];
                lanes[a2][g][lane] = bands.a2[k];
                lanes[x1][g][lane] = bands.x1[k][c];
                lanes[x2][g][lane] = bands.x2[k][c];
                lanes[y1][g][lane] = bands.y1[k][c];
                lanes[y2][g][lane] = bands.y2[k][c];
            }
            if (bands.enabled[k])
                enabled |= 3u << (2 * j);
        }
        r[g] = { _mm512_load_pd (lanes[b0][g]), _mm512_load_pd (lanes[a1][g]), _mm512_load_pd (lanes[b2][g]),
                 _mm512_load_pd (lanes[a2][g]), _mm512_load_pd (lanes[x1][g]), _mm512_load_pd (lanes[x2][g]),
                 _mm512_load_pd (lanes[y1][g]), _mm512_load_pd (lanes[y2][g]), _mm512_setzero_pd(),
                 _mm512_setzero_pd(),           _mm512_setzero_pd(),           (__mmask8) enabled };
    }

    // Samples leave lag steps after they enter, so the run is rewritten in place behind the reading.
    int t = 0;
    for (; t < lag; ++t)
        stepAll<false> (r, pairs, pairs, t, n);
    for (; t < n; ++t)
        stepAll<true> (r, pairs, pairs, t, n);
    for (; t < n + lag; ++t)
        stepAll<false> (r, pairs, pairs, t, n);

    const __m512d largestSingle = _mm512_set1_pd ((double) std::numeric_limits<float>::max());
    __mmask8 outOfRange = 0;
    for (int g = 0; g < 3; ++g)
    {
        outOfRange |= _mm512_cmp_pd_mask (r[g].largest, largestSingle, _CMP_NLE_UQ);
        _mm512_store_pd (lanes[x1][g], r[g].x1);
        _mm512_store_pd (lanes[x2][g], r[g].x2);
        _mm512_store_pd (lanes[y1][g], r[g].y1);
        _mm512_store_pd (lanes[y2][g], r[g].y2);
    }
    _mm256_zeroupper();
    if (outOfRange != 0)
        return false;

    for (int k = 0; k < cutBandCount; ++k)
        for (int c = 0; c < 2; ++c)
        {
            const int g = k / 4, lane = 2 * (k % 4) + c;
            bands.x1[k][c] = lanes[x1][g][lane];
            bands.x2[k][c] = lanes[x2][g][lane];
            bands.y1[k][c] = lanes[y1][g][lane];
            bands.y2[k][c] = lanes[y2][g][lane];
        }
    return true;
}

} // namespace tavrel::detail
