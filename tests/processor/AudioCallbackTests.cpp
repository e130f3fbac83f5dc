// The audio callback as a host drives it: preparation, the guards that let a block through,
// MIDI and transport handling, forced bypass, scrubbing of bad input, and the real-time rules
// (no allocation, lock or sleep on the audio thread, from the very first block).

#include "processor/TavrelAudioProcessor.h"
#include "helpers/ProcessorTestHelpers.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <ostream>

#include <limits>
#include <string>
#include <vector>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    // Drives the processor block by block as a host would and checks what comes out in the buffer,
    // the MIDI list, the engine's state and the transport flags. The usual path is to prepare,
    // build a buffer, keep a copy as the expected result, and call processGuarded, which runs the
    // callback under runGuarded and fails on any violation. Buffers and events have to exist
    // before that call, because making them allocates. Tests that attach a play head detach it at
    // the end, since it is destroyed before the processor.
    juce::MidiBuffer fullOfEvents (int numSamples)
    {
        juce::MidiBuffer midi;
        // Channels run from 1 to 16 and notes from 0 to 127. Positions wrap within the block, so
        // in 100 samples event 255 sits at sample 55; the lower limit of 1 avoids a remainder by
        // zero for an empty block.
        for (int i = 0; i < 256; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) 100), i % std::max (1, numSamples));
        return midi;
    }

    // Makes its buffer on the heap, so it belongs outside the guarded call.
    juce::AudioBuffer<float> noiseBlock (int channels, int samples, juce::int64 seed)
    {
        juce::AudioBuffer<float> b (channels, samples);
        fillNoise (b, seed, 0.5f);
        return b;
    }

    /** processBlock with the real-time traps armed; fails the test on a violation. */
    void processGuarded (TavrelAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                         bool bypassed = false)
    {
        // Only the callback itself runs inside the lambda. The expectation and its message come
        // afterwards, because building text allocates and would count as a violation of its own.
        const auto v = runGuarded ([&]
        {
            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
        });
        EXPECT_FALSE (v.any()) << (bypassed ? "processBlockBypassed: " : "processBlock: ") << v.describe();
    }

    // For tests that have no interest in MIDI: passes an empty list and takes the same guarded
    // path.
    void processGuarded (TavrelAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processGuarded (processor, buffer, midi);
    }

    void setReal (TavrelAudioProcessor& processor, const char* id, float value)
    {
        // Null for an unknown ID. The fatal check then returns from this helper before the pointer
        // is used, and the calling test goes on.
        auto* param = processor.getValueTreeState().getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
} // namespace

//==============================================================================
// Preparation

TEST (AudioCallbackPrepare, EngineIsPreparedWithTheHostsRateBlockSizeAndOutputChannels)
{
    struct Case
    {
        int channels;
        double rate;
        int block;
        // The expected hop in samples, which depends on the rate and not on the block size.
        int hop;
    };
    // The hop grows with the rate, so that its duration stays near a third of a millisecond: 16 at
    // 48 kHz, 32 at 96 kHz and 64 at 192 kHz all last 0.333 ms. At 44.1 kHz the 16 samples last
    // 0.363 ms.
    const Case cases[] { { 1, 44100.0, 128, 16 }, { 2, 48000.0, 512, 16 }, { 2, 96000.0, 1024, 32 }, { 1, 192000.0, 64, 64 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.channels) + " channels at " + std::to_string (c.rate));
        TavrelAudioProcessor processor;
        // Makes sure that the later true comes from the preparation and was not there from the
        // start.
        EXPECT_FALSE (processor.isPrepared());
        ASSERT_TRUE (prepareLikeHost (processor, c.channels, c.rate, c.block));

        const auto& engine = processor.getEngine();
        EXPECT_TRUE (processor.isPrepared());
        EXPECT_TRUE (engine.getMeters().prepared);
        EXPECT_EQ (engine.getSampleRate(), c.rate);
        EXPECT_EQ (engine.getMaxBlockSize(), c.block);
        EXPECT_EQ (engine.getNumChannels(), c.channels);
        EXPECT_EQ (engine.getHopLength(), c.hop);
        EXPECT_EQ (processor.getLatencySamples(), 0);
        // Preparing alone does not count as processing; the flag waits for the first block that
        // reaches the engine.
        EXPECT_FALSE (processor.hasProcessedSinceReset());
    }
}

