// The non-parameter properties the processor keeps for the editor and the project: member
// alias, group names, role target, editor scale, member ID, and the state round trip.

#include "processor/TavrelAudioProcessor.h"
#include "helpers/ProcessorTestHelpers.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <limits>
#include <memory>
#include <string>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    // Double versions for the scale and role target tables, whose inputs are doubles.
    constexpr double nanD = std::numeric_limits<double>::quiet_NaN();
    constexpr double infD = std::numeric_limits<double>::infinity();

    void giveTrackName (TavrelAudioProcessor& processor, const juce::String& name)
    {
        // Takes the route by which a JUCE host reports its track name, so the cleaning and the
        // precedence rules of the alias are both exercised.
        juce::AudioProcessor::TrackProperties properties;
        properties.name = name;
        processor.updateTrackProperties (properties);
    }

    /** Records whether, and how, the processor told the host that something changed. */
    struct HostNotifications : juce::AudioProcessorListener
    {
        // The count shows how often the host was told. The two flags stay set once any call has
        // raised them, so a later call without the flag cannot hide an earlier one; the test
        // clears all three before each action.
        int changes = 0;
        bool nonParameterState = false;
        bool latency = false;

        // The interface requires this override. Parameter changes are left out of the count on
        // purpose, because the tests ask about the other kind of notification.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            ++changes;
            nonParameterState = nonParameterState || details.nonParameterStateChanged;
            latency = latency || details.latencyChanged;
        }
    };
} // namespace

//==============================================================================
// Member alias

namespace
{
    /** The member ID the instance's next saved state carries. */
    int savedMemberId (TavrelAudioProcessor& processor)
    {
        // Reads the ID from a real saved block instead of the live tree, so the check covers what
        // a project would contain.
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        // An unreadable block and a missing attribute both give -1, which cannot be mistaken for a
        // member ID because those are above zero.
        return xml != nullptr ? xml->getIntAttribute ("memberId", -1) : -1;
    }
} // namespace

TEST (MemberAlias, WithoutManualAliasOrTrackNameShowsTheMemberId)
{
    TavrelAudioProcessor processor;
    // The ID exists straight after construction; neither prepareToPlay nor a loaded state is
    // needed.
    const auto id = processor.getMemberHandle().memberId;
    ASSERT_GT (id, 0);
    EXPECT_EQ (processor.getMemberAlias(), "MEMBER " + juce::String (id));
}

TEST (MemberAlias, TrackNameIsCleanedOfBreaksTabsAndOuterSpaces)
{
    TavrelAudioProcessor processor;
    // The tab becomes a space, and so does the line feed, which then falls to the trim together
    // with the outer spaces. What remains is "Kick Top".
    giveTrackName (processor, "  Kick\tTop \n");
    EXPECT_EQ (processor.getMemberAlias(), juce::String ("Kick Top"));

    // A host that does not know the name reports it empty; the last known name stays.
    giveTrackName (processor, {});
    EXPECT_EQ (processor.getMemberAlias(), juce::String ("Kick Top"));
}

TEST (MemberAlias, ManualAliasWinsAndBlankBecomesLocal)
{
    TavrelAudioProcessor processor;
    giveTrackName (processor, "Bass DI");

    // Carriage return and line feed become one space each, so two spaces stay between the words;
    // inner runs of spaces are not collapsed.
    processor.setMemberAlias ("  Sub\r\nLayer ");
    EXPECT_EQ (processor.getMemberAlias(), juce::String ("Sub  Layer"));
    const auto& state = processor.getValueTreeState().state;
    // The tree must hold the cleaned text, not the raw input, along with the flag that marks the
    // alias as manual.
    EXPECT_EQ (state.getProperty ("memberAlias").toString(), juce::String ("Sub  Layer"));
    EXPECT_TRUE ((bool) state.getProperty ("memberAliasManual"));

    // A blank entry does not switch back to the host's name: "Bass DI" is known at this point, yet
    // the alias becomes LOCAL and still counts as manual.
    processor.setMemberAlias ("     ");
    EXPECT_EQ (processor.getMemberAlias(), juce::String ("LOCAL"));

    giveTrackName (processor, "Other");
    EXPECT_EQ (processor.getMemberAlias(), juce::String ("LOCAL")) << "a manual alias outranks the host's track name";
}

