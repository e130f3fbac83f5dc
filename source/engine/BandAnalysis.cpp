#include "engine/BandAnalysis.h"
#include "engine/Sanitise.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrel
{

BandArray bandAmplitudes (const BandFilterBank& bank0, const BandFilterBank* bank1) noexcept
{
    return bandAmplitudes (bank0.power, bank1 != nullptr ? bank1->power : nullptr);
}

BandArray bandAmplitudes (const double* power0, const double* power1) noexcept
{
    // Two bands to an instruction, each lane doing what the plain form does:
    //   v = power (or 0.5 * (power0 + power1)); v > 0 and finite ? (float) min (sqrt (v), FLT_MAX) : 0.
    // For v > 0, finite is v < infinity (NaN fails both comparisons); the square root is
    // correctly rounded either way; minpd with the limit first returns the root when the two are
    // equal, as std::min (root, limit) does; and the conversion rounds as the scalar one does.
    static_assert (numBands % 2 == 0, "bands are taken two at a time");
    const __m128d zero = _mm_setzero_pd(), half = _mm_set1_pd (0.5);
    const __m128d infinity = _mm_set1_pd (std::numeric_limits<double>::infinity());
    const __m128d largest = _mm_set1_pd ((double) std::numeric_limits<float>::max());

    BandArray amplitudes {};
    for (int k = 0; k < numBands; k += 2)
    {
        __m128d v = _mm_load_pd (power0 + k);
        if (power1 != nullptr)
            v = _mm_mul_pd (half, _mm_add_pd (v, _mm_load_pd (power1 + k)));
        const __m128d usable = _mm_and_pd (_mm_cmpgt_pd (v, zero), _mm_cmplt_pd (v, infinity));
        const __m128d root = _mm_and_pd (_mm_min_pd (largest, _mm_sqrt_pd (v)), usable);
        _mm_store_sd (reinterpret_cast<double*> (amplitudes.data() + k), _mm_castps_pd (_mm_cvtpd_ps (root)));
    }
    return amplitudes;
}

BandArray normalisedSpectrum (const BandArray& amplitudes) noexcept
{
    const float largest = *std::max_element (amplitudes.begin(), amplitudes.end());
    const float factor = largest > 1.0e-6f ? 1.0f / largest : 0.0f;

    BandArray spectrum {};
    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = clamp01 (amplitudes[k] * factor);
    return spectrum;
}

} // namespace tavrel
