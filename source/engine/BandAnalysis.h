#pragma once

#include "engine/BandFilterBank.h"

#include <array>

namespace tavrel
{

using BandArray = std::array<float, numBands>;

/** RMS of each band's filtered signal over its envelope memory: from bank 0 alone, or the mean
    power of both banks when a second one is given. A non-finite or non-positive power gives 0. */
BandArray bandAmplitudes (const BandFilterBank& bank0, const BandFilterBank* bank1) noexcept;

/** The same from the power arrays themselves (16-byte aligned; power1 may be null). */
BandArray bandAmplitudes (const double* power0, const double* power1) noexcept;

/** The amplitudes scaled so that the largest is exactly 1 (all zero for a silent layer),
    every value within 0..1. */
BandArray normalisedSpectrum (const BandArray& amplitudes) noexcept;

} // namespace tavrel