// One input with the results of both cleaning functions. The two agree unless nothing is left
// after trimming: then the alias becomes LOCAL and the group name stays empty.
struct CleanCase
{
    const char* name;
    const char* in;
    const char* alias;     // sanitiseAlias
    const char* groupName; // cleanDisplayName

    // GoogleTest finds this through argument-dependent lookup and prints the case name instead of
    // the raw bytes of the struct.
    friend void PrintTo (const CleanCase& c, std::ostream* os) { *os << c.name; }
};

class DisplayNameTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P (DisplayNameTest, BreaksBecomeSpacesTrimmedAndCutTo24Characters)
{
    const auto& c = GetParam();
    // The UTF-8 conversion has to be explicit, because a juce::String built straight from a char
    // pointer expects plain ASCII and would misread the accented letters.
    EXPECT_EQ (sanitiseAlias (juce::String::fromUTF8 (c.in)), juce::String::fromUTF8 (c.alias));
    EXPECT_EQ (cleanDisplayName (juce::String::fromUTF8 (c.in)), juce::String::fromUTF8 (c.groupName));
}

// The rows fix the order of the steps: breaks to spaces, trim, cut to 24 characters, trim again.
// If the cut came before the first trim, the row with six leading spaces would keep only 18
// letters instead of 24.
INSTANTIATE_TEST_SUITE_P (
    Texts, DisplayNameTest,
    ::testing::Values (
        CleanCase { "TabAndLineFeed", "  Kick\tTop \n", "Kick Top", "Kick Top" },
        CleanCase { "CarriageReturnLineFeedMakeTwoSpaces", "a\r\nb", "a  b", "a  b" },
        CleanCase { "Empty", "", "LOCAL", "" },
        CleanCase { "OnlySpaces", "     ", "LOCAL", "" },
        CleanCase { "OnlyBreaks", "\r\n\t", "LOCAL", "" },
        CleanCase { "ExactlyTwentyFour", "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx" },
        CleanCase { "CutAfterTwentyFour", "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx" },
        // The cut leaves a trailing space, which the second trim removes.
        CleanCase { "TrimmedAgainAfterTheCut", "abcdefghijklmnopqrstuvw xyz", "abcdefghijklmnopqrstuvw", "abcdefghijklmnopqrstuvw" },
        CleanCase { "LeadingSpacesDoNotCountTowardsTheCut", "      abcdefghijklmnopqrstuvwxyz",
                    "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx" },
        // Characters, not bytes: 24 two-byte letters stay whole.
        CleanCase { "CountsCharactersNotBytes", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                                                "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9X",
                    "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                    "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
                    "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                    "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" }),
    CaseName {});

//==============================================================================
// Group names

TEST (GroupNames, StoredCleanedUnderTheClampedGroupNumber)
{
    TavrelAudioProcessor processor;
    const auto& state = processor.getValueTreeState().state;

    // The group number becomes part of the property name, so each group has a property of its own.
    processor.setGroupName (3, "  Drums\tBus ");
    EXPECT_EQ (state.getProperty ("groupName3").toString(), juce::String ("Drums Bus"));

    // A number below the range lands on group 1 and is not ignored.
    processor.setGroupName (0, "Low");
    EXPECT_EQ (state.getProperty ("groupName1").toString(), juce::String ("Low"));

    // A number above the range lands on group 8, the highest one.
    processor.setGroupName (12, "High");
    EXPECT_EQ (state.getProperty ("groupName8").toString(), juce::String ("High"));

    // Unlike an alias, a blank group name stays blank (the group shows its letter).
    processor.setGroupName (3, "   ");
    EXPECT_TRUE (state.hasProperty ("groupName3"));
    EXPECT_EQ (state.getProperty ("groupName3").toString(), juce::String());
}

TEST (GroupNames, NamesAliasAndLeaderTellTheHostTheProjectChanged)
{
    TavrelAudioProcessor processor;
    HostNotifications host;
    processor.addListener (&host);

    struct Action
    {
        const char* name;
        // A std::function, because these lambdas capture the processor and so cannot become plain
        // function pointers.
        std::function<void()> run;
        // Names, alias and leadership must mark the project as changed; role target, editor scale
        // and confidence are stored without telling the host.
        bool notifies;
    };
    const Action actions[] {
        { "setGroupName", [&] { processor.setGroupName (2, "Keys"); }, true },
        { "setMemberAlias", [&] { processor.setMemberAlias ("Pad"); }, true },
        { "setLeader", [&] { processor.setLeader (true); }, true },
        { "setRoleTarget", [&] { processor.setRoleTarget (0.1, 0.2); }, false },
        { "setUiScale", [&] { processor.setUiScale (1.5); }, false },
        { "setRoleConfidence", [&] { processor.setRoleConfidence (0.5f); }, false },
    };

    for (const auto& action : actions)
    {
        SCOPED_TRACE (action.name);
        // Cleared for each action, so the exact counts below belong to that action alone.
        host.changes = 0;
        host.nonParameterState = host.latency = false;
        action.run();
        if (action.notifies)
        {
            // Exactly one call, even where an action stores more than one property, as
            // setMemberAlias does with the text and its manual flag.
            EXPECT_EQ (host.changes, 1);
            EXPECT_TRUE (host.nonParameterState);
            // A raised latency flag would tell the host that the plug-in's delay had changed,
            // which none of these actions does.
            EXPECT_FALSE (host.latency);
        }
        else
        {
            EXPECT_EQ (host.changes, 0);
        }
    }

    // The listener was declared after the processor and is destroyed first, so it has to be
    // removed or the processor would keep a dangling pointer.
    processor.removeListener (&host);
    // The leader flag set by the third action is still in the tree after the later ones have run.
    EXPECT_TRUE ((bool) processor.getValueTreeState().state.getProperty ("groupLeader"));
}

//==============================================================================
// Editor scale

struct ScaleCase
{
    const char* name;
    double in;
    float out;

    friend void PrintTo (const ScaleCase& c, std::ostream* os) { *os << c.name; }
};

class SnapUiScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P (SnapUiScaleTest, NearestStepWithTiesToTheSmaller)
{
    const auto& c = GetParam();
    // Exact comparison is fine here: the expected scales 0.75, 1, 1.25, 1.5 and 2 have exact
    // binary values in both float and double.
    EXPECT_EQ (snapUiScale (c.in), c.out);

    TavrelAudioProcessor processor;
    // The same input again through the processor, where the tree has to receive the snapped value
    // and not the raw one.
    processor.setUiScale (c.in);
    EXPECT_EQ (processor.getUiScale(), c.out);
    EXPECT_EQ ((double) processor.getValueTreeState().state.getProperty ("uiScale"), (double) c.out);
}

INSTANTIATE_TEST_SUITE_P (
    Scales, SnapUiScaleTest,
    ::testing::Values (
        ScaleCase { "TieBetweenOneAndOneAndAQuarter", 1.125, 1.0f },
        ScaleCase { "PointEightToTwo", 1.8, 2.0f },
        ScaleCase { "NaN", nanD, 1.0f },
        ScaleCase { "PlusInfinity", infD, 1.0f },
        ScaleCase { "MinusInfinity", -infD, 1.0f },
        ScaleCase { "TieBetweenThreeQuartersAndOne", 0.875, 0.75f },
        ScaleCase { "TieBetweenOneAndAHalfAndTwo", 1.75, 1.5f },
        ScaleCase { "JustAboveThatTie", 1.76, 2.0f },
        ScaleCase { "TieBetweenOneAndAQuarterAndOneAndAHalf", 1.375, 1.25f },
        ScaleCase { "Exact", 1.25, 1.25f },
        ScaleCase { "FarBelow", 0.1, 0.75f },
        ScaleCase { "Negative", -2.0, 0.75f },
        ScaleCase { "FarAbove", 5.0, 2.0f }),
    CaseName {});

TEST (UiScale, DefaultsToOneAndABadStoredValueReadsAsOne)
{
    TavrelAudioProcessor processor;
    EXPECT_EQ (processor.getUiScale(), 1.0f);
    // Writing to the tree directly goes around setUiScale, so the getter has to repair the value
    // itself.
    processor.getValueTreeState().state.setProperty ("uiScale", nanD, nullptr);
    EXPECT_EQ (processor.getUiScale(), 1.0f);
    // 1.3 lies 0.05 from 1.25 and 0.2 from 1.5, so it reads as 1.25.
    processor.getValueTreeState().state.setProperty ("uiScale", 1.3, nullptr);
    EXPECT_EQ (processor.getUiScale(), 1.25f);
}

//==============================================================================
// Role target

TEST (RoleTarget, DefaultsToTheCentreOfTheField)
{
    TavrelAudioProcessor processor;
    const auto p = processor.getRoleTarget();
    // This point is also what the target falls back to for non-finite coordinates and unknown
    // roles in the tests below.
    EXPECT_EQ (p.x, 0.5);
    EXPECT_EQ (p.y, 0.58);
}

struct PointCase
{
    const char* name;
    // The input point and the one expected from all three routes: the clamping function, the
    // setter and the getter.
    double x, y, expectedX, expectedY;

    friend void PrintTo (const PointCase& c, std::ostream* os) { *os << c.name; }
};

class RoleTargetClampTest : public ::testing::TestWithParam<PointCase> {};

TEST_P (RoleTargetClampTest, StoredClampedAndReadClamped)
{
    const auto& c = GetParam();
    const auto direct = clampRolePoint (c.x, c.y);
    EXPECT_EQ (direct.x, c.expectedX);
    EXPECT_EQ (direct.y, c.expectedY);

    TavrelAudioProcessor processor;
    // The stored properties are checked as well as the getter, because a getter that clamps would
    // hide a setter that stores raw values.
    processor.setRoleTarget (c.x, c.y);
    const auto& state = processor.getValueTreeState().state;
    EXPECT_EQ ((double) state.getProperty ("roleTargetX"), c.expectedX);
    EXPECT_EQ ((double) state.getProperty ("roleTargetY"), c.expectedY);
    EXPECT_EQ (processor.getRoleTarget().x, c.expectedX);
    EXPECT_EQ (processor.getRoleTarget().y, c.expectedY);

    // Values that reach the tree some other way (an old project) are clamped on reading.
    auto& writable = processor.getValueTreeState().state;
    // The setter left clamped values in the tree, so the raw ones are put back here; otherwise
    // clamping on reading would go untested.
    writable.setProperty ("roleTargetX", c.x, nullptr);
    writable.setProperty ("roleTargetY", c.y, nullptr);
    EXPECT_EQ (processor.getRoleTarget().x, c.expectedX);
    EXPECT_EQ (processor.getRoleTarget().y, c.expectedY);
}

// Finite coordinates are clamped one by one: -1 and 2 become 0 and 1. A single non-finite
// coordinate discards the whole point: NaN with 0.3 gives 0.5 and 0.58, not 0.5 and 0.3.
INSTANTIATE_TEST_SUITE_P (
    Points, RoleTargetClampTest,
    ::testing::Values (
        PointCase { "Inside", 0.2, 0.9, 0.2, 0.9 },
        PointCase { "Corners", 0.0, 1.0, 0.0, 1.0 },
        PointCase { "Outside", -1.0, 2.0, 0.0, 1.0 },
        PointCase { "XNaN", nanD, 0.3, 0.5, 0.58 },
        PointCase { "YNaN", 0.3, nanD, 0.5, 0.58 },
        PointCase { "XInfinite", infD, 0.3, 0.5, 0.58 },
        PointCase { "YMinusInfinite", 0.3, -infD, 0.5, 0.58 }),
    CaseName {});

TEST (RoleTarget, FromRolePlacesTheTargetOnThatRole)
{
    struct Case
    {
        int role;
        double x, y;
    };
    // Roles 1 to 3 have a point each. The numbers 0, -1 and 4 must move the target to the default
    // point, not leave it where it was.
    const Case cases[] { { 1, 0.5, 0.14 }, { 2, 0.18, 0.84 }, { 3, 0.82, 0.84 },
                         { 0, 0.5, 0.58 }, { -1, 0.5, 0.58 }, { 4, 0.5, 0.58 } };

    TavrelAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.role);
        // Without this step the rows for -1 and 4 would pass even if the call did nothing, as the
        // row before them already ends on the default point.
        processor.setRoleTarget (0.9, 0.9); // somewhere else first
        processor.setRoleTargetFromRole (c.role);
        EXPECT_EQ (processor.getRoleTarget().x, c.x);
        EXPECT_EQ (processor.getRoleTarget().y, c.y);
        EXPECT_EQ ((double) processor.getValueTreeState().state.getProperty ("roleTargetX"), c.x);
        EXPECT_EQ ((double) processor.getValueTreeState().state.getProperty ("roleTargetY"), c.y);
    }
}

