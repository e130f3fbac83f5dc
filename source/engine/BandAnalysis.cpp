#include "engine/BandAnalysis.h"
#include "engine/Sanitise.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrel
{

BandArray bandAmplitudes (const BandFilterBank& bank0, const BandFilterBank* bank1) noexcept
{
    constexpr double largestSingle = (double) std::numeric_limits<float>::max();

    BandArray amplitudes {};
    for (int k = 0; k < numBands; ++k)
    {
        const double v = bank1 == nullptr ? bank0.power[k] : 0.5 * (bank0.power[k] + bank1->power[k]);
        amplitudes[(size_t) k] = (v > 0.0 && std::isfinite (v)) ? (float) std::min (std::sqrt (v), largestSingle) : 0.0f;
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
