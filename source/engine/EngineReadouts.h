#pragma once

#include "engine/EngineTypes.h"
#include "engine/RelaxedAtomic.h"

#include <array>

namespace tavrel
{

/** Output meters of the last processed buffer. */
struct EngineMeters
{
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    float rmsLeft = 0.0f;
    float rmsRight = 0.0f;
    bool nonFiniteInput = false;
    bool prepared = false;
};

/** What the engine shows the rest of the plug-in: its role, spectrum, onsets, cut, gain and
    meters, each value individually atomic, so a reader on the message thread may see values of
    consecutive hops mixed (which the displays and the status line tolerate).

    Threads: the publish and zero calls on the audio thread (one writer); the getters on any. */
class EngineReadouts
{
public:
    void publishRole (const RoleEstimate& role, float liveConfidence) noexcept;
    void publishSpectrum (const std::array<float, numBands>& spectrum) noexcept;
    void publishOnsets (float ageMs, float offsetMs, bool aligned) noexcept;
    void publishCut (float maxCutDb, float gainMatchGain) noexcept;
    void publishMeters (float peakLeft, float peakRight, float rmsLeft, float rmsRight, bool nonFiniteInput) noexcept;
    /** The meters at zero; the non-finite flag too unless kept. */
    void zeroMeters (bool keepNonFinite) noexcept;
    void setNonFiniteInput (bool found) noexcept { nonFiniteInputOut.store (found); }
    void setPrepared() noexcept { preparedOut.store (true); }

    RoleEstimate role() const noexcept;
    float analysisConfidence() const noexcept { return analysisConfidenceOut.load(); }
    std::array<float, numBands> spectrum() const noexcept;
    float onsetAgeMs() const noexcept { return onsetAgeOut.load(); }
    float onsetOffsetMs() const noexcept { return onsetOffsetOut.load(); }
    bool onsetAligned() const noexcept { return onsetAlignedOut.load(); }
    float maxCutDb() const noexcept { return maxCutDbOut.load(); }
    float gainMatchGain() const noexcept { return gainMatchGainOut.load(); }
    EngineMeters meters() const noexcept;

private:
    RelaxedAtomic<float> maxCutDbOut { 0.0f }, gainMatchGainOut { 1.0f };
    std::array<RelaxedAtomic<float>, numBands> spectrumOut {};
    RelaxedAtomic<float> onsetAgeOut { noOnsetAgeMs }, onsetOffsetOut { noOnsetAgeMs };
    RelaxedAtomic<bool> onsetAlignedOut { false };
    RelaxedAtomic<float> peakLeftOut, peakRightOut, rmsLeftOut, rmsRightOut;
    RelaxedAtomic<bool> nonFiniteInputOut { false }, preparedOut { false };
    RelaxedAtomic<float> attackShareOut, bodyShareOut, tailShareOut, analysisConfidenceOut, confidenceOut, strengthOut,
        fieldXOut { neutralFieldPoint.x }, fieldYOut { neutralFieldPoint.y };
    RelaxedAtomic<bool> validOut { false };
};

} // namespace tavrel
