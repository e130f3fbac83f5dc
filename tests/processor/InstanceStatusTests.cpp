// The status badge: twelve kinds in priority order, their texts, and the processor gathering
// what decides them.

#include "processor/TavrelAudioProcessor.h"
#include "helpers/ProcessorTestHelpers.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    /** Inputs of an instance that is happily exchanging with its group. */
    StatusInputs ready()
    {
        // The baseline passes every check up to the last outcome, GROUP READY, so a case that
        // alters one field shows the effect of that field alone.
        StatusInputs in;
        // Two members stay within the limit of four that the GROUP FULL text names; the case with
        // five goes over it.
        in.memberCount = 2;
        in.processedSinceReset = true;
        in.transportKnown = true;
        in.transportPlaying = true;
        in.roleValid = true;
        // Well above the boundary of 0.15, at which the confidence counts as sufficient.
        in.confidence = 0.8f;
        in.hasOthers = true;
        in.anotherMemberHasAnalysis = true;
        return in;
    }
} // namespace

TEST (InstanceStatusPriority, TheFirstConditionThatHoldsWins)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change) (StatusInputs&);
        const char* expected;
    };
    // A row that makes two conditions hold fixes their order: five members with a stopped
    // transport must read GROUP FULL, so the group is checked before the transport. A row with one
    // change shows that the condition is noticed at all. Moving a status in the priority order
    // needs a matching row here.
    const Case cases[] = {
        { "everything fine", [] (StatusInputs&) {}, "GROUP READY" },
        { "scrubbed input beats bypass", [] (StatusInputs& in) { in.nonFiniteInput = in.bypass = true; }, "INPUT SCRUBBED" },
        { "offline render beats bypass", [] (StatusInputs& in) { in.offlineRender = in.bypass = true; }, "OFFLINE RENDER" },
        { "bypass beats delta", [] (StatusInputs& in) { in.bypass = in.deltaListen = true; }, "BYPASSED" },
        { "delta", [] (StatusInputs& in) { in.deltaListen = true; }, "DELTA LISTEN" },
        { "five members and stopped transport", [] (StatusInputs& in) { in.memberCount = 5; in.transportPlaying = false; }, "GROUP FULL" },
        { "registry full", [] (StatusInputs& in) { in.groupUnavailable = true; }, "GROUP FULL" },
        { "stopped transport", [] (StatusInputs& in) { in.transportPlaying = false; }, "PAUSED" },
        { "no play head is never paused", [] (StatusInputs& in) { in.transportKnown = false; in.transportPlaying = false; }, "GROUP READY" },
        { "nothing processed since reset", [] (StatusInputs& in) { in.processedSinceReset = false; }, "COLD" },
        { "paused beats cold", [] (StatusInputs& in) { in.processedSinceReset = false; in.transportPlaying = false; }, "PAUSED" },
        { "silent", [] (StatusInputs& in) { in.roleValid = false; }, "NO SIGNAL" },
        { "unsure", [] (StatusInputs& in) { in.confidence = 0.149f; }, "LOW CONFIDENCE" },
        { "exactly 0.15 is sure enough", [] (StatusInputs& in) { in.confidence = 0.15f; }, "GROUP READY" },
        { "alone", [] (StatusInputs& in) { in.hasOthers = false; }, "ONE MEMBER" },
        { "others without analysis", [] (StatusInputs& in) { in.anotherMemberHasAnalysis = false; }, "GROUP SYNCING" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh baseline for each row, so that changes from earlier rows do not add up.
        auto in = ready();
        c.change (in);
        // Both sides are C strings; EXPECT_EQ would compare their addresses instead of their
        // characters.
        EXPECT_STREQ (statusShortText (evaluateStatus (in)), c.expected);
    }
}

TEST (InstanceStatusTexts, LongTextsAndTheDeltaRule)
{
    // For deltaListen the second argument selects the sentence: 0.04 still counts as nothing
    // removed, while 0.05 already counts as removal.
    EXPECT_EQ (statusLongText (InstanceStatus::deltaListen, 0.04f), "DELTA: nothing is currently being removed on this layer.");
    EXPECT_EQ (statusLongText (InstanceStatus::deltaListen, 0.05f), "DELTA: you are hearing only what Tavrel removes on this layer.");
    EXPECT_EQ (statusLongText (InstanceStatus::groupFull, 0.0f),
               "GROUP FULL: more than 4 instances share this group (or registry capacity reached). Processing stays neutral until reduced to 4 or fewer.");
    EXPECT_EQ (statusLongText (InstanceStatus::cold, 0.0f), "COLD: waiting for the first audio. Press play in your host.");
    EXPECT_EQ (statusLongText (InstanceStatus::oneMember, 0.0f),
               "ONE MEMBER: no other Tavrel instance shares this group yet. Insert Tavrel on the other layers and pick the same group.");
}

