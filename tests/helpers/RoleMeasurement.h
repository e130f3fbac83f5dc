#pragma once

// Runs one engine alone over a whole signal, as a host would in blocks, and measures what its
// role detection makes of it: onsets, the dominant role of every analysed block, the mean shares
// and confidence, and the tracker's phase shortly after given moments (the hits of a pattern).
// Engine only (juce_audio_basics), so the engine tests can use it.

#include "engine/LayerEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace tavrel::test
{

struct RoleMeasurement
{
    double seconds = 0.0;             // length of the measured signal
    int blocks = 0;                   // blocks after the warm-up
    int analysedBlocks = 0;           // of those, blocks with a valid role estimate
    std::array<int, 3> dominant {};   // analysed blocks where Attack, Body or Tail has the largest share
    std::array<double, 3> meanShare {};
    double meanConfidence = 0.0;
    std::vector<double> onsetTimes;   // seconds, over the whole signal
    std::vector<int> phaseAfterHits;  // per hit: blocks ending in the window after it in the Attack phase
    std::vector<int> blocksAfterHits; // per hit: blocks ending in that window

    double dominantFraction (int role) const { return analysedBlocks > 0 ? (double) dominant[(size_t) role] / analysedBlocks : 0.0; }

    int onsetsAfter (double t) const
    {
        return (int) std::count_if (onsetTimes.begin(), onsetTimes.end(), [t] (double o) { return o >= t; });
    }

    /** The role with the most analysed blocks: 0 Attack, 1 Body, 2 Tail; -1 with none. */
    int dominantRole() const
    {
        if (analysedBlocks == 0)
            return -1;
        return (int) (std::max_element (dominant.begin(), dominant.end()) - dominant.begin());
    }

    std::string summary() const
    {
        static const char* const names[] { "Attack", "Body", "Tail" };
        const int d = dominantRole();
        char text[256];
        std::snprintf (text, sizeof text,
                       "%-6s A %3.0f%% B %3.0f%% T %3.0f%% of %d blocks; shares %.2f/%.2f/%.2f; conf %.2f; %.2f onsets/s",
                       d < 0 ? "none" : names[d], 100.0 * dominantFraction (0), 100.0 * dominantFraction (1),
                       100.0 * dominantFraction (2), analysedBlocks, meanShare[0], meanShare[1], meanShare[2], meanConfidence,
                       seconds > 0.0 ? (double) onsetTimes.size() / seconds : 0.0);
        return text;
    }
};

/** Feeds `signal` (its channels as the engine's channels) to a fresh engine in blocks of
    `blockSize`, at Complement 0 with no peers. Blocks that end before `warmUpSeconds` count
    for onsets only. For every time in `hits`, the blocks ending from `hitWindow.first` to
    `hitWindow.second` seconds after it are checked for the Attack phase. */
inline RoleMeasurement measureRoles (const juce::AudioBuffer<float>& signal, double sampleRate, int blockSize = 480,
                                     double warmUpSeconds = 0.5, const std::vector<double>& hits = {},
                                     std::pair<double, double> hitWindow = { 0.01, 0.04 })
{
    auto engine = std::make_unique<LayerEngine>();
    const int channels = signal.getNumChannels();
    engine->prepare (sampleRate, blockSize, channels);
    EngineParameters parameters;
    engine->setParameters (parameters);

    RoleMeasurement m;
    m.seconds = signal.getNumSamples() / sampleRate;
    m.phaseAfterHits.assign (hits.size(), 0);
    m.blocksAfterHits.assign (hits.size(), 0);

    const double hopMs = 1000.0 * engine->getHopLength() / sampleRate;
    juce::AudioBuffer<float> block (channels, blockSize);
    double confidenceSum = 0.0;

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, signal.getNumSamples() - start);
        block.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, signal, c, start, n);
        engine->process (block);

        const double end = (start + n) / sampleRate;
        const double blockMs = 1000.0 * n / sampleRate;
        // An onset in this block leaves an age of at most the block's length less one hop.
        const double age = engine->getOnsetAgeMs();
        if (age < blockMs - 0.5 * hopMs)
            m.onsetTimes.push_back (end - age / 1000.0);

        for (size_t h = 0; h < hits.size(); ++h)
            if (end >= hits[h] + hitWindow.first && end <= hits[h] + hitWindow.second)
            {
                ++m.blocksAfterHits[h];
                if (engine->getRoleTracker().getPhase() == EnvelopePhase::Attack)
                    ++m.phaseAfterHits[h];
            }

        if (end < warmUpSeconds)
            continue;
        ++m.blocks;
        const auto role = engine->getChosenRole();
        if (! role.valid)
            continue;
        ++m.analysedBlocks;
        const std::array<float, 3> shares { role.attackShare, role.bodyShare, role.tailShare };
        ++m.dominant[(size_t) (std::max_element (shares.begin(), shares.end()) - shares.begin())];
        for (size_t r = 0; r < 3; ++r)
            m.meanShare[r] += shares[r];
        confidenceSum += role.confidence;
    }

    if (m.analysedBlocks > 0)
    {
        for (auto& s : m.meanShare)
            s /= m.analysedBlocks;
        m.meanConfidence = confidenceSum / m.analysedBlocks;
    }
    return m;
}

