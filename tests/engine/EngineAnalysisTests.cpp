// Analysis and role choice as the whole engine runs them: spectra, onsets, the role tracker fed
// by the level follower, the manual role, Role Lock and reanalysis.

#include "engine/LayerEngine.h"
#include "engine/RoleTracker.h"
#include "helpers/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace tavrel;

namespace
{
    constexpr double rate = 48000.0;
    constexpr double pi = 3.14159265358979323846;
    // At 48 kHz a block is 10 ms, so a run of 0.1 s is ten calls of process and a run of 0.05 s is
    // five.
    constexpr int blockSize = 480;

    // One engine with its parameters and a running sample clock. Successive runs continue the same
    // stream: engine state, parameters and position all carry over, so each test builds a new rig
    // for a fresh start.
    struct EngineRig
    {
        explicit EngineRig (int channels)
        {
            engine.prepare (rate, blockSize, channels);
            engine.setParameters (parameters);
            buffer.setSize (channels, blockSize);
        }

        // Feeds the engine from a per-sample generator (same value on every channel).
        void run (double seconds, const std::function<float (int)>& signal)
        {
            // Rounding keeps a product just under a whole number from losing a sample: 0.001 s
            // must give 48 samples, not 47.
            const int total = (int) std::lround (seconds * rate);
            for (int done = 0; done < total; done += blockSize)
            {
                const int n = std::min (blockSize, total - done);
                // The last block may be shorter than blockSize: 48 samples for a run of 0.001 s.
                // The storage is reused and the old contents are not kept, so the loop below has
                // to write every sample.
                buffer.setSize (buffer.getNumChannels(), n, false, false, true);
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < buffer.getNumChannels(); ++c)
                        buffer.setSample (c, i, signal (position + i));
                position += n;
                // Parameters are handed over before each block, so a test edits rig.parameters
                // between runs and the change applies from the next block on. Two edits with no
                // run between them reach the engine as one.
                engine.setParameters (parameters);
                engine.process (buffer);
            }
        }

        void runSilence (double seconds) { run (seconds, [] (int) { return 0.0f; }); }

        LayerEngine engine;
        EngineParameters parameters;
        juce::AudioBuffer<float> buffer;
        // Index of the next sample, counted through silence too and not reset between runs. A
        // generator passed to a later run therefore starts at this index, not at 0.
        int position = 0;
    };

    std::function<float (int)> sine (double hz, float amplitude)
    {
        return [=] (int i) { return amplitude * (float) std::sin (2.0 * pi * hz * i / rate); };
    }

    // A kick-like hit every half second: a click, then a decaying 60 Hz body.
    std::function<float (int)> drumHits()
    {
        // The hit repeats every 24000 samples. The click is 48 samples (1 ms) of 0.8 and the body
        // falls as exp (-30 t), to about 5 % after 100 ms. Click and body together peak slightly
        // above 1.
        return [] (int i) {
            const int inBeat = i % (int) (rate / 2);
            const double t = inBeat / rate;
            const double click = inBeat < 48 ? 0.8 : 0.0;
            return (float) (click + 0.7 * std::sin (2.0 * pi * 60.0 * t) * std::exp (-t * 30.0));
        };
    }

    int largestBandExcept (const std::array<float, numBands>& s, int except)
    {
        // Starting from -1 lets the first candidate in whatever its value, so an all-zero spectrum
        // still yields a band. On a tie the lower index wins, because the comparison is strict.
        int best = -1;
        for (int k = 0; k < numBands; ++k)
            if (k != except && (best < 0 || s[(size_t) k] > s[(size_t) best]))
                best = k;
        return best;
    }
} // namespace

TEST (EngineAnalysis, SteadySineSpectrumPeaksInItsBand)
{
    EngineRig rig (2);
    rig.run (1.0, sine (1000.0, 0.3f));
    const auto s = rig.engine.getSpectrum();
    // An input amplitude of 0.3 still reads 1 in the peak band, so the spectrum is relative and
    // not a level. Naming the runner-up as 12 also pins which neighbour takes more of the tone.
    EXPECT_FLOAT_EQ (s[13], 1.0f);
    EXPECT_EQ (largestBandExcept (s, 13), 12);
}

TEST (EngineAnalysis, SilenceGivesAZeroSpectrumNoOnsetAndNoRole)
{
    EngineRig rig (2);
    rig.runSilence (2.0);
    // Exact equality also fails on NaN, which a scaling by a zero peak would produce.
    for (float v : rig.engine.getSpectrum())
        EXPECT_EQ (v, 0.0f);
    EXPECT_EQ (rig.engine.getOnsetAgeMs(), noOnsetAgeMs);
    EXPECT_FALSE (rig.engine.getPublishedRole().valid);
    EXPECT_EQ (rig.engine.getAnalysisConfidence(), 0.0f);
}

