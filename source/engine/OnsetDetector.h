#pragma once

#include "engine/EngineTypes.h"

#include <array>

namespace tavrel
{

/** Spectral-flux onset detection over the 24 band amplitudes, once per hop.

    The flux of a hop is how far each band rises above everything it did in the last 40 to 45 ms
    (its largest amplitude over that window), summed over the bands. Comparing with the previous
    hop instead would count every beat of a low note: the envelope of a band that holds two or
    more partials swells once per beat period (33 ms for a note at 30 Hz), and each swell would
    read as a new sound. An onset is a hop whose flux clearly exceeds the running mean of earlier
    hops and is a real part of the band level (a held note that swells or sweeps its filter moves
    only a small fraction of its level per hop; a new sound moves a large one). It is followed by
    a 45 ms hold-off that runs on while the flux stays above the threshold, so a kick whose pitch
    falls through the bands fires once.

    Audio thread only. */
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

    /** The recent window is this many segments of about 5 ms, plus the segment being filled. */
    static constexpr int windowSegments = 8;
    static constexpr float segmentMs = 5.0f;
    static constexpr float holdOffLengthMs = 45.0f;

private:
    using BandValues = std::array<float, numBands>;

    double sampleRate = 44100.0;
    float hopMs = 16.0f / 44.1f;
    float fluxSmoothing = 0.0f;
    float fluxMargin = 0.004f;
    float levelShare = 0.02f;       // the part of the band total a hop's flux must reach
    int segmentHops = 1;

    std::array<BandValues, windowSegments> segmentMax {}; // the completed segments, a ring
    BandValues completedMax {};     // the largest value of each band over the completed segments
    BandValues currentMax {};       // the largest value of each band in the segment being filled
    int hopsInSegment = 0;
    int oldestSegment = 0;

    float meanFlux = 0.0f;
    float msSinceOnset = noOnsetAgeMs;
    float holdOffMs = 0.0f;
    bool primed = false;

    void closeSegment() noexcept;
};

} // namespace tavrel
