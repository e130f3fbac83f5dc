// The engine frame: its control-rate clock, block splitting, input scrubbing, level follower,
// meters and peer intake. Until the analysis and cut stages arrive the engine passes audio
// through, so every output check here is bit-exact; the settled state at Complement 0 stays
// bit-transparent once those stages exist.

#include "engine/LayerEngine.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    // Hops at this rate are 16 samples long, which is why hop counts in the tests below are
    // checked as sample count / 16.
    constexpr double rate48k = 48000.0;

    /** What a run of the engine over a whole signal leaves behind. */
    struct Run
    {
        // Begins as a copy of the input and is then processed in place, slice by slice.
        juce::AudioBuffer<float> output;
        int64_t hops = 0;
        float level = 0.0f;
        std::array<float, numBands> spectrum {};
        RoleEstimate role;
        float onsetAgeMs = 0.0f;
        // Counts process calls, empty ones included, so a schedule that returns 0 raises it
        // without consuming any samples.
        int blocks = 0;
        int violatingBlocks = 0;
        // Position and description of the first violating block only; later ones just raise the
        // count.
        std::string firstViolation;
    };

    /** Feeds the signal to the engine in host blocks whose lengths come from nextSize, calling
        setParameters before each block as the processor does, with the real-time traps armed
        around every process call. */
    Run feed (LayerEngine& engine, const juce::AudioBuffer<float>& input, const std::function<int()>& nextSize)
    {
        Run run;
        run.output.makeCopyOf (input);
        // Default parameters are sent again before each block, so whatever the caller set earlier
        // is overridden by this helper.
        const EngineParameters parameters;
        const int total = input.getNumSamples();

        // The position advances inside the body by the length actually fed. A size of 0 gives an
        // empty process call and no progress, so a schedule must return something positive sooner
        // or later or the loop will not end.
        for (int position = 0; position < total;)
        {
            // The last block is cut to what remains: 96123 samples in blocks of 4096 make 23 full
            // blocks and a final one of 1915.
            const int length = std::min (nextSize(), total - position);
            auto block = sliceOf (run.output, position, length);
            // The traps cover setParameters as well, so a violation there counts against the same
            // block.
            const auto v = runGuarded ([&]
            {
                engine.setParameters (parameters);
                engine.process (block);
            });
            // The increment runs only when there was a violation, and compares the old count, so
            // the text is stored once while all violating blocks are counted.
            if (v.any() && run.violatingBlocks++ == 0)
                run.firstViolation = "block at " + std::to_string (position) + ": " + v.describe();
            position += length;
            ++run.blocks;
        }

        // The end state is read once, after the last block, outside the traps.
        run.hops = engine.getHopCount();
        run.level = engine.getInputLevel();
        run.spectrum = engine.getSpectrum();
        run.role = engine.getPublishedRole();
        run.onsetAgeMs = engine.getOnsetAgeMs();
        return run;
    }

    // Runs the signal through an engine of its own, prepared for the channel count of the input.
    // Since no state is shared between two calls, any difference between two results comes from
    // the block schedule or the prepared size.
    Run feedFresh (const juce::AudioBuffer<float>& input, double sampleRate, int maxBlockSize,
                   const std::function<int()>& nextSize)
    {
        LayerEngine engine;
        engine.prepare (sampleRate, maxBlockSize, input.getNumChannels());
        return feed (engine, input, nextSize);
    }

    std::function<int()> fixedSize (int n)
    {
        // The size is captured by value, so the schedule stays valid after this function returns.
        return [n] { return n; };
    }

    juce::AudioBuffer<float> noise (int channels, int samples, juce::int64 seed, float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> b (channels, samples);
        fillNoise (b, seed, amplitude);
        return b;
    }

    /** One process call with the real-time traps armed; fails the test on a violation. */
    void processGuarded (LayerEngine& engine, juce::AudioBuffer<float>& buffer)
    {
        // Only the process call is inside the traps; buffers are allocated by the caller
        // beforehand and do not count as violations.
        const auto v = runGuarded ([&] { engine.process (buffer); });
        EXPECT_FALSE (v.any()) << v.describe();
    }

    // Brings an engine to the settled default state in which output can be compared bit for bit.
    // It returns the engine it was given, not a copy.
    LayerEngine& prepared (LayerEngine& engine, double sampleRate, int maxBlockSize, int channels)
    {
        engine.prepare (sampleRate, maxBlockSize, channels);
        engine.setParameters (EngineParameters {});
        return engine;
    }
} // namespace

//==============================================================================
// The control-rate clock

struct HopCase
{
    const char* name;
    // Differs from usedRate only for rates that cannot be used: NaN, infinite, zero and negative
    // requests all end at 44100.
    double requestedRate;
    double usedRate;
    int hopLength;

    // GoogleTest finds this by argument-dependent lookup and prints the case name in failure
    // messages instead of the raw bytes of the struct.
    friend void PrintTo (const HopCase& c, std::ostream* os) { *os << c.name; }
};

class HopLengthTest : public ::testing::TestWithParam<HopCase> {};

TEST_P (HopLengthTest, HopFollowsTheSampleRateAndPacesTheHopWork)
{
    const auto& c = GetParam();
    LayerEngine engine;
    // The longest signal below is 11 * 64 - 1 = 703 samples, so 4096 lets each call go through
    // without being split. A count tied to blocks would then show 1 instead of 10.
    prepared (engine, c.requestedRate, 4096, 2);

    EXPECT_EQ (engine.getSampleRate(), c.usedRate);
    EXPECT_EQ (engine.getHopLength(), c.hopLength);

    // The hop work must fire exactly once per hop length, not once per block: one sample short
    // of eleven hops gives ten, the next sample completes the eleventh.
    juce::AudioBuffer<float> buffer (2, 11 * c.hopLength - 1);
    fillNoise (buffer, 7, 0.3f);
    processGuarded (engine, buffer);
    // With a hop of 16 the buffer holds 175 samples: ten hops take 160 and the last 15 wait for
    // one more sample.
    EXPECT_EQ (engine.getHopCount(), 10);

    juce::AudioBuffer<float> one (2, 1);
    // A new AudioBuffer has undefined contents, so the sample is cleared to keep a stray
    // non-finite value out of the test.
    one.clear();
    processGuarded (engine, one);
    EXPECT_EQ (engine.getHopCount(), 11);
}

// From 44.1 kHz up the hop length doubles with the rate, so a hop lasts about 0.33 to 0.36 ms: 16
// / 48000 and 64 / 192000 are both 0.333 ms. At 22.05 kHz it stays at 16 samples, about 0.73 ms.
INSTANTIATE_TEST_SUITE_P (
    SampleRates, HopLengthTest,
    ::testing::Values (
        HopCase { "r22050", 22050.0, 22050.0, 16 },
        HopCase { "r44100", 44100.0, 44100.0, 16 },
        HopCase { "r48000", 48000.0, 48000.0, 16 },
        HopCase { "r88200", 88200.0, 88200.0, 32 },
        HopCase { "r96000", 96000.0, 96000.0, 32 },
        HopCase { "r176400", 176400.0, 176400.0, 64 },
        HopCase { "r192000", 192000.0, 192000.0, 64 },
        HopCase { "NaN", std::numeric_limits<double>::quiet_NaN(), 44100.0, 16 },
        HopCase { "Infinite", std::numeric_limits<double>::infinity(), 44100.0, 16 },
        HopCase { "Zero", 0.0, 44100.0, 16 },
        HopCase { "Negative", -48000.0, 44100.0, 16 }),
    CaseName {});