TEST (EngineAnalysis, MonoAndDualMonoStereoGiveTheSameAnalysis)
{
    EngineRig mono (1), stereo (2);
    juce::Random random (5);
    std::vector<float> noise (48000);
    for (auto& x : noise)
        x = random.nextFloat() - 0.5f;
    // Both rigs read the same stored noise by index. Drawing from the generator inside the signal
    // would give each channel of the stereo rig different values.
    const auto signal = [&] (int i) { return noise[(size_t) i % noise.size()]; };

    mono.run (1.0, signal);
    stereo.run (1.0, signal);

    // These comparisons are exact: averaging two equal channels has to give back the single
    // channel's value, as 0.5 * (x * x + x * x) is x * x, with no rounding difference building up
    // over the second.
    EXPECT_EQ (mono.engine.getSpectrum(), stereo.engine.getSpectrum());
    EXPECT_EQ (mono.engine.getInputLevel(), stereo.engine.getInputLevel());
    EXPECT_EQ (mono.engine.getPublishedRole().confidence, stereo.engine.getPublishedRole().confidence);
}

TEST (EngineAnalysis, SteadySineSettlesAsBodyWithTheStrengthItsLevelGives)
{
    EngineRig rig (1);
    const auto signal = sine (220.0, 0.1f);
    rig.run (6.0, signal);

    // Reference: the level follower and the tracker's level smoothing, worked out separately
    // from the same input. The follower of a sine settles near 0.9 of its amplitude.
    const float attack = (float) std::exp (-1.0 / (0.005 * rate));
    const float release = (float) std::exp (-1.0 / (0.08 * rate));
    // The tracker's level moves once per hop of 16 samples, a third of a millisecond. With a time
    // constant of 120 ms each hop covers about 0.28 % of the remaining distance.
    const float hopMs = (float) (16.0 / rate * 1000.0);
    const float levelSmoothing = 1.0f - std::exp (-hopMs / 120.0f);
    float level = 0.0f, smoothed = 0.0f;
    for (int i = 0; i < rig.position; ++i)
    {
        const float t = std::abs (signal (i));
        // One pole with two speeds: the distance to the target shrinks by the attack factor when
        // the input is above the level and by the slower release factor otherwise. On a sine it
        // therefore rides near the peaks and not at the mean.
        level = t + (level - t) * (t > level ? attack : release);
        // The level is taken after the last sample of each hop, hence i + 1. Taking it at the
        // first sample would shift the reference against the engine's hops.
        if ((i + 1) % 16 == 0)
            smoothed += (level - smoothed) * levelSmoothing;
    }
    // Checks the reference itself before anything is compared with it. A smoothed level near 0.09
    // then means a strength near 0.225 and a confidence near 0.315.
    ASSERT_GT (level, 0.085f);
    ASSERT_LT (level, 0.095f);

    const auto role = rig.engine.getPublishedRole();
    ASSERT_TRUE (role.valid);
    EXPECT_NEAR (role.bodyShare, 1.0f, 1e-5f);
    EXPECT_NEAR (role.fieldX, 0.18f, 1e-5f);
    EXPECT_NEAR (role.fieldY, 0.84f, 1e-5f);
    EXPECT_NEAR (role.strength, smoothed * 2.5f, 1e-4f);
    EXPECT_NEAR (role.confidence, role.strength * 1.4f, 1e-4f);
    EXPECT_FLOAT_EQ (rig.engine.getAnalysisConfidence(), role.confidence);
    EXPECT_EQ (rig.engine.getRoleTracker().getPhase(), EnvelopePhase::Body);
}

TEST (EngineAnalysis, DrumHitWalksAttackThenBodyOrTailThenIdleAndTurnsInvalid)
{
    EngineRig rig (1);
    std::vector<EnvelopePhase> walk;
    const auto hit = drumHits();

    // One hit (the first half second), then silence, watched block by block.
    for (int block = 0; block < (int) (2.0 * rate / blockSize); ++block)
    {
        // Each call is exactly one block of 480 samples. The cut at sample 24000 falls where the
        // generator's second hit would begin, leaving 1.5 s of silence.
        rig.run ((double) blockSize / rate, [&] (int i) { return i < (int) (rate / 2) ? hit (i) : 0.0f; });
        const auto phase = rig.engine.getRoleTracker().getPhase();
        // Records changes of phase as seen at block ends. A phase that comes and goes within 10 ms
        // can be missed, which is why the second entry may be Body or Tail.
        if (walk.empty() || walk.back() != phase)
            walk.push_back (phase);
    }

    ASSERT_GE (walk.size(), 3u);
    EXPECT_EQ (walk.front(), EnvelopePhase::Attack);
    EXPECT_TRUE (walk[1] == EnvelopePhase::Body || walk[1] == EnvelopePhase::Tail);
    EXPECT_EQ (walk.back(), EnvelopePhase::Idle);
    EXPECT_FALSE (rig.engine.getPublishedRole().valid);
}