TEST (AudioCallbackPrepare, ReportedLatencyIsZeroAndTheHostIsOnlyToldWhenItChanges)
{
    TavrelAudioProcessor processor;
    // Set before the listener is added, so this change is not counted, and it leaves the first
    // preparation a real change to report, from 64 to 0.
    processor.setLatencySamples (64); // as if a host had been told something else before

    // Counts only notifications that carry the latency flag; other changes that a preparation may
    // report do not disturb the count.
    struct LatencyListener : juce::AudioProcessorListener
    {
        int latencyChanges = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
        {
            latencyChanges += d.latencyChanged ? 1 : 0;
        }
    } listener;
    processor.addListener (&listener);

    prepareLikeHost (processor, 2, 48000.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (listener.latencyChanges, 1);

    prepareLikeHost (processor, 2, 48000.0, 256);
    EXPECT_EQ (listener.latencyChanges, 1) << "an unchanged latency is not reported again";
    // The listener is a local declared after the processor and so goes first; it must not stay
    // registered beyond that.
    processor.removeListener (&listener);
}

struct BadRateCase
{
    const char* name;
    double rate;

    friend void PrintTo (const BadRateCase& c, std::ostream* os) { *os << c.name; }
};

class BadSampleRateTest : public ::testing::TestWithParam<BadRateCase> {};

// A host that gives no usable rate must still get its audio through. The engine falls back to
// 44100 Hz, with the hop of 16 that belongs to it.
TEST_P (BadSampleRateTest, ProcessorStillPreparesAndPassesAudio)
{
    TavrelAudioProcessor processor;
    prepareLikeHost (processor, 2, GetParam().rate, 256);

    EXPECT_TRUE (processor.isPrepared());
    EXPECT_EQ (processor.getEngine().getSampleRate(), 44100.0);
    EXPECT_EQ (processor.getEngine().getHopLength(), 16);

    // Block lengths in milliseconds are not computable without a rate; blocks still go through.
    for (int block = 0; block < 3; ++block)
    {
        auto buffer = noiseBlock (2, 256, 100 + block);
        // Processing happens in place, so the input has to be copied to have something to compare
        // with.
        const auto input = buffer;
        processGuarded (processor, buffer);
        EXPECT_TRUE (bitIdentical (buffer, input));
    }
    EXPECT_TRUE (processor.hasProcessedSinceReset());
    // Three blocks of 256 samples make 768, which is 48 hops of 16. The engine has really run, and
    // the audio did not just pass by it.
    EXPECT_EQ (processor.getEngine().getHopCount(), 3 * 256 / 16);
}

// NaN is a case of its own because every ordered comparison with it is false, so a test such as
// "rate <= 0" alone would let it through.
INSTANTIATE_TEST_SUITE_P (
    Rates, BadSampleRateTest,
    ::testing::Values (BadRateCase { "Zero", 0.0 }, BadRateCase { "NaN", std::numeric_limits<double>::quiet_NaN() },
                       BadRateCase { "Negative", -44100.0 }),
    CaseName {});

//==============================================================================
// The guards in front of the engine

TEST (AudioCallbackGuards, BlocksBeforePrepareToPlayPassUntouched)
{
    TavrelAudioProcessor processor;
    auto buffer = noiseBlock (2, 512, 1);
    buffer.setSample (1, 100, quietNaN); // not even scrubbed: the engine is not involved yet
    const auto input = buffer;
    // Filled on purpose: events must be removed even when the audio is left alone.
    auto midi = fullOfEvents (512);

    processGuarded (processor, buffer, midi);

    EXPECT_TRUE (bitIdentical (buffer, input));
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_FALSE (processor.hasProcessedSinceReset());
    EXPECT_FALSE (processor.getEngine().getMeters().prepared);
    // The NaN in the buffer went unnoticed, which shows that the engine never looked at this
    // block.
    EXPECT_FALSE (processor.getEngine().getMeters().nonFiniteInput);
}

TEST (AudioCallbackGuards, BlocksAfterReleaseResourcesPassUntouched)
{
    TavrelAudioProcessor processor;
    prepareLikeHost (processor, 2, 48000.0, 512);
    auto first = noiseBlock (2, 512, 2);
    processGuarded (processor, first);
    // Establishes that there is something to clear, otherwise the checks after the release would
    // hold without it doing anything.
    ASSERT_TRUE (processor.hasProcessedSinceReset());
    ASSERT_GT (processor.getEngine().getHopCount(), 0);

    processor.releaseResources();
    EXPECT_FALSE (processor.isPrepared());
    EXPECT_FALSE (processor.hasProcessedSinceReset());

    auto buffer = noiseBlock (2, 512, 3);
    // An infinite sample marks the difference between the two states: a prepared engine would
    // replace it by zero, a released processor leaves it in place.
    buffer.setSample (0, 7, infinity);
    const auto input = buffer;
    processGuarded (processor, buffer);
    EXPECT_TRUE (bitIdentical (buffer, input));
    EXPECT_FALSE (processor.hasProcessedSinceReset());
    EXPECT_EQ (processor.getEngine().getHopCount(), 0) << "released means reset, and an unprepared block never reaches the engine";

    // Prepared again, it processes again.
    prepareLikeHost (processor, 2, 48000.0, 512);
    // Release is not final; a later preparation has to bring the whole path back.
    auto again = noiseBlock (2, 512, 4);
    processGuarded (processor, again);
    EXPECT_TRUE (processor.hasProcessedSinceReset());
}

TEST (AudioCallbackGuards, EmptyBlockAfterResetDoesNotCountAsProcessed)
{
    TavrelAudioProcessor processor;
    prepareLikeHost (processor, 2, 48000.0, 512);
    FakePlayHead head;
    head.mode = FakePlayHead::Mode::playing;
    processor.setPlayHead (&head);

    // An ordinary block first, so that both the processed flag and the transport flags are set
    // before the reset.
    auto block = noiseBlock (2, 100, 5);
    processGuarded (processor, block);
    ASSERT_TRUE (processor.hasProcessedSinceReset());
    ASSERT_TRUE (processor.isTransportPlaying());

    processor.reset();
    EXPECT_FALSE (processor.hasProcessedSinceReset());
    // A reset sets the hop count back to zero without a new preparation; the processor stays ready
    // for blocks.
    EXPECT_EQ (processor.getEngine().getHopCount(), 0);

    // An empty block stops at the guards: the engine is not called and nothing is noted.
    head.mode = FakePlayHead::Mode::stopped;
    // Two channels but no samples. The play head was switched to stopped just before, so a block
    // that did read it would turn the playing flag off.
    juce::AudioBuffer<float> empty (2, 0);
    auto midi = fullOfEvents (1);
    processGuarded (processor, empty, midi);

    EXPECT_FALSE (processor.hasProcessedSinceReset());
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_TRUE (processor.isTransportKnown()) << "the transport flags keep their last values";
    // Still true, though the head now says stopped: neither the reset nor the empty block has
    // touched the transport flags.
    EXPECT_TRUE (processor.isTransportPlaying());
    EXPECT_EQ (processor.getEngine().getHopCount(), 0);

    processor.setPlayHead (nullptr);
}

TEST (AudioCallbackGuards, MidiComesBackEmptyWhateverHappensToTheBlock)
{
    struct Case
    {
        const char* name;
        bool prepare;
        int samples;
        bool bypassed;
    };
    // One case for each way through the callback, since every early return needs to clear the
    // events too.
    const Case cases[] {
        { "unprepared", false, 256, false },
        { "prepared", true, 256, false },
        { "empty block", true, 0, false },
        { "bypassed by the host", true, 256, true },
        { "longer than prepared", true, 2000, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TavrelAudioProcessor processor;
        if (c.prepare)
            prepareLikeHost (processor, 2, 48000.0, 256);

        auto buffer = noiseBlock (2, c.samples, 6);
        auto midi = fullOfEvents (c.samples);
        // Confirms that the list was full beforehand, also for the empty block, so that an empty
        // list afterwards means it was cleared.
        ASSERT_EQ (midi.getNumEvents(), 256);
        processGuarded (processor, buffer, midi, c.bypassed);
        EXPECT_TRUE (midi.isEmpty());
        EXPECT_EQ (midi.getNumEvents(), 0);
    }
}

//==============================================================================
// What reaches the engine

TEST (AudioCallbackEngine, PassesAudioThroughBitExactAtDefaultSettings)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        TavrelAudioProcessor processor;
        prepareLikeHost (processor, channels, 44100.0, 512);
        for (int block = 0; block < 20; ++block)
        {
            // 512 samples are exactly 32 hops of 16, but 333 leave 13 over. The mix makes hop
            // boundaries fall at changing places within the blocks, where a slip at an edge would
            // show.
            auto buffer = noiseBlock (channels, block % 3 == 0 ? 512 : 333, 200 + block);
            const auto input = buffer;
            processGuarded (processor, buffer);
            // Fatal, so the first differing block is reported and not each one after it.
            ASSERT_TRUE (bitIdentical (buffer, input)) << "block " << block;
        }
    }
}