TEST (RoleConfidence, StoredLimitedWithNaNAsZero)
{
    struct Case
    {
        float in;
        double out;
    };
    // Finite values are limited to the range 0 to 1, so 2 becomes 1. Infinity is treated like NaN
    // and becomes 0, not 1. The value 0.25 is exact in float and double, so the comparison needs
    // no tolerance.
    const Case cases[] { { 0.25f, 0.25 }, { 2.0f, 1.0 }, { -1.0f, 0.0 }, { quietNaN, 0.0 }, { infinity, 0.0 } };

    TavrelAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        processor.setRoleConfidence (c.in);
        EXPECT_EQ ((double) processor.getValueTreeState().state.getProperty ("roleConfidence"), c.out);
    }
    processor.setSuggestionAccepted (true);
    EXPECT_TRUE ((bool) processor.getValueTreeState().state.getProperty ("suggestionAccepted"));
}

//==============================================================================
// Member identity and the project state

TEST (MemberId, EachInstanceHasItsOwnIdWrittenToTheState)
{
    // Both instances are alive together, so neither can be given a slot or an ID that the other
    // has released.
    TavrelAudioProcessor a, b;
    const auto ha = a.getMemberHandle();
    const auto hb = b.getMemberHandle();
    // Slots count from zero, so 0 is valid here, whereas a member ID has to be above zero.
    EXPECT_GE (ha.slotIndex, 0);
    EXPECT_GE (hb.slotIndex, 0);
    EXPECT_NE (ha.slotIndex, hb.slotIndex);
    EXPECT_GT (ha.memberId, 0);
    EXPECT_NE (ha.memberId, hb.memberId);
    // The ID is in the tree from construction on, before any state has been saved or loaded.
    EXPECT_EQ ((int) a.getValueTreeState().state.getProperty ("memberId"), ha.memberId);
    EXPECT_EQ ((int) b.getValueTreeState().state.getProperty ("memberId"), hb.memberId);
}

