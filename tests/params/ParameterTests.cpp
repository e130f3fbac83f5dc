// The parameters as a host sees them (IDs, names, ranges, defaults, automation), their text
// conversions, the record the audio thread reads from them, the factory programs and the
// plug-in's identity and bus rules.

#include "processor/TavrelAudioProcessor.h"
#include "helpers/ProcessorTestHelpers.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <stdexcept>
#include <limits>
#include <string>
#include <vector>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    // Holds the processor to literal tables, so that an ID, range, default, text or factory value
    // cannot change without a test failing. Values come in three forms: the host's normalised 0 to
    // 1, the real units kept in the raw-value table, and the EngineParameters record, whose group
    // counts from 1 while the parameter's index counts from 0. Small helpers convert between the
    // first two, captureParameters yields the record, and expectSameRecord compares two records.
    // Each test builds its own processor, so no setting leaks from one test into the next.
    enum class Kind
    {
        floating,
        choice,
        boolean
    };

    // One row of the parameter contract. Saved sessions and automation refer to a parameter by its
    // ID, so a change to a row's ID is a break in compatibility rather than a matter of taste.
    struct ExpectedParameter
    {
        const char* id;
        const char* name;
        Kind kind;
        // Real units, not normalised ones: a choice of eight runs from 0 to 7 in steps of 1, and a
        // switch from 0 to 1 in steps of 1.
        float start, end, interval;
        float defaultValue; // real units (choice index, 0/1)
        bool automatable;
        // Empty unless the kind is choice; the order is the index order, so "Group C" is index 2.
        std::vector<const char*> choices;
    };

    // The row order is part of the contract: row i is compared both with the host's parameter i
    // and with parameterOrder[i]. A new parameter needs its row at the same position as in those
    // two lists.
    const std::vector<ExpectedParameter>& expectedParameters()
    {
        // Built on the first call and kept for the whole run, so the returned reference stays
        // valid.
        static const std::vector<ExpectedParameter> table {
            { "complement", "Complement", Kind::floating, 0.0f, 1.0f, 0.001f, 0.0f, true, {} },
            { "preserve", "Preserve", Kind::floating, 0.0f, 1.0f, 0.001f, 0.65f, true, {} },
            { "groupId", "Group", Kind::choice, 0.0f, 7.0f, 1.0f, 0.0f, false,
              { "Group A", "Group B", "Group C", "Group D", "Group E", "Group F", "Group G", "Group H" } },
            { "roleTarget", "Manual Role", Kind::choice, 0.0f, 3.0f, 1.0f, 0.0f, false, { "Auto", "Attack", "Body", "Tail" } },
            { "gainMatch", "Gain Match", Kind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, false, {} },
            { "deltaListen", "Delta Listen", Kind::boolean, 0.0f, 1.0f, 1.0f, 0.0f, false, {} },
            { "roleLock", "Role Lock", Kind::boolean, 0.0f, 1.0f, 1.0f, 0.0f, false, {} },
            { "bypass", "Bypass", Kind::boolean, 0.0f, 1.0f, 1.0f, 0.0f, true, {} },
        };
        return table;
    }

    // Looks a parameter up by its ID and gives a reference, so that callers need no null check of
    // their own.
    juce::RangedAudioParameter& parameter (TavrelAudioProcessor& p, const char* id)
    {
        // The tree answers an unknown ID with null. Throwing turns a mistyped ID into a failed
        // test that names it, where going on would dereference null.
        auto* param = p.getValueTreeState().getParameter (id);
        if (param == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + id); // only in the tests
        return *param;
    }

    // getValue() gives the normalised value, so it is mapped back through the parameter's own
    // range: for the group, 3/7 becomes index 3.
    float realValue (juce::RangedAudioParameter& param)
    {
        return param.convertFrom0to1 (param.getValue());
    }

    // Takes real units and goes the way a host or an editor control does, listeners included. For
    // the group, 5 is sent as 5/7.
    void setReal (juce::RangedAudioParameter& param, float value)
    {
        param.setValueNotifyingHost (param.convertTo0to1 (value));
    }

    /** The amounts live on a 0.001 grid, so a value comes back as the nearest grid point in
        single precision (0.65 reads as 0.65000004); everything else must match exactly. */
    void expectSameRecord (const EngineParameters& actual, const EngineParameters& expected)
    {
        // The tolerance covers single-precision rounding only. It is a thousandth of the 0.001
        // grid step, so a value that lands on the neighbouring grid point still fails.
        EXPECT_NEAR (actual.complement, expected.complement, 1e-6f);
        EXPECT_NEAR (actual.preserve, expected.preserve, 1e-6f);
        EXPECT_EQ (actual.group, expected.group);
        EXPECT_EQ (actual.roleTarget, expected.roleTarget);
        EXPECT_EQ (actual.gainMatch, expected.gainMatch);
        EXPECT_EQ (actual.deltaListen, expected.deltaListen);
        EXPECT_EQ (actual.roleLock, expected.roleLock);
        EXPECT_EQ (actual.bypass, expected.bypass);
    }
} // namespace

