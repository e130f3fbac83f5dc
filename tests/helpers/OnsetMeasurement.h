#pragma once

// Onsets as one engine reports them, hop by hop, and how they compare with the hits that are
// known to be in a signal: loops assembled from one-shots at known times, so the truth is known
// to the sample. Engine only (juce_audio_basics).

#include "engine/BandFilterBank.h"
#include "engine/LayerEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tavrel::test
{

/** Feeds `signal` to a fresh engine (Complement 0, no peers) one hop per block, so every onset
    is seen at the hop that reports it; the times of the onsets, in seconds. */
inline std::vector<double> engineOnsetTimes (const juce::AudioBuffer<float>& signal, double sampleRate)
{
    auto engine = std::make_unique<LayerEngine>();
    const int channels = signal.getNumChannels();
    engine->prepare (sampleRate, 64, channels);
    engine->setParameters (EngineParameters {});
    const int hop = engine->getHopLength();

    std::vector<double> onsets;
    juce::AudioBuffer<float> block (channels, hop);
    for (int start = 0; start + hop <= signal.getNumSamples(); start += hop)
    {
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, signal, c, start, hop);
        engine->process (block);
        if (engine->getOnsetAgeMs() == 0.0f)
            onsets.push_back ((start + hop) / sampleRate);
    }
    return onsets;
}

/** Where a recorded one-shot starts to sound (its first sample at 5 % of its peak) and where
    it hits (its first sample at a quarter of its peak), in samples from the start of the file.
    Some recordings begin with a soft lead-in (the pedal hat's 14 ms of rustle before its chick,
    a kick's few milliseconds of rise): an onset anywhere from the first to shortly after the
    second is on the hit. */
struct OneShotStart
{
    int sounds = 0;
    int hits = 0;
};

inline OneShotStart oneShotStart (const juce::AudioBuffer<float>& sound)
{
    float peak = 0.0f;
    for (int c = 0; c < sound.getNumChannels(); ++c)
        peak = std::max (peak, sound.getMagnitude (c, 0, sound.getNumSamples()));
    const auto firstAt = [&] (float share)
    {
        for (int i = 0; i < sound.getNumSamples(); ++i)
            for (int c = 0; c < sound.getNumChannels(); ++c)
                if (std::abs (sound.getSample (c, i)) >= share * peak)
                    return i;
        return 0;
    };
    return { firstAt (0.05f), firstAt (0.25f) };
}

/** A known hit: it starts to sound at `begins` and hits at `time` (seconds). It is clear when
    in at least one band, over its first 10 ms, it is louder than everything else then sounding
    by 3 dB; a hat deep in the ringing of a big snare is not. */
struct KnownHit
{
    double begins = 0.0;
    double time = 0.0;
    bool clear = true;
};

/** Mean power per analysis band of `x` over [from, to) samples, each band a constant-peak
    band-pass of Q 4 at the engine's band centres, run from `warmUp` samples before `from`. */
inline std::array<double, numBands> bandPowers (const float* x, int from, int to, int warmUp, double sampleRate)
{
    std::array<double, numBands> powers {};
    const int start = std::max (0, from - warmUp);
    for (size_t k = 0; k < powers.size(); ++k)
    {
        const double w0 = juce::MathConstants<double>::twoPi * std::min ((double) bandCentresHz[k], 0.99 * sampleRate / 2.0) / sampleRate;
        const double alpha = std::sin (w0) / 8.0, a0 = 1.0 + alpha;
        const double b0 = alpha / a0, a1 = -2.0 * std::cos (w0) / a0, a2 = (1.0 - alpha) / a0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0, sum = 0.0;
        for (int i = start; i < to; ++i)
        {
            const double y = b0 * (x[i] - x2) - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x[i];
            y2 = y1;
            y1 = y;
            if (i >= from)
                sum += y * y;
        }
        powers[k] = sum / std::max (1, to - from);
    }
    return powers;
}

/** A loop being assembled: one-shots mixed in at given times, each left to ring out under the
    ones after it, as a sampler with a voice per hit plays them. */
class AssembledLoop
{
public:
    AssembledLoop (double seconds, double rate, int channels)
        : sampleRate (rate), mix (channels, (int) std::lround (seconds * rate))
    {
        mix.clear();
    }

    /** Mixes `sound` in so that it hits at `seconds`, scaled by `gainDb`. A hit within 5 ms of
        an earlier one is the same moment (a kick and a hat on the beat). */
    void add (const juce::AudioBuffer<float>& sound, double seconds, double gainDb)
    {
        const auto start = oneShotStart (sound);
        const int offset = (int) std::lround (seconds * sampleRate) - start.hits;
        const float gain = (float) std::pow (10.0, gainDb / 20.0);
        for (int c = 0; c < mix.getNumChannels(); ++c)
        {
            const int from = std::max (0, -offset);
            const int length = std::min (sound.getNumSamples() - from, mix.getNumSamples() - (offset + from));
            if (length > 0)
                mix.addFrom (c, offset + from, sound, std::min (c, sound.getNumChannels() - 1), from, length, gain);
        }
        placed.push_back ({ &sound, offset, gain, seconds });
        const KnownHit hit { seconds - (start.hits - start.sounds) / sampleRate, seconds };
        for (auto& h : hits)
            if (std::abs (h.time - seconds) < 0.005)
            {
                h.begins = std::min (h.begins, hit.begins);
                h.time = std::min (h.time, hit.time);
                return;
            }
        hits.insert (std::upper_bound (hits.begin(), hits.end(), hit, [] (const KnownHit& a, const KnownHit& b) { return a.time < b.time; }), hit);
    }