//==============================================================================
// Host block sizes must not change anything: hop boundaries are counted across calls.

class BlockSizeIndependenceTest : public ::testing::TestWithParam<int> {};

// Runs one signal under several block schedules and compares each with a run in 4096-sample
// blocks. The comparisons are exact, since the same samples in the same order must give the same
// rounding; smoothing done once per block would fail them.
TEST_P (BlockSizeIndependenceTest, OneSampleHugeAndRandomBlocksGiveIdenticalResults)
{
    const int channels = GetParam();
    // Two seconds and a bit, so the length is no multiple of the hop or of any block size.
    const auto input = noise (channels, 2 * 48000 + 123, 20240601);

    const auto reference = feedFresh (input, rate48k, 4096, fixedSize (4096));
    // Stops here on failure, because the other runs are judged against this one.
    ASSERT_EQ (reference.violatingBlocks, 0) << reference.firstViolation;
    EXPECT_TRUE (bitIdentical (reference.output, input)) << "the settled engine must be bit-transparent";
    // Integer division drops the unfinished hop: 96123 / 16 is 6007, with 11 samples left over.
    EXPECT_EQ (reference.hops, input.getNumSamples() / 16);
    // Rules out a trivial match, where the follower stays at 0 in all runs and the comparisons
    // below hold without meaning.
    EXPECT_GT (reference.level, 0.0f);

    // The fixed seed makes the random schedule repeatable. The lambda below captures this
    // generator by reference, so it must outlive the schedules and it moves on with each block.
    juce::Random sizes (99);
    // Sizes 15 and 17 miss the 16-sample hop by one, so block edges drift across the hop a sample
    // at a time. nextInt (4097) yields 0 to 4096, which lets empty blocks appear between filled
    // ones.
    const std::vector<std::pair<const char*, std::function<int()>>> schedules {
        { "1-sample blocks", fixedSize (1) },
        { "15-sample blocks", fixedSize (15) },
        { "17-sample blocks", fixedSize (17) },
        { "random blocks 0..4096", [&sizes] { return sizes.nextInt (4097); } },
    };

    for (const auto& [name, schedule] : schedules)
    {
        SCOPED_TRACE (name);
        const auto run = feedFresh (input, rate48k, 4096, schedule);
        EXPECT_EQ (run.violatingBlocks, 0) << run.firstViolation;
        EXPECT_TRUE (bitIdentical (run.output, reference.output))
            << "first difference in channel 0 at " << firstDifference (run.output, reference.output, 0);
        EXPECT_EQ (run.hops, reference.hops);
        EXPECT_EQ (run.level, reference.level) << "the level follower must see the same samples in the same order";
        // The analysis runs on the same hop boundaries, so it must end in the same place.
        EXPECT_EQ (run.spectrum, reference.spectrum);
        // The onset age and the role are results of the hop work, so they would expose a hop that
        // ran at a shifted position even when the hop count agrees.
        EXPECT_EQ (run.onsetAgeMs, reference.onsetAgeMs);
        EXPECT_EQ (run.role.valid, reference.role.valid);
        EXPECT_EQ (run.role.confidence, reference.role.confidence);
        EXPECT_EQ (run.role.attackShare, reference.role.attackShare);
        EXPECT_EQ (run.role.fieldX, reference.role.fieldX);
    }
}

INSTANTIATE_TEST_SUITE_P (Channels, BlockSizeIndependenceTest, ::testing::Values (1, 2),
                          [] (const ::testing::TestParamInfo<int>& channels) { return channels.param == 1 ? "Mono" : "Stereo"; });

TEST (LayerEngineSubBlocks, BlockLongerThanPreparedEqualsSeveralShorterBlocks)
{
    const auto input = noise (2, 1000, 31337);

    // Blocks of 250 fit the prepared 256 and need no splitting, while the 1000 samples of the next
    // run exceed it and have to be divided inside a single process call.
    const auto shortBlocks = feedFresh (input, rate48k, 256, fixedSize (250));
    const auto oneLongBlock = feedFresh (input, rate48k, 256, fixedSize (1000));

    // Confirms that the helper really made one call, so any splitting took place in the engine.
    EXPECT_EQ (oneLongBlock.blocks, 1);
    EXPECT_EQ (oneLongBlock.violatingBlocks, 0) << oneLongBlock.firstViolation;
    EXPECT_TRUE (bitIdentical (oneLongBlock.output, shortBlocks.output));
    EXPECT_TRUE (bitIdentical (oneLongBlock.output, input));
    EXPECT_EQ (oneLongBlock.hops, shortBlocks.hops);
    // 1000 / 16 is 62, with 8 samples left in the open hop, so the two runs also end with the same
    // partial hop.
    EXPECT_EQ (oneLongBlock.hops, 1000 / 16);
    EXPECT_EQ (oneLongBlock.level, shortBlocks.level);
    EXPECT_EQ (oneLongBlock.spectrum, shortBlocks.spectrum);
    EXPECT_EQ (oneLongBlock.onsetAgeMs, shortBlocks.onsetAgeMs);
}

TEST (LayerEngineSubBlocks, HostBlockBeyondTheLongestDryCopyIsStillProcessedWhole)
{
    // A host announcing a huge block size must not make prepare allocate without bound, and a
    // block that long must still be processed completely and identically to short blocks.
    const int length = 150000;
    const auto input = noise (2, length, 4242);

    // The prepared size and the block are equally long here, so this call stays within what the
    // host announced.
    const auto whole = feedFresh (input, rate48k, length, fixedSize (length));
    const auto pieces = feedFresh (input, rate48k, 512, fixedSize (512));

    EXPECT_EQ (whole.violatingBlocks, 0) << whole.firstViolation;
    EXPECT_TRUE (bitIdentical (whole.output, pieces.output));
    // 150000 is exactly 9375 hops of 16, so a single sample lost while splitting would leave the
    // count one short.
    EXPECT_EQ (whole.hops, length / 16);
    EXPECT_EQ (whole.hops, pieces.hops);
    EXPECT_EQ (whole.level, pieces.level);
    EXPECT_EQ (whole.spectrum, pieces.spectrum);
}

//==============================================================================
// Non-finite input

struct NonFiniteCase
{
    const char* name;
    // The value written over one sample of otherwise finite noise.
    float value;
    int channel;
    // Index within the 200-sample buffer; from 64 on it lies beyond the first prepared block
    // length.
    int position;

    friend void PrintTo (const NonFiniteCase& c, std::ostream* os) { *os << c.name; }
};

class NonFiniteInputTest : public ::testing::TestWithParam<NonFiniteCase> {};

