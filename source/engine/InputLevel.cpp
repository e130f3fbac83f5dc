#include "engine/InputLevel.h"
#include "engine/LaneArithmetic.h"
#include "engine/LaneSse2.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrel
{

namespace
{
    constexpr double largestSingle = (double) std::numeric_limits<float>::max();

    using detail::Lane2; // two samples side by side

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
        // the limit first returns the root when the two are equal or the root is NaN, as
        // std::min (root, limit) does.
        const float* left = channels[0] + offset;
        const float* right = channels[1] + offset;
        const Lane2 half { _mm_set1_pd (0.5) }, largest { _mm_set1_pd (largestSingle) };
        for (; i + 2 <= n; i += 2)
        {
            const Lane2 l { _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (left + i)))) };
            const Lane2 r { _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (right + i)))) };
            const Lane2 level = detail::stereoLevelTarget (l, r, half, largest);
            _mm_store_sd (reinterpret_cast<double*> (targets + i), _mm_castps_pd (_mm_cvtpd_ps (level.v)));
        }
    }

    for (; i < n; ++i)
        targets[i] = rootMeanSquare (channels, numChannels, offset + i);
}

void InputLevelFollowers::followChannels (const float* const* channels, int numChannels, int offset, int n) noexcept
{
    constexpr int piece = 64;
    float targets[piece];
    for (int done = 0; done < n; done += piece)
    {
        const int m = std::min (piece, n - done);
        inputLevelTargets (channels, numChannels, offset + done, m, targets);
        follow (targets, m);
    }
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
