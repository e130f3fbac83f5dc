// A/B snapshots: two full parameter sets, the active one always belonging to the live
// parameters.

#include "processor/TavrelAudioProcessor.h"
#include "helpers/ProcessorTestHelpers.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    // Reads the live parameters, not a stored slot, so the tests can tell the two apart.
    float complementOf (TavrelAudioProcessor& p) { return p.captureParameters().complement; }
}

TEST (CompareSnapshots, StartWithBothSlotsAtTheInitialValuesAndAActive)
{
    // Slot 0 is A and slot 1 is B throughout these tests.
    TavrelAudioProcessor p;
    EXPECT_EQ (p.getActiveSlot(), 0);
    EXPECT_EQ (p.getCompareSlot (0), p.captureParameters());
    EXPECT_EQ (p.getCompareSlot (1), p.captureParameters());
}

TEST (CompareSnapshots, PressingTheActiveSlotChangesNoParameterAndLeavesTheOtherAlone)
{
    TavrelAudioProcessor p;
    p.setParameterById (ParamIDs::complement, 0.3f);
    // Read after the change to 0.3, so the comparison below isolates what selecting the slot does
    // to B.
    const auto b = p.getCompareSlot (1);
    EXPECT_TRUE (p.selectSnapshot (0));
    EXPECT_NEAR (complementOf (p), 0.3f, 1e-6f);
    EXPECT_EQ (p.getCompareSlot (1), b);
    EXPECT_NEAR (p.getCompareSlot (0).complement, 0.3f, 1e-6f) << "captured on the way";
}

TEST (CompareSnapshots, LeavingASlotKeepsItsLiveValues)
{
    TavrelAudioProcessor p;
    p.setParameterById (ParamIDs::complement, 0.8f);
    // Selecting B first stores the live 0.8 in A and then loads B. The later switches bring back
    // 0.8 for A and 0.2 for B, which shows that both directions store before they load.
    ASSERT_TRUE (p.selectSnapshot (1));
    EXPECT_NEAR (complementOf (p), 0.0f, 1e-6f) << "B still holds the initial values";
    p.setParameterById (ParamIDs::complement, 0.2f);
    ASSERT_TRUE (p.selectSnapshot (0));
    EXPECT_NEAR (complementOf (p), 0.8f, 1e-6f);
    ASSERT_TRUE (p.selectSnapshot (1));
    EXPECT_NEAR (complementOf (p), 0.2f, 1e-6f);
}

TEST (CompareSnapshots, CopyThenSwitchChangesNothingAndMakesTheOtherActive)
{
    TavrelAudioProcessor p;
    p.setParameterById (ParamIDs::complement, 0.6f);
    p.setParameterById (ParamIDs::roleTarget, 3.0f);
    const auto before = p.captureParameters();
    // Without this copy the switch would load B's initial values, and the comparison with before
    // would fail.
    EXPECT_TRUE (p.copyActiveSnapshot());
    EXPECT_TRUE (p.selectSnapshot (1));
    EXPECT_EQ (p.captureParameters(), before);
    EXPECT_EQ (p.getActiveSlot(), 1);
}

TEST (CompareSnapshots, ASlotInAnotherGroupMovesTheInstanceThere)
{
    TavrelAudioProcessor p;
    ASSERT_TRUE (p.selectSnapshot (1));
    // The parameter counts groups from 0 while the captured group counts from 1, so 2.0 here is
    // read back as 3 below.
    p.setParameterById (ParamIDs::groupId, 2.0f); // Group C in B
    ASSERT_TRUE (p.selectSnapshot (0));
    EXPECT_EQ (p.captureParameters().group, 1);
    ASSERT_TRUE (p.selectSnapshot (1));
    EXPECT_EQ (p.captureParameters().group, 3);
    EXPECT_EQ (p.getGroupView().group, 3) << "the registration follows the Group parameter";
}

TEST (CompareSnapshots, AFactoryProgramRecalledWhileBIsActiveLandsInB)
{
    TavrelAudioProcessor p;
    const auto a = p.getCompareSlot (0);
    ASSERT_TRUE (p.selectSnapshot (1));
    p.setCurrentProgram (1); // "Kick Stack"
    // Taken while B is still live; the switch to A must then store exactly this in B.
    const auto recalled = p.captureParameters();
    ASSERT_TRUE (p.selectSnapshot (0));
    EXPECT_EQ (p.getCompareSlot (1), recalled);
    EXPECT_EQ (p.captureParameters(), a) << "A never saw the program";
}

TEST (CompareSnapshots, AnUnknownSlotIsRefusedAndChangesNothing)
{
    TavrelAudioProcessor p;
    p.setParameterById (ParamIDs::complement, 0.4f);
    const auto a = p.getCompareSlot (0);
    // These are the nearest values on either side of the valid slots 0 and 1.
    for (const int slot : { 2, -1 })
    {
        EXPECT_FALSE (p.selectSnapshot (slot));
        EXPECT_EQ (p.getActiveSlot(), 0);
        EXPECT_EQ (p.getCompareSlot (0), a) << "not even captured";
    }
}