TEST (ProjectState, RoundTripRestoresParametersProgramAndProperties)
{
    EngineParameters stored;
    stored.complement = 0.37f;
    stored.preserve = 0.81f;
    stored.group = 5;
    stored.roleTarget = 2;
    stored.gainMatch = false;
    stored.deltaListen = true;
    stored.roleLock = true;
    stored.bypass = true;

    // Declared outside the inner scope so that it outlives the saving instance, which is gone
    // before the state is loaded.
    juce::MemoryBlock block;
    {
        TavrelAudioProcessor original;
        // The program is chosen before the parameters are applied, so the values saved are those
        // in stored even if a program brings its own.
        original.setCurrentProgram (6);
        ASSERT_TRUE (original.applyParameters (stored));
        original.setRoleTarget (0.25, 0.75);
        original.setUiScale (1.5);
        original.setMemberAlias ("Snare Top");
        original.setGroupName (5, "Drums");
        block = stateOf (original);
        ASSERT_GT (block.getSize(), 0u);
    }

    TavrelAudioProcessor restored;
    // A fresh instance must differ from the stored set, or the checks below could pass without
    // anything having been restored.
    ASSERT_NE (restored.captureParameters(), stored);
    restored.setStateInformation (block.getData(), (int) block.getSize());

    const auto p = restored.captureParameters();
    // The two continuous parameters get a small tolerance for rounding on their way through the
    // saved state; the group, the role and the switches must match exactly.
    EXPECT_NEAR (p.complement, stored.complement, 1e-6f);
    EXPECT_NEAR (p.preserve, stored.preserve, 1e-6f);
    EXPECT_EQ (p.group, stored.group);
    EXPECT_EQ (p.roleTarget, stored.roleTarget);
    EXPECT_EQ (p.gainMatch, stored.gainMatch);
    EXPECT_EQ (p.deltaListen, stored.deltaListen);
    EXPECT_EQ (p.roleLock, stored.roleLock);
    EXPECT_EQ (p.bypass, stored.bypass);

    EXPECT_EQ (restored.getCurrentProgram(), 6);
    EXPECT_EQ (restored.getRoleTarget().x, 0.25);
    EXPECT_EQ (restored.getRoleTarget().y, 0.75);
    EXPECT_EQ (restored.getUiScale(), 1.5f);
    EXPECT_EQ (restored.getMemberAlias(), juce::String ("Snare Top"));
    EXPECT_EQ (restored.getValueTreeState().state.getProperty ("groupName5").toString(), juce::String ("Drums"));
}

