/*
 * Mixes the dry input and the equalised signal into the final output, while tracking smoothed
 * powers and meter values. process() picks one of two loops for each span: a short one when the
 * three ramps rest at zero, a full mixing one otherwise. Both measure power before the gain is
 * applied, so updateGainTarget() compares the input with the uncompensated signal and the gain
 * does not feed back into its own target. prepare() sets the coefficients and ramp lengths the
 * rest depends on; gain, powers and meters carry over from span to span.
 */
#include "engine/OutputStage.h"
#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{

namespace
{
    float onOff (bool flag) noexcept { return flag ? 1.0f : 0.0f; }

    // The isSmoothing() test matters because a ramp just told to rise from 0 still reads 0 until
    // its first step.
    bool settledAtZero (const juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& ramp) noexcept
    {
        return ! ramp.isSmoothing() && ramp.getCurrentValue() == 0.0f;
    }
} // namespace

void OutputStage::prepare (double sampleRate) noexcept
{
    powerCoef = onePoleCoefficient (0.3, sampleRate);
    gainCoef = (float) onePoleCoefficient (0.05, sampleRate);
    // At 48 kHz these are 960 steps for 20 ms and 2400 for 50 ms. Resetting a ramp also puts it
    // straight on its target.
    deltaRamp.reset (sampleRate, 0.02);
    bypassRamp.reset (sampleRate, 0.02);
    soloDimRamp.reset (sampleRate, 0.05);
}

void OutputStage::reset (bool deltaOn, bool bypassOn) noexcept
{
    gainTarget = gainCurrent = 1.0f;
    inputPower = outputPower = 0.0;
    jumpTo (deltaOn, bypassOn);
    soloDimRamp.setCurrentAndTargetValue (0.0f);
    resetMeters();
}

void OutputStage::jumpTo (bool deltaOn, bool bypassOn) noexcept
{
    deltaRamp.setCurrentAndTargetValue (onOff (deltaOn));
    bypassRamp.setCurrentAndTargetValue (onOff (bypassOn));
}

void OutputStage::rampTo (bool deltaOn, bool bypassOn) noexcept
{
    deltaRamp.setTargetValue (onOff (deltaOn));
    bypassRamp.setTargetValue (onOff (bypassOn));
}

void OutputStage::resetMeters() noexcept
{
    peak.fill (0.0f);
    sumSquares.fill (0.0);
}

// A ramp resting at 1 does not count as settled: only zero lets the mixing formula shrink to wet
// times gain. Other channel counts are refused because runFast() has just one- and two-channel
// forms.
bool OutputStage::isSettled (int numChannels) const noexcept
{
    return (numChannels == 1 || numChannels == 2) && settledAtZero (deltaRamp) && settledAtZero (bypassRamp)
        && settledAtZero (soloDimRamp);
}

float OutputStage::stepGain() noexcept
{
    // Landing on the target matters once Gain Match lets go: the output returns to the exact input.
    gainCurrent = stepOnePole (gainCurrent, gainTarget, gainCoef);
    return gainCurrent;
}

void OutputStage::process (const float* const* dry, float* const* wet, int numChannels, int numSamples) noexcept
{
    if (numChannels < 1 || numSamples < 1)
        return;

    if (isSettled (numChannels))
        processFast (dry, wet, numChannels, numSamples);
    else
        processGeneral (dry, wet, numChannels, numSamples);
    // Done after the span, so the next one can find the gain at exactly 1 and skip the multiply.
    snapGain();
}

void OutputStage::processGeneralPathForTesting (const float* const* dry, float* const* wet, int numChannels, int numSamples) noexcept
{
    if (numChannels < 1 || numSamples < 1)
        return;
    processGeneral (dry, wet, numChannels, numSamples);
    snapGain();
}

void OutputStage::snapGain() noexcept
{
    // The target must be 1 too, or a gain merely passing 1 on its way elsewhere would be snapped.
    if (std::abs (gainCurrent - 1.0f) < 1.0e-6f && gainTarget == 1.0f)
        gainCurrent = 1.0f;
}

