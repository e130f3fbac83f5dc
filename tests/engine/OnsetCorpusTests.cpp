// Onsets on busy material, where the truth is known: drum loops assembled from recorded one-shots
// (kicks, snares, hats and percussion of Debian's sonic-pi-samples) at known times, with decays
// that ring under the next hits and 16th-note hats, at 90, 120 and 174 BPM. Nine clear hits in ten
// must fire an onset within 10 ms and nineteen onsets in twenty must be on a hit (a hit is clear
// when in some band it is 3 dB above everything else sounding; the few that are not still take
// an onset without counting against the detector). Sounds without a new hit (a held note, a
// swell, a vibrato, a tremolo, noise) fire none once started. The recorded loops of the package
// are measured too, for the log: their hits are not known to the sample.

#include "helpers/OnsetMeasurement.h"
#include "helpers/Recordings.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    /** The one-shots of the loops, loaded once. */
    const juce::AudioBuffer<float>& oneShot (const std::string& name)
    {
        static std::map<std::string, juce::AudioBuffer<float>> loaded;
        auto found = loaded.find (name);
        if (found == loaded.end())
        {
            auto recording = loadRecording (name);
            juce::AudioBuffer<float> audio;
            if (recording && recording->sampleRate == 44100.0)
                audio = std::move (recording->audio);
            else
                ADD_FAILURE() << name << " is not a 44.1 kHz recording";
            found = loaded.emplace (name, std::move (audio)).first;
        }
        return found->second;
    }

    struct Kit
    {
        const char* name;
        const char* kick;
        const char* snare;
        const char* hat;
        const char* perc;
    };

    /** One bar of sixteenths: for each voice the steps it plays (a '.' rests). */
    struct Pattern
    {
        const char* name;
        const char* kick;
        const char* snare;
        const char* hat;
        const char* perc;
    };

    const Kit kits[] = {
        { "house", "bd_haus", "sn_dub", "drum_cymbal_closed", "perc_snap" },
        { "club", "bd_klub", "drum_snare_hard", "drum_cymbal_pedal", "elec_plip" },
        { "heavy", "drum_heavy_kick", "sn_generic", "drum_cymbal_closed", "drum_tom_mid_hard" },
        { "fat", "bd_fat", "elec_snare", "drum_cymbal_closed", "tabla_na" },
    };

    const Pattern patterns[] = {
        // Sixteenth hats over kick and snare: every step is a hit, most of them under a decay.
        { "16th hats", "x.....x.x..x....", "....x.......x...", "xxxxxxxxxxxxxxxx", "..............x." },
        // Kicks, ghost snares and percussion close together, each under the ring of the last.
        { "busy break", "x..x....xx.x....", "....x..x.x..x..x", "x.x.x.x.x.x.x.x.", "..x.........x..." },
        // A sparse pattern where the hits fall on a long-ringing kick.
        { "offbeats", "x.......x.......", "....x.......x...", "..x...x...x...x.", ".......x.......x" },
    };

    /** Four bars of `pattern` played on `kit` at `bpm`: hats 12 dB and percussion 6 dB under the
        kick and snare, each hat a little louder or softer than the last (a fixed sequence). */
    AssembledLoop assemble (const Kit& kit, const Pattern& pattern, double bpm)
    {
        constexpr int bars = 4;
        const double step = 60.0 / bpm / 4.0;
        AssembledLoop loop (0.25 + bars * 16 * step + 1.0, 44100.0, 2);
        juce::Random humanise (20270105);
        for (int bar = 0; bar < bars; ++bar)
            for (int s = 0; s < 16; ++s)
            {
                const double t = 0.25 + (bar * 16 + s) * step;
                if (pattern.kick[s] == 'x')
                    loop.add (oneShot (kit.kick), t, 0.0);
                if (pattern.snare[s] == 'x')
                    loop.add (oneShot (kit.snare), t, -2.0);
                if (pattern.hat[s] == 'x')
                    loop.add (oneShot (kit.hat), t, -12.0 + 4.0 * humanise.nextFloat() - 2.0);
                if (pattern.perc[s] == 'x')
                    loop.add (oneShot (kit.perc), t, -6.0);
            }
        loop.markBuriedHits();
        loop.normalise (-3.0);
        return loop;
    }

    void printTimes (const char* what, const std::vector<double>& times)
    {
        if (times.empty())
            return;
        std::printf ("      %s:", what);
        for (const double t : times)
            std::printf (" %.3f", t);
        std::printf ("\n");
    }
} // namespace

