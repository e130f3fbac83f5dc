#pragma once

#include "engine/EngineTypes.h"

#include <array>

namespace tavrel
{

/** Spectral-flux onset detection over the 24 band amplitudes, once per hop: an onset is a hop
    whose positive flux clearly exceeds the running mean of earlier hops, followed by a 45 ms
    hold-off. Audio thread only. */
class OnsetDetector
{
public:
    void design (double sampleRate, int hopLength);
    void reset();

    /** Returns whether this hop is an onset. */
    bool step (const std::array<float, numBands>& amplitudes) noexcept;

    /** Milliseconds since the last onset, 65535 when there was none since the reset. */
    float getMsSinceOnset() const noexcept { return msSinceOnset; }
    float getHopMs() const noexcept { return hopMs; }
    float getMeanFlux() const noexcept { return meanFlux; }

private:
    double sampleRate = 44100.0;
    float hopMs = 16.0f / 44.1f;
    float fluxSmoothing = 0.0f;
    float fluxMargin = 0.004f;
    std::array<float, numBands> previous {};
    float meanFlux = 0.0f;
    float msSinceOnset = noOnsetAgeMs;
    float holdOffMs = 0.0f;
    bool primed = false;
};

} // namespace tavrel