TEST (ProjectState, RestoredMemberIdIsAdoptedWhenFreeAndReplacedWhenTaken)
{
    juce::MemoryBlock block;
    int32_t savedId = 0;
    {
        TavrelAudioProcessor original;
        savedId = original.getMemberHandle().memberId;
        block = stateOf (original);
    }

    // The saving instance is gone: its ID is free, so the reloaded one takes it back and keeps
    // its identity for the other members.
    TavrelAudioProcessor reloaded;
    // The new instance must start with another ID, otherwise the test could not tell adoption from
    // coincidence.
    ASSERT_NE (reloaded.getMemberHandle().memberId, savedId);
    reloaded.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (reloaded.getMemberHandle().memberId, savedId);
    // The adopted ID must also go into the next save, so that the identity survives further
    // reloads.
    EXPECT_EQ (savedMemberId (reloaded), savedId);

    // A duplicated track loads the same state while the original still runs: two members may
    // never share an ID.
    TavrelAudioProcessor duplicate;
    // At this point reloaded holds the saved ID and plays the part of the original that is still
    // running.
    duplicate.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_NE (duplicate.getMemberHandle().memberId, savedId);
    EXPECT_GT (duplicate.getMemberHandle().memberId, 0);
    // The replacement ID has to reach the saved state as well; otherwise the duplicate would go on
    // asking for the ID that is already taken.
    EXPECT_EQ (savedMemberId (duplicate), duplicate.getMemberHandle().memberId);
}

