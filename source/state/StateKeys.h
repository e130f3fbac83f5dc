#pragma once

#include <juce_core/juce_core.h>

namespace tavrel
{

/** Every key the stored state uses, in one place: saved projects hold these names, so none of
    them ever changes. The parameters' own IDs are in params/Parameters.h. */
namespace StateKeys
{
    // The block's structure: the root's version, each parameter's PARAM child, the A/B slots.
    inline const juce::Identifier stateVersion { "stateVersion" };
    inline const juce::Identifier compare { "COMPARE" };
    inline const juce::Identifier slot { "SLOT" };
    inline const juce::Identifier param { "PARAM" };
    inline const juce::Identifier active { "active" };
    inline const juce::Identifier id { "id" };
    inline const juce::Identifier value { "value" };

    // The instance's own properties on the root.
    inline const juce::Identifier memberId { "memberId" };
    inline const juce::Identifier memberAlias { "memberAlias" };
    inline const juce::Identifier memberAliasManual { "memberAliasManual" };
    inline const juce::Identifier groupLeader { "groupLeader" };
    inline const juce::Identifier roleTargetX { "roleTargetX" };
    inline const juce::Identifier roleTargetY { "roleTargetY" };
    inline const juce::Identifier uiScale { "uiScale" };
    inline const juce::Identifier roleConfidence { "roleConfidence" };
    inline const juce::Identifier suggestionAccepted { "suggestionAccepted" };
    inline const juce::Identifier currentProgram { "currentProgram" };

    /** groupName1 .. groupName8: the names the group census last showed this instance. */
    inline juce::Identifier groupName (int group) { return juce::Identifier ("groupName" + juce::String (group)); }
} // namespace StateKeys

} // namespace tavrel
