// The engine with its peers: cuts appear when Complement asks for them and vanish without a
// trace when it stops asking. Checked on whole engine runs, block by block as a host drives it.

#include "engine/LayerEngine.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    // Runs whole engines over repeatable noise with strong competing peers and compares the output
    // with the input bit by bit. The noise goes through in consecutive blocks, with parameters,
    // peers and group state set before each one, and the processed copy is kept beside the
    // untouched input. From this the tests show when cuts must appear, how far they may go, and
    // that nothing remains once they have been released. Further checks cover the leader,
    // reanalysis, block sizes, extra channels, realtime behaviour and subnormal samples.
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    /** Pink-ish noise: energy in every band, so every band can be cut. */
    juce::AudioBuffer<float> layerSignal (int channels, int samples, juce::int64 seed)
    {
        juce::AudioBuffer<float> b (channels, samples);
        juce::Random random (seed);
        for (int c = 0; c < channels; ++c)
        {
            // The low-pass starts afresh for each channel while the random sequence runs on, so
            // the channels carry different noise. The same seed always gives the same buffer.
            float state = 0.0f;
            for (int i = 0; i < samples; ++i)
            {
                const float white = random.nextFloat() * 2.0f - 1.0f;
                state = 0.97f * state + 0.03f * white;
                // The white part feeds the high bands and the amplified low-passed part the low
                // ones. As the white noise and the state both stay within 1, no sample can exceed
                // 0.3 x 4.5 = 1.35.
                b.setSample (c, i, 0.3f * (0.5f * white + 4.0f * state));
            }
        }
        return b;
    }

    /** Three Body peers that are strong in every band: a sustained layer competes everywhere. */
    std::array<PeerDescriptor, maxPeers> competingPeers()
    {
        std::array<PeerDescriptor, maxPeers> peers {};
        for (auto& p : peers)
        {
            p.role.bodyShare = 1.0f;
            p.role.confidence = 1.0f;
            p.role.strength = 0.8f;
            p.role.valid = true;
            p.spectrum.fill (1.0f);
        }
        return peers;
    }

    // Preserve is 0, so Complement alone sets the cut budget: up to 9 dB at 1, none at 0. A test
    // that wants a smaller budget raises Preserve itself.
    EngineParameters cutting (float complement, bool gainMatch = true)
    {
        EngineParameters p;
        p.complement = complement;
        p.preserve = 0.0f;
        p.gainMatch = gainMatch;
        return p;
    }

    /** Drives an engine block by block over a long signal, as the processor does. */
    struct EngineRun
    {
        EngineRun (int channels, juce::int64 seed, int seconds = 8)
            : input (layerSignal (channels, (int) rate * seconds, seed)), output (input)
        {
            engine.prepare (rate, block, channels);
        }

        /** Processes blocks [first, first + count); returns whether every one came out bit-identical. */
        bool process (int first, int count, const EngineParameters& p, bool leader = false)
        {
            // Block numbers count from the start of the signal and must stay within its length.
            // Calls should follow on from each other, because the engine carries its state from
            // one to the next.
            bool identical = true;
            for (int b = first; b < first + count; ++b)
            {
                auto in = sliceOf (input, b * block, block);
                // The engine works in place on this part of the output, which later checks compare
                // with the input at the same position.
                auto out = sliceOf (output, b * block, block);
                engine.setParameters (p);
                engine.setPeers (peers.data(), (int) peers.size());
                engine.setGroupState (leader, false);
                engine.process (out);
                // After the first difference the comparison is skipped, but the blocks still go
                // through the engine, so its state ends up the same either way.
                identical = identical && bitIdentical (in, out);
            }
            return identical;
        }

        // Rounds down to whole blocks: one second gives 93, three seconds give 281.
        int blocksIn (double seconds) const { return (int) (seconds * rate / block); }

        LayerEngine engine;
        // The order matters: members are initialised as declared, and the output starts as a copy
        // of the input, so the input must come first.
        juce::AudioBuffer<float> input, output;
        std::array<PeerDescriptor, maxPeers> peers = competingPeers();
    };

    struct ChannelCase
    {
        const char* name;
        int channels;
    };

    // Runs each of its tests once per channel count given at the instantiation below.
    class SettledTransparency : public ::testing::TestWithParam<ChannelCase> {};
} // namespace

