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
    // Four amplitudes are stored at once, so that a reader of four (the spectrum, the onset
    // detector) takes them from one store instead of waiting for two to be merged.
    static_assert (numBands % 4 == 0, "bands are stored four at a time");
    const __m128d zero = _mm_setzero_pd(), half = _mm_set1_pd (0.5);
    const __m128d infinity = _mm_set1_pd (std::numeric_limits<double>::infinity());
    const __m128d largest = _mm_set1_pd ((double) std::numeric_limits<float>::max());
    const auto amplitudesOf = [&] (int k) noexcept
    {
        __m128d v = _mm_load_pd (power0 + k);
        if (power1 != nullptr)
            v = _mm_mul_pd (half, _mm_add_pd (v, _mm_load_pd (power1 + k)));
        const __m128d usable = _mm_and_pd (_mm_cmpgt_pd (v, zero), _mm_cmplt_pd (v, infinity));
        return _mm_cvtpd_ps (_mm_and_pd (_mm_min_pd (largest, _mm_sqrt_pd (v)), usable));
    };

    BandArray amplitudes {};
    for (int k = 0; k < numBands; k += 4)
        _mm_storeu_ps (amplitudes.data() + k, _mm_movelh_ps (amplitudesOf (k), amplitudesOf (k + 2)));
    return amplitudes;
}

BandArray normalisedSpectrum (const BandArray& amplitudes) noexcept
{
    // Four bands to an instruction. Without NaN among the amplitudes the largest of them is the
    // value std::max_element finds (equal values differ at most in the sign of a zero, which
    // gives a factor of 0 either way); with one, the plain form decides.
    static_assert (numBands % 4 == 0, "bands are taken four at a time");
    __m128 largest4 = _mm_loadu_ps (amplitudes.data());
    __m128 unordered = _mm_cmpunord_ps (largest4, largest4);
    for (int k = 4; k < numBands; k += 4)
    {
        const __m128 a = _mm_loadu_ps (amplitudes.data() + k);
        largest4 = _mm_max_ps (largest4, a);
        unordered = _mm_or_ps (unordered, _mm_cmpunord_ps (a, a));
    }

    float largest;
    if (_mm_movemask_ps (unordered) != 0)
    {
        largest = *std::max_element (amplitudes.begin(), amplitudes.end());
    }
    else
    {
        largest4 = _mm_max_ps (largest4, _mm_shuffle_ps (largest4, largest4, _MM_SHUFFLE (1, 0, 3, 2)));
        largest4 = _mm_max_ps (largest4, _mm_shuffle_ps (largest4, largest4, _MM_SHUFFLE (2, 3, 0, 1)));
        largest = _mm_cvtss_f32 (largest4);
    }
    const float factor = largest > 1.0e-6f ? 1.0f / largest : 0.0f;

    // Each band through clamp01: non-finite to 0, below 0 to 0, above 1 to 1, the rest as it is
    // (a negative zero stays one, as clamp01 keeps it).
    const __m128 f = _mm_set1_ps (factor), zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f);
    const __m128 sign = _mm_set1_ps (-0.0f), infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
    BandArray spectrum {};
    for (int k = 0; k < numBands; k += 4)
    {
        const __m128 v = _mm_mul_ps (_mm_loadu_ps (amplitudes.data() + k), f);
        const __m128 finite = _mm_cmplt_ps (_mm_andnot_ps (sign, v), infinity);
        const __m128 above = _mm_cmpgt_ps (v, one), below = _mm_cmplt_ps (v, zero);
        __m128 r = _mm_or_ps (_mm_and_ps (above, one), _mm_andnot_ps (above, v));
        r = _mm_andnot_ps (below, r);
        _mm_storeu_ps (spectrum.data() + k, _mm_and_ps (finite, r));
    }
    return spectrum;
}

} // namespace tavrel
