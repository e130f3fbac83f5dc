#include "engine/OutputStage.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{

namespace
{
    float onOff (bool flag) noexcept { return flag ? 1.0f : 0.0f; }

    bool settledAtZero (const juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& ramp) noexcept
    {
        return ! ramp.isSmoothing() && ramp.getCurrentValue() == 0.0f;
    }
} // namespace

void OutputStage::prepare (double sampleRate) noexcept
{
    powerCoef = std::exp (-1.0 / (0.3 * sampleRate));
    gainCoef = (float) std::exp (-1.0 / (0.05 * sampleRate));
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

bool OutputStage::isSettled (int numChannels) const noexcept
{
    return (numChannels == 1 || numChannels == 2) && settledAtZero (deltaRamp) && settledAtZero (bypassRamp)
        && settledAtZero (soloDimRamp);
}

float OutputStage::stepGain() noexcept
{
    const float next = gainTarget + (gainCurrent - gainTarget) * gainCoef;

    // In single precision the one-pole stalls once a step is smaller than half a unit in the
    // last place (about 1.4e-4 above 1 at 48 kHz): it would never reach its target, and after a
    // stretch of Gain Match the output would never return to the exact input. A step that no
    // longer moves the value lands on the target.
    gainCurrent = next == gainCurrent ? gainTarget : next;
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
    if (std::abs (gainCurrent - 1.0f) < 1.0e-6f && gainTarget == 1.0f)
        gainCurrent = 1.0f;
}

void OutputStage::processFast (const float* const* dry, float* const* wet, int numChannels, int n) noexcept
{
    // At unity the samples are left as they are rather than multiplied by 1: the host's audio
    // thread runs with denormals flushed, and a multiply would turn a subnormal input sample
    // into 0, so the settled path would not be bit-transparent.
    if (gainCurrent == 1.0f && gainTarget == 1.0f)
    {
        measureAtUnity (dry, wet, numChannels, n);
        return;
    }

    if (numChannels == 1)
    {
        const float* d = dry[0];
        float* w = wet[0];
        float p = peak[0];
        double s = sumSquares[0];
        for (int i = 0; i < n; ++i)
        {
            const float g = stepGain();
            const double pin = (double) d[i] * (double) d[i];
            const double pout = (double) w[i] * (double) w[i];
            inputPower = pin + (inputPower - pin) * powerCoef;
            outputPower = pout + (outputPower - pout) * powerCoef;
            const float out = w[i] * g;
            w[i] = out;
            p = std::max (p, std::abs (out));
            s += (double) out * (double) out;
        }
        peak[0] = p;
        sumSquares[0] = s;
        return;
    }

    const float* d0 = dry[0];
    const float* d1 = dry[1];
    float* w0 = wet[0];
    float* w1 = wet[1];
    float p0 = peak[0], p1 = peak[1];
    double s0 = sumSquares[0], s1 = sumSquares[1];
    for (int i = 0; i < n; ++i)
    {
        const float g = stepGain();
        const double pin = 0.5 * ((double) d0[i] * (double) d0[i] + (double) d1[i] * (double) d1[i]);
        const double pout = 0.5 * ((double) w0[i] * (double) w0[i] + (double) w1[i] * (double) w1[i]);
        inputPower = pin + (inputPower - pin) * powerCoef;
        outputPower = pout + (outputPower - pout) * powerCoef;
        const float out0 = w0[i] * g;
        const float out1 = w1[i] * g;
        w0[i] = out0;
        w1[i] = out1;
        p0 = std::max (p0, std::abs (out0));
        p1 = std::max (p1, std::abs (out1));
        s0 += (double) out0 * (double) out0;
        s1 += (double) out1 * (double) out1;
    }
    peak[0] = p0;
    peak[1] = p1;
    sumSquares[0] = s0;
    sumSquares[1] = s1;
}

void OutputStage::measureAtUnity (const float* const* dry, const float* const* wet, int numChannels, int n) noexcept
{
    // The gain stays exactly 1 over the span (1 + (1 - 1) x c is 1), so only the powers and the
    // meters move.
    for (int c = 0; c < numChannels; ++c)
    {
        float p = peak[(size_t) c];
        double sum = sumSquares[(size_t) c];
        for (int i = 0; i < n; ++i)
        {
            const float out = wet[c][i];
            p = std::max (p, std::abs (out));
            sum += (double) out * (double) out;
        }
        peak[(size_t) c] = p;
        sumSquares[(size_t) c] = sum;
    }

    for (int i = 0; i < n; ++i)
    {
        double pin, pout;
        if (numChannels == 1)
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

        const float d = deltaRamp.getNextValue();
        const float b = bypassRamp.getNextValue();
        const float s = soloDimRamp.getNextValue();
        const float dim = 1.0f - dimDepth * s;

        for (int c = 0; c < numChannels; ++c)
        {
            const float x = dry[c][i];
            const float w = wet[c][i];
            const float p = ((x - w - w * g) * d + w * g) * dim;
            const float out = b >= 1.0f ? x : (x - p) * b + p;
            wet[c][i] = out;

            const size_t slot = (size_t) std::min (c, 1);
            peak[slot] = std::max (peak[slot], std::abs (out));
            sumSquares[slot] += (double) out * (double) out;
        }
    }
}

void OutputStage::updateGainTarget (bool gainMatchOn, bool equaliserActive) noexcept
{
    float g = 1.0f;
    if (gainMatchOn && equaliserActive && inputPower > powerFloor && outputPower > powerFloor)
        g = std::clamp ((float) std::sqrt (inputPower / outputPower), lowestGain, highestGain);
    gainTarget = g;
}

} // namespace tavrel
