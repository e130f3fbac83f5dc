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
