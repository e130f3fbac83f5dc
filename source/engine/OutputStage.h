#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace tavrel
{

/** What the instance finally outputs, from the dry input and the equalised signal: Gain Match
    (smooth RMS compensation within +/-6 dB), Delta (only what the equaliser removed), dimming
    while another member is soloed, and a 20 ms crossfade to the exact dry input for Bypass. It
    also accumulates the output meters.

    A fast path serves the settled case (no Delta, Bypass or dimming and no ramp running); it
    gives the same values as the general path.

    Audio thread only. */
class OutputStage
{
public:
    static constexpr float dimDepth = 0.94f;
    static constexpr float lowestGain = 0.5011872f;  // -6 dB
    static constexpr float highestGain = 1.9952623f; // +6 dB
    static constexpr double powerFloor = 1.0e-8;

    void prepare (double sampleRate) noexcept;

    /** Gains 1, powers 0, Delta and Bypass at their flags without ramping, no dimming. */
    void reset (bool deltaOn, bool bypassOn) noexcept;

    /** The first parameters after a reset are taken without ramping, later ones ramp over 20 ms. */
    void jumpTo (bool deltaOn, bool bypassOn) noexcept;
    void rampTo (bool deltaOn, bool bypassOn) noexcept;
    void setDimmed (bool otherMemberSoloed) noexcept { soloDimRamp.setTargetValue (otherMemberSoloed ? 1.0f : 0.0f); }

    /** One span: `dry` is the unprocessed input, `wet` the equalised signal, replaced in place by
        the output. Then snaps the gain to exactly 1 once it has settled there. */
    void process (const float* const* dry, float* const* wet, int numChannels, int numSamples) noexcept;

    /** Once per hop, after the equaliser's update. */
    void updateGainTarget (bool gainMatchOn, bool equaliserActive) noexcept;

    void resetMeters() noexcept;
    float getPeak (int slot) const noexcept { return peak[(size_t) slot]; }
    double getSumSquares (int slot) const noexcept { return sumSquares[(size_t) slot]; }

    float getGain() const noexcept { return gainCurrent; }
    float getGainTarget() const noexcept { return gainTarget; }
    double getInputPower() const noexcept { return inputPower; }
    double getOutputPower() const noexcept { return outputPower; }
    float getBypassAmount() const noexcept { return bypassRamp.getCurrentValue(); }
    float getDeltaAmount() const noexcept { return deltaRamp.getCurrentValue(); }
    float getDimAmount() const noexcept { return soloDimRamp.getCurrentValue(); }

    /** Whether the next span would take the fast path (for tests and benchmarks). */
    bool isSettled (int numChannels) const noexcept;
    /** Settled at unity gain: process() leaves every sample exactly as it is. */
    bool leavesSamplesAlone (int numChannels) const noexcept
    {
        return isSettled (numChannels) && gainCurrent == 1.0f && gainTarget == 1.0f;
    }

    /** The general path whatever the state, then the same gain snap as process(): lets tests
        show that both paths give the same output where both apply. */
    void processGeneralPathForTesting (const float* const* dry, float* const* wet, int numChannels, int numSamples) noexcept;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    float stepGain() noexcept;
    void snapGain() noexcept;
    void processFast (const float* const* dry, float* const* wet, int numChannels, int numSamples) noexcept;
    template <int numChannels, bool atUnity>
    void runFast (const float* const* dry, float* const* wet, int numSamples) noexcept;
    void processGeneral (const float* const* dry, float* const* wet, int numChannels, int numSamples) noexcept;

    double powerCoef = 0.0;
    float gainCoef = 0.0f;
    float gainTarget = 1.0f, gainCurrent = 1.0f;
    double inputPower = 0.0, outputPower = 0.0;

    Ramp deltaRamp, bypassRamp, soloDimRamp;

    std::array<float, 2> peak {};
    std::array<double, 2> sumSquares {};
};

} // namespace tavrel