// Damages one sample of a known signal and checks the output, the report and the meters. The
// expected output is the undamaged signal with that one sample set to 0, so a scrub that silenced
// the whole block would fail.
TEST_P (NonFiniteInputTest, BadSampleBecomesZeroAndIsReportedForThatBlockOnly)
{
    const auto& c = GetParam();
    // Prepared for 64-sample blocks and fed 200: the bad sample may sit in a later sub-block.
    LayerEngine engine;
    prepared (engine, rate48k, 64, 2);

    const auto clean = noise (2, 200, 5);
    auto dirty = clean;
    dirty.setSample (c.channel, c.position, c.value);

    processGuarded (engine, dirty);

    EXPECT_EQ (dirty.getSample (c.channel, c.position), 0.0f);
    // The comparison above also accepts -0.0, since both zeros compare equal. The sign bit check
    // insists on positive zero, which matters for the negative NaN and minus infinity cases.
    EXPECT_FALSE (std::signbit (dirty.getSample (c.channel, c.position)));
    auto expected = clean;
    expected.setSample (c.channel, c.position, 0.0f);
    EXPECT_TRUE (bitIdentical (dirty, expected)) << "only the bad sample may change";

    const auto meters = engine.getMeters();
    // The report covers the whole call: with the bad sample at position 0, the clean sub-blocks
    // that follow must not clear it again.
    EXPECT_TRUE (meters.nonFiniteInput);
    // Values above 0 show that the remaining noise is still measured. One NaN in the energy sum
    // would make the RMS NaN, and an infinity would make it infinite.
    for (float m : { meters.peakLeft, meters.peakRight, meters.rmsLeft, meters.rmsRight })
    {
        EXPECT_TRUE (std::isfinite (m));
        EXPECT_GT (m, 0.0f);
        EXPECT_LE (m, 1.0f);
    }
    EXPECT_TRUE (std::isfinite (engine.getInputLevel()));

    auto next = noise (2, 100, 6);
    processGuarded (engine, next);
    EXPECT_FALSE (engine.getMeters().nonFiniteInput) << "a clean block clears the report";
}

// The positions cover both ends of the buffer, a later sub-block and a boundary: 64 is the first
// sample past the prepared length and also the start of the fifth hop, as 4 * 16 = 64.
INSTANTIATE_TEST_SUITE_P (
    Values, NonFiniteInputTest,
    ::testing::Values (
        NonFiniteCase { "NaNFirstSampleLeft", quietNaN, 0, 0 },
        NonFiniteCase { "NaNLastSampleRight", quietNaN, 1, 199 },
        NonFiniteCase { "PlusInfInLaterSubBlock", infinity, 0, 150 },
        NonFiniteCase { "MinusInfOnHopBoundary", -infinity, 1, 64 },
        NonFiniteCase { "NegativeNaN", -quietNaN, 0, 77 }),
    CaseName {});

TEST (LayerEngineNonFinite, SamplesNearTheLargestFloatGiveFiniteOutputInEveryMode)
{
    // Found by the engine fuzzer: a full-scale square near the largest float, with a peer to cut
    // against and Delta switching, came out as NaN (an overflow to infinity in one gain, then
    // infinity minus infinity in the next).
    struct Mode { const char* name; bool delta, gainMatch, bypassAfter; };
    // Float ends near 3.4e38, so doubling either of the two larger peaks already overflows to
    // infinity; the third leaves some headroom.
    for (const float peak : { std::numeric_limits<float>::max(), 3.0e38f, 1.0e31f })
        for (const auto& mode : { Mode { "normal", false, true, false }, Mode { "delta", true, true, false },
                                  Mode { "delta into bypass", true, false, true } })
        {
            SCOPED_TRACE (std::string (mode.name) + " at " + std::to_string (peak));
            LayerEngine engine;
            prepared (engine, rate48k, 256, 2);
            EngineParameters p;
            // Together with the peer below this asks for the full effect, unlike the default of 0,
            // where the engine stays bit-transparent.
            p.complement = 1.0f;
            p.deltaListen = mode.delta;
            p.gainMatch = mode.gainMatch;
            engine.setParameters (p);
            PeerDescriptor peer;
            // Without the valid flag the intake would drop this peer and nothing would be there to
            // cut against. The remaining values sit at 1, the upper limit that the intake allows.
            peer.role.valid = true;
            peer.role.bodyShare = 1.0f;
            peer.role.confidence = 1.0f;
            peer.role.strength = 1.0f;
            peer.spectrum.fill (1.0f);
            engine.setPeers (&peer, 1);

            // Gathers the result over 60 * 256 * 2 = 30720 samples, so a failure is reported once
            // per combination and not per sample.
            bool allFinite = true;
            for (int block = 0; block < 60; ++block)
            {
                // Bypass comes on after 30 blocks, 7680 samples or 160 ms, so the change meets an
                // engine that has been running in Delta mode and not a fresh one.
                if (block == 30 && mode.bypassAfter)
                {
                    p.bypass = true;
                    engine.setParameters (p);
                }
                juce::AudioBuffer<float> buffer (2, 256);
                // Seven samples at -peak are followed by seven at +peak. The pattern restarts with
                // each block: 256 samples end four into a negative run, so at the seam there are
                // eleven negative samples in a row.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (c, i, ((i / 7) & 1) != 0 ? peak : -peak);
                processGuarded (engine, buffer);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        allFinite = allFinite && std::isfinite (buffer.getSample (c, i));
            }
            EXPECT_TRUE (allFinite);
        }
}

TEST (LayerEngineNonFinite, ScrubbedSampleIsSeenAsZeroByEverythingDownstream)
{
    // An engine fed a NaN must end up exactly where an engine fed 0 at that sample does: the
    // level follower (and later the filters) never see the bad value.
    auto withZero = noise (2, 300, 8);
    // Neighbouring positions in different channels are used, so each channel has to be scrubbed on
    // its own account.
    withZero.setSample (0, 40, 0.0f);
    withZero.setSample (1, 41, 0.0f);
    auto withNaN = withZero;
    withNaN.setSample (0, 40, quietNaN);
    withNaN.setSample (1, 41, infinity);

    LayerEngine a, b;
    // Both engines are prepared alike, and the 300 samples exceed 128, so the comparison also
    // holds across sub-blocks.
    prepared (a, rate48k, 128, 2);
    prepared (b, rate48k, 128, 2);
    processGuarded (a, withNaN);
    processGuarded (b, withZero);

    // The same clean signal goes into both engines afterwards. A trace of the bad values inside
    // the engine could stay hidden from the getters, but may show in the output or level of this
    // tail.
    auto tailA = noise (2, 100, 9);
    auto tailB = tailA;
    processGuarded (a, tailA);
    processGuarded (b, tailB);

    EXPECT_TRUE (bitIdentical (withNaN, withZero));
    EXPECT_TRUE (bitIdentical (tailA, tailB));
    EXPECT_EQ (a.getInputLevel(), b.getInputLevel());
    EXPECT_EQ (a.getHopCount(), b.getHopCount());
}

//==============================================================================
// Empty buffers and extra channels