//==============================================================================
// What the host sees

TEST (Parameters, EveryParameterHasItsIdNameRangeDefaultAndAutomationFlag)
{
    TavrelAudioProcessor processor;
    const auto& params = processor.getParameters();
    const auto& expected = expectedParameters();
    // Fatal, because the loop below indexes the host's list with the table's size. It also catches
    // a parameter that was added without a row here.
    ASSERT_EQ (params.size(), (int) expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);

        // The host sees them in this order; the raw-value table relies on it as well.
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        // Fatal for this test, since every check below dereferences the pointer.
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), juce::String (e.id));
        // Compares addresses: the host's list and the lookup by ID must lead to the same object,
        // not to two with equal settings.
        EXPECT_EQ (withId, processor.getValueTreeState().getParameter (e.id));
        EXPECT_EQ (juce::String (parameterOrder[i]), juce::String (e.id));

        // The 100 is the greatest length allowed for the name, well above the longest one, so
        // nothing is cut off.
        EXPECT_EQ (withId->getName (100), juce::String (e.name));
        // JUCE builds Audio Unit parameter IDs and their order with the help of this hint, so it
        // is fixed here like the ID itself.
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_EQ (withId->isAutomatable(), e.automatable);

        const auto& range = withId->getNormalisableRange();
        EXPECT_EQ (range.start, e.start);
        EXPECT_EQ (range.end, e.end);
        EXPECT_FLOAT_EQ (range.interval, e.interval);
        // A skew of 1 keeps the mapping linear, so for a range of 0 to 1 the normalised and the
        // real value are the same number.
        EXPECT_EQ (range.skew, 1.0f);
        // getDefaultValue() is normalised too, so it is converted before it is compared with the
        // table's real units.
        EXPECT_FLOAT_EQ (withId->convertFrom0to1 (withId->getDefaultValue()), e.defaultValue);
        EXPECT_FLOAT_EQ (realValue (*withId), e.defaultValue) << "a new instance starts at the default";

        // The class of the parameter decides how a host presents it (slider, list or switch), so
        // it is checked as well as the range.
        switch (e.kind)
        {
            case Kind::floating:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (withId), nullptr);
                EXPECT_EQ (withId->getLabel(), juce::String ("%"));
                break;
            case Kind::choice:
            {
                // The list of choices belongs to this class alone, and the cast gives null for
                // another class, so a mismatch ends the test before the list is read.
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (withId);
                ASSERT_NE (choice, nullptr);
                ASSERT_EQ (choice->choices.size(), (int) e.choices.size());
                for (int c = 0; c < choice->choices.size(); ++c)
                {
                    EXPECT_EQ (choice->choices[c], juce::String (e.choices[(size_t) c]));
                    // The index has to survive the trip through the normalised form: index 3 of
                    // eight is asked for as 3/7 and must read "Group D".
                    EXPECT_EQ (withId->getText (choice->convertTo0to1 ((float) c), 100), juce::String (e.choices[(size_t) c]));
                }
                break;
            }
            case Kind::boolean:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (withId), nullptr);
                break;
        }
    }
}