TEST (AudioCallbackEngine, EngineGetsTheCapturedParametersAndTheGroupIsFollowed)
{
    TavrelAudioProcessor processor;
    prepareLikeHost (processor, 2, 48000.0, 256);
    setReal (processor, "complement", 0.3f);
    setReal (processor, "groupId", 2.0f); // Group C
    setReal (processor, "roleLock", 1.0f);

    auto buffer = noiseBlock (2, 256, 7);
    processGuarded (processor, buffer);

    // What the engine was handed for the last block, as opposed to what the parameters say now.
    const auto& p = processor.getEngine().getParameters();
    EXPECT_NEAR (p.complement, 0.3f, 1e-6f);
    // The parameter's index 2 is the record's group 3, as the record counts from 1.
    EXPECT_EQ (p.group, 3);
    EXPECT_TRUE (p.roleLock);
    EXPECT_FALSE (p.bypass);
    // The instance must also be registered under the group the engine works with, or it would look
    // for its peers in another one.
    EXPECT_EQ (processor.getRegisteredGroup(), 3);

    // Alone in its group: no peers, not Leader, nobody soloed.
    EXPECT_EQ (processor.getEngine().getPeerCount(), 0);
    EXPECT_FALSE (processor.getEngine().getIsLeader());
    EXPECT_FALSE (processor.getEngine().getOtherMemberSoloed());
}

