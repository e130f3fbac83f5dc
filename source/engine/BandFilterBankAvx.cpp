// Compiled with -mavx. Only code reached through processStereoAvx may live here: any inline
// function emitted in this file could otherwise be picked by the linker for callers on
// processors without AVX.

#include "engine/BandFilterBank.h"

#include <immintrin.h>

namespace tavrel::detail
{

namespace
{
    constexpr int chunkLength = 64;

    struct BandGroup
    {
        __m256d y1, y2, power;
    };

    inline BandGroup loadGroup (const BandFilterBank& b, int k) noexcept
    {
        return { _mm256_load_pd (b.y1 + k), _mm256_load_pd (b.y2 + k), _mm256_load_pd (b.power + k) };
    }

    inline void storeGroup (BandFilterBank& b, int k, const BandGroup& g) noexcept
    {
        _mm256_store_pd (b.y1 + k, g.y1);
        _mm256_store_pd (b.y2 + k, g.y2);
        _mm256_store_pd (b.power + k, g.power);
    }

    // Exactly the scalar update of four bands: y = b0 * dx - a1 * y1 - a2 * y2, then the power
    // envelope with the attack coefficient while rising and the release coefficient otherwise.
    inline void step (BandGroup& g, const BandFilterBank& b, int k, __m256d dx, __m256d attack, __m256d release) noexcept
    {
        __m256d y = _mm256_mul_pd (_mm256_load_pd (b.b0 + k), dx);
        y = _mm256_sub_pd (y, _mm256_mul_pd (_mm256_load_pd (b.a1 + k), g.y1));
        y = _mm256_sub_pd (y, _mm256_mul_pd (_mm256_load_pd (b.a2 + k), g.y2));
        g.y2 = g.y1;
        g.y1 = y;

        const __m256d e = _mm256_mul_pd (y, y);
        // A mask select rather than a blend: GCC rewrites the blend of a comparison into a
        // per-lane branch sequence when only AVX (not AVX2) is enabled.
        const __m256d rising = _mm256_cmp_pd (g.power, e, _CMP_LT_OQ);
        const __m256d c = _mm256_or_pd (_mm256_and_pd (rising, attack), _mm256_andnot_pd (rising, release));
        g.power = _mm256_add_pd (e, _mm256_mul_pd (_mm256_sub_pd (g.power, e), c));
    }

    // One channel over a chunk. The input differences are formed first (as the scalar code forms
    // them sample by sample); then each set of twelve bands runs through the whole chunk with its
    // state in registers, three independent four-band groups at a time to hide the latency.
    void processChunk (BandFilterBank& b, const float* x, int numSamples) noexcept
    {
        alignas (32) double dx[chunkLength];
        double h1 = b.x1, h2 = b.x2;
        for (int i = 0; i < numSamples; ++i)
        {
            const double xi = (double) x[i];
            dx[i] = xi - h2;
            h2 = h1;
            h1 = xi;
        }
        b.x1 = h1;
        b.x2 = h2;

        const __m256d attack = _mm256_set1_pd (b.attackCoef);
        const __m256d release = _mm256_set1_pd (b.releaseCoef);

        for (int k = 0; k < numBands; k += 12)
        {
            BandGroup g0 = loadGroup (b, k), g1 = loadGroup (b, k + 4), g2 = loadGroup (b, k + 8);
            for (int i = 0; i < numSamples; ++i)
            {
                const __m256d d = _mm256_broadcast_sd (dx + i);
                step (g0, b, k, d, attack, release);
                step (g1, b, k + 4, d, attack, release);
                step (g2, b, k + 8, d, attack, release);
            }
            storeGroup (b, k, g0);
            storeGroup (b, k + 4, g1);
            storeGroup (b, k + 8, g2);
        }
    }
} // namespace

void processStereoAvx (BandFilterBank& bank0, BandFilterBank& bank1,
                       const float* left, const float* right, int numSamples)
{
    static_assert (numBands % 12 == 0, "bands are processed twelve at a time");

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int n = numSamples - start < chunkLength ? numSamples - start : chunkLength;
        processChunk (bank0, left + start, n);
        processChunk (bank1, right + start, n);
    }
    // Leave the upper halves clean for any SSE code that follows.
    _mm256_zeroupper();
}

} // namespace tavrel::detail