void OutputStage::processFast (const float* const* dry, float* const* wet, int numChannels, int n) noexcept
{
    // At unity the samples are left as they are rather than multiplied by 1: the host's audio
    // thread runs with denormals flushed, and a multiply would turn a subnormal input sample
    // into 0, so the settled path would not be bit-transparent. The gain stays exactly 1 over
    // such a span (1 + (1 - 1) x c is 1), so it is not stepped either.
    const bool atUnity = gainCurrent == 1.0f && gainTarget == 1.0f;
    if (numChannels == 1)
        atUnity ? runFast<1, true> (dry, wet, n) : runFast<1, false> (dry, wet, n);
    else
        atUnity ? runFast<2, true> (dry, wet, n) : runFast<2, false> (dry, wet, n);
}

template <int numChannels, bool atUnity>
void OutputStage::runFast (const float* const* dry, float* const* wet, int n) noexcept
{
    static_assert (numChannels == 1 || numChannels == 2);
    float p[numChannels];
    double s[numChannels];
    for (int c = 0; c < numChannels; ++c)
    {
        p[c] = peak[(size_t) c];
        s[c] = sumSquares[(size_t) c];
    }

    for (int i = 0; i < n; ++i)
    {
        const float g = atUnity ? 1.0f : stepGain();
        double pin, pout;
        if constexpr (numChannels == 1)
        {
            pin = (double) dry[0][i] * (double) dry[0][i];
            pout = (double) wet[0][i] * (double) wet[0][i];
        }
        else
        {
            pin = 0.5 * ((double) dry[0][i] * (double) dry[0][i] + (double) dry[1][i] * (double) dry[1][i]);
            pout = 0.5 * ((double) wet[0][i] * (double) wet[0][i] + (double) wet[1][i] * (double) wet[1][i]);
        }
        inputPower = pin + (inputPower - pin) * powerCoef;
        outputPower = pout + (outputPower - pout) * powerCoef;

        for (int c = 0; c < numChannels; ++c)
        {
            float out = wet[c][i];
            if constexpr (! atUnity)
            {
                out = out * g;
                wet[c][i] = out;
            }
            p[c] = std::max (p[c], std::abs (out));
            s[c] += (double) out * (double) out;
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        peak[(size_t) c] = p[c];
        sumSquares[(size_t) c] = s[c];
    }
}

void OutputStage::processGeneral (const float* const* dry, float* const* wet, int numChannels, int n) noexcept
{
    const double channelCount = (double) numChannels;

    for (int i = 0; i < n; ++i)
    {
        double sumIn = 0.0, sumOut = 0.0;
        for (int c = 0; c < numChannels; ++c)
        {
            sumIn += (double) dry[c][i] * (double) dry[c][i];
            sumOut += (double) wet[c][i] * (double) wet[c][i];
        }
        const double pin = sumIn / channelCount;
        const double pout = sumOut / channelCount;

        const float g = stepGain();
        inputPower = pin + (inputPower - pin) * powerCoef;
        outputPower = pout + (outputPower - pout) * powerCoef;

        // Stepped once per sample frame, outside the channel loop, so all channels share one
        // position of each fade.
        const float d = deltaRamp.getNextValue();
        const float b = bypassRamp.getNextValue();
        const float s = soloDimRamp.getNextValue();
        const float dim = 1.0f - dimDepth * s;

        for (int c = 0; c < numChannels; ++c)
        {
            const float x = dry[c][i];
            const float w = wet[c][i];
            // Fades from w x g at d = 0 to x - w at d = 1, where the match gain cancels out. With
            // x = 1, w = 0.5 and g = 2 that is 1, then 0.75 at d = 0.5, then 0.5.
            const float p = ((x - w - w * g) * d + w * g) * dim;
            // At full bypass x is passed directly, because (x - p) + p can round to a different
            // value; dimming has no effect there.
            const float out = b >= 1.0f ? x : (x - p) * b + p;
            wet[c][i] = out;

            // Channels beyond the second add to the second meter slot.
            const size_t slot = (size_t) std::min (c, 1);
            peak[slot] = std::max (peak[slot], std::abs (out));
            sumSquares[slot] += (double) out * (double) out;
        }
    }
}

void OutputStage::updateGainTarget (bool gainMatchOn, bool equaliserActive) noexcept
{
    float g = 1.0f;
    // Powers at or below the floor, an RMS of 0.0001, give unity rather than a ratio of
    // near-silences or a division by zero. Powers of 0.04 and 0.01 give sqrt (4) = 2, held to
    // 1.9952623.
    if (gainMatchOn && equaliserActive && inputPower > powerFloor && outputPower > powerFloor)
        g = std::clamp ((float) std::sqrt (inputPower / outputPower), lowestGain, highestGain);
    gainTarget = g;
}

} // namespace tavrel
