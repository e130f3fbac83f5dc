/*
 * Defines the plugin's parameters for the host, converts the two amounts between 0..1 values and
 * percent text, and holds the table of factory programs. The layout's limits and defaults repeat
 * those of parameterRanges, so a change to one must be made in the other as well. The processor
 * builds its parameter tree from the layout once, then reads values by ID and recalls programs by
 * index.
 */
#include "processor/Parameters.h"
#include "engine/Sanitise.h"
#include "state/NumericText.h"

#include <cmath>

namespace tavrel
{

const ParameterRange* findParameterRange (const juce::String& id) noexcept
{
    // Compares the text of the IDs, case included. The returned pointer refers to the constant
    // table, so it stays valid and the caller must not free it.
    for (const auto& r : parameterRanges)
        if (id == r.id)
            return &r;
    return nullptr;
}

juce::String percentText (float value)
{
    // Converting a NaN or an infinity to an integer below would be undefined behaviour.
    if (! std::isfinite (value))
        return "0 %";

    // The product is formed in single precision on purpose: 0.655f * 100 is exactly 65.5, which
    // the default rounding mode (nearest, ties to even) turns into 66.
    const float scaled = value * 100.0f;
    // Ties go to the even neighbour, so 0.625 becomes 62.5 and shows as 62.
    const float rounded = std::nearbyint (scaled);
    return juce::String ((juce::int64) rounded) + " %";
}

float percentFromText (const juce::String& text)
{
    // The number is read as a percentage even without a sign: "65" gives 0.65, "0.65" gives
    // 0.0065, and "250" gives 2.5, which is limited to 1.
    const double number = leadingNumber (text);
    return clampFinite ((float) (number / 100.0), 0.0f, 0.0f, 1.0f);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto amountAttributes = juce::AudioParameterFloatAttributes()
                                      .withLabel ("%")
                                      .withStringFromValueFunction ([] (float v, int) { return percentText (v); })
                                      .withValueFromStringFunction ([] (const juce::String& t) { return percentFromText (t); });

    // Steps of 0.001 are finer than the whole percents shown, so 0.654 reads "65 %", and typing
    // that text back gives 0.65.
    const juce::NormalisableRange<float> amountRange { 0.0f, 1.0f, 0.001f, 1.0f };

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParamIDs::complement, 1 }, "Complement", amountRange, 0.0f, amountAttributes));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParamIDs::preserve, 1 }, "Preserve", amountRange, 0.65f, amountAttributes));

    const auto notAutomatableChoice = juce::AudioParameterChoiceAttributes().withAutomatable (false);
    const auto notAutomatableBool = juce::AudioParameterBoolAttributes().withAutomatable (false);

    // The stored value is the choice index, 0 to 7; captureParameters adds 1, so "Group C" is
    // index 2 and group 3.
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { ParamIDs::groupId, 1 }, "Group",
        juce::StringArray { "Group A", "Group B", "Group C", "Group D", "Group E", "Group F", "Group G", "Group H" },
        0, notAutomatableChoice));
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { ParamIDs::roleTarget, 1 }, "Manual Role",
        juce::StringArray { "Auto", "Attack", "Body", "Tail" }, 0, notAutomatableChoice));

    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { ParamIDs::gainMatch, 1 }, "Gain Match", true, notAutomatableBool));
    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { ParamIDs::deltaListen, 1 }, "Delta Listen", false, notAutomatableBool));
    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { ParamIDs::roleLock, 1 }, "Role Lock", false, notAutomatableBool));
    // Takes no attributes, so unlike the other switches it stays automatable by the host.
    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { ParamIDs::bypass, 1 }, "Bypass", false));

    return layout;
}

const std::array<FactoryProgram, numFactoryPrograms>& factoryPrograms()
{
    // Sets just the two amounts; the other fields keep the values of a fresh EngineParameters, and
    // recalling a program applies those too, except the group.
    const auto program = [] (const char* name, float complement, float preserve)
    {
        EngineParameters p;
        p.complement = complement;
        p.preserve = preserve;
        return FactoryProgram { name, p };
    };

    // Built once, on the first call. Saved states store a program by its index, so reordering the
    // entries would change which one an old state names.
    static const std::array<FactoryProgram, numFactoryPrograms> table {
        program ("Manual Clean Start", 0.00f, 0.65f),
        program ("Kick Stack", 0.45f, 0.50f),
        program ("Snare Stack", 0.50f, 0.55f),
        program ("Bass Stack", 0.40f, 0.70f),
        program ("Lead Stack", 0.45f, 0.60f),
        program ("Synth Stack", 0.55f, 0.50f),
        program ("Impact Stack", 0.60f, 0.45f),
        program ("Texture Stack", 0.30f, 0.70f),
    };
    return table;
}

} // namespace tavrel