TEST (ProjectState, LeaderAndGroupNamesComeBackAndSoloDoesNot)
{
    juce::MemoryBlock block;
    int32_t savedId = 0;
    {
        TavrelAudioProcessor original;
        EngineParameters p;
        p.group = 6;
        ASSERT_TRUE (original.applyParameters (p));
        // The group is applied first, so the claims to Leader and Solo are made in group 6.
        original.setLeader (true);
        // Set before saving so that the soloId of 0 after the reload shows that Solo was dropped,
        // not that it was never on.
        original.setSolo (true);
        original.setGroupName (6, "KICK STACK");
        savedId = original.getMemberHandle().memberId;
        block = stateOf (original);
        EXPECT_TRUE ((bool) original.getValueTreeState().state.getProperty ("groupLeader"));
        EXPECT_EQ (original.getValueTreeState().state.getProperty ("groupName6").toString(), juce::String ("KICK STACK"));
    }

    // Another project renamed the group meanwhile; the reloaded state names it again.
    GroupRegistry::setSharedGroupName (6, "SOMETHING ELSE");

    TavrelAudioProcessor reloaded;
    reloaded.setStateInformation (block.getData(), (int) block.getSize());
    // The registration follows the group parameter when the view is fetched, so this call comes
    // before the checks on the handle and the leader.
    const auto view = reloaded.getGroupView();
    EXPECT_EQ (view.group, 6);
    EXPECT_EQ (reloaded.getMemberHandle().memberId, savedId);
    EXPECT_EQ (view.leaderId, savedId) << "Leader is claimed again in the stored group under the stored ID";
    EXPECT_EQ (view.soloId, 0) << "Solo is never restored";
    // The shared name is read from the registry and not from the tree: loading must have replaced
    // the name set just before. Wrapping it in a std::string compares the characters.
    EXPECT_EQ (std::string (GroupRegistry::readGroupCensus().names[6].data()), "KICK STACK");

    // A state without the Leader flag gives the claim up, but only its own.
    reloaded.setLeader (false);
    // A leaderId of 0 means that the group has no leader, so the claim is withdrawn and not merely
    // cleared in this instance's own state.
    EXPECT_EQ (reloaded.getGroupView().leaderId, 0);
    // The shared name belongs to the registry and not to a processor, so it is reset here to keep
    // it out of later tests.
    GroupRegistry::setSharedGroupName (6, "");
}