TEST_P (SettledTransparency, ComplementZeroLeavesEveryBitAloneEvenWithCompetingPeers)
{
    EngineRun run (GetParam().channels, 1);
    // True only if every one of the 187 blocks came out bit for bit as it went in. The peers
    // compete at full strength, so Complement at 0 is all that prevents a cut.
    EXPECT_TRUE (run.process (0, run.blocksIn (2.0), cutting (0.0f)));
    EXPECT_EQ (run.engine.getGainMatchGain(), 1.0f);
    EXPECT_EQ (run.engine.getMaxCutDb(), 0.0f);
    EXPECT_TRUE (run.engine.getPublishedRole().valid) << "the analysis runs; only the cut is off";
}

TEST_P (SettledTransparency, AfterDeepCutsWithGainMatchTheOutputReturnsToTheExactInput)
{
    // The stages below add up to 23 s and end before block 2156; the signal has 2250 blocks, where
    // the default 8 s would have only 750.
    EngineRun run (GetParam().channels, 2, 24);

    run.process (0, run.blocksIn (3.0), cutting (1.0f));
    EXPECT_GT (run.engine.getMaxCutDb(), 1.0f) << "the peers must really have been cut around";
    EXPECT_GT (run.engine.getGainMatchGain(), 1.05f) << "and Gain Match must have lifted the level";
    // The first 200 of the 281 cut blocks are enough to show that the output really differed
    // before it is asked to match again.
    EXPECT_FALSE (bitIdentical (sliceOf (run.input, 0, block * 200), sliceOf (run.output, 0, block * 200)));

    // Complement back to 0: within a second the bands switch out (120 ms release to 0.02 dB)
    // and the gain returns to 1 (50 ms); from then on nothing may be left of either, not even
    // the last unit of a gain that almost reached 1.
    const int releaseStart = run.blocksIn (3.0);
    run.process (releaseStart, run.blocksIn (1.0), cutting (0.0f));
    // Both must hold exactly before the bit comparison starts: a band still switched in, or a gain
    // one unit away from 1, would alter samples.
    EXPECT_FALSE (run.engine.getEqualiser().isActive());
    EXPECT_EQ (run.engine.getGainMatchGain(), 1.0f);
    EXPECT_TRUE (run.process (releaseStart + run.blocksIn (1.0), run.blocksIn (3.0), cutting (0.0f)));

    // The largest-cut readout follows the released cut all the way down to exactly 0; without
    // flush-to-zero the last stretch runs through the denormals and takes about 13 s.
    run.process (releaseStart + run.blocksIn (4.0), run.blocksIn (16.0), cutting (0.0f));
    EXPECT_EQ (run.engine.getMaxCutDb(), 0.0f);
    EXPECT_EQ (run.engine.getGainMatchGain(), 1.0f);
}

// Three channels are included because those beyond the second take another path: they are not
// equalised but still pass the output stage.
INSTANTIATE_TEST_SUITE_P (Channels, SettledTransparency,
                          ::testing::Values (ChannelCase { "Mono", 1 }, ChannelCase { "Stereo", 2 }, ChannelCase { "ThreeChannels", 3 }),
                          CaseName());

