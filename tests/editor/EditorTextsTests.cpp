// The texts the window builds from its readouts, rule by rule, and the group box's item texts as
// the real box shows them.

#include "editor/EditorTestHelpers.h"
#include "editor/EditorTexts.h"
#include "group/GroupRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    // Fills the member entries from index 0 in the order of the list. The count is set apart from
    // the list, so it can exceed the entries given: the five-member case below lists four pairs
    // with a count of five. The index is not checked, so a list must not be longer than the view's
    // member array. Fields not set here keep their defaults.
    GroupView viewWith (int32_t members, std::initializer_list<std::pair<bool, bool>> selfAndAnalysis, bool hasOthers)
    {
        GroupView v;
        v.memberCount = members;
        v.hasOthers = hasOthers;
        int i = 0;
        for (const auto& [self, analysis] : selfAndAnalysis)
        {
            v.members[(size_t) i].isSelf = self;
            v.members[(size_t) i].hasAnalysis = analysis;
            ++i;
        }
        return v;
    }
} // namespace

TEST (EditorTexts, MemberCountAndSyncStates)
{
    // One takes the singular; zero reads as a plural, like three.
    EXPECT_EQ (EditorTexts::memberCount (1), "1 MEMBER");
    EXPECT_EQ (EditorTexts::memberCount (0), "0 MEMBERS");
    EXPECT_EQ (EditorTexts::memberCount (3), "3 MEMBERS");

    struct Case
    {
        const char* what;
        GroupView view;
        const char* bar;
        const char* label;
    };
    // Has an analysing peer, as the "SYNC READY" case has, so "GROUP FULL" can only come from the
    // flag, which must outrank both the peer's state and a count of just two.
    auto unavailable = viewWith (2, { { true, true }, { false, true } }, true);
    unavailable.unavailable = true;
    // The two peer cases mirror each other: in the silent one only this instance has an analysis,
    // in the publishing one only the peer does. Swapping the pair's second values must therefore
    // swap the result, which shows that the instance's own analysis does not count as sync.
    const Case cases[] {
        { "alone", viewWith (1, { { true, true } }, false), "LOCAL ONLY", "SYNC: LOCAL ONLY" },
        { "with a silent peer", viewWith (2, { { true, true }, { false, false } }, true), "PEER IDLE", "SYNC: PEER IDLE" },
        { "with a publishing peer", viewWith (2, { { true, false }, { false, true } }, true), "SYNC READY", "SYNC: ACTIVE" },
        { "five members", viewWith (5, { { true, true }, { false, true }, { false, true }, { false, true } }, true), "GROUP FULL",
          "SYNC: GROUP FULL" },
        { "registry full", unavailable, "GROUP FULL", "SYNC: GROUP FULL" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (EditorTexts::groupSync (c.view), c.bar);
        EXPECT_EQ (EditorTexts::syncLabel (c.view), c.label);
    }
}

TEST (EditorTexts, CutBadgeAndRangeChipThresholds)
{
    // The argument is the size of the cut, and the minus sign is added in the text. 0.04 and 0.049
    // would both print as 0.0 with one decimal, so they give no badge, and neither do values that
    // are not finite.
    EXPECT_FALSE (EditorTexts::cutBadge (0.04f).has_value());
    EXPECT_FALSE (EditorTexts::cutBadge (0.049f).has_value());
    EXPECT_FALSE (EditorTexts::cutBadge (std::numeric_limits<float>::infinity()).has_value());
    EXPECT_FALSE (EditorTexts::cutBadge (std::numeric_limits<float>::quiet_NaN()).has_value());
    EXPECT_EQ (EditorTexts::cutBadge (3.26f), "-3.3 dB");
    EXPECT_EQ (EditorTexts::cutBadge (9.0f), "-9.0 dB");

    // Each threshold belongs to the chip above it: 0.2, 0.5 and 0.8 already name the next one,
    // while 0.19999 stays with the first.
    EXPECT_EQ (juce::String (EditorTexts::chipNames[EditorTexts::activeChip (0.19999)]), "OBSERVE");
    EXPECT_EQ (juce::String (EditorTexts::chipNames[EditorTexts::activeChip (0.2)]), "FOCUS");
    EXPECT_EQ (juce::String (EditorTexts::chipNames[EditorTexts::activeChip (0.5)]), "DEFINE");
    EXPECT_EQ (juce::String (EditorTexts::chipNames[EditorTexts::activeChip (0.8)]), "DESIGN");
    EXPECT_EQ (juce::String (EditorTexts::chipNames[EditorTexts::activeChip (0.0)]), "OBSERVE");
}

TEST (EditorTexts, AnalysisLabelsAndStatusBadge)
{
    EXPECT_EQ (EditorTexts::confidenceLabel (true, 0.675f), "CONF: 68 %") << "67.5 rounds half to even";
    EXPECT_EQ (EditorTexts::confidenceLabel (true, std::numeric_limits<float>::quiet_NaN()), "CONF: 0 %");
    // The flag decides before the value does, so 0.9 is not shown.
    EXPECT_EQ (EditorTexts::confidenceLabel (false, 0.9f), "CONF: NO SIGNAL");
    // Rounded to whole milliseconds, 12.6 to 13 and -3.4 to -3. A positive value carries a written
    // plus, zero carries no sign.
    EXPECT_EQ (EditorTexts::timingLabel (true, 12.6f), "TIMING/PHASE: +13 ms vs peer");
    EXPECT_EQ (EditorTexts::timingLabel (true, -3.4f), "TIMING/PHASE: -3 ms vs peer");
    EXPECT_EQ (EditorTexts::timingLabel (true, 0.0f), "TIMING/PHASE: 0 ms vs peer");
    EXPECT_EQ (EditorTexts::timingLabel (false, 12.0f), "TIMING/PHASE: NOT MEASURED");

    EXPECT_EQ (EditorTexts::statusBadge ("DELTA LISTEN", 0.04f, 0, false), "DELTA: NOTHING REMOVED");
    EXPECT_EQ (EditorTexts::statusBadge ("DELTA LISTEN", 2.0f, 0, false), "DELTA LISTEN");
    // Nothing is removed here either, which alone would read "DELTA: NOTHING REMOVED"; a third
    // argument above zero comes first.
    EXPECT_EQ (EditorTexts::statusBadge ("DELTA LISTEN", 0.0f, 3, false), "REANALYZING");
    EXPECT_EQ (EditorTexts::statusBadge ("GROUP READY", 0.0f, 0, true), "ANALYSIS IDLE");
    EXPECT_EQ (EditorTexts::statusBadge ("LOW CONFIDENCE", 0.0f, 0, true), "ANALYSIS IDLE");
    EXPECT_EQ (EditorTexts::statusBadge ("BYPASSED", 0.0f, 0, true), "BYPASSED") << "idle replaces only the four analysis states";
}

TEST (EditorTexts, MemberAndBubbleNames)
{
    MemberView peer;
    peer.memberId = 7;
    EXPECT_EQ (EditorTexts::memberName (peer, "MINE"), "MEMBER 7");
    std::strcpy (peer.alias.data(), "BASS");
    EXPECT_EQ (EditorTexts::memberName (peer, "MINE"), "BASS");
    // The alias stays set, so this shows the order: the caller's own name for itself, then the
    // alias, then the number.
    peer.isSelf = true;
    EXPECT_EQ (EditorTexts::memberName (peer, "MINE"), "MINE");

    RoleEstimate role;
    // A fresh estimate is not valid, and that is checked before the shares.
    EXPECT_EQ (EditorTexts::bubbleLabel (role), "NO SIGNAL");
    role.valid = true;
    role.attackShare = 0.4f;
    role.bodyShare = 0.4f;
    EXPECT_EQ (EditorTexts::bubbleLabel (role), "ATTACK LEAD") << "ties go to the earlier role";
    // The shares now add up to 1.3; the label depends on which is largest, not on their sum.
    role.tailShare = 0.5f;
    EXPECT_EQ (EditorTexts::bubbleLabel (role), "TAIL LEAD");
}

TEST (EditorTexts, TheGroupBoxNamesEmptyGroupsAndStoredNames)
{
    LargeScreen screen;
    TavrelAudioProcessor p;                  // Group A
    // Group names count from 1 but box items from 0, so group 3 is item 2.
    p.setGroupName (3, "Drums");             // Group C, named, nobody in it
    OpenEditor e (p);
    e->tick();
    auto& box = *childWithId<juce::ComboBox> (*e, "group-box");
    EXPECT_EQ (box.getItemText (0), "GROUP A");
    EXPECT_EQ (box.getItemText (2), "Drums  (EMPTY)");
    EXPECT_EQ (box.getItemText (3), "GROUP D  (EMPTY)");
    EXPECT_EQ (box.getText(), "GROUP A");

    // The name goes when it is cleared; a member arriving removes "(EMPTY)" on the next tick.
    p.setGroupName (3, "");
    TavrelAudioProcessor other;
    // This parameter counts from 0, unlike setGroupName: 3 is Group D here and matches box item 3.
    other.setParameterById (ParamIDs::groupId, 3.0f);
    (void) other.getGroupView(); // joins Group D
    e->tick();
    EXPECT_EQ (box.getItemText (2), "GROUP C  (EMPTY)");
    EXPECT_EQ (box.getItemText (3), "GROUP D");
}
