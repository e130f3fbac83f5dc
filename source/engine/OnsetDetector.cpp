#include "engine/OnsetDetector.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{

namespace
{
    // The flux of one hop grows with the hop's length; both limits were chosen at 48 kHz.
    float hopScale (float hopMs) noexcept { return std::clamp (hopMs / 0.33333334f, 0.05f, 10.0f); }
} // namespace

void OnsetDetector::design (double newSampleRate, int hopLength)
{
    sampleRate = newSampleRate;
    hopMs = (float) ((double) std::max (1, hopLength) / sampleRate * 1000.0);
    fluxSmoothing = 1.0f - std::exp (-hopMs / 300.0f);
    fluxMargin = hopScale (hopMs) * 0.004f;
    levelShare = std::min (hopScale (hopMs) * 0.02f, 0.5f);
    segmentHops = std::max (1, (int) std::lround (segmentMs / hopMs));
    reset();
}

void OnsetDetector::reset()
{
    for (auto& segment : segmentMax)
        segment.fill (0.0f);
    completedMax.fill (0.0f);
    currentMax.fill (0.0f);
    hopsInSegment = 0;
    oldestSegment = 0;
    meanFlux = 0.0f;
    msSinceOnset = noOnsetAgeMs;
    holdOffMs = 0.0f;
    primed = false;
}

void OnsetDetector::closeSegment() noexcept
{
    segmentMax[(size_t) oldestSegment] = currentMax;
    oldestSegment = (oldestSegment + 1) % windowSegments;
    currentMax.fill (0.0f);
    hopsInSegment = 0;

    completedMax = segmentMax[0];
    for (size_t s = 1; s < segmentMax.size(); ++s)
        for (size_t k = 0; k < completedMax.size(); ++k)
            completedMax[k] = std::max (completedMax[k], segmentMax[s][k]);
}

bool OnsetDetector::step (const std::array<float, numBands>& amplitudes) noexcept
{
    float flux = 0.0f, total = 0.0f;
    for (size_t k = 0; k < amplitudes.size(); ++k)
    {
        const float recent = std::max (completedMax[k], currentMax[k]);
        flux += std::max (0.0f, amplitudes[k] - recent);
        total += amplitudes[k];
        currentMax[k] = std::max (currentMax[k], amplitudes[k]);
    }
    if (++hopsInSegment >= segmentHops)
        closeSegment();

    // The mean is updated after the comparison, so an onset is judged against earlier hops only.
    const bool rises = primed && total > 0.02f && flux > meanFlux * 1.8f + fluxMargin && flux > total * levelShare;
    const bool onset = rises && holdOffMs <= 0.0f;

    if (onset)
    {
        msSinceOnset = 0.0f;
        holdOffMs = holdOffLengthMs;
    }
    else
    {
        // A sound still rising through the bands belongs to the onset that started it.
        holdOffMs = rises ? holdOffLengthMs : std::max (holdOffMs - hopMs, 0.0f);
        msSinceOnset = std::min (msSinceOnset + hopMs, noOnsetAgeMs);
    }

    meanFlux += (flux - meanFlux) * fluxSmoothing;
    primed = true;
    return onset;
}

} // namespace tavrel
