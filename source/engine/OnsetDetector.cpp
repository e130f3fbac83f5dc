#include "engine/OnsetDetector.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{

void OnsetDetector::design (double newSampleRate, int hopLength)
{
    sampleRate = newSampleRate;
    hopMs = (float) ((double) std::max (1, hopLength) / sampleRate * 1000.0);
    fluxSmoothing = 1.0f - std::exp (-hopMs / 300.0f);
    fluxMargin = std::clamp (hopMs / 0.33333334f, 0.05f, 10.0f) * 0.004f;
    reset();
}

void OnsetDetector::reset()
{
    previous.fill (0.0f);
    meanFlux = 0.0f;
    msSinceOnset = noOnsetAgeMs;
    holdOffMs = 0.0f;
    primed = false;
}

bool OnsetDetector::step (const std::array<float, numBands>& amplitudes) noexcept
{
    float flux = 0.0f, total = 0.0f;
    for (size_t k = 0; k < amplitudes.size(); ++k)
    {
        flux += std::max (0.0f, amplitudes[k] - previous[k]);
        total += amplitudes[k];
    }
    previous = amplitudes;

    // The mean is updated after the comparison, so an onset is judged against earlier hops only.
    const bool onset = primed && total > 0.02f && flux > meanFlux * 1.8f + fluxMargin && holdOffMs <= 0.0f;

    if (onset)
    {
        msSinceOnset = 0.0f;
        holdOffMs = 45.0f;
    }
    else
    {
        holdOffMs = std::max (holdOffMs - hopMs, 0.0f);
        msSinceOnset = std::min (msSinceOnset + hopMs, noOnsetAgeMs);
    }

    meanFlux += (flux - meanFlux) * fluxSmoothing;
    primed = true;
    return onset;
}

} // namespace tavrel