// The host finds its bypass switch through getBypassParameter(). It must be the very object that
// the tree holds under "bypass", or the host's switch and the automated parameter would drift
// apart.
TEST (Parameters, HostBypassSwitchDrivesTheBypassParameter)
{
    TavrelAudioProcessor processor;
    EXPECT_EQ (processor.getBypassParameter(), processor.getValueTreeState().getParameter ("bypass"));
}

// The defaults are written down twice, once in the parameter layout and once as EngineParameters'
// member initialisers. This test ties them together: change one and the other has to follow.
TEST (Parameters, DefaultsReadAsTheDefaultRecord)
{
    TavrelAudioProcessor processor;
    expectSameRecord (processor.captureParameters(), EngineParameters {});
}

//==============================================================================
// Text conversions of Complement and Preserve

struct TextCase
{
    const char* name;
    float value;
    const char* text;

    // GoogleTest finds this by argument lookup and shows the name for a failing case, instead of
    // the bytes of the struct.
    friend void PrintTo (const TextCase& c, std::ostream* os) { *os << c.name; }
};

class PercentTextTest : public ::testing::TestWithParam<TextCase> {};

// Half to even sends a tie to the even neighbour: 0.125 gives 12.5 and so 12, while 0.375 gives
// 37.5 and so 38. Rounding half up would give 13 for the first.
TEST_P (PercentTextTest, ValueTimesHundredRoundedHalfToEven)
{
    const auto& c = GetParam();
    EXPECT_EQ (percentText (c.value), juce::String (c.text));

    // The host gets the same text through the parameter objects.
    TavrelAudioProcessor processor;
    // Both amounts are tried, because each parameter is given its text conversion separately and
    // one could lose it unnoticed.
    for (const char* id : { "complement", "preserve" })
    {
        auto& param = parameter (processor, id);
        EXPECT_EQ (param.getText (param.convertTo0to1 (c.value), 100), juce::String (c.text)) << id;
    }
}

// 0.125, 0.375 and 0.625 are exact in binary, so their ties are true ties and show both
// directions. 0.999 reads "100 %" although it is below the maximum, so the text cannot be used to
// tell whether a value is at the end of its range.
INSTANTIATE_TEST_SUITE_P (
    Values, PercentTextTest,
    ::testing::Values (
        // 0.655f * 100 is exactly 65.5 in single precision; the tie goes to the even 66.
        TextCase { "PointSixFiveFiveRoundsToEvenUp", 0.655f, "66 %" },
        TextCase { "PointOneTwoFiveRoundsToEvenDown", 0.125f, "12 %" },
        TextCase { "PointSixFive", 0.65f, "65 %" },
        TextCase { "ThreeEighthsRoundsUpToEven", 0.375f, "38 %" },
        TextCase { "FiveEighthsRoundsDownToEven", 0.625f, "62 %" },
        TextCase { "Zero", 0.0f, "0 %" },
        TextCase { "One", 1.0f, "100 %" },
        TextCase { "NearlyOne", 0.999f, "100 %" },
        TextCase { "PointFourFour", 0.44f, "44 %" }),
    CaseName {});

// Text as a user might type it, and the amount from 0 to 1 that it has to give.
struct ParseCase
{
    const char* name;
    const char* text;
    float value;