TEST (LayerEngineEmptyBuffer, LeavesStateUntouchedAndZeroesMeters)
{
    // The reference sees a zero where the engine under test sees a NaN: after scrubbing, both
    // must have processed the same samples.
    auto input = noise (2, 500, 11);
    // The test swaps this zero for a NaN in the other engine's input, and the scrub must turn it
    // back into the same zero.
    input.setSample (0, 50, 0.0f);

    // Reference: the signal in two pieces of 100 and 400.
    LayerEngine reference;
    prepared (reference, rate48k, 512, 2);
    auto refOut = input;
    auto refFirst = sliceOf (refOut, 0, 100);
    auto refSecond = sliceOf (refOut, 100, 400);
    reference.process (refFirst);
    reference.process (refSecond);

    // Same pieces with empty buffers in between. The first piece ends in the middle of a hop
    // and contains a NaN, so a lost hop phase or a stale report would show.
    LayerEngine engine;
    prepared (engine, rate48k, 512, 2);
    auto out = input;
    out.setSample (0, 50, quietNaN);
    auto first = sliceOf (out, 0, 100);
    processGuarded (engine, first);
    // The flag has to be set at this point, otherwise the later check that an empty buffer clears
    // it would prove nothing.
    ASSERT_TRUE (engine.getMeters().nonFiniteInput);

    // Taken after 100 samples, which is 6 hops and 4 samples into the seventh. The values are
    // compared exactly, so even one step of release during an empty call would show.
    const float levelBefore = engine.getInputLevel();
    const auto hopsBefore = engine.getHopCount();
    const auto spectrumBefore = engine.getSpectrum();
    const auto onsetAgeBefore = engine.getOnsetAgeMs();

    // Two different kinds of empty: channels without samples, and a length without channels. In
    // both there is nothing to measure, so the meters must read 0 and must not keep the values of
    // the previous block.
    juce::AudioBuffer<float> noSamples (2, 0);
    juce::AudioBuffer<float> noChannels (0, 64);
    for (auto* empty : { &noSamples, &noChannels })
    {
        processGuarded (engine, *empty);
        const auto meters = engine.getMeters();
        EXPECT_EQ (meters.peakLeft, 0.0f);
        EXPECT_EQ (meters.peakRight, 0.0f);
        EXPECT_EQ (meters.rmsLeft, 0.0f);
        EXPECT_EQ (meters.rmsRight, 0.0f);
        EXPECT_FALSE (meters.nonFiniteInput);
        // Empty input clears the readings but not the prepared flag, which describes the engine
        // and not the signal.
        EXPECT_TRUE (meters.prepared);
        EXPECT_EQ (engine.getInputLevel(), levelBefore);
        EXPECT_EQ (engine.getHopCount(), hopsBefore);
        EXPECT_EQ (engine.getSpectrum(), spectrumBefore);
        EXPECT_EQ (engine.getOnsetAgeMs(), onsetAgeBefore);
    }

    // The rest of the signal must come out exactly as without the empty calls, and leave the
    // engine exactly where the reference is.
    auto second = sliceOf (out, 100, 400);
    processGuarded (engine, second);
    EXPECT_TRUE (bitIdentical (out, refOut));
    EXPECT_EQ (engine.getHopCount(), reference.getHopCount());
    // 500 / 16 is 31. The 4 samples left from the first piece count towards this: losing them
    // would leave 400 samples, 25 hops, and a total of only 31 - that total alone cannot tell, so
    // the level, spectrum and role are compared as well.
    EXPECT_EQ (engine.getHopCount(), 500 / 16);
    EXPECT_EQ (engine.getInputLevel(), reference.getInputLevel());
    EXPECT_EQ (engine.getSpectrum(), reference.getSpectrum());
    EXPECT_EQ (engine.getOnsetAgeMs(), reference.getOnsetAgeMs());
    const auto role = engine.getPublishedRole();
    const auto refRole = reference.getPublishedRole();
    EXPECT_EQ (role.valid, refRole.valid);
    EXPECT_EQ (role.confidence, refRole.confidence);
    EXPECT_EQ (role.fieldX, refRole.fieldX);
    EXPECT_EQ (role.fieldY, refRole.fieldY);
}

// An empty buffer normally changes no analysis state; a pending request is the exception. The
// request takes effect in the next process call, even if that call carries no audio.
TEST (LayerEngineEmptyBuffer, TakesAPendingReanalysisRequestAndRestartsTheHopPhase)
{
    LayerEngine engine;
    prepared (engine, rate48k, 512, 1);

    juce::AudioBuffer<float> loud (1, 100);
    fillConstant (loud, 0, 0.5f);
    processGuarded (engine, loud); // 6 hops and 4 samples into the seventh
    ASSERT_EQ (engine.getHopCount(), 6);
    // The step has run for 100 of the 240 samples of one attack time constant, so the level is
    // near 0.5 * (1 - exp (-100 / 240)) = 0.17, clearly above the bound.
    ASSERT_GT (engine.getInputLevel(), 0.1f);

    engine.requestReanalysis();
    juce::AudioBuffer<float> empty (1, 0);
    processGuarded (engine, empty);
    EXPECT_EQ (engine.getInputLevel(), 0.0f) << "the analysis (input level included) starts over";
    EXPECT_EQ (engine.getHopCount(), 6) << "completed hops are not taken back";

    // The hop phase restarted: 15 samples complete nothing, the 16th completes one hop.
    juce::AudioBuffer<float> fifteen (1, 15), one (1, 1);
    fifteen.clear();
    one.clear();
    processGuarded (engine, fifteen);
    // Had the 4 samples of the open hop been kept, 4 + 15 = 19 would have completed a hop and the
    // count would already be 7.
    EXPECT_EQ (engine.getHopCount(), 6);
    processGuarded (engine, one);
    EXPECT_EQ (engine.getHopCount(), 7);
}

// An engine prepared for two channels gets three. The extra channel is left out of the processing
// and the meters, but it must still come out unchanged, also across the split at 256.
TEST (LayerEngineChannels, ChannelsBeyondThePreparedCountPassUntouched)
{
    LayerEngine engine;
    prepared (engine, rate48k, 256, 2);

    juce::AudioBuffer<float> buffer (3, 300);
    fillConstant (buffer, 0, 0.1f);
    fillConstant (buffer, 1, -0.2f);
    juce::AudioBuffer<float> third (1, 300);
    fillNoise (third, 12, 0.9f);
    // The noise is louder than both constant channels, so if it leaked into a meter the readings
    // below would be far off.
    buffer.copyFrom (2, 0, third, 0, 0, 300);
    const auto before = buffer;

    processGuarded (engine, buffer);

    EXPECT_TRUE (bitIdentical (buffer, before));
    const auto meters = engine.getMeters();
    // The loud third channel is not processed, so it must not reach the meters.
    EXPECT_FLOAT_EQ (meters.peakLeft, 0.1f);
    // Peaks are magnitudes, so -0.2 reads as 0.2. For a constant signal the RMS equals the peak,
    // which makes all four readings easy to predict.
    EXPECT_FLOAT_EQ (meters.peakRight, 0.2f);
    EXPECT_FLOAT_EQ (meters.rmsLeft, 0.1f);
    EXPECT_FLOAT_EQ (meters.rmsRight, 0.2f);
    EXPECT_FALSE (meters.nonFiniteInput);
}

TEST (LayerEngineChannels, NonFiniteSamplesAreScrubbedInUnprocessedChannelsToo)
{
    LayerEngine engine;
    prepared (engine, rate48k, 256, 2);

    juce::AudioBuffer<float> buffer (3, 64);
    fillNoise (buffer, 13, 0.5f);
    buffer.setSample (2, 10, quietNaN);
    buffer.setSample (2, 11, -infinity);
    auto expected = buffer;
    expected.setSample (2, 10, 0.0f);
    expected.setSample (2, 11, 0.0f);

    processGuarded (engine, buffer);
    EXPECT_TRUE (bitIdentical (buffer, expected));
    // The report covers channels that the meters leave out: the only bad samples are in the third
    // channel, and the flag is still set.
    EXPECT_TRUE (engine.getMeters().nonFiniteInput);
}