// Bypass can come from the host's callback or from the parameter. The first must act on the
// engine's copy of the record only, as a change to the parameter would show up in the host and in
// the saved state.
TEST (AudioCallbackEngine, HostBypassForcesEngineBypassWithoutTouchingTheParameter)
{
    TavrelAudioProcessor processor;
    prepareLikeHost (processor, 2, 48000.0, 256);
    // A value other than the default, so that losing the rest of the record along with the forced
    // bypass would be seen.
    setReal (processor, "complement", 0.6f);

    auto buffer = noiseBlock (2, 256, 8);
    juce::MidiBuffer midi;
    processGuarded (processor, buffer, midi, true);

    EXPECT_TRUE (processor.getEngine().getParameters().bypass);
    EXPECT_NEAR (processor.getEngine().getParameters().complement, 0.6f, 1e-6f) << "only bypass is forced";
    // The same answer from three places: the captured record, the raw value and the parameter
    // object, none of which the forced bypass may alter.
    EXPECT_FALSE (processor.captureParameters().bypass);
    EXPECT_EQ (processor.getValueTreeState().getRawParameterValue ("bypass")->load(), 0.0f);
    EXPECT_EQ (processor.getBypassParameter()->getValue(), 0.0f);
    EXPECT_TRUE (processor.hasProcessedSinceReset());

    // The next ordinary block follows the parameter again.
    processGuarded (processor, buffer, midi, false);
    // Forced bypass lasts for one block only and does not stick.
    EXPECT_FALSE (processor.getEngine().getParameters().bypass);

    // And the parameter itself bypasses through processBlock.
    setReal (processor, "bypass", 1.0f);
    processGuarded (processor, buffer, midi, false);
    EXPECT_TRUE (processor.getEngine().getParameters().bypass);
}