    friend void PrintTo (const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class PercentFromTextTest : public ::testing::TestWithParam<ParseCase> {};

// The number is divided by 100 and limited to 0 to 1, and what follows it is ignored: "40 %" gives
// 0.4, "150" gives 1 and "-5" gives 0.
TEST_P (PercentFromTextTest, LeadingNumberOverHundredLimitedToTheRange)
{
    const auto& c = GetParam();
    EXPECT_FLOAT_EQ (percentFromText (c.text), c.value);

    TavrelAudioProcessor processor;
    auto& param = parameter (processor, "complement");
    // This path may move the value to the 0.001 grid, so half a grid step is allowed. The range is
    // 0 to 1, so the normalised result can be compared with the real value directly.
    EXPECT_NEAR (param.getValueForText (c.text), c.value, 0.0005f) << "through the host's text entry";
}

// Text without a number counts as 0. "1e999" is too large for a floating-point number and gives 0
// as well, not the upper limit that "150" reaches.
INSTANTIATE_TEST_SUITE_P (
    Texts, PercentFromTextTest,
    ::testing::Values (
        ParseCase { "NoNumber", "abc", 0.0f },
        ParseCase { "Empty", "", 0.0f },
        ParseCase { "AboveRange", "150", 1.0f },
        ParseCase { "Negative", "-5", 0.0f },
        ParseCase { "Plain", "65", 0.65f },
        ParseCase { "WithUnit", "40 %", 0.4f },
        ParseCase { "Fraction", "12.5", 0.125f },
        ParseCase { "Hundred", "100", 1.0f },
        ParseCase { "Overflow", "1e999", 0.0f }),
    CaseName {});

//==============================================================================
// captureParameters: what the audio thread reads, whatever sits in the raw values

struct CaptureCase
{
    const char* name;
    const char* id;
    // In the parameter's real units, as the raw-value table holds it, and on purpose also values
    // that the parameter itself would not produce.
    float raw;
    // Picks the one field under test out of the record, so that a single test body serves float,
    // int and switch fields alike.
    std::function<float (const EngineParameters&)> field;
    // In the record's terms: for the group that is 1 to 8, one more than the raw index.
    float expected;

    friend void PrintTo (const CaptureCase& c, std::ostream* os) { *os << c.name; }
};

namespace
{
    // These accessors bring each field to float for CaptureCase. Small whole numbers and 0 or 1
    // are exact in float, so the test can compare without a tolerance.
    float complementOf (const EngineParameters& p) { return p.complement; }
    float preserveOf (const EngineParameters& p) { return p.preserve; }
    float groupOf (const EngineParameters& p) { return (float) p.group; }
    float roleOf (const EngineParameters& p) { return (float) p.roleTarget; }
    float gainMatchOf (const EngineParameters& p) { return p.gainMatch ? 1.0f : 0.0f; }
    float deltaOf (const EngineParameters& p) { return p.deltaListen ? 1.0f : 0.0f; }
    float lockOf (const EngineParameters& p) { return p.roleLock ? 1.0f : 0.0f; }
    float bypassOf (const EngineParameters& p) { return p.bypass ? 1.0f : 0.0f; }
}

class CaptureParametersTest : public ::testing::TestWithParam<CaptureCase> {};

// Writes one raw value, captures the record, and checks first the field concerned and then all the
// others.
TEST_P (CaptureParametersTest, RawValueIsSanitisedIntoTheRecord)
{
    const auto& c = GetParam();
    TavrelAudioProcessor processor;
    // This is the atomic float that the parameter tree keeps for each ID. Null would mean a wrong
    // ID in the case table.
    auto* raw = processor.getValueTreeState().getRawParameterValue (c.id);
    ASSERT_NE (raw, nullptr);

    // Storing here goes around the parameter object and its range, which is how NaN or an index of
    // 9 can get in at all.
    raw->store (c.raw);
    const auto p = processor.captureParameters();
    EXPECT_EQ (c.field (p), c.expected);

    // The other fields keep their defaults: one bad value must not spill into its neighbours.
    auto others = p;
    auto defaults = EngineParameters {};
    const std::string id (c.id);
    // The tested field is set back to its default, so the comparison below speaks only about the
    // other seven. A new field needs a line here, or its own cases will fail.
    if (id == "complement") others.complement = defaults.complement;
    if (id == "preserve") others.preserve = defaults.preserve;
    if (id == "groupId") others.group = defaults.group;
    if (id == "roleTarget") others.roleTarget = defaults.roleTarget;
    if (id == "gainMatch") others.gainMatch = defaults.gainMatch;
    if (id == "deltaListen") others.deltaListen = defaults.deltaListen;
    if (id == "roleLock") others.roleLock = defaults.roleLock;
    if (id == "bypass") others.bypass = defaults.bypass;
    expectSameRecord (others, defaults);
}

// Finite values are limited to the range, but NaN and either infinity give the field's default:
// infinite Complement becomes 0 rather than 1, and NaN leaves Gain Match on. Choices are rounded
// first, so group 2.4 goes to index 2 and is recorded as 3, and 9 is limited to index 7 and
// recorded as 8. Switches are on from 0.5 upwards.
INSTANTIATE_TEST_SUITE_P (
    RawValues, CaptureParametersTest,
    ::testing::Values (
        CaptureCase { "ComplementNaN", "complement", quietNaN, complementOf, 0.0f },
        CaptureCase { "ComplementInf", "complement", infinity, complementOf, 0.0f },
        CaptureCase { "ComplementAbove", "complement", 1.5f, complementOf, 1.0f },
        CaptureCase { "ComplementBelow", "complement", -0.5f, complementOf, 0.0f },
        CaptureCase { "ComplementInRange", "complement", 0.3f, complementOf, 0.3f },
        CaptureCase { "PreserveNaN", "preserve", quietNaN, preserveOf, 0.65f },
        CaptureCase { "PreserveMinusInf", "preserve", -infinity, preserveOf, 0.65f },
        CaptureCase { "PreserveAbove", "preserve", 2.0f, preserveOf, 1.0f },
        CaptureCase { "PreserveBelow", "preserve", -1.0f, preserveOf, 0.0f },
        CaptureCase { "GroupNaN", "groupId", quietNaN, groupOf, 1.0f },
        CaptureCase { "GroupInf", "groupId", infinity, groupOf, 1.0f },
        CaptureCase { "GroupNegative", "groupId", -3.0f, groupOf, 1.0f },
        CaptureCase { "GroupRoundsDown", "groupId", 2.4f, groupOf, 3.0f },
        CaptureCase { "GroupRoundsUp", "groupId", 2.6f, groupOf, 4.0f },
        CaptureCase { "GroupLast", "groupId", 7.0f, groupOf, 8.0f },
        CaptureCase { "GroupAbove", "groupId", 9.0f, groupOf, 8.0f },
        CaptureCase { "RoleNaN", "roleTarget", quietNaN, roleOf, 0.0f },
        CaptureCase { "RoleNegative", "roleTarget", -1.0f, roleOf, 0.0f },
        CaptureCase { "RoleRounds", "roleTarget", 1.4f, roleOf, 1.0f },
        CaptureCase { "RoleAbove", "roleTarget", 7.0f, roleOf, 3.0f },
        CaptureCase { "GainMatchNaNIsOn", "gainMatch", quietNaN, gainMatchOf, 1.0f },
        CaptureCase { "GainMatchBelowHalfIsOff", "gainMatch", 0.4f, gainMatchOf, 0.0f },
        CaptureCase { "GainMatchHalfIsOn", "gainMatch", 0.5f, gainMatchOf, 1.0f },
        CaptureCase { "DeltaNaNIsOff", "deltaListen", quietNaN, deltaOf, 0.0f },
        CaptureCase { "DeltaInfIsOff", "deltaListen", infinity, deltaOf, 0.0f },
        CaptureCase { "DeltaHalfIsOn", "deltaListen", 0.5f, deltaOf, 1.0f },
        CaptureCase { "LockNaNIsOff", "roleLock", quietNaN, lockOf, 0.0f },
        CaptureCase { "LockOn", "roleLock", 1.0f, lockOf, 1.0f },
        CaptureCase { "BypassNaNIsOff", "bypass", quietNaN, bypassOf, 0.0f },
        CaptureCase { "BypassJustBelowHalfIsOff", "bypass", 0.49f, bypassOf, 0.0f },
        CaptureCase { "BypassOn", "bypass", 1.0f, bypassOf, 1.0f }),
    CaseName {});

// The same capture by the ordinary route: values set on the parameter objects have to arrive in
// the raw table. Each value differs from its default, so a parameter that is not connected shows
// up.
TEST (CaptureParameters, FollowsTheParameterObjects)
{
    TavrelAudioProcessor processor;
    setReal (parameter (processor, "complement"), 0.42f);
    setReal (parameter (processor, "preserve"), 0.2f);
    setReal (parameter (processor, "groupId"), 5.0f);
    setReal (parameter (processor, "roleTarget"), 2.0f);
    setReal (parameter (processor, "gainMatch"), 0.0f);
    setReal (parameter (processor, "deltaListen"), 1.0f);
    setReal (parameter (processor, "roleLock"), 1.0f);
    setReal (parameter (processor, "bypass"), 1.0f);

    const auto p = processor.captureParameters();
    EXPECT_NEAR (p.complement, 0.42f, 1e-6f);
    EXPECT_NEAR (p.preserve, 0.2f, 1e-6f);
    // Index 5 is the sixth group. The role in the next line has no such offset, as its index 0
    // stands for Auto.
    EXPECT_EQ (p.group, 6);
    EXPECT_EQ (p.roleTarget, 2);
    EXPECT_FALSE (p.gainMatch);
    EXPECT_TRUE (p.deltaListen);
    EXPECT_TRUE (p.roleLock);
    EXPECT_TRUE (p.bypass);
}

// applyParameters is the reverse of captureParameters, so it has to undo the group's offset: group
// 8 is written as index 7 and read back as 8.
TEST (CaptureParameters, ApplyParametersRoundTripsAndUnknownIdsAreRefused)
{
    TavrelAudioProcessor processor;
    EngineParameters wanted;
    wanted.complement = 0.5f;
    wanted.preserve = 0.25f;
    wanted.group = 8;
    wanted.roleTarget = 3;
    wanted.gainMatch = false;
    wanted.deltaListen = true;
    wanted.roleLock = true;
    wanted.bypass = true;

    EXPECT_TRUE (processor.applyParameters (wanted));
    expectSameRecord (processor.captureParameters(), wanted);

    // An unknown ID is reported by the return value and must leave the other parameters as they
    // were.
    EXPECT_FALSE (processor.setParameterById ("noSuchParameter", 1.0f));
    expectSameRecord (processor.captureParameters(), wanted);
}

//==============================================================================
// Factory programs

TEST (FactoryPrograms, TableOfNamesAndValues)
{
    struct Row
    {
        const char* name;
        float complement, preserve;
    };
    // Written out again on purpose instead of being read from factoryPrograms(), since a table
    // compared with itself could not fail.
    const Row rows[] {
        { "Manual Clean Start", 0.00f, 0.65f }, { "Kick Stack", 0.45f, 0.50f },  { "Snare Stack", 0.50f, 0.55f },
        { "Bass Stack", 0.40f, 0.70f },         { "Lead Stack", 0.45f, 0.60f },  { "Synth Stack", 0.55f, 0.50f },
        { "Impact Stack", 0.60f, 0.45f },       { "Texture Stack", 0.30f, 0.70f },
    };

    TavrelAudioProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 8);
    // Both sizes are checked before the loop, which indexes the two tables with the same i.
    ASSERT_EQ (factoryPrograms().size(), std::size (rows));

    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (rows[i].name);
        EXPECT_EQ (processor.getProgramName (i), juce::String (rows[i].name));

        const auto& p = factoryPrograms()[(size_t) i].parameters;
        // Exact comparison is right here: the program table is read directly, before any value has
        // passed through a parameter and its grid.
        EXPECT_EQ (p.complement, rows[i].complement);
        EXPECT_EQ (p.preserve, rows[i].preserve);
        // The table holds a group only because the record has that field; selecting a program does
        // not apply it, as the tests below show.
        EXPECT_EQ (p.group, 1);
        EXPECT_EQ (p.roleTarget, 0);
        EXPECT_TRUE (p.gainMatch);
        EXPECT_FALSE (p.deltaListen);
        EXPECT_FALSE (p.roleLock);
        EXPECT_FALSE (p.bypass);
    }