//==============================================================================
// Signals

enum class Waveform
{
    sine,
    sawtooth,
    square
};

/** A steady periodic tone; the sawtooth and square are band-limited (partials below 0.45 of the
    rate, summed into one period and read with linear interpolation), so what is measured is the
    tone and not aliasing. Every channel the same. */
inline juce::AudioBuffer<float> steadyTone (Waveform wave, double hz, double peakDb, double seconds, double sampleRate, int channels = 1)
{
    const int n = (int) std::lround (seconds * sampleRate);
    const double twoPi = juce::MathConstants<double>::twoPi;
    constexpr int tableSize = 1 << 14;
    std::vector<double> table ((size_t) tableSize + 1, 0.0);
    const int partials = wave == Waveform::sine ? 1 : std::max (1, (int) (0.45 * sampleRate / hz));
    for (int k = 1; k <= partials; ++k)
    {
        const double weight = wave == Waveform::sine ? 1.0
                            : wave == Waveform::sawtooth ? 1.0 / k
                            : (k % 2 == 1 ? 1.0 / k : 0.0);
        if (weight != 0.0)
            for (int i = 0; i <= tableSize; ++i)
                table[(size_t) i] += weight * std::sin (twoPi * k * i / tableSize);
    }
    double peak = 0.0;
    for (auto s : table)
        peak = std::max (peak, std::abs (s));
    const double gain = std::pow (10.0, peakDb / 20.0) / std::max (peak, 1e-12);

    juce::AudioBuffer<float> buffer (channels, n);
    for (int i = 0; i < n; ++i)
    {
        double v;
        if (wave == Waveform::sine)
        {
            v = std::sin (twoPi * hz * i / sampleRate);
        }
        else
        {
            const double position = std::fmod (hz * i / sampleRate, 1.0) * tableSize;
            const int index = (int) position;
            const double fraction = position - index;
            v = table[(size_t) index] + (table[(size_t) index + 1] - table[(size_t) index]) * fraction;
        }
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, (float) (v * gain));
    }
    return buffer;
}

/** `sound` placed every `periodSeconds` for `seconds` (each copy cut at the next one, as a
    sampler retriggering one voice), and the times of the copies. */
inline juce::AudioBuffer<float> repeated (const juce::AudioBuffer<float>& sound, double periodSeconds, double seconds,
                                          double sampleRate, std::vector<double>* hitTimes = nullptr)
{
    const int n = (int) std::lround (seconds * sampleRate);
    const int period = (int) std::lround (periodSeconds * sampleRate);
    juce::AudioBuffer<float> out (sound.getNumChannels(), n);
    out.clear();
    for (int start = 0; start < n; start += period)
    {
        const int length = std::min ({ sound.getNumSamples(), period, n - start });
        for (int c = 0; c < out.getNumChannels(); ++c)
            out.copyFrom (c, start, sound, c, 0, length);
        if (hitTimes != nullptr)
            hitTimes->push_back (start / sampleRate);
    }
    return out;
}

/** A click without a tail: band-limited noise (a fixed seed) with a short raised-cosine fade at
    each end, `milliseconds` long, scaled to the given peak. */
inline juce::AudioBuffer<float> click (double milliseconds, double peakDb, double sampleRate, int seed = 7)
{
    const int n = std::max (4, (int) std::lround (milliseconds * sampleRate / 1000.0));
    juce::AudioBuffer<float> buffer (1, n);
    juce::Random random (seed);
    const int fade = std::max (1, std::min (n / 4, (int) (0.0005 * sampleRate)));
    double lowPassed = 0.0, peak = 0.0;
    std::vector<double> samples ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // A gentle low-pass keeps the click in the audible range instead of all at Nyquist.
        lowPassed += (2.0 * random.nextDouble() - 1.0 - lowPassed) * 0.5;
        double env = 1.0;
        if (i < fade)
            env = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / fade);
        else if (i >= n - fade)
            env = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (n - 1 - i) / fade);
        samples[(size_t) i] = lowPassed * env;
        peak = std::max (peak, std::abs (samples[(size_t) i]));
    }
    const double gain = std::pow (10.0, peakDb / 20.0) / std::max (peak, 1e-12);
    for (int i = 0; i < n; ++i)
        buffer.setSample (0, i, (float) (samples[(size_t) i] * gain));
    return buffer;
}

} // namespace tavrel::test
