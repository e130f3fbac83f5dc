#pragma once

#include "engine/EngineTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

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

/** A parameter's range and default in real units (choice index, 0/1 for switches), as the
    stored state and preset files write them. */
struct ParameterRange
{
    const char* id;
    float minimum, maximum, defaultValue;
    bool wholeNumbers;
};

inline constexpr std::array<ParameterRange, numParameters> parameterRanges { {
    { ParamIDs::complement, 0.0f, 1.0f, 0.0f, false },
    { ParamIDs::preserve, 0.0f, 1.0f, 0.65f, false },
    { ParamIDs::groupId, 0.0f, 7.0f, 0.0f, true },
    { ParamIDs::roleTarget, 0.0f, 3.0f, 0.0f, true },
    { ParamIDs::gainMatch, 0.0f, 1.0f, 1.0f, true },
    { ParamIDs::deltaListen, 0.0f, 1.0f, 0.0f, true },
    { ParamIDs::roleLock, 0.0f, 1.0f, 0.0f, true },
    { ParamIDs::bypass, 0.0f, 1.0f, 0.0f, true },
} };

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