TEST (LayerEngineChannels, PreparedWithZeroChannelsAndBlockSizeStillProcessesOneChannel)
{
    LayerEngine engine;
    prepared (engine, rate48k, 0, 0);
    // Zero channels and a zero block size are raised to 1 each, so a later process call has a
    // valid size to split by.
    EXPECT_EQ (engine.getNumChannels(), 1);
    EXPECT_EQ (engine.getMaxBlockSize(), 1);

    juce::AudioBuffer<float> buffer (2, 40);
    fillConstant (buffer, 0, -0.25f);
    fillConstant (buffer, 1, 0.75f);
    const auto before = buffer;
    processGuarded (engine, buffer);

    EXPECT_TRUE (bitIdentical (buffer, before));
    // 40 samples are two hops of 16 with 8 left over, even though the longest prepared block is a
    // single sample.
    EXPECT_EQ (engine.getHopCount(), 2);
    const auto meters = engine.getMeters();
    // One processed channel: both meter slots show channel 0, the meters cover all 40 samples.
    EXPECT_FLOAT_EQ (meters.peakLeft, 0.25f);
    EXPECT_FLOAT_EQ (meters.peakRight, 0.25f);
    EXPECT_FLOAT_EQ (meters.rmsLeft, 0.25f);
    EXPECT_FLOAT_EQ (meters.rmsRight, 0.25f);
}

TEST (LayerEngineChannels, ThirdProcessedChannelAddsToTheRightMeter)
{
    LayerEngine engine;
    prepared (engine, rate48k, 256, 3);

    juce::AudioBuffer<float> buffer (3, 200);
    fillConstant (buffer, 0, 0.1f);
    fillConstant (buffer, 1, 0.2f);
    fillConstant (buffer, 2, -0.6f);
    processGuarded (engine, buffer);

    // With more than two channels the left slot shows channel 0 alone and the right slot gathers
    // the rest: its peak is the larger of 0.2 and 0.6, and its RMS is sqrt (0.04 + 0.36), about
    // 0.632.
    const auto meters = engine.getMeters();
    EXPECT_FLOAT_EQ (meters.peakLeft, 0.1f);
    EXPECT_FLOAT_EQ (meters.peakRight, 0.6f);
    EXPECT_FLOAT_EQ (meters.rmsLeft, 0.1f);
    // The right slot's energy holds channels 1 and 2, divided by the sample count once.
    EXPECT_NEAR (meters.rmsRight, std::sqrt (0.2 * 0.2 + 0.6 * 0.6), 1e-6);
}

//==============================================================================
// Meters

struct MeterCase
{
    const char* name;
    int channels;
    int samples;
    // Has to write all samples of the buffer, because the buffer arrives with undefined contents.
    std::function<void (juce::AudioBuffer<float>&)> fill;
    float peakLeft, peakRight, rmsLeft, rmsRight;
    // 0 demands an exact result, used where the expected value is a limit or silence. The sine
    // cases allow more for rounding.
    float tolerance;

    friend void PrintTo (const MeterCase& c, std::ostream* os) { *os << c.name; }
};

class MeterTest : public ::testing::TestWithParam<MeterCase> {};

TEST_P (MeterTest, PeakAndRmsOfTheOutput)
{
    const auto& c = GetParam();
    LayerEngine engine;
    // Prepared for 256 samples, so the longer signals are measured across sub-blocks.
    prepared (engine, rate48k, 256, c.channels);

    // A loud block first: the meters must describe only the last buffer.
    juce::AudioBuffer<float> loud (c.channels, 64);
    for (int ch = 0; ch < c.channels; ++ch)
        fillConstant (loud, ch, 0.99f);
    // If peaks or energy were carried over from this block, the quieter cases would read close to
    // 0.99.
    processGuarded (engine, loud);

    juce::AudioBuffer<float> buffer (c.channels, c.samples);
    c.fill (buffer);
    processGuarded (engine, buffer);

    const auto m = engine.getMeters();
    EXPECT_NEAR (m.peakLeft, c.peakLeft, c.tolerance);
    EXPECT_NEAR (m.peakRight, c.peakRight, c.tolerance);
    EXPECT_NEAR (m.rmsLeft, c.rmsLeft, c.tolerance);
    EXPECT_NEAR (m.rmsRight, c.rmsRight, c.tolerance);
    // The meter range holds for all cases, including the input that goes beyond full scale.
    for (float v : { m.peakLeft, m.peakRight, m.rmsLeft, m.rmsRight })
    {
        EXPECT_GE (v, 0.0f);
        EXPECT_LE (v, 1.0f);
    }
    EXPECT_TRUE (m.prepared);
}

// Both sines fill the buffer with whole periods, 1024 / 4 = 256 and 48000 / 48 = 1000, so the
// expected RMS is the amplitude divided by sqrt (2) with no error from a partial period.
INSTANTIATE_TEST_SUITE_P (
    Signals, MeterTest,
    ::testing::Values (
        MeterCase { "DcLeftAlternatingRight", 2, 1000,
                    [] (auto& b)
                    {
                        fillConstant (b, 0, 0.25f);
                        // The alternating signs average to 0 while the RMS is 0.5, so a meter that
                        // summed signed samples would fail here.
                        for (int i = 0; i < b.getNumSamples(); ++i)
                            b.setSample (1, i, (i % 2) == 0 ? 0.5f : -0.5f);
                    },
                    0.25f, 0.5f, 0.25f, 0.5f, 1e-6f },
        MeterCase { "QuarterRateSineHitsItsPeak", 2, 1024,
                    [] (auto& b) { fillSine (b, 12000.0, 48000.0, 0.8f); },
                    0.8f, 0.8f, 0.8f / std::sqrt (2.0f), 0.8f / std::sqrt (2.0f), 1e-5f },
        MeterCase { "LongSine", 2, 48000,
                    [] (auto& b) { fillSine (b, 1000.0, 48000.0, 0.5f); },
                    0.5f, 0.5f, 0.5f / std::sqrt (2.0f), 0.5f / std::sqrt (2.0f), 1e-4f },
        MeterCase { "SilenceThenSignalAcrossSubBlocks", 2, 1000,
                    [] (auto& b)
                    {
                        b.clear();
                        // Half of the samples are 0.5, so the RMS is sqrt (0.5 * 0.25), about
                        // 0.354; a plain mean of the magnitudes would give 0.25. The energy has to
                        // be summed over all sub-blocks before the root is taken.
                        for (int i = 500; i < 1000; ++i)
                        {
                            b.setSample (0, i, 0.5f);
                            b.setSample (1, i, -0.5f);
                        }
                    },
                    0.5f, 0.5f, 0.5f * std::sqrt (0.5f), 0.5f * std::sqrt (0.5f), 1e-6f },
        MeterCase { "LoudInputIsClampedToOne", 2, 300,
                    [] (auto& b)
                    {
                        // Both constants exceed full scale, one on each side of zero, so peak and
                        // RMS must stop at exactly 1.
                        fillConstant (b, 0, 3.0f);
                        fillConstant (b, 1, -4.0f);
                    },
                    1.0f, 1.0f, 1.0f, 1.0f, 0.0f },
        MeterCase { "MonoShowsTheSameChannelOnBothSides", 1, 400,
                    [] (auto& b) { fillConstant (b, 0, -0.3f); },
                    0.3f, 0.3f, 0.3f, 0.3f, 1e-6f },
        MeterCase { "Silence", 2, 128,
                    [] (auto& b) { b.clear(); },
                    0.0f, 0.0f, 0.0f, 0.0f, 0.0f }),
    CaseName {});

//==============================================================================
// Input level follower: 5 ms attack, 80 ms release, channels combined by their RMS.

