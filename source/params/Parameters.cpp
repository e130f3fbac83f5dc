/*
 * Turns the parameterRanges table into the JUCE parameter layout, and supplies the percent text
 * conversions and the factory programs. The layout hands percentText and percentFromText to the
 * amount parameters as their display and entry functions. Lookups by ID scan the same table, so
 * ranges and defaults have one source.
 */
#include "params/Parameters.h"
#include "engine/Sanitise.h"
#include "untrusted/NumericText.h"

#include <cmath>

namespace tavrel
{

const ParameterRange* findParameterRange (const juce::String& id) noexcept
{
    for (const auto& r : parameterRanges)
        if (id == r.id)
            return &r;
    return nullptr;
}

juce::String percentText (float value)
{
    // Converting NaN or infinity to an integer below would be undefined.
    if (! std::isfinite (value))
        return "0 %";

    // The product is formed in single precision on purpose: 0.655f * 100 is exactly 65.5, which
    // the default rounding mode (nearest, ties to even) turns into 66.
    const float scaled = value * 100.0f;
    const float rounded = std::nearbyint (scaled);
    // The integer conversion prints no decimals and turns a rounded -0.0 into 0.
    return juce::String ((juce::int64) rounded) + " %";
}

float percentFromText (const juce::String& text)
{
    const double number = leadingNumber (text);
    // "65 %" gives 0.65; "150 %" gives 1.5, which is limited to 1.
    return clampFinite ((float) (number / 100.0), 0.0f, 0.0f, 1.0f);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Shared by the amounts; withAutomatable below returns a changed copy, so one parameter's flag
    // doesn't reach the next.
    const auto amountAttributes = juce::AudioParameterFloatAttributes()
                                      .withLabel ("%")
                                      .withStringFromValueFunction ([] (float v, int) { return percentText (v); })
                                      .withValueFromStringFunction ([] (const juce::String& t) { return percentFromText (t); });

    for (const auto& p : parameterRanges)
    {
        const juce::ParameterID id { p.id, 1 };
        switch (p.kind)
        {
            case ParameterKind::amount:
                // Steps of 0.001 are finer than the whole percents shown: 0.655 reads "66 %", and
                // entering that text gives 0.66.
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, p.name, juce::NormalisableRange<float> { p.minimum, p.maximum, amountStep, 1.0f }, p.defaultValue,
                    amountAttributes.withAutomatable (p.automatable)));
                break;
            case ParameterKind::choice:
            {
                juce::StringArray choices;
                // The string_view compares characters, not pointers. Any choice other than groupId
                // gets the role names, so a new choice parameter needs its own branch here.
                if (std::string_view (p.id) == ParamIDs::groupId)
                    choices = juce::StringArray (groupChoices.data(), (int) groupChoices.size());
                else
                    choices = juce::StringArray (roleChoices.data(), (int) roleChoices.size());
                // The default is a zero-based index, so engine group 1 is choice 0.
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    id, p.name, choices, (int) p.defaultValue, juce::AudioParameterChoiceAttributes().withAutomatable (p.automatable)));
                break;
            }
            case ParameterKind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (
                    id, p.name, p.defaultValue != 0.0f, juce::AudioParameterBoolAttributes().withAutomatable (p.automatable)));
                break;
        }
    }

    return layout;
}

const std::array<FactoryProgram, numFactoryPrograms>& factoryPrograms()
{
    // Fields other than these two amounts keep their EngineParameters defaults.
    const auto program = [] (const char* name, float complement, float preserve)
    {
        EngineParameters p;
        p.complement = complement;
        p.preserve = preserve;
        return FactoryProgram { name, p };
    };

    // Built once, on the first call, so the returned reference stays valid. Keep the rows equal to
    // numFactoryPrograms: too few would still compile and leave entries with a null name.
    static const std::array<FactoryProgram, numFactoryPrograms> table {
        program ("Manual Clean Start", 0.00f, engineDefaults.preserve),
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
