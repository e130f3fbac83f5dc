// Compiled with -mavx512f. Only code reached through processStereoAvx512 may live here: any
// inline function emitted in this file could otherwise be picked by the linker for callers on
// processors without AVX-512.
//
// Both channels' 24 bands at once: six groups of eight bands, six independent recursions in
// flight per sample where the AVX path has three, and the envelope's coefficient chosen through
// a mask register instead of three logic operations.

#include "engine/BandFilterBank.h"

#include <immintrin.h>

namespace tavrel::detail
{

namespace
{
    constexpr int chunkLength = 64;

    struct BandGroup
    {
        __m512d y1, y2, power;
    };

    inline BandGroup loadGroup (const BandFilterBank& b, int k) noexcept
    {
        return { _mm512_loadu_pd (b.y1 + k), _mm512_loadu_pd (b.y2 + k), _mm512_loadu_pd (b.power + k) };
    }

    inline void storeGroup (BandFilterBank& b, int k, const BandGroup& g) noexcept
    {
        _mm512_storeu_pd (b.y1 + k, g.y1);
        _mm512_storeu_pd (b.y2 + k, g.y2);
        _mm512_storeu_pd (b.power + k, g.power);
    }

    // Exactly the scalar update of eight bands: y = b0 * dx - a1 * y1 - a2 * y2, then the power
    // envelope with the attack coefficient while rising and the release coefficient otherwise.
    inline void step (BandGroup& g, const BandFilterBank& b, int k, __m512d dx, __m512d attack, __m512d release) noexcept
    {
        __m512d y = _mm512_mul_pd (_mm512_loadu_pd (b.b0 + k), dx);
        y = _mm512_sub_pd (y, _mm512_mul_pd (_mm512_loadu_pd (b.a1 + k), g.y1));
        y = _mm512_sub_pd (y, _mm512_mul_pd (_mm512_loadu_pd (b.a2 + k), g.y2));
        g.y2 = g.y1;
        g.y1 = y;

        const __m512d e = _mm512_mul_pd (y, y);
        const __mmask8 rising = _mm512_cmp_pd_mask (g.power, e, _CMP_LT_OQ);
        const __m512d c = _mm512_mask_blend_pd (rising, release, attack);
        g.power = _mm512_add_pd (e, _mm512_mul_pd (_mm512_sub_pd (g.power, e), c));
    }

    // The input differences of one channel's chunk, formed as the scalar code forms them.
    inline void differences (BandFilterBank& b, const float* x, int n, double* dx) noexcept
    {
        double h1 = b.x1, h2 = b.x2;
        for (int i = 0; i < n; ++i)
        {
            const double xi = (double) x[i];
            dx[i] = xi - h2;
            h2 = h1;
            h1 = xi;
        }
        b.x1 = h1;
        b.x2 = h2;
    }

    void processChunk (BandFilterBank& b0, BandFilterBank& b1, const float* left, const float* right, int n) noexcept
    {
        alignas (64) double dxLeft[chunkLength], dxRight[chunkLength];
        differences (b0, left, n, dxLeft);
        differences (b1, right, n, dxRight);

        const __m512d attack0 = _mm512_set1_pd (b0.attackCoef), release0 = _mm512_set1_pd (b0.releaseCoef);
        const __m512d attack1 = _mm512_set1_pd (b1.attackCoef), release1 = _mm512_set1_pd (b1.releaseCoef);

        BandGroup l0 = loadGroup (b0, 0), l1 = loadGroup (b0, 8), l2 = loadGroup (b0, 16);
        BandGroup r0 = loadGroup (b1, 0), r1 = loadGroup (b1, 8), r2 = loadGroup (b1, 16);
        for (int i = 0; i < n; ++i)
        {
            const __m512d dl = _mm512_set1_pd (dxLeft[i]), dr = _mm512_set1_pd (dxRight[i]);
            step (l0, b0, 0, dl, attack0, release0);
            step (r0, b1, 0, dr, attack1, release1);
            step (l1, b0, 8, dl, attack0, release0);
            step (r1, b1, 8, dr, attack1, release1);
            step (l2, b0, 16, dl, attack0, release0);
            step (r2, b1, 16, dr, attack1, release1);
        }
        storeGroup (b0, 0, l0);
        storeGroup (b0, 8, l1);
        storeGroup (b0, 16, l2);
        storeGroup (b1, 0, r0);
        storeGroup (b1, 8, r1);
        storeGroup (b1, 16, r2);
    }
} // namespace

void processStereoAvx512 (BandFilterBank& bank0, BandFilterBank& bank1, const float* left, const float* right, int numSamples)
{
    static_assert (numBands == 24, "bands are processed as three groups of eight per channel");

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int n = numSamples - start < chunkLength ? numSamples - start : chunkLength;
        processChunk (bank0, bank1, left + start, right + start, n);
    }
    _mm256_zeroupper();
}

} // namespace tavrel::detail