TEST (AudioCallbackEngine, NonFiniteInputComesOutAsZeroAndIsReportedForThatBlock)
{
    TavrelAudioProcessor processor;
    prepareLikeHost (processor, 2, 48000.0, 256);

    auto buffer = noiseBlock (2, 256, 9);
    // The bad samples sit at the first, a middle and the last position and are spread over both
    // channels, so a loop that stops one short is caught.
    buffer.setSample (0, 0, quietNaN);
    buffer.setSample (1, 128, infinity);
    buffer.setSample (1, 255, -infinity);
    // Only the three bad samples become zero; the comparison is by bits, so their neighbours may
    // not change at all.
    auto expected = buffer;
    expected.setSample (0, 0, 0.0f);
    expected.setSample (1, 128, 0.0f);
    expected.setSample (1, 255, 0.0f);

    processGuarded (processor, buffer);
    EXPECT_TRUE (bitIdentical (buffer, expected));
    EXPECT_TRUE (processor.getEngine().getMeters().nonFiniteInput);

    auto clean = noiseBlock (2, 256, 10);
    processGuarded (processor, clean);
    // The flag describes the latest block and is not held, so a reader who needs the history has
    // to keep it.
    EXPECT_FALSE (processor.getEngine().getMeters().nonFiniteInput);
}

TEST (AudioCallbackEngine, BuffersWithMoreOrFewerChannelsThanPreparedAreHandled)
{
    struct Case
    {
        const char* name;
        int preparedChannels;
        int bufferChannels;
    };
    const Case cases[] {
        { "stereo prepared, four channels", 2, 4 },
        { "mono prepared, stereo buffer", 1, 2 },
        { "stereo prepared, mono buffer", 2, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TavrelAudioProcessor processor;
        prepareLikeHost (processor, c.preparedChannels, 48000.0, 256);

        auto buffer = noiseBlock (c.bufferChannels, 256, 11);
        // The bad sample goes into the last channel. With four channels on a stereo preparation
        // that is channel index 3, which shows that scrubbing covers the whole buffer and not just
        // the prepared channels.
        buffer.setSample (c.bufferChannels - 1, 3, quietNaN);
        auto expected = buffer;
        expected.setSample (c.bufferChannels - 1, 3, 0.0f);

        processGuarded (processor, buffer);
        EXPECT_TRUE (bitIdentical (buffer, expected));
        EXPECT_TRUE (processor.getEngine().getMeters().nonFiniteInput);
        // A channel count that does not match is no reason to turn the block away at the guards.
        EXPECT_TRUE (processor.hasProcessedSinceReset());
    }
}

//==============================================================================
// Transport

TEST (AudioCallbackTransport, FollowsThePlayHeadOfEachBlock)
{
    TavrelAudioProcessor processor;
    prepareLikeHost (processor, 2, 48000.0, 128);
    FakePlayHead head;

    struct Step
    {
        const char* name;
        bool attach;
        FakePlayHead::Mode mode;
        bool known, playing;
    };
    // The order matters: each unknown or stopped step follows one that was playing, so the flags
    // have to be cleared actively. The steps without a play head keep the mode at playing, so that
    // a pointer still in use would give itself away.
    const Step steps[] {
        { "no play head", false, FakePlayHead::Mode::playing, false, false },
        { "playing", true, FakePlayHead::Mode::playing, true, true },
        { "stopped", true, FakePlayHead::Mode::stopped, true, false },
        { "playing again", true, FakePlayHead::Mode::playing, true, true },
        { "play head without a position", true, FakePlayHead::Mode::noPosition, false, false },
        { "playing once more", true, FakePlayHead::Mode::playing, true, true },
        { "play head removed", false, FakePlayHead::Mode::playing, false, false },
    };

    // All steps share one processor, because the carry-over from block to block is what is being
    // tested.
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        head.mode = s.mode;
        processor.setPlayHead (s.attach ? &head : nullptr);
        auto buffer = noiseBlock (2, 128, 12);
        processGuarded (processor, buffer);
        // Known says whether the block had a position at all; without one, playing must be false
        // as well.
        EXPECT_EQ (processor.isTransportKnown(), s.known);
        EXPECT_EQ (processor.isTransportPlaying(), s.playing);
    }
    processor.setPlayHead (nullptr);
}

