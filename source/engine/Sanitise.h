#pragma once

#include "engine/EngineTypes.h"

#include <cmath>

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