struct LevelCase
{
    const char* name;
    // One constant per channel; the number of entries also sets the channel count that the engine
    // is prepared for.
    std::vector<float> channelValues;
    float expectedLevel;

    friend void PrintTo (const LevelCase& c, std::ostream* os) { *os << c.name; }
};

class InputLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P (InputLevelTest, SettlesOnTheCombinedAmplitudeOfTheProcessedChannels)
{
    const auto& c = GetParam();
    const int channels = (int) c.channelValues.size();
    LayerEngine engine;
    prepared (engine, rate48k, 4800, channels);

    juce::AudioBuffer<float> buffer (channels, 4800); // 100 ms, twenty attack time constants
    for (int ch = 0; ch < channels; ++ch)
        fillConstant (buffer, ch, c.channelValues[(size_t) ch]);
    processGuarded (engine, buffer);

    // After twenty time constants the remaining distance is about exp (-20), or 2e-9 of the step,
    // far below the tolerance. What is checked is how the channels are combined, not how fast the
    // level moves.
    EXPECT_NEAR (engine.getInputLevel(), c.expectedLevel, 1e-5f);
}

// For 0.3 and -0.4 the RMS is sqrt (0.125), about 0.3536, where the larger magnitude would give
// 0.4 and the mean magnitude 0.35. With three channels the sum is divided by 3, unlike the right
// meter, which adds its channels without dividing by their number.
INSTANTIATE_TEST_SUITE_P (
    Layouts, InputLevelTest,
    ::testing::Values (
        LevelCase { "MonoTakesTheMagnitude", { -0.4f }, 0.4f },
        LevelCase { "StereoTakesTheRms", { 0.3f, -0.4f }, std::sqrt (0.5f * (0.09f + 0.16f)) },
        LevelCase { "ThreeChannelsTakeTheRmsOfAll", { 0.1f, 0.2f, 0.6f }, std::sqrt ((0.01f + 0.04f + 0.36f) / 3.0f) }),
    CaseName {});

TEST (LayerEngineInputLevel, AttackAndReleaseTimeConstants)
{
    LayerEngine engine;
    prepared (engine, rate48k, 48000, 1);

    // One attack time constant (5 ms = 240 samples) of a step reaches 1 - 1/e of it.
    juce::AudioBuffer<float> step (1, 240);
    fillConstant (step, 0, 0.5f);
    processGuarded (engine, step);
    // The expected level is 0.5 * 0.632 = 0.316. The start must be a fresh engine at level 0, so
    // this check comes before the settling.
    EXPECT_NEAR (engine.getInputLevel(), 0.5f * (1.0f - std::exp (-1.0f)), 1e-3f);

    // Settle, then one release time constant (80 ms = 3840 samples) of silence leaves 1/e.
    juce::AudioBuffer<float> settle (1, 9600);
    fillConstant (settle, 0, 0.5f);
    processGuarded (engine, settle);
    // The release is measured from this value, so the test stops if the level has not settled. The
    // 9600 samples are 200 ms, or 40 attack time constants.
    ASSERT_NEAR (engine.getInputLevel(), 0.5f, 1e-5f);

    juce::AudioBuffer<float> silence (1, 3840);
    silence.clear();
    processGuarded (engine, silence);
    // The expected level is 0.5 * 0.368 = 0.184. Had the attack time been used for the fall, 80 ms
    // would have left practically nothing.
    EXPECT_NEAR (engine.getInputLevel(), 0.5f * std::exp (-1.0f), 1e-3f);
}

//==============================================================================
// Pass-through

TEST (LayerEnginePassThrough, SettledDefaultsLeaveEveryBitAlone)
{
    LayerEngine engine;
    prepared (engine, 44100.0, 64, 2);

    // Values that arithmetic tends to disturb: signed zero, subnormals, the extremes of float.
    const float specials[] { -0.0f, 1.0e-40f, -1.0e-44f, std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                             1.0f, -1.0f, 0.123456789f, 1.0e30f };
    constexpr int n = (int) std::size (specials);
    juce::AudioBuffer<float> buffer (2, 200);
    for (int i = 0; i < 200; ++i)
    {
        // The left channel walks through the ten values in order, the right one in steps of seven
        // from index 3. Seven shares no factor with ten, so the right channel also visits all of
        // them, and the two channels do not hold the same entry at any one sample.
        buffer.setSample (0, i, specials[i % n]);
        buffer.setSample (1, i, specials[(i * 7 + 3) % n]);
    }
    const auto before = buffer;

    processGuarded (engine, buffer);
    // The bit comparison catches what a numeric one would miss, such as -0.0 turning into 0.0.
    // Even a gain of 1 would change the subnormal values if it were applied while denormals are
    // flushed to zero.
    EXPECT_TRUE (bitIdentical (buffer, before));
    EXPECT_FALSE (engine.getMeters().nonFiniteInput) << "huge but finite values are not scrubbed";
    // The largest finite sample reads as 1 because the meter is limited, while the audio itself is
    // left at its full value.
    EXPECT_EQ (engine.getMeters().peakLeft, 1.0f);
    // A settled engine reports exactly 0 dB of cut and exactly unity gain; a value merely close to
    // these would not be bit-transparent.
    EXPECT_EQ (engine.getMaxCutDb(), 0.0f);
    EXPECT_EQ (engine.getGainMatchGain(), 1.0f);
}

//==============================================================================
// Lifecycle

TEST (LayerEngineLifecycle, ConstructedEngineHasItsDocumentedDefaults)
{
    const LayerEngine engine;
    // The same rate that prepare falls back to when it is given an unusable one.
    EXPECT_EQ (engine.getSampleRate(), 44100.0);
    EXPECT_EQ (engine.getMaxBlockSize(), 1);
    EXPECT_EQ (engine.getNumChannels(), 1);
    EXPECT_EQ (engine.getHopLength(), 16);
    EXPECT_FALSE (engine.getMeters().prepared);
    EXPECT_FALSE (engine.getMeters().nonFiniteInput);

    const auto& p = engine.getParameters();
    // The comparison with a default struct shows that the engine starts from it. The literals that
    // follow pin the values, so a changed default is noticed as well.
    EXPECT_EQ (p, EngineParameters {});
    EXPECT_EQ (p.complement, 0.0f);
    EXPECT_EQ (p.preserve, 0.65f);
    EXPECT_EQ (p.group, 1);
    EXPECT_EQ (p.roleTarget, 0);
    EXPECT_TRUE (p.gainMatch);
    EXPECT_FALSE (p.deltaListen || p.roleLock || p.bypass);

    EXPECT_EQ (engine.getPeerCount(), 0);
    EXPECT_FALSE (engine.getIsLeader());
    EXPECT_FALSE (engine.getOtherMemberSoloed());
    // 65535 ms stands for no onset at all. It is also the upper limit applied to peer ages further
    // down.
    EXPECT_EQ (engine.getOnsetAgeMs(), 65535.0f);
    EXPECT_EQ (engine.getOnsetOffsetMs(), 65535.0f);
    EXPECT_FALSE (engine.isOnsetAligned());
    EXPECT_EQ (engine.getMaxCutDb(), 0.0f);
    EXPECT_EQ (engine.getGainMatchGain(), 1.0f);
}