namespace
{
    void processNoise (TavrelAudioProcessor& p, int blocks, float amplitude, juce::int64 seed)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            // The buffer is refilled before every call because processBlock works in place and
            // leaves its output there. Adding the block number to the seed varies the noise from
            // block to block.
            fillNoise (buffer, seed + b, amplitude);
            p.processBlock (buffer, midi);
        }
    }
} // namespace

TEST (InstanceStatusProcessor, FollowsAnInstanceFromColdToGroupReady)
{
    // Declared before the processors, so it is destroyed after them and their pointer to it stays
    // valid throughout.
    FakePlayHead head;
    TavrelAudioProcessor a, b;
    for (auto* p : { &a, &b })
    {
        prepareLikeHost (*p, 2, 48000.0, 512);
        p->setPlayHead (&head);
        p->setParameterById (ParamIDs::groupId, 5.0f); // Group F, used by nothing else here
        p->getGroupView(); // as the editor's timer does: the registration follows the parameter
    }
    // PAUSED outranks COLD in the table above, so this holds only while the fake play head does
    // not count as stopped.
    EXPECT_EQ (a.statusText(), "COLD");

    // A single silent block is enough to leave COLD, but it yields no valid role.
    processNoise (a, 1, 0.0f, 1);
    EXPECT_EQ (a.statusText(), "NO SIGNAL") << "silent track";

    // 200 blocks of 512 samples are 102400 samples, about 2.1 seconds at 48 kHz. That must suffice
    // for a valid role with a confidence of at least 0.15, since NO SIGNAL and LOW CONFIDENCE both
    // outrank GROUP SYNCING.
    processNoise (a, 200, 0.3f, 2);
    EXPECT_EQ (a.statusText(), "GROUP SYNCING") << "b has not published a valid role yet";

    processNoise (b, 200, 0.3f, 3);
    // One more block on a after b has finished, so a has processed audio since b published its
    // analysis.
    processNoise (a, 1, 0.3f, 4);
    EXPECT_EQ (a.statusText(), "GROUP READY");

    head.mode = FakePlayHead::Mode::stopped;
    // JUCE play heads are meant to be queried from inside processBlock, so a block runs between
    // the change of mode and the check.
    processNoise (a, 1, 0.3f, 5);
    EXPECT_EQ (a.statusText(), "PAUSED");

    head.mode = FakePlayHead::Mode::playing;
    processNoise (a, 1, 0.3f, 6);
    // No block runs after this call: the offline state must show in the text at once.
    a.setNonRealtime (true);
    EXPECT_EQ (a.statusText(), "OFFLINE RENDER");
    a.setNonRealtime (false);

    // The play head is still playing and b is still in the group, yet the reset alone brings COLD
    // back.
    a.reset();
    EXPECT_EQ (a.statusText(), "COLD");

    // Delta listening outranks COLD, so it shows without a new block. With no audio since the
    // reset, the long text must take the branch for nothing removed.
    a.setParameterById (ParamIDs::deltaListen, 1.0f);
    EXPECT_EQ (a.statusText(), "DELTA LISTEN");
    EXPECT_EQ (a.statusLongText(), "DELTA: nothing is currently being removed on this layer.");

    for (auto* p : { &a, &b })
        p->setPlayHead (nullptr);
}

TEST (InstanceStatusProcessor, ALoneInstanceShowsOneMemberAndScrubbedInputWins)
{
    TavrelAudioProcessor p;
    prepareLikeHost (p, 2, 48000.0, 512);
    // A second member in this group would turn the expected ONE MEMBER into GROUP SYNCING or GROUP
    // READY, so no other instance may share it while this test runs.
    p.setParameterById (ParamIDs::groupId, 6.0f); // Group G
    processNoise (p, 200, 0.3f, 7);
    EXPECT_EQ (p.statusText(), "ONE MEMBER");

    juce::AudioBuffer<float> buffer (2, 512);
    fillNoise (buffer, 8, 0.3f);
    // Written after fillNoise, which would otherwise overwrite it. One bad sample in one channel
    // is enough to set the status.
    buffer.setSample (0, 10, quietNaN);
    juce::MidiBuffer midi;
    // With bypass on, two conditions hold at once, which shows that bad input is still detected
    // while bypassed and that it outranks BYPASSED.
    p.setParameterById (ParamIDs::bypass, 1.0f);
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.statusText(), "INPUT SCRUBBED");
    fillNoise (buffer, 9, 0.3f);
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.statusText(), "BYPASSED") << "the next clean buffer clears it";
}