TEST (EngineAnalysis, AClickReportsOneOnsetAndItsAge)
{
    EngineRig rig (1);
    rig.runSilence (0.5);
    rig.run (0.001, [] (int) { return 0.9f; });
    rig.run (0.02, [] (int) { return 0.0f; });
    const float age = rig.engine.getOnsetAgeMs();
    // Timed from its first sample the click would be 21 ms old here, 1 ms of click plus 20 ms of
    // silence. The lower bound leaves the detector about 6 ms to respond.
    EXPECT_GT (age, 15.0f);
    EXPECT_LT (age, 22.0f);
}

//==============================================================================
TEST (EngineRoleChoice, ManualRoleIsIgnoredWhileTheLayerIsSilent)
{
    EngineRig rig (1);
    rig.parameters.roleTarget = (int) LayerRole::Tail;
    rig.runSilence (1.0);
    const auto role = rig.engine.getPublishedRole();
    EXPECT_FALSE (role.valid);
    EXPECT_EQ (role.tailShare, 0.0f);
}

TEST (EngineRoleChoice, ManualRoleReplacesTheSharesButKeepsTheLiveStrength)
{
    struct Case
    {
        LayerRole role;
        float x, y;
    };
    // Each role has a fixed point in the field. The Body point is the one a live analysis of pure
    // body reaches in the steady sine test.
    for (const auto c : { Case { LayerRole::Attack, 0.5f, 0.14f }, Case { LayerRole::Body, 0.18f, 0.84f }, Case { LayerRole::Tail, 0.82f, 0.84f } })
    {
        EngineRig rig (1);
        rig.parameters.roleTarget = (int) c.role;
        rig.run (2.0, sine (220.0, 0.1f));

        const auto role = rig.engine.getPublishedRole();
        ASSERT_TRUE (role.valid);
        EXPECT_EQ (role.attackShare, c.role == LayerRole::Attack ? 1.0f : 0.0f);
        EXPECT_EQ (role.bodyShare, c.role == LayerRole::Body ? 1.0f : 0.0f);
        EXPECT_EQ (role.tailShare, c.role == LayerRole::Tail ? 1.0f : 0.0f);
        EXPECT_EQ (role.confidence, 1.0f);
        EXPECT_EQ (role.fieldX, c.x);
        EXPECT_EQ (role.fieldY, c.y);

        // No block runs between reading the published role and this estimate, so both describe the
        // same moment and can be compared exactly.
        const auto live = rig.engine.getRoleTracker().estimate();
        EXPECT_EQ (role.strength, live.strength);
        // Two confidences exist side by side: the published role reports 1 because it was chosen
        // by hand, while the analysis confidence stays that of the signal.
        EXPECT_EQ (rig.engine.getAnalysisConfidence(), live.confidence) << "the live analysis is still published";
        EXPECT_LT (rig.engine.getAnalysisConfidence(), 1.0f);
    }
}

TEST (EngineRoleChoice, RoleLockHoldsTheFirstConfidentEstimateAndFollowsStrength)
{
    EngineRig rig (1);
    rig.parameters.roleLock = true;

    // Half a second of silence ends at sample 24000, the start of a beat, so the drums that follow
    // open with a full hit. It also shows that the lock does not latch an invalid role.
    rig.runSilence (0.5);
    EXPECT_FALSE (rig.engine.getPublishedRole().valid) << "nothing to hold during silence";

    // Drums first: the held role is Attack-heavy.
    rig.run (0.1, drumHits());
    const auto held = rig.engine.getPublishedRole();
    ASSERT_TRUE (held.valid);
    ASSERT_GT (held.confidence, 0.0f);

    // Then a sustained tone that the live analysis calls Body; the lock keeps the first shares.
    rig.run (3.0, sine (220.0, 0.2f));
    const auto locked = rig.engine.getPublishedRole();
    const auto live = rig.engine.getRoleTracker().estimate();
    // Shows that the signal really has moved to another role. Without this, unchanged shares below
    // would prove nothing about the lock.
    EXPECT_GT (live.bodyShare, 0.99f);
    EXPECT_EQ (locked.attackShare, held.attackShare);
    EXPECT_EQ (locked.bodyShare, held.bodyShare);
    EXPECT_EQ (locked.confidence, held.confidence);
    EXPECT_EQ (locked.fieldX, held.fieldX);
    EXPECT_EQ (locked.strength, live.strength) << "strength keeps following the signal";
}

