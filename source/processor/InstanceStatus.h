#pragma once

#include <juce_core/juce_core.h>

namespace tavrel
{

/** What the status badge says, in priority order: the first kind whose condition holds wins. */
enum class InstanceStatus
{
    inputScrubbed,
    offlineRender,
    bypassed,
    deltaListen,
    groupFull,
    paused,
    cold,
    noSignal,
    lowConfidence,
    oneMember,
    groupReady,
    groupSyncing
};

/** Everything the status depends on, read once. */
struct StatusInputs
{
    bool nonFiniteInput = false;
    bool offlineRender = false;
    bool bypass = false;
    bool deltaListen = false;
    int memberCount = 1;
    bool groupUnavailable = false;
    bool transportKnown = false;
    bool transportPlaying = false;
    bool processedSinceReset = false;
    bool roleValid = false;
    float confidence = 0.0f;
    bool hasOthers = false;
    bool anotherMemberHasAnalysis = false;
};

InstanceStatus evaluateStatus (const StatusInputs& in) noexcept;

/** The badge text, e.g. "GROUP READY". */
const char* statusShortText (InstanceStatus status) noexcept;

/** The explanation shown with the badge. Delta Listen's depends on whether anything is being
    removed (largest cut of 0.05 dB or more). */
juce::String statusLongText (InstanceStatus status, float maxCutDb);

} // namespace tavrel