    // One past the end and one before the start: an unknown index gives an empty name.
    EXPECT_EQ (processor.getProgramName (8), juce::String());
    EXPECT_EQ (processor.getProgramName (-1), juce::String());
}

namespace
{
    /** Puts every parameter away from what any program sets. */
    void moveEverythingAway (TavrelAudioProcessor& processor)
    {
        // 0.9 lies above the highest Complement of any program (0.60) and 0.1 below the lowest
        // Preserve (0.45), and the switches are the opposite of what the programs set. A new
        // program must stay clear of these values.
        EngineParameters far;
        far.complement = 0.9f;
        far.preserve = 0.1f;
        far.group = 4;
        far.roleTarget = 3;
        far.gainMatch = false;
        far.deltaListen = true;
        far.roleLock = true;
        far.bypass = true;
        // A fatal assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE (processor.applyParameters (far));
    }
}

TEST (FactoryPrograms, SelectingBassStackSetsItsValuesAndLeavesTheGroupAlone)
{
    TavrelAudioProcessor processor;
    // Several of the program's values equal the defaults, such as Gain Match on and the role at
    // Auto. Without this step they would pass even if the program set nothing.
    moveEverythingAway (processor);

    processor.setCurrentProgram (3);

    const auto p = processor.captureParameters();
    EXPECT_NEAR (p.complement, 0.40f, 1e-6f);
    EXPECT_NEAR (p.preserve, 0.70f, 1e-6f);
    EXPECT_EQ (p.roleTarget, (int) LayerRole::Auto);
    EXPECT_TRUE (p.gainMatch);
    EXPECT_FALSE (p.deltaListen);
    EXPECT_FALSE (p.roleLock);
    EXPECT_FALSE (p.bypass);
    // The 4 comes from moveEverythingAway, while the program's own row says 1, so the two outcomes
    // can be told apart.
    EXPECT_EQ (p.group, 4) << "a program never moves the instance to another group";
    EXPECT_EQ (processor.getCurrentProgram(), 3);
}

