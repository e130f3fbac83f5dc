// Role detection on classes of sound, synthesised and recorded, as one engine hears its layer
// alone: steady tones are Body without a single onset once they have started, held recorded notes
// are Body with hardly any onsets, short clicks are one onset per hit and Attack, recorded hits
// are one onset per hit and Attack for their first tens of milliseconds, long booms are not
// Attack. Each case prints what it measured, so the shares of the recorded sounds can be read off
// the test log.
//
// The recordings are Debian's sonic-pi-samples, read where the package installs them.

#include "helpers/Recordings.h"
#include "helpers/RoleMeasurement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    enum Role
    {
        attack,
        body,
        tail
    };

    void report (const std::string& what, const RoleMeasurement& m)
    {
        std::printf ("  %-44s %s\n", what.c_str(), m.summary().c_str());
    }

    /** Whether every hit has exactly one onset, at most `lateMs` after it, and there is no other. */
    ::testing::AssertionResult oneOnsetPerHit (const RoleMeasurement& m, const std::vector<double>& hits, double lateMs)
    {
        if (m.onsetTimes.size() != hits.size())
            return ::testing::AssertionFailure() << m.onsetTimes.size() << " onsets for " << hits.size() << " hits";
        for (size_t h = 0; h < hits.size(); ++h)
        {
            const double delayMs = 1000.0 * (m.onsetTimes[h] - hits[h]);
            if (delayMs < -1.0 || delayMs > lateMs)
                return ::testing::AssertionFailure() << "the onset of hit " << h << " comes " << delayMs << " ms after it";
        }
        return ::testing::AssertionSuccess();
    }
} // namespace

//==============================================================================
TEST (RolesOfSteadyTones, AreBodyWithoutOnsetsOnceStarted)
{
    struct Tone
    {
        Waveform wave;
        const char* name;
        std::vector<double> frequencies;
    };
    const Tone tones[] = {
        { Waveform::sine, "sine", { 30.0, 55.0, 110.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 12000.0 } },
        { Waveform::sawtooth, "sawtooth", { 30.0, 41.2, 55.0, 82.4, 110.0, 220.0, 440.0, 1000.0, 2000.0 } },
        { Waveform::square, "square", { 30.0, 41.2, 55.0, 82.4, 110.0, 220.0, 440.0, 1000.0, 2000.0 } },
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& tone : tones)
            for (const double hz : tone.frequencies)
                for (const double peakDb : { -40.0, -24.0, -15.0, -6.0 })
                {
                    const auto what = std::string (tone.name) + " " + std::to_string ((int) hz) + " Hz "
                                      + std::to_string ((int) peakDb) + " dBFS at " + std::to_string ((int) rate);
                    SCOPED_TRACE (what);
                    const auto m = measureRoles (steadyTone (tone.wave, hz, peakDb, 3.0, rate), rate, 512, 0.5);
                    EXPECT_EQ (m.onsetsAfter (0.15), 0) << m.summary();
                    EXPECT_GT (m.analysedBlocks, 0.9 * m.blocks);
                    EXPECT_GE (m.dominantFraction (body), 0.95) << m.summary();
                    if (HasFailure())
                        report (what, m);
                }
}

TEST (RolesOfHeldRecordedNotes, AreMostlyBodyWithHardlyAnyOnsets)
{
    // ambi_choir fades by 36 dB, so a share of Tail is right there.
    std::printf ("  Held notes (whole sample; onsets include the start):\n");
    for (const char* name : { "bass_trance_c", "bass_voxy_c", "ambi_glass_hum", "ambi_haunted_hum", "ambi_choir" })
    {
        SCOPED_TRACE (name);
        const auto recording = loadRecording (name);
        ASSERT_TRUE (recording);
        const auto m = measureRoles (recording->audio, recording->sampleRate, 512, 0.5);
        report (name, m);

        // No more than about one onset per second of held sound, the start included.
        EXPECT_LE ((double) m.onsetTimes.size(), 1.0 + m.seconds) << m.summary();
        EXPECT_EQ (m.dominantRole(), body) << m.summary();
        EXPECT_GE (m.dominantFraction (body), 0.6) << m.summary();
        EXPECT_LE (m.dominantFraction (attack), 0.1) << m.summary();
    }
}

