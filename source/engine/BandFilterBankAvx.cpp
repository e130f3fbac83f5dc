// Compiled with -mavx. Only code reached through processStereoAvx may live here: any inline
// function emitted in this file could otherwise be picked by the linker for callers on
// processors without AVX.

#include "engine/BandFilterBank.h"
#include "engine/InputLevel.h"

#include <immintrin.h>

#include <limits>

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

    // The input level followers' targets, four samples to an instruction, each lane as
    // inputLevelTargets forms it: 0.5 * (l * l + r * r) in double, its square root, at most the
    // largest float (minpd with the limit first keeps the root when equal or NaN), rounded.
    inline void levelTargetsOfFour (const float* left, const float* right, float* targets) noexcept
    {
        const __m256d half = _mm256_set1_pd (0.5), largest = _mm256_set1_pd ((double) std::numeric_limits<float>::max());
        const __m256d l = _mm256_cvtps_pd (_mm_loadu_ps (left));
        const __m256d r = _mm256_cvtps_pd (_mm_loadu_ps (right));
        const __m256d mean = _mm256_mul_pd (half, _mm256_add_pd (_mm256_mul_pd (l, l), _mm256_mul_pd (r, r)));
        _mm_storeu_ps (targets, _mm256_cvtpd_ps (_mm256_min_pd (largest, _mm256_sqrt_pd (mean))));
    }

    inline void levelTargets (const float* left, const float* right, int n, float* targets) noexcept
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
            levelTargetsOfFour (left + i, right + i, targets + i);

        if (i < n)
        {
            // The last few through a padded copy.
            alignas (16) float l[4] {}, r[4] {}, t[4];
            for (int j = i; j < n; ++j)
            {
                l[j - i] = left[j];
                r[j - i] = right[j];
            }
            levelTargetsOfFour (l, r, t);
            for (int j = i; j < n; ++j)
                targets[j] = t[j - i];
        }
    }

    struct Levels
    {
        float targets[chunkLength];
        InputLevelFollowers* followers;
    };

    // One channel over a chunk. The input differences are formed first (as the scalar code forms
    // them sample by sample); then each set of twelve bands runs through the whole chunk with its
    // state in registers, three independent four-band groups at a time to hide the latency. Where
    // the followers ride along, their steps share the first set's loop: each is a serial chain of
    // about ten cycles a sample that would stand alone in a loop of its own, and here runs in the
    // shadow of the bands' vector work.
    template <bool withLevels>
    void processChunk (BandFilterBank& b, const float* x, int numSamples, Levels* levels) noexcept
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
            const bool ride = withLevels && k == 0;
            InputLevelFollowers followers; // a copy of its own, which the stores below cannot touch
            if (ride)
                followers = *levels->followers;

            for (int i = 0; i < numSamples; ++i)
            {
                const __m256d d = _mm256_broadcast_sd (dx + i);
                step (g0, b, k, d, attack, release);
                step (g1, b, k + 4, d, attack, release);
                step (g2, b, k + 8, d, attack, release);
                if (ride)
                    stepInputLevels (followers, levels->targets[i], followers.level, followers.phaseLevel);
            }

            if (ride)
            {
                levels->followers->level = followers.level;
                levels->followers->phaseLevel = followers.phaseLevel;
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
        processChunk<false> (bank0, left + start, n, nullptr);
        processChunk<false> (bank1, right + start, n, nullptr);
    }

    // Leave the upper halves clean for any SSE code that follows.
    _mm256_zeroupper();
}

void processStereoWithLevelsAvx (BandFilterBank& bank0, BandFilterBank& bank1, const float* left, const float* right,
                                 int numSamples, const float* dryLeft, const float* dryRight, InputLevelFollowers& followers)
{
    Levels levels;
    levels.followers = &followers;
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int n = numSamples - start < chunkLength ? numSamples - start : chunkLength;
        levelTargets (dryLeft + start, dryRight + start, n, levels.targets);
        processChunk<true> (bank0, left + start, n, &levels);
        processChunk<false> (bank1, right + start, n, nullptr);
    }
    _mm256_zeroupper();
}

} // namespace tavrel::detail