TEST (ProjectState, UnreadableStateChangesNothing)
{
    TavrelAudioProcessor processor;
    EngineParameters set;
    set.complement = 0.7f;
    set.group = 3;
    ASSERT_TRUE (processor.applyParameters (set));
    processor.setCurrentProgram (2);
    // Captured after both the parameters and the program are set, so anything the program changes
    // is part of the reference.
    const auto before = processor.captureParameters();
    const auto id = processor.getMemberHandle().memberId;

    // A well-formed state block of another plug-in (wrong root element).
    juce::MemoryBlock foreign;
    juce::XmlElement other ("SomethingElse");
    // Carries a name like that of a real parameter, so a loader that picked up attributes without
    // checking the root element would be caught.
    other.setAttribute ("complement", 0.1);
    // Gives the foreign XML a valid JUCE binary wrapper. The block therefore decodes properly, and
    // it is the root element that must lead to its rejection.
    juce::AudioProcessor::copyXmlToBinary (other, foreign);

    const char garbage[] = "definitely not a state block";
    struct Attempt
    {
        const char* name;
        const void* data;
        // Signed like the size argument of setStateInformation, which makes the negative case
        // possible.
        int size;
    };
    // The null row has a positive size and the next two have a valid pointer, so pointer and size
    // must each be checked separately.
    const Attempt attempts[] {
        { "null", nullptr, 10 },
        { "empty", garbage, 0 },
        { "negative size", garbage, -5 },
        { "garbage", garbage, (int) sizeof (garbage) },
        { "foreign root", foreign.getData(), (int) foreign.getSize() },
    };

    for (const auto& a : attempts)
    {
        SCOPED_TRACE (a.name);
        // All attempts hit the same instance, so damage done by one of them would also show in the
        // rows after it.
        processor.setStateInformation (a.data, a.size);
        EXPECT_EQ (processor.captureParameters(), before);
        EXPECT_EQ (processor.getCurrentProgram(), 2);
        EXPECT_EQ (processor.getMemberHandle().memberId, id);
    }
}

TEST (ProjectState, StoredMemberIdTextIsReadAsAWholeDecimalInteger)
{
    struct Case
    {
        const char* text;
        int expected; // 0: no particular ID is asked for, the current one stays
    };
    // Leading zeros, a plus sign and outer blanks are accepted. "12x" and "1e3" are refused as a
    // whole, not read as 12 and 1. 2147483648 is one more than a signed 32-bit integer can hold,
    // and the row of twenty nines does not fit into 64 bits either, so both must be refused and
    // not wrap around.
    const Case cases[] {
        { "12345", 12345 },      { "0012346", 12346 },   { "+12347", 12347 },   { "  12348 ", 12348 },
        { "12x", 0 },            { "-5", 0 },            { "0", 0 },            { "2147483648", 0 },
        { "99999999999999999999", 0 }, { "", 0 },        { "1e3", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        TavrelAudioProcessor processor;
        // Taken before the load, because a refused text must leave exactly this ID in place and
        // not cause a new one to be drawn.
        const auto current = processor.getMemberHandle().memberId;

        // A copy of the instance's own state, so the altered ID does not touch the live tree and
        // everything else in the block is valid.
        auto state = processor.getValueTreeState().copyState();
        state.setProperty ("memberId", juce::String (c.text), nullptr);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*state.createXml(), block);
        processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (processor.getMemberHandle().memberId, c.expected != 0 ? c.expected : current);
        // The next save must carry the ID in use; a refused text such as "12x" may not linger in
        // the state.
        EXPECT_EQ (savedMemberId (processor), processor.getMemberHandle().memberId);
    }
}