TEST (EngineCuts, CompetingPeersCutEveryBandWithinTheBudget)
{
    EngineRun run (2, 3);
    EngineParameters p = cutting (1.0f);
    p.preserve = 0.5f;

    // Read after every block, so a cut that overshoots the budget for a moment on the way up is
    // caught, not just the settled value.
    float largest = 0.0f;
    for (int b = 0; b < run.blocksIn (4.0); ++b)
    {
        run.process (b, 1, p);
        largest = std::max (largest, run.engine.getMaxCutDb());
    }
    EXPECT_LE (largest, 4.5f) << "9 dB x Complement x (1 - Preserve)";
    EXPECT_GT (largest, 1.0f);
    for (int k = 0; k < numEqBands; ++k)
        EXPECT_TRUE (run.engine.getEqualiser().isBandEnabled (k)) << "band " << k;
    EXPECT_LE (run.engine.getGainMatchGain(), OutputStage::highestGain);
    EXPECT_GE (run.engine.getGainMatchGain(), 1.0f);
}

TEST (EngineCuts, TheLeaderIsNeverCut)
{
    EngineRun run (2, 4);
    // Settings and length are those that cut by more than 1 dB in the gain match test above, so
    // the leader flag is what must keep the output untouched.
    EXPECT_TRUE (run.process (0, run.blocksIn (3.0), cutting (1.0f), true));
    EXPECT_EQ (run.engine.getMaxCutDb(), 0.0f);
    EXPECT_EQ (run.engine.getGainMatchGain(), 1.0f);
}

TEST (EngineCuts, ReanalysisDropsTheTargetsUnlessRoleLockHoldsTheRole)
{
    for (const bool roleLock : { false, true })
    {
        SCOPED_TRACE (roleLock ? "Role Lock on" : "Role Lock off");
        EngineRun run (2, 5);
        EngineParameters p = cutting (1.0f);
        p.roleLock = roleLock;
        run.process (0, run.blocksIn (2.0), p);
        // A copy, so the targets after the request can be compared with it.
        const auto before = run.engine.getEqualiser().cutTarget;
        ASSERT_GT (*std::max_element (before.begin(), before.end()), 1.0f);

        // One sample: the request is taken, but no hop completes to decide anew.
        run.engine.requestReanalysis();
        // The 187 blocks end at sample 95744, a multiple of the 16-sample hop, so this single
        // sample only begins a new hop.
        auto oneSample = sliceOf (run.output, run.blocksIn (2.0) * block, 1);
        run.engine.process (oneSample);
        const auto after = run.engine.getEqualiser().cutTarget;
        if (roleLock)
            EXPECT_EQ (after, before) << "the held role keeps its targets";
        else
            EXPECT_EQ (*std::max_element (after.begin(), after.end()), 0.0f);
        // A target is the cut asked for, while the largest cut reports the one being applied. It
        // follows the target gradually, so one sample after the targets drop it must still be well
        // above 0.
        EXPECT_GT (run.engine.getMaxCutDb(), 0.5f) << "the running cuts release on their own";
    }
}

TEST (EngineCuts, HostBlockSizesDoNotChangeTheOutput)
{
    const auto input = layerSignal (2, (int) rate * 2, 6);
    const auto peers = competingPeers();

    const auto render = [&] (const std::vector<int>& sizes)
    {
        LayerEngine engine;
        // Every render prepares for the largest block used, so the renders differ only in how the
        // signal is sliced.
        engine.prepare (rate, 4096, 2);
        auto out = input;
        int start = 0;
        for (size_t i = 0; start < out.getNumSamples(); ++i)
        {
            // The sizes are used in turn and start over when they run out; the last slice takes
            // what is left. With 4096 that is 23 full blocks and one of 1792 samples.
            const int n = std::min (sizes[i % sizes.size()], out.getNumSamples() - start);
            auto slice = sliceOf (out, start, n);
            engine.setParameters (cutting (1.0f));
            engine.setPeers (peers.data(), maxPeers);
            engine.setGroupState (false, false);
            engine.process (slice);
            start += n;
        }
        return out;
    };

    // A fixed seed makes the sequence repeatable. Another standard library may turn it into other
    // sizes, but the result must not depend on them.
    std::mt19937 random (7);
    std::vector<int> randomSizes;
    for (int i = 0; i < 500; ++i)
        randomSizes.push_back (std::uniform_int_distribution<int> (1, 700) (random));

    const auto reference = render ({ 4096 });
    EXPECT_TRUE (bitIdentical (reference, render ({ 1 })));
    EXPECT_TRUE (bitIdentical (reference, render (randomSizes)));
    EXPECT_FALSE (bitIdentical (reference, input)) << "the run must actually cut";
}