TEST (EngineRoleChoice, ChangingManualRoleAwayAndBackClearsTheHold)
{
    EngineRig rig (1);
    rig.parameters.roleLock = true;
    rig.run (0.1, drumHits());
    const auto held = rig.engine.getPublishedRole();
    ASSERT_TRUE (held.valid);

    rig.run (3.0, sine (220.0, 0.2f));
    // The manual role has to be in force for some blocks, here five, for the engine to notice it.
    // The long tone before it has already settled the live analysis on Body, so the next hold
    // takes Body shares.
    rig.parameters.roleTarget = (int) LayerRole::Body;
    rig.run (0.05, sine (220.0, 0.2f));
    rig.parameters.roleTarget = (int) LayerRole::Auto;
    rig.run (0.05, sine (220.0, 0.2f));

    const auto reheld = rig.engine.getPublishedRole();
    EXPECT_GT (reheld.bodyShare, 0.99f) << "the next estimate is held anew";
    // Rules out that the drums were already held with the same body share, in which case the hold
    // might never have been cleared.
    EXPECT_NE (reheld.bodyShare, held.bodyShare);
}

TEST (EngineRoleChoice, ReanalysisKeepsAHeldRoleOnlyUnderRoleLock)
{
    for (const bool lock : { true, false })
    {
        EngineRig rig (1);
        rig.parameters.roleLock = lock;
        rig.run (0.1, drumHits());
        const auto before = rig.engine.getPublishedRole();
        ASSERT_TRUE (before.valid);

        rig.engine.requestReanalysis();
        rig.run (0.05, sine (220.0, 0.2f)); // a fresh analysis needs a moment to become valid again
        rig.run (2.0, sine (220.0, 0.2f));
        const auto after = rig.engine.getPublishedRole();
        ASSERT_TRUE (after.valid) << lock;
        // With the lock the drum shares outlive the reanalysis. Without it the role follows the
        // tone, so the same input must end at opposite results.
        if (lock)
            EXPECT_EQ (after.attackShare, before.attackShare);
        else
            EXPECT_GT (after.bodyShare, 0.9f);
    }
}

TEST (EngineRoleChoice, ReanalysisClearsTheAnalysisAtTheNextBlock)
{
    EngineRig rig (2);
    rig.run (1.0, sine (1000.0, 0.3f));
    ASSERT_TRUE (rig.engine.getPublishedRole().valid);

    rig.engine.requestReanalysis();
    // A block of no samples lets the engine act on the request without hearing new audio, which
    // would start filling the analysis again. A rig run of zero seconds would not do, since it
    // makes no call to process.
    juce::AudioBuffer<float> empty (2, 0);
    rig.engine.process (empty);
    EXPECT_FALSE (rig.engine.getPublishedRole().valid);
    for (float v : rig.engine.getSpectrum())
        EXPECT_EQ (v, 0.0f);
    EXPECT_EQ (rig.engine.getOnsetAgeMs(), noOnsetAgeMs);
}

//==============================================================================
TEST (EngineAnalysis, ProcessingWithAnalysisRunningIsRealtimeSafe)
{
    for (const int channels : { 1, 2, 3 })
    {
        LayerEngine engine;
        engine.prepare (rate, 512, channels);
        EngineParameters p;
        p.roleLock = true;
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::Random random (1);

        for (int block = 0; block < 200; ++block)
        {
            // Quiet noise within 0.1 of zero, with a burst of eight samples at 0.9 opening each
            // twentieth block, so the analysis meets both steady input and sudden rises.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, block % 20 == 0 && i < 8 ? 0.9f : 0.2f * (random.nextFloat() - 0.5f));

            // Steps through the role values 0 to 3, fifty blocks each, with Role Lock on, so the
            // switches between roles happen under the guard too.
            p.roleTarget = (block / 50) % 4;
            // Built after the buffer is filled, so it covers the two engine calls and not the
            // test's own setup. The text describing a violation is put together only when the
            // assertion fails.
            tavrel::test::RealtimeGuard guard;
            engine.setParameters (p);
            engine.process (buffer);
            ASSERT_FALSE (guard.violations().any()) << channels << " channels, block " << block << ": " << guard.violations().describe();
        }
    }
}