TEST (LayerEngineLifecycle, PublishedRoleIsTheEmptyEstimateAfterPrepareAndReset)
{
    LayerEngine engine;
    // Both rounds use the same engine: the first prepares it and the second resets it, with no
    // audio in between.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "after prepare" : "after reset");
        if (round == 0)
            engine.prepare (rate48k, 512, 2);
        else
            engine.reset();

        const auto role = engine.getPublishedRole();
        EXPECT_EQ (role.attackShare, 0.0f);
        EXPECT_EQ (role.bodyShare, 0.0f);
        EXPECT_EQ (role.tailShare, 0.0f);
        EXPECT_EQ (role.confidence, 0.0f);
        EXPECT_EQ (role.strength, 0.0f);
        // The empty estimate does not sit at zero on the field, so a struct that was merely filled
        // with zeros would fail here.
        EXPECT_EQ (role.fieldX, 0.5f);
        EXPECT_EQ (role.fieldY, 0.58f);
        EXPECT_FALSE (role.valid);
        EXPECT_EQ (engine.getAnalysisConfidence(), 0.0f);
        for (float s : engine.getSpectrum())
            EXPECT_EQ (s, 0.0f);
        EXPECT_EQ (engine.getOnsetAgeMs(), 65535.0f);
    }
}

TEST (LayerEngineLifecycle, ResetForgetsEverythingTheSignalLeftBehind)
{
    const auto first = noise (2, 1000, 21);
    const auto second = noise (2, 777, 22);

    LayerEngine engine;
    prepared (engine, rate48k, 512, 2);
    // Leaves 8 samples in an open hop, as 1000 is 62 * 16 + 8. The 10 samples fed next complete it
    // and stop 2 samples into the following one.
    feed (engine, first, fixedSize (100));
    auto nan = noise (2, 10, 23);
    nan.setSample (0, 3, quietNaN);
    engine.process (nan);
    ASSERT_TRUE (engine.getMeters().nonFiniteInput);

    engine.reset();
    const auto meters = engine.getMeters();
    EXPECT_TRUE (meters.prepared) << "a reset does not unprepare";
    EXPECT_FALSE (meters.nonFiniteInput);
    EXPECT_EQ (meters.peakLeft, 0.0f);
    EXPECT_EQ (meters.rmsRight, 0.0f);
    // A reset takes the hop count back to 0, whereas a reanalysis request keeps it.
    EXPECT_EQ (engine.getHopCount(), 0);
    EXPECT_EQ (engine.getInputLevel(), 0.0f);

    // After the reset the engine must behave exactly like a freshly prepared one, including the
    // hop phase (the previous signal stopped in the middle of a hop).
    const auto afterReset = feed (engine, second, fixedSize (100));
    // The comparison engine is prepared with the same rate and block size and sees the same
    // schedule, so the reset is the only difference between the two.
    const auto fresh = feedFresh (second, rate48k, 512, fixedSize (100));
    EXPECT_TRUE (bitIdentical (afterReset.output, fresh.output));
    EXPECT_EQ (afterReset.hops, fresh.hops);
    EXPECT_EQ (afterReset.level, fresh.level);
    EXPECT_EQ (afterReset.violatingBlocks, 0) << afterReset.firstViolation;
}

TEST (LayerEngineLifecycle, ResetKeepsLeaderAndParametersButDropsPeersAndSolo)
{
    LayerEngine engine;
    engine.prepare (rate48k, 512, 2);

    EngineParameters p;
    p.complement = 0.4f;
    p.deltaListen = true;
    engine.setParameters (p);
    // Both flags are set, so the checks after the reset can tell the one that is kept from the one
    // that is dropped.
    engine.setGroupState (true, true);
    PeerDescriptor peer;
    peer.role.valid = true;
    engine.setPeers (&peer, 1);
    ASSERT_EQ (engine.getPeerCount(), 1);

    engine.reset();
    EXPECT_TRUE (engine.getIsLeader());
    EXPECT_FALSE (engine.getOtherMemberSoloed());
    EXPECT_EQ (engine.getPeerCount(), 0);
    // Reading an entry beyond the peer count is allowed here and gives an invalid descriptor, not
    // the peer that was stored before.
    EXPECT_FALSE (engine.getPeer (0).role.valid);
    EXPECT_EQ (engine.getParameters(), p);
}

TEST (LayerEngineLifecycle, PreparingAgainForLargerBlocksAndMoreChannelsStaysRealtimeSafe)
{
    LayerEngine engine;
    prepared (engine, 44100.0, 64, 1);
    auto small = noise (1, 64, 30);
    processGuarded (engine, small);

    // Rate, block size and channel count all change on an engine that has already processed audio,
    // so anything sized only by the first call would be too small for the buffer below.
    prepared (engine, 96000.0, 2048, 2);
    EXPECT_EQ (engine.getSampleRate(), 96000.0);
    EXPECT_EQ (engine.getMaxBlockSize(), 2048);
    EXPECT_EQ (engine.getNumChannels(), 2);
    EXPECT_EQ (engine.getHopLength(), 32);
    // Preparing starts the count again; the 4 hops of the first signal are gone.
    EXPECT_EQ (engine.getHopCount(), 0);

    auto big = noise (2, 2048, 31);
    const auto before = big;
    processGuarded (engine, big);
    EXPECT_TRUE (bitIdentical (big, before));
    EXPECT_EQ (engine.getHopCount(), 2048 / 32);
    // Both channels processed: the right meter shows channel 1, not a copy of channel 0.
    EXPECT_NE (engine.getMeters().rmsLeft, engine.getMeters().rmsRight);

    // And back to something smaller: the storage is reused, the block size honoured.
    prepared (engine, 48000.0, 100, 2);
    auto longer = noise (2, 1000, 32);
    processGuarded (engine, longer);
    // The 1000 samples are ten times the prepared length, and with the count started afresh they
    // give 62 hops.
    EXPECT_EQ (engine.getHopCount(), 1000 / 16);
}

//==============================================================================
// Parameters and peers as the engine takes them

TEST (LayerEngineParameters, AmountsAreLimitedAndNaNCountsAsZero)
{
    struct Case
    {
        float in, out;
    };
    // NaN becomes 0, while the infinities are limited like other out-of-range values and end at 1
    // and 0. NaN needs care because comparisons with it are false, so a simple range test can let
    // it through.
    const Case cases[] { { 0.25f, 0.25f }, { -0.5f, 0.0f }, { 1.5f, 1.0f }, { quietNaN, 0.0f },
                         { infinity, 1.0f }, { -infinity, 0.0f } };

    LayerEngine engine;
    engine.prepare (rate48k, 256, 2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        EngineParameters p;
        p.complement = c.in;
        p.preserve = c.in;
        // Set next to the amounts to show that limiting them does not disturb the flags in the
        // same struct.
        p.roleLock = true;
        engine.setParameters (p);
        EXPECT_EQ (engine.getParameters().complement, c.out);
        EXPECT_EQ (engine.getParameters().preserve, c.out);
        EXPECT_TRUE (engine.getParameters().roleLock);
    }
}

namespace
{
    // The onset age can serve as a mark because the intake leaves ages from 0 to 65535 as they
    // are; the marks used here run from 1 to 14.
    PeerDescriptor markedPeer (float marker, bool valid = true)
    {
        PeerDescriptor p;
        p.role.valid = valid;
        p.role.confidence = 0.5f;
        p.onsetAgeMs = marker; // identifies the descriptor after the copy
        return p;
    }
}