//==============================================================================
TEST (OnsetsOfAssembledLoops, FindNineClearHitsInTenWithinTenMillisecondsAndHardlyAnythingElse)
{
    std::printf ("  Loops of one-shots, 4 bars each (clear hits found within 10 ms; onsets on a hit):\n");
    OnsetScore total;
    for (const double bpm : { 90.0, 120.0, 174.0 })
    {
        OnsetScore atTempo;
        for (const auto& pattern : patterns)
            for (const auto& kit : kits)
            {
                const auto what = std::string (pattern.name) + " on the " + kit.name + " kit at " + std::to_string ((int) bpm) + " BPM";
                const auto loop = assemble (kit, pattern, bpm);
                const auto score = scoreOnsets (engineOnsetTimes (loop.mix, loop.sampleRate), loop.hits);
                std::printf ("    %-40s %s\n", what.c_str(), score.summary().c_str());
                if (score.recall() < 0.85)
                    printTimes ("missed", score.missed);
                if (score.precision() < 0.95)
                    printTimes ("strays", score.strays);
                atTempo.add (score);
            }
        std::printf ("    at %d BPM: %s\n", (int) bpm, atTempo.summary().c_str());
        // Each tempo on its own stays close to the whole.
        EXPECT_GE (atTempo.recall(), 0.85) << bpm << " BPM: " << atTempo.summary();
        EXPECT_GE (atTempo.precision(), 0.95) << bpm << " BPM: " << atTempo.summary();
        total.add (atTempo);
    }
    std::printf ("    all loops: %s\n", total.summary().c_str());
    EXPECT_GE (total.recall(), 0.9) << total.summary();
    EXPECT_GE (total.precision(), 0.95) << total.summary();
    EXPECT_LT (total.buried, total.hits / 20) << "the loops are meant to be made of clear hits";
}

TEST (OnsetsOfRecordedLoops, AreMeasuredForTheLog)
{
    std::printf ("  Recorded loops (onsets, and onsets per second):\n");
    for (const char* name : { "loop_breakbeat", "loop_perc1", "loop_garzul", "loop_safari", "loop_industrial", "loop_tabla",
                              "loop_mika", "loop_amen", "loop_compus" })
    {
        SCOPED_TRACE (name);
        const auto recording = loadRecording (name);
        ASSERT_TRUE (recording);
        const auto onsets = engineOnsetTimes (recording->audio, recording->sampleRate);
        const double seconds = recording->audio.getNumSamples() / recording->sampleRate;
        std::printf ("    %-16s %3d onsets in %.2f s\n", name, (int) onsets.size(), seconds);
        if (std::getenv ("TAVREL_PRINT_ONSETS") != nullptr)
            printTimes ("onsets", onsets);
    }
}

//==============================================================================
namespace
{
    constexpr double rate = 48000.0;

    /** A band-limited sawtooth whose frequency and level follow `hz (t)` and `gain (t)`: one
        period summed from the partials below 0.45 of the rate at the highest frequency it
        reaches (`topHz`), read with linear interpolation. */
    template <typename Hz, typename Gain>
    juce::AudioBuffer<float> shapedSawtooth (double seconds, double topHz, Hz hz, Gain gain)
    {
        constexpr int tableSize = 1 << 13;
        std::vector<double> table ((size_t) tableSize + 1, 0.0);
        for (int k = 1; k * topHz < 0.45 * rate; ++k)
            for (int i = 0; i <= tableSize; ++i)
                table[(size_t) i] += std::sin (juce::MathConstants<double>::twoPi * k * i / tableSize) / k;

        const int n = (int) std::lround (seconds * rate);
        juce::AudioBuffer<float> out (1, n);
        double phase = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            const double position = phase * tableSize;
            const int index = (int) position;
            const double v = table[(size_t) index] + (table[(size_t) index + 1] - table[(size_t) index]) * (position - index);
            out.setSample (0, i, (float) (0.3 * gain (t) * v));
            phase = std::fmod (phase + hz (t) / rate, 1.0);
        }
        return out;
    }
} // namespace

TEST (OnsetsOfSoundsWithoutANewHit, AreNoneOnceTheSoundHasStarted)
{
    const double twoPi = juce::MathConstants<double>::twoPi;
    struct Case
    {
        std::string name;
        juce::AudioBuffer<float> signal;
    };
    std::vector<Case> cases;
    const auto steady = [] (double) { return 1.0; };
    for (const double hz : { 41.2, 110.0, 440.0 })
    {
        const auto note = std::to_string ((int) hz) + " Hz";
        const auto constant = [hz] (double) { return hz; };
        cases.push_back ({ "held sawtooth " + note, shapedSawtooth (3.0, hz, constant, steady) });
        cases.push_back ({ "vibrato of a semitone at 6 Hz, " + note,
                           shapedSawtooth (3.0, hz * std::pow (2.0, 1.0 / 12.0),
                                           [hz, twoPi] (double t) { return hz * std::pow (2.0, std::sin (twoPi * 6.0 * t) / 12.0); }, steady) });
        for (const double depthDb : { 6.0, 12.0 })
            for (const double lfo : { 2.0, 5.0, 8.0 })
                cases.push_back ({ "tremolo of " + std::to_string ((int) depthDb) + " dB at " + std::to_string ((int) lfo) + " Hz, " + note,
                                   shapedSawtooth (3.0, hz, constant, [depthDb, lfo, twoPi] (double t) {
                                       return std::pow (10.0, -depthDb / 40.0 * (1.0 - std::cos (twoPi * lfo * t)));
                                   }) });
        cases.push_back ({ "swell over 2 s, " + note,
                           shapedSawtooth (3.0, hz, constant, [] (double t) { return std::min (1.0, 0.01 + t / 2.0); }) });
    }
    juce::AudioBuffer<float> noise (1, (int) (3.0 * rate));
    fillNoise (noise, 34, 0.5f);
    cases.push_back ({ "white noise", std::move (noise) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto onsets = engineOnsetTimes (c.signal, rate);
        const auto later = std::count_if (onsets.begin(), onsets.end(), [] (double t) { return t > 0.15; });
        EXPECT_EQ (later, 0) << later << " onsets after the start";
        if (later > 0)
            printTimes (c.name.c_str(), onsets);
    }
}