TEST (FactoryPrograms, EveryProgramAppliesItsRow)
{
    TavrelAudioProcessor processor;
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        // Repeated for each program, because all rows share the same role and switches; values
        // left by the previous program would otherwise hide one that fails to set them.
        moveEverythingAway (processor);
        processor.setCurrentProgram (i);

        const auto& row = factoryPrograms()[(size_t) i].parameters;
        const auto p = processor.captureParameters();
        EXPECT_NEAR (p.complement, row.complement, 1e-6f);
        EXPECT_NEAR (p.preserve, row.preserve, 1e-6f);
        EXPECT_EQ (p.roleTarget, 0);
        EXPECT_TRUE (p.gainMatch);
        EXPECT_FALSE (p.deltaListen || p.roleLock || p.bypass);
        EXPECT_EQ (p.group, 4);
        EXPECT_EQ (processor.getCurrentProgram(), i);
    }
}

TEST (FactoryPrograms, IndicesOutsideTheTableChangeNothing)
{
    TavrelAudioProcessor processor;
    // Program 5 is selected first so that the current index is not the initial 0, which a refused
    // call might fall back to.
    processor.setCurrentProgram (5);
    moveEverythingAway (processor);
    const auto before = processor.captureParameters();

    // The first index past the end, the first below zero, one far outside, and the smallest int,
    // where negating or subtracting would overflow.
    for (int index : { 8, -1, 100, std::numeric_limits<int>::min() })
    {
        SCOPED_TRACE (index);
        processor.setCurrentProgram (index);
        // Compared exactly, without the usual tolerance, because a refused index must not write
        // any parameter at all.
        EXPECT_EQ (processor.captureParameters(), before);
        EXPECT_EQ (processor.getCurrentProgram(), 5);
        // setCurrentProgram returns nothing, so this call is the way to see the refusal itself.
        EXPECT_FALSE (processor.applyFactoryProgram (index));
        EXPECT_EQ (processor.captureParameters(), before);
    }
}

