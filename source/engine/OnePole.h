#pragma once

#include <cmath>

namespace tavrel
{

/** The coefficient of a one-pole smoother whose time constant is `seconds` at `ratePerSecond`
    steps a second (samples, or analysis hops): exp (-1 / (seconds x rate)), in double precision.
    Every smoother of the engine takes its coefficient from here, so they all round alike. */
inline double onePoleCoefficient (double seconds, double ratePerSecond) noexcept
{
    return std::exp (-1.0 / (seconds * ratePerSecond));
}

/** One step of a one-pole smoother, value = target + (value - target) x coef, in single
    precision. Near its target such a step eventually rounds back to the value it started from
    (about 1.4e-4 above 1 for a 50 ms smoother at 48 kHz, or among the denormals without
    flush-to-zero) and the value would never arrive. A step that no longer moves the value
    lands on the target instead. */
inline float stepOnePole (float value, float target, float coef) noexcept
{
    const float next = target + (value - target) * coef;
    return next == value ? target : next;
}

} // namespace tavrel