TEST (EngineCuts, ChannelsBeyondTheSecondAreNotEqualised)
{
    EngineRun run (4, 8);
    // Gain Match is off because the output stage also handles the extra channels; a raised gain
    // there would change them without any equalising.
    run.process (0, run.blocksIn (3.0), cutting (1.0f, false));
    const int last = run.blocksIn (3.0) - 1;
    const auto in = sliceOf (run.input, last * block, block);
    const auto out = sliceOf (run.output, last * block, block);
    // The first differing sample can be at index 0, hence at least 0; -1 means that no sample
    // differs. The last block is compared, when the cuts have had three seconds to build up.
    EXPECT_GE (firstDifference (in, out, 0), 0) << "channel 0 is cut";
    EXPECT_GE (firstDifference (in, out, 1), 0) << "channel 1 is cut";
    EXPECT_EQ (firstDifference (in, out, 2), -1) << "channel 2 passes the output stage at unity";
    EXPECT_EQ (firstDifference (in, out, 3), -1);
}

TEST (EngineCuts, NoAllocationLockOrSleepWhileEverythingMoves)
{
    EngineRun run (2, 9);
    run.process (0, run.blocksIn (1.0), cutting (1.0f)); // the role settles outside the guard

    RealtimeViolations violations;
    for (int b = 0; b < 300; ++b)
    {
        // The switches change every 20, 30 and 45 blocks, so they overlap in shifting
        // combinations: at block 50 Complement is 1 with delta listening and bypass both on.
        EngineParameters p = cutting ((b / 20) % 2 == 0 ? 1.0f : 0.3f);
        p.deltaListen = (b / 30) % 2 == 1;
        p.bypass = (b / 45) % 2 == 1;
        p.preserve = (float) (b % 7) / 7.0f;
        auto out = sliceOf (run.output, (run.blocksIn (1.0) + b) * block, block);
        // Built outside the guarded call, as are the parameters and the slice, so only the
        // engine's own work is counted.
        const auto peers = competingPeers();
        const auto v = runGuarded ([&]
        {
            run.engine.setParameters (p);
            // Passes one to three peers in turn, so the peer count changes with every block.
            run.engine.setPeers (peers.data(), 1 + b % 3);
            run.engine.setGroupState (b % 50 == 0, (b / 25) % 2 == 1);
            run.engine.process (out);
        });
        // Summed over all 300 blocks and judged once at the end, so the report covers the whole
        // run.
        violations += v;
    }
    EXPECT_FALSE (violations.any()) << violations.describe();
}

TEST (EngineCuts, SettledPathKeepsSubnormalSamplesWithDenormalsFlushed)
{
    // The host's audio thread runs with flush-to-zero and denormals-are-zero; an arithmetic
    // "times 1" would turn these samples into 0.
    const juce::ScopedNoDenormals noDenormals;
    LayerEngine engine;
    engine.prepare (rate, block, 2);
    const auto peers = competingPeers();

    juce::AudioBuffer<float> input (2, block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            input.setSample (c, i, (i % 3 == 0 ? 1.0e-40f : -3.0e-42f) * (float) (1 + c));
    input.setSample (0, 7, 0.25f);

    for (int b = 0; b < 50; ++b)
    {
        // A fresh copy for every block, so each result is compared with the input and not with an
        // earlier output.
        auto out = input;
        engine.setParameters (cutting (0.0f));
        engine.setPeers (peers.data(), maxPeers);
        engine.setGroupState (false, false);
        engine.process (out);
        ASSERT_TRUE (bitIdentical (input, out)) << "block " << b;
    }
}
