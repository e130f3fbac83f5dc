#pragma once

#include "engine/EngineTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <string_view>

namespace tavrel
{

/** Parameter IDs, in the order the layout adds them (and the order of the raw-value table). */
namespace ParamIDs
{
    inline constexpr const char* complement = "complement";
    inline constexpr const char* preserve = "preserve";
    inline constexpr const char* groupId = "groupId";
    inline constexpr const char* roleTarget = "roleTarget";
    inline constexpr const char* gainMatch = "gainMatch";
    inline constexpr const char* deltaListen = "deltaListen";
    inline constexpr const char* roleLock = "roleLock";
    inline constexpr const char* bypass = "bypass";
}

constexpr int numParameters = 8;

inline constexpr std::array<const char*, numParameters> parameterOrder {
    ParamIDs::complement, ParamIDs::preserve, ParamIDs::groupId, ParamIDs::roleTarget,
    ParamIDs::gainMatch, ParamIDs::deltaListen, ParamIDs::roleLock, ParamIDs::bypass
};

/** How a parameter is offered to hosts: a 0..1 amount shown in percent, a list of named
    choices, or an on/off switch. */
enum class ParameterKind
{
    amount,
    choice,
    toggle
};

inline constexpr std::array<const char*, 8> groupChoices { "Group A", "Group B", "Group C", "Group D",
                                                           "Group E", "Group F", "Group G", "Group H" };
inline constexpr std::array<const char*, 4> roleChoices { "Auto", "Attack", "Body", "Tail" };

/** The smallest step of the amounts (Complement and Preserve) as hosts see them. */
inline constexpr float amountStep = 0.001f;

/** A parameter as hosts, the stored state and preset files know it. Range and default are in
    real units (the amount, the choice index, 0/1 for switches), as the stored state and preset
    files write them. The defaults are the engine's own (EngineParameters). */
struct ParameterRange
{
    const char* id;
    const char* name;
    ParameterKind kind;
    float minimum, maximum, defaultValue;
    bool wholeNumbers;
    bool automatable;
};

inline constexpr EngineParameters engineDefaults {};

inline constexpr std::array<ParameterRange, numParameters> parameterRanges { {
    { ParamIDs::complement, "Complement", ParameterKind::amount, 0.0f, 1.0f, engineDefaults.complement, false, true },
    { ParamIDs::preserve, "Preserve", ParameterKind::amount, 0.0f, 1.0f, engineDefaults.preserve, false, true },
    { ParamIDs::groupId, "Group", ParameterKind::choice, 0.0f, (float) groupChoices.size() - 1.0f, (float) (engineDefaults.group - 1), true, false },
    { ParamIDs::roleTarget, "Manual Role", ParameterKind::choice, 0.0f, (float) roleChoices.size() - 1.0f, (float) engineDefaults.roleTarget, true, false },
    { ParamIDs::gainMatch, "Gain Match", ParameterKind::toggle, 0.0f, 1.0f, engineDefaults.gainMatch ? 1.0f : 0.0f, true, false },
    { ParamIDs::deltaListen, "Delta Listen", ParameterKind::toggle, 0.0f, 1.0f, engineDefaults.deltaListen ? 1.0f : 0.0f, true, false },
    { ParamIDs::roleLock, "Role Lock", ParameterKind::toggle, 0.0f, 1.0f, engineDefaults.roleLock ? 1.0f : 0.0f, true, false },
    { ParamIDs::bypass, "Bypass", ParameterKind::toggle, 0.0f, 1.0f, engineDefaults.bypass ? 1.0f : 0.0f, true, true },
} };

/** The table's entry of a parameter ID at compile time; the ID must be in the table. */
constexpr const ParameterRange& parameterRange (std::string_view id)
{
    for (const auto& r : parameterRanges)
        if (id == r.id)
            return r;
    return parameterRanges[0]; // not reached for an ID of the table
}

/** The range entry of a parameter ID, or null for an unknown ID. */
const ParameterRange* findParameterRange (const juce::String& id) noexcept;

/** "65 %" for 0.65: the value times 100 in single precision, rounded half to even. */
juce::String percentText (float value);

/** The leading number of the text divided by 100, limited to 0..1 (0 when there is none). */
float percentFromText (const juce::String& text);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** A factory program: a name and the parameter set it recalls (its group is never applied). */
struct FactoryProgram
{
    const char* name;
    EngineParameters parameters;
};

constexpr int numFactoryPrograms = 8;

const std::array<FactoryProgram, numFactoryPrograms>& factoryPrograms();

} // namespace tavrel
