#pragma once

// Signals and small harness pieces shared by the engine and processor tests. Only
// juce_audio_basics is needed here, so the engine test binary can use it without the
// processor modules; the processor helper is a template and is only instantiated there.

#include "helpers/RealtimeGuard.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace tavrel::test
{

constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

/** A sine of the given frequency in every channel, starting at phase 0. */
inline void fillSine (juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, float amplitude)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
}

/** Uniform white noise in -amplitude..amplitude, different in each channel but the same for
    the same seed on every run, so a failing comparison can be reproduced. */
inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::int64 seed, float amplitude)
{
    juce::Random random (seed);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
}

/** Silence with one sample of the given height at the given position in every channel. */
inline void fillImpulse (juce::AudioBuffer<float>& buffer, int position, float height)
{
    buffer.clear();
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.setSample (c, position, height);
}

/** The same value in every sample of one channel. */
inline void fillConstant (juce::AudioBuffer<float>& buffer, int channel, float value)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (channel, i, value);
}

/** True when both buffers have the same shape and the same bits (NaNs included). */
inline bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

/** Index of the first sample whose bits differ in a channel, or -1. */
inline int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    const int n = std::min (a.getNumSamples(), b.getNumSamples());
    for (int i = 0; i < n; ++i)
        if (std::memcmp (a.getReadPointer (channel, i), b.getReadPointer (channel, i), sizeof (float)) != 0)
            return i;
    return a.getNumSamples() == b.getNumSamples() ? -1 : n;
}

/** A view of samples [start, start + length) of a buffer, without copying or allocating, so
    a long signal can be handed to the code under test in host-sized pieces. */
inline juce::AudioBuffer<float> sliceOf (juce::AudioBuffer<float>& buffer, int start, int length)
{
    return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
}

/** Runs fn with the real-time traps armed and returns what it did that an audio thread must
    not do. The expectations belong outside the guarded call: a failing gtest assertion
    allocates its message. */
template <typename Fn>
RealtimeViolations runGuarded (Fn&& fn)
{
    RealtimeGuard guard;
    fn();
    return guard.violations();
}

/** Names a parameterised test after the `name` field of its case, so a failure names the case. */
struct CaseName
{
    template <typename ParamInfo>
    std::string operator() (const ParamInfo& info) const { return info.param.name; }
};

/** Prepares a processor the way a host does: main buses mono or stereo (in equal to out), then
    the rate and block size, then prepareToPlay. Returns whether the layout was accepted. */
template <typename Processor>
bool prepareLikeHost (Processor& processor, int numChannels, double sampleRate, int blockSize)
{
    typename Processor::BusesLayout layout;
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    const bool accepted = processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    return accepted;
}

} // namespace tavrel::test