// The host may offer renaming, but the names are fixed; the call has to be accepted and have no
// effect.
TEST (FactoryPrograms, ChangingAProgramNameDoesNothing)
{
    TavrelAudioProcessor processor;
    processor.changeProgramName (2, "Mine");
    EXPECT_EQ (processor.getProgramName (2), juce::String ("Snare Stack"));
}

//==============================================================================
// Identity and buses

TEST (PluginIdentity, NameMidiTailEditorAndLatency)
{
    TavrelAudioProcessor processor;
    EXPECT_EQ (processor.getName(), juce::String ("Tavrel"));
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    // A tail of zero tells the host that no sound follows once the input has ended.
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    // Holds before any preparation too, so a host that asks early gets the same answer as later.
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (PluginIdentity, DefaultBusesAreStereoInputAndOutput)
{
    TavrelAudioProcessor processor;
    // Fatal, because getBus() gives null for an index that does not exist and the lines below use
    // the result at once.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), juce::String ("Input"));
    EXPECT_EQ (processor.getBus (false, 0)->getName(), juce::String ("Output"));
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
}

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet in, out;
    bool supported;

    friend void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

// Each case describes one input and one output bus, which is also the number the plug-in has.
class BusLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (BusLayoutTest, OnlyEqualMonoOrStereoLayoutsAreAccepted)
{
    const auto& c = GetParam();
    TavrelAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.in);
    layout.outputBuses.add (c.out);

    // Three levels of the same question: the plug-in's own rule, JUCE's check around it that also
    // compares the number of buses, and the attempt to switch. All three must agree.
    EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported);
    EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported);
    EXPECT_EQ (processor.setBusesLayout (layout), c.supported);
    if (c.supported)
    {
        EXPECT_EQ (processor.getTotalNumInputChannels(), c.in.size());
        EXPECT_EQ (processor.getTotalNumOutputChannels(), c.out.size());
    }
    else
    {
        // The processor starts in stereo, so two channels here mean that the refusal changed
        // nothing.
        EXPECT_EQ (processor.getTotalNumInputChannels(), 2) << "a refused layout leaves the current one";
        EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    }
}

// Equal sides alone are not enough: four channels to four, and disabled to disabled, are refused.
// Two discrete channels are refused as well, so the rule looks at the kind of layout and not
// merely at the channel count.
INSTANTIATE_TEST_SUITE_P (
    Layouts, BusLayoutTest,
    ::testing::Values (
        LayoutCase { "StereoToStereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        LayoutCase { "MonoToMono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
        LayoutCase { "StereoToMono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
        LayoutCase { "MonoToStereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
        LayoutCase { "FivePointOne", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
        LayoutCase { "Quadraphonic", juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::quadraphonic(), false },
        LayoutCase { "Disabled", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled(), false },
        LayoutCase { "DiscreteTwo", juce::AudioChannelSet::discreteChannels (2), juce::AudioChannelSet::discreteChannels (2), false }),
    CaseName {});
