// Compiled with -mavx. Only code reached through processStereoAvx may live here: any inline
// function emitted in this file could otherwise be picked by the linker for callers on
// processors without AVX.

#include "engine/BandFilterBank.h"

#include <immintrin.h>

namespace tavrel::detail
{

namespace
{
    inline void updateAvx (BandFilterBank& b, double x) noexcept
    {
        const __m256d dx = _mm256_set1_pd (x - b.x2);
        const __m256d attack = _mm256_set1_pd (b.attackCoef);
        const __m256d release = _mm256_set1_pd (b.releaseCoef);

        for (int k = 0; k < numBands; k += 4)
        {
            const __m256d y1 = _mm256_load_pd (b.y1 + k);
            const __m256d y2 = _mm256_load_pd (b.y2 + k);
            __m256d y = _mm256_mul_pd (_mm256_load_pd (b.b0 + k), dx);
            y = _mm256_sub_pd (y, _mm256_mul_pd (_mm256_load_pd (b.a1 + k), y1));
            y = _mm256_sub_pd (y, _mm256_mul_pd (_mm256_load_pd (b.a2 + k), y2));
            _mm256_store_pd (b.y2 + k, y1);
            _mm256_store_pd (b.y1 + k, y);

            const __m256d e = _mm256_mul_pd (y, y);
            const __m256d p = _mm256_load_pd (b.power + k);
            const __m256d c = _mm256_blendv_pd (release, attack, _mm256_cmp_pd (p, e, _CMP_LT_OQ));
            _mm256_store_pd (b.power + k, _mm256_add_pd (e, _mm256_mul_pd (_mm256_sub_pd (p, e), c)));
        }
        b.x2 = b.x1;
        b.x1 = x;
    }
} // namespace

void processStereoAvx (BandFilterBank& bank0, BandFilterBank& bank1,
                       const float* left, const float* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        updateAvx (bank0, (double) left[i]);
        updateAvx (bank1, (double) right[i]);
    }
    // Leave the upper halves clean for any SSE code that follows.
    _mm256_zeroupper();
}

} // namespace tavrel::detail