struct PeerIntakeCase
{
    const char* name;
    std::vector<PeerDescriptor> offered;
    // Kept as a separate flag because data() of an empty vector is not guaranteed to be null.
    bool passNull;
    // Given to setPeers independently of the vector, so it can be smaller than the offer or
    // negative. It must not be larger than the offer unless a null pointer is passed.
    int count;
    std::vector<float> expectedMarkers;

    friend void PrintTo (const PeerIntakeCase& c, std::ostream* os) { *os << c.name; }
};

class PeerIntakeTest : public ::testing::TestWithParam<PeerIntakeCase> {};

TEST_P (PeerIntakeTest, KeepsTheValidOnesAmongTheFirstThreeInOrder)
{
    const auto& c = GetParam();
    LayerEngine engine;
    engine.prepare (rate48k, 256, 2);

    // Start from a full set, so stale entries left behind would show.
    const PeerDescriptor full[] { markedPeer (1.0f), markedPeer (2.0f), markedPeer (3.0f) };
    engine.setPeers (full, 3);
    ASSERT_EQ (engine.getPeerCount(), 3);

    const auto v = runGuarded ([&] { engine.setPeers (c.passNull ? nullptr : c.offered.data(), c.count); });
    EXPECT_FALSE (v.any()) << v.describe();

    // The loop below indexes the expected marks by the peer count, so a mismatch has to stop the
    // test before it reads past the end of the vector.
    ASSERT_EQ (engine.getPeerCount(), (int) c.expectedMarkers.size());
    for (int i = 0; i < engine.getPeerCount(); ++i)
    {
        EXPECT_EQ (engine.getPeer (i).onsetAgeMs, c.expectedMarkers[(size_t) i]) << "peer " << i;
        EXPECT_TRUE (engine.getPeer (i).role.valid);
    }
    // The three peers stored at the start filled these entries. Each one beyond the new count must
    // be back at its defaults, not just ignored.
    for (int i = engine.getPeerCount(); i < maxPeers; ++i)
    {
        EXPECT_FALSE (engine.getPeer (i).role.valid) << "unused entry " << i << " must be a default descriptor";
        EXPECT_EQ (engine.getPeer (i).onsetAgeMs, 65535.0f);
        EXPECT_EQ (engine.getPeer (i).role.fieldY, 0.58f);
    }
}

// The limit of three applies before invalid entries are dropped. With 10 invalid in an offer of
// 10, 11, 12, 13, only the first three are looked at, so 11 and 12 remain and 13 does not move up.
INSTANTIATE_TEST_SUITE_P (
    Offers, PeerIntakeTest,
    ::testing::Values (
        PeerIntakeCase { "NullPointer", {}, true, 3, {} },
        PeerIntakeCase { "ZeroCount", { markedPeer (10), markedPeer (11) }, false, 0, {} },
        PeerIntakeCase { "NegativeCount", { markedPeer (10) }, false, -1, {} },
        PeerIntakeCase { "FiveValidKeepThree",
                         { markedPeer (10), markedPeer (11), markedPeer (12), markedPeer (13), markedPeer (14) },
                         false, 5, { 10, 11, 12 } },
        PeerIntakeCase { "InvalidFirstDoesNotLetTheFourthIn",
                         { markedPeer (10, false), markedPeer (11), markedPeer (12), markedPeer (13) },
                         false, 4, { 11, 12 } },
        PeerIntakeCase { "InvalidInTheMiddle",
                         { markedPeer (10), markedPeer (11, false), markedPeer (12) }, false, 3, { 10, 12 } },
        PeerIntakeCase { "CountLimitsTheOffer",
                         { markedPeer (10), markedPeer (11), markedPeer (12) }, false, 1, { 10 } },
        PeerIntakeCase { "AllInvalid", { markedPeer (10, false), markedPeer (11, false) }, false, 2, {} }),
    CaseName {});

TEST (LayerEnginePeers, PeerValuesAreSanitisedOnTheWayIn)
{
    PeerDescriptor p;
    p.role.valid = true;
    p.role.attackShare = 1.5f;
    p.role.bodyShare = -0.25f;
    p.role.tailShare = quietNaN;
    p.role.confidence = quietNaN;
    p.role.strength = infinity;
    p.role.fieldX = -infinity;
    p.role.fieldY = 0.3f;
    for (size_t k = 0; k < p.spectrum.size(); ++k)
        p.spectrum[k] = 0.01f * (float) k;
    // Written after the ramp, since these four bands replace values that the loop has just set.
    p.spectrum[0] = quietNaN;
    p.spectrum[1] = 1.5f;
    p.spectrum[2] = -0.5f;
    p.spectrum[3] = infinity;
    p.onsetAgeMs = -5.0f;
    p.isLeader = true;

    PeerDescriptor late = p;
    // Lies above the limit, while the first peer's -5 lies below 0, so the two descriptors test
    // both ends of the age range.
    late.onsetAgeMs = 70000.0f;
    late.isLeader = false;

    const PeerDescriptor offered[] { p, late };
    LayerEngine engine;
    engine.prepare (rate48k, 256, 2);
    engine.setPeers (offered, 2);
    ASSERT_EQ (engine.getPeerCount(), 2);

    const auto& got = engine.getPeer (0);
    EXPECT_EQ (got.role.attackShare, 1.0f);
    EXPECT_EQ (got.role.bodyShare, 0.0f);
    EXPECT_EQ (got.role.tailShare, 0.0f);
    EXPECT_EQ (got.role.confidence, 0.0f);
    // For the infinite inputs only the range is checked; which end they land on is left open.
    EXPECT_TRUE (got.role.strength >= 0.0f && got.role.strength <= 1.0f);
    EXPECT_TRUE (got.role.fieldX >= 0.0f && got.role.fieldX <= 1.0f);
    EXPECT_EQ (got.role.fieldY, 0.3f);
    EXPECT_TRUE (got.role.valid);
    EXPECT_EQ (got.spectrum[0], 0.0f);
    EXPECT_EQ (got.spectrum[1], 1.0f);
    EXPECT_EQ (got.spectrum[2], 0.0f);
    EXPECT_TRUE (got.spectrum[3] >= 0.0f && got.spectrum[3] <= 1.0f);
    // Values already in range must arrive exactly, so the limiting may not scale or round the rest
    // of the spectrum.
    for (size_t k = 4; k < got.spectrum.size(); ++k)
        EXPECT_EQ (got.spectrum[k], 0.01f * (float) k) << "band " << k;
    EXPECT_EQ (got.onsetAgeMs, 0.0f);
    EXPECT_TRUE (got.isLeader);

    // 70000 is cut to the limit, the same value that means no onset. An age of that size therefore
    // reads as if no onset had been seen.
    EXPECT_EQ (engine.getPeer (1).onsetAgeMs, 65535.0f);
    EXPECT_FALSE (engine.getPeer (1).isLeader);
}

TEST (LayerEngineGroupState, FlagsAreTakenAsGiven)
{
    LayerEngine engine;
    engine.prepare (rate48k, 256, 2);
    // All four combinations run on one engine in turn. The step from true, false to false, true
    // changes both flags at once, so swapped or sticky flags would show.
    const bool combos[][2] { { false, false }, { true, false }, { false, true }, { true, true } };
    for (const auto& c : combos)
    {
        engine.setGroupState (c[0], c[1]);
        EXPECT_EQ (engine.getIsLeader(), c[0]);
        EXPECT_EQ (engine.getOtherMemberSoloed(), c[1]);
    }
}
