#include "engine/InputLevel.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrel
{

namespace
{
    constexpr double largestSingle = (double) std::numeric_limits<float>::max();

    float rootMeanSquare (const float* const* channels, int numChannels, int i) noexcept
    {
        double sum = 0.0;
        for (int c = 0; c < numChannels; ++c)
        {
            const double x = (double) channels[c][i];
            sum += x * x;
        }
        const double mean = numChannels == 2 ? 0.5 * sum : sum / (double) numChannels;
        return (float) std::min (std::sqrt (mean), largestSingle);
    }
} // namespace

void inputLevelTargets (const float* const* channels, int numChannels, int offset, int n, float* targets) noexcept
{
    if (numChannels == 1)
    {
        for (int i = 0; i < n; ++i)
            targets[i] = std::abs (channels[0][offset + i]);
        return;
    }

    int i = 0;
    if (numChannels == 2)
    {
        // Two samples at a time, each lane doing what rootMeanSquare does: 0 + l * l + r * r is
        // l * l + r * r (both squares are at least 0), the square root is exact either way, and
        // minpd with the limit first returns the root when the two are equal or the root is
        // NaN, as std::min (root, limit) does.
        const float* left = channels[0] + offset;
        const float* right = channels[1] + offset;
        const __m128d half = _mm_set1_pd (0.5), largest = _mm_set1_pd (largestSingle);
        for (; i + 2 <= n; i += 2)
        {
            const __m128d l = _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (left + i))));
            const __m128d r = _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (right + i))));
            const __m128d mean = _mm_mul_pd (half, _mm_add_pd (_mm_mul_pd (l, l), _mm_mul_pd (r, r)));
            const __m128d level = _mm_min_pd (largest, _mm_sqrt_pd (mean));
            _mm_store_sd (reinterpret_cast<double*> (targets + i), _mm_castps_pd (_mm_cvtpd_ps (level)));
        }
    }

    for (; i < n; ++i)
        targets[i] = rootMeanSquare (channels, numChannels, offset + i);
}

void InputLevelFollowers::follow (const float* targets, int n) noexcept
{
    const InputLevelFollowers coefficients = *this;
    float l = level, p = phaseLevel;
    for (int i = 0; i < n; ++i)
        stepInputLevels (coefficients, targets[i], l, p);
    level = l;
    phaseLevel = p;
}

} // namespace tavrel
