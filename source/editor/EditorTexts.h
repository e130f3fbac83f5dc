#pragma once

#include "editor/EditorReadouts.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tavrel
{

/** The texts the window builds from its readouts, apart from where they are drawn, so each rule
    can be checked on its own. */
namespace EditorTexts
{
    /** A group that is full: the registry refused a slot, or more than four members. */
    bool isGroupFull (const GroupView&);

    /** Among the first four members, one other than this layer with a published analysis. */
    bool hasActivePeer (const GroupView&);

    /** Attack (0), Body (1) or Tail (2): the largest share, earlier roles winning ties. */
    int dominantRole (const RoleEstimate&);

    juce::String memberCount (int32_t count);       // "1 MEMBER", "3 MEMBERS"
    juce::String groupSync (const GroupView&);      // GROUP FULL, SYNC READY, PEER IDLE, LOCAL ONLY
    juce::String groupBoxItem (const juce::String& storedName, int group, int32_t members);

    juce::String confidenceLabel (bool roleValid, float analysisConfidence);
    juce::String syncLabel (const GroupView&);
    juce::String timingLabel (bool aligned, float offsetMs);

    /** What the status badge shows: the processor's status, or one of the window's own three. */
    juce::String statusBadge (const juce::String& status, float maxCutDb, int reanalyzeCountdown, bool analysisIdle);

    /** "-3.3 dB" for a cut worth showing (finite and at least 0.05 dB), nothing otherwise. */
    std::optional<juce::String> cutBadge (float cutDb);

    /** The range chip a Complement value lights: 0 OBSERVE, 1 FOCUS, 2 DEFINE, 3 DESIGN. */
    int activeChip (double complement);
    extern const char* const chipNames[4];

    /** A member's display name: this layer's alias, else its published alias, else "MEMBER n". */
    juce::String memberName (const MemberView&, const juce::String& ownAlias);

    /** A role's bubble label: "ATTACK LEAD", "BODY LEAD", "TAIL LEAD", or "NO SIGNAL". */
    juce::String bubbleLabel (const RoleEstimate&);

    /** "42 %" for a value 0..1, rounded as the framework rounds. */
    juce::String percent (double value);
} // namespace EditorTexts

} // namespace tavrel
