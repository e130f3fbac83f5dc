#pragma once

#include "engine/EngineTypes.h"

#include <emmintrin.h>

#include <cmath>
#include <limits>

namespace tavrel
{

/** Every value that crosses a thread, instance or host boundary goes through one of these:
    a non-finite value becomes the fallback, anything else is limited to its range. */
template <typename T>
constexpr T clampFinite (T value, T fallback, T low, T high) noexcept
{
    if (! std::isfinite (value))
        return fallback;
    return value < low ? low : (value > high ? high : value);
}

/** The largest sample the engine changes as it is; larger ones are limited to it first. No audio
    comes near it (it is 600 dB above full scale), and every gain after the input together stays
    far below the distance from it to the largest float. */
constexpr float largestInputMagnitude = 1.0e30f;

inline void limitMagnitude (float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        samples[i] = samples[i] > largestInputMagnitude ? largestInputMagnitude
                   : (samples[i] < -largestInputMagnitude ? -largestInputMagnitude : samples[i]);
}

/** Every NaN and infinity among the samples becomes 0; returns whether there was one. Four
    samples to an instruction: a finite sample keeps its bits (it is and-ed with all ones), a
    non-finite one becomes +0 (its magnitude is not below infinity). */
inline bool zeroNonFiniteSamples (float* samples, int n) noexcept
{
    const __m128 sign = _mm_set1_ps (-0.0f), infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
    __m128 allFinite = _mm_castsi128_ps (_mm_set1_epi32 (-1));
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = _mm_loadu_ps (samples + i);
        const __m128 finite = _mm_cmplt_ps (_mm_andnot_ps (sign, x), infinity);
        _mm_storeu_ps (samples + i, _mm_and_ps (x, finite));
        allFinite = _mm_and_ps (allFinite, finite);
    }
    bool found = _mm_movemask_ps (allFinite) != 0xf;
    for (; i < n; ++i)
        if (! std::isfinite (samples[i]))
        {
            samples[i] = 0.0f;
            found = true;
        }
    return found;
}

/** Whether any sample's magnitude is above largestInputMagnitude (a NaN's is not), four samples
    to an instruction. */
inline bool anyBeyondLargestInput (const float* samples, int n) noexcept
{
    const __m128 sign = _mm_set1_ps (-0.0f), limit = _mm_set1_ps (largestInputMagnitude);
    __m128 beyond = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4)
        beyond = _mm_or_ps (beyond, _mm_cmpgt_ps (_mm_andnot_ps (sign, _mm_loadu_ps (samples + i)), limit));
    bool found = _mm_movemask_ps (beyond) != 0;
    for (; i < n; ++i)
        found = found || std::abs (samples[i]) > largestInputMagnitude;
    return found;
}

/** NaN and infinities become 0, then the value is limited to 0..1. */
inline float clamp01 (float value) noexcept
{
    return clampFinite (value, 0.0f, 0.0f, 1.0f);
}

/** Every share, confidence, strength and field coordinate through clamp01; valid is kept. */
inline RoleEstimate clamped (const RoleEstimate& in) noexcept
{
    RoleEstimate r;
    r.attackShare = clamp01 (in.attackShare);
    r.bodyShare = clamp01 (in.bodyShare);
    r.tailShare = clamp01 (in.tailShare);
    r.confidence = clamp01 (in.confidence);
    r.strength = clamp01 (in.strength);
    r.fieldX = clamp01 (in.fieldX);
    r.fieldY = clamp01 (in.fieldY);
    r.valid = in.valid;
    return r;
}

} // namespace tavrel