// Both flags false means "unknown", which differs from a transport that is known to be stopped.
TEST (AudioCallbackTransport, UnknownBeforeTheFirstBlock)
{
    TavrelAudioProcessor processor;
    EXPECT_FALSE (processor.isTransportKnown());
    EXPECT_FALSE (processor.isTransportPlaying());
    EXPECT_FALSE (processor.hasProcessedSinceReset());
}

//==============================================================================
// Real-time safety from the first block on

struct RealtimeCase
{
    const char* name;
    int channels;
    int preparedBlock;
    // Block lengths in the order they are sent. The first must not be 0, as the test writes a
    // sample into that block.
    std::vector<int> blocks;

    friend void PrintTo (const RealtimeCase& c, std::ostream* os) { *os << c.name; }
};

class AudioCallbackRealtimeTest : public ::testing::TestWithParam<RealtimeCase> {};

// Runs a sequence of blocks while parameters, group, transport and bypass all change, so that no
// rare path does its first allocation on the audio thread.
TEST_P (AudioCallbackRealtimeTest, NoAllocationLockOrSleepInAnyBlock)
{
    const auto& c = GetParam();
    TavrelAudioProcessor processor;
    ASSERT_TRUE (prepareLikeHost (processor, c.channels, 48000.0, c.preparedBlock));
    FakePlayHead head;
    processor.setPlayHead (&head);

    // Every buffer and MIDI event list is made before the traps are armed, as a host does.
    std::vector<juce::AudioBuffer<float>> buffers;
    std::vector<juce::MidiBuffer> midi;
    for (size_t i = 0; i < c.blocks.size(); ++i)
    {
        buffers.push_back (noiseBlock (c.channels, c.blocks[i], 300 + (juce::int64) i));
        midi.push_back (fullOfEvents (c.blocks[i]));
    }
    // Puts the scrubbing of bad input into the very first block, where anything set up lazily
    // would be caught.
    buffers.front().setSample (0, 0, quietNaN);

    for (size_t i = 0; i < c.blocks.size(); ++i)
    {
        SCOPED_TRACE ("block " + std::to_string (i) + " of " + std::to_string (c.blocks[i]) + " samples");
        // Parameters move between blocks, as automation and the editor would move them.
        setReal (processor, "complement", 0.1f * (float) (i % 10));
        // The index changes with every block, so each callback has a move to another group to deal
        // with, together with its own audio.
        setReal (processor, "groupId", (float) (i % 8));
        head.mode = (i % 2) == 0 ? FakePlayHead::Mode::playing : FakePlayHead::Mode::stopped;
        // Every third block (i = 2, 5 and so on) takes the host's bypass path, which must keep the
        // same rules.
        processGuarded (processor, buffers[i], midi[i], i % 3 == 2);
    }
    EXPECT_TRUE (processor.hasProcessedSinceReset());
    processor.setPlayHead (nullptr);
}

// Lengths of 65 after a preparation for 64, and 129 after 128, go just past the limit, while 10000
// goes far past it: a longer block must be handled without growing a buffer. The 0 and 1 cover the
// smallest blocks.
INSTANTIATE_TEST_SUITE_P (
    Layouts, AudioCallbackRealtimeTest,
    ::testing::Values (
        RealtimeCase { "MonoHostBlocks", 1, 512, { 512, 512, 1, 100, 512, 0, 37 } },
        RealtimeCase { "MonoLongerThanPrepared", 1, 64, { 1000, 64, 4096, 65 } },
        RealtimeCase { "StereoHostBlocks", 2, 256, { 256, 256, 17, 1, 256, 0 } },
        RealtimeCase { "StereoLongerThanPrepared", 2, 128, { 129, 2048, 128, 10000 } },
        RealtimeCase { "StereoLargeBlocks", 2, 4096, { 4096, 4096, 3000 } }),
    CaseName {});