TEST (RolesOfShortClicks, AreOneOnsetPerHitAndAttack)
{
    constexpr double rate = 48000.0;
    std::printf ("  Clicks without a tail, repeated for 4 s:\n");
    for (const double lengthMs : { 2.0, 5.0, 10.0, 20.0, 40.0 })
        for (const double periodMs : { 250.0, 500.0, 1000.0 })
            for (const double peakDb : { -20.0, -10.0, -6.0, 0.0 })
            {
                const auto what = std::to_string ((int) lengthMs) + " ms click every " + std::to_string ((int) periodMs)
                                  + " ms at " + std::to_string ((int) peakDb) + " dBFS";
                SCOPED_TRACE (what);
                std::vector<double> hits;
                const auto signal = repeated (click (lengthMs, peakDb, rate), periodMs / 1000.0, 4.0, rate, &hits);
                const auto m = measureRoles (signal, rate, 512, 0.5, hits);
                report (what, m);

                EXPECT_TRUE (oneOnsetPerHit (m, hits, 5.0));
                EXPECT_GE (m.dominantFraction (attack), 0.8) << m.summary();
            }
}

TEST (RolesOfRecordedHits, AreOneOnsetPerHitAndAttackForTheirFirstTensOfMilliseconds)
{
    std::printf ("  Recorded hits every 500 ms for 4 s (each Attack from 10 to 40 ms after it):\n");
    for (const char* name : { "elec_plip", "elec_twip", "perc_snap", "drum_cymbal_closed", "bd_haus", "bd_klub", "bd_fat",
                              "drum_heavy_kick", "sn_dub", "drum_snare_hard" })
    {
        SCOPED_TRACE (name);
        const auto recording = loadRecording (name);
        ASSERT_TRUE (recording);
        std::vector<double> hits;
        const auto signal = repeated (recording->audio, 0.5, 4.0, recording->sampleRate, &hits);
        // Blocks of 256 samples (5.8 ms at 44.1 kHz), so several end in that window of each hit.
        const auto m = measureRoles (signal, recording->sampleRate, 256, 0.5, hits, { 0.01, 0.04 });
        report (name, m);

        EXPECT_TRUE (oneOnsetPerHit (m, hits, 10.0));
        for (size_t h = 0; h < hits.size(); ++h)
        {
            EXPECT_GT (m.blocksAfterHits[h], 3);
            EXPECT_EQ (m.phaseAfterHits[h], m.blocksAfterHits[h]) << "hit " << h << " is not Attack from 10 to 40 ms after it";
        }
    }

    // A click with hardly any tail is Attack above all.
    const auto twip = loadRecording ("elec_twip");
    ASSERT_TRUE (twip);
    const auto m = measureRoles (repeated (twip->audio, 0.5, 4.0, twip->sampleRate), twip->sampleRate, 512, 0.5);
    EXPECT_GE (m.dominantFraction (attack), 0.8) << m.summary();
}

TEST (RolesOfLongBooms, AreNotAttack)
{
    std::printf ("  Long booms (once):\n");
    for (const char* name : { "bd_boom", "misc_cineboom" })
    {
        SCOPED_TRACE (name);
        const auto recording = loadRecording (name);
        ASSERT_TRUE (recording);
        const auto m = measureRoles (recording->audio, recording->sampleRate, 512, 0.0);
        report (name, m);
        EXPECT_NE (m.dominantRole(), attack) << m.summary();
        EXPECT_LT (m.dominantFraction (attack), 0.5) << m.summary();
    }
}