    /** Marks the hits that are not clear: everything mixed in within 5 ms of the hit's moment
        against everything else, band by band, over the hit's first 10 ms (channel 0). */
    void markBuriedHits()
    {
        const int n = mix.getNumSamples();
        std::vector<float> alone ((size_t) n), others ((size_t) n);
        for (auto& hit : hits)
        {
            const int from = std::max (0, (int) std::lround (hit.begins * sampleRate));
            const int to = std::min (n, (int) std::lround ((hit.time + 0.010) * sampleRate));
            const int warmUp = (int) (0.1 * sampleRate);
            const int start = std::max (0, from - warmUp);
            std::fill (alone.begin() + start, alone.begin() + to, 0.0f);
            for (const auto& p : placed)
                if (std::abs (p.time - hit.time) < 0.005)
                    for (int i = std::max (start, p.offset); i < std::min (to, p.offset + p.sound->getNumSamples()); ++i)
                        alone[(size_t) i] += p.gain * p.sound->getSample (0, i - p.offset);
            for (int i = start; i < to; ++i)
                others[(size_t) i] = mix.getSample (0, i) - alone[(size_t) i];
            const auto hitPower = bandPowers (alone.data(), from, to, warmUp, sampleRate);
            const auto otherPower = bandPowers (others.data(), from, to, warmUp, sampleRate);
            const double loudest = *std::max_element (hitPower.begin(), hitPower.end());
            hit.clear = false;
            for (size_t k = 0; k < hitPower.size(); ++k)
                hit.clear = hit.clear || (hitPower[k] >= 2.0 * otherPower[k] && hitPower[k] >= 1.0e-4 * loudest);
        }
    }

    /** Scales the mix so that its peak is at `peakDb` (the hits keep their balance). */
    void normalise (double peakDb)
    {
        float peak = 0.0f;
        for (int c = 0; c < mix.getNumChannels(); ++c)
            peak = std::max (peak, mix.getMagnitude (c, 0, mix.getNumSamples()));
        if (peak > 0.0f)
            mix.applyGain ((float) (std::pow (10.0, peakDb / 20.0) / peak));
    }

    double sampleRate;
    juce::AudioBuffer<float> mix;
    std::vector<KnownHit> hits; // in order

private:
    struct Placed
    {
        const juce::AudioBuffer<float>* sound;
        int offset;
        float gain;
        double time;
    };
    std::vector<Placed> placed;
};

/** How well onsets match known hits: each hit takes the first free onset from `earlyMs` before
    it starts to sound to `lateMs` after it hits; every onset counts once. */
struct OnsetScore
{
    int hits = 0;    // clear hits
    int found = 0;   // clear hits with an onset of their own in the window
    int buried = 0;  // hits that are not clear (not counted in `hits`)
    int onsets = 0;
    int onHits = 0;  // onsets taken by a hit
    std::vector<double> missed;  // hit times without an onset
    std::vector<double> strays;  // onset times without a hit

    void add (const OnsetScore& other)
    {
        hits += other.hits;
        found += other.found;
        buried += other.buried;
        onsets += other.onsets;
        onHits += other.onHits;
    }

    double recall() const { return hits > 0 ? (double) found / hits : 1.0; }
    double precision() const { return onsets > 0 ? (double) onHits / onsets : 1.0; }

    std::string summary() const
    {
        char text[200];
        std::snprintf (text, sizeof text, "%d of %d clear hits found (%.0f %%), %d of %d onsets on a hit (%.0f %%); %d buried", found, hits,
                       100.0 * recall(), onHits, onsets, 100.0 * precision(), buried);
        return text;
    }
};

inline OnsetScore scoreOnsets (const std::vector<double>& onsets, const std::vector<KnownHit>& hits, double earlyMs = 2.0,
                               double lateMs = 10.0)
{
    OnsetScore score;
    score.onsets = (int) onsets.size();
    std::vector<bool> taken (onsets.size(), false);
    for (const auto& hit : hits)
    {
        bool found = false;
        for (size_t o = 0; o < onsets.size() && ! found; ++o)
        {
            const bool inWindow = 1000.0 * (onsets[o] - hit.begins) >= -earlyMs && 1000.0 * (onsets[o] - hit.time) <= lateMs;
            if (! taken[o] && inWindow)
                taken[o] = found = true;
        }
        if (! hit.clear)
            ++score.buried;
        else if (++score.hits, found)
            ++score.found;
        else
            score.missed.push_back (hit.time);
    }
    for (size_t o = 0; o < onsets.size(); ++o)
        if (taken[o])
            ++score.onHits;
        else
            score.strays.push_back (onsets[o]);
    return score;
}

} // namespace tavrel::test
