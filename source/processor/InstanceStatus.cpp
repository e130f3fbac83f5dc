/*
 * Reduces a snapshot of one instance's condition to a single status, then turns that status into a
 * badge text or a longer explanation. The choice is a chain of early returns, so the order of the
 * tests is the priority, and each test may rely on the earlier ones having failed. The two text
 * functions see only the status, which is why the largest cut is passed in separately for the one
 * explanation that depends on it. Nothing is kept between calls.
 */
#include "processor/InstanceStatus.h"

#include <cmath>

namespace tavrel
{

namespace
{
    constexpr float lowConfidenceBelow = 0.15f;
    constexpr float nothingRemovedBelowDb = 0.05f;
}

InstanceStatus evaluateStatus (const StatusInputs& in) noexcept
{
    if (in.nonFiniteInput)
        return InstanceStatus::inputScrubbed;
    if (in.offlineRender)
        return InstanceStatus::offlineRender;
    if (in.bypass)
        return InstanceStatus::bypassed;
    if (in.deltaListen)
        return InstanceStatus::deltaListen;
    // Four members still fit and a fifth gives groupFull. This comes before the transport test, so
    // a full group is reported even while the host is stopped.
    if (in.memberCount > 4 || in.groupUnavailable)
        return InstanceStatus::groupFull;
    // A host that reports no transport position is not taken as stopped; the later tests decide
    // instead.
    if (in.transportKnown && ! in.transportPlaying)
        return InstanceStatus::paused;
    if (! in.processedSinceReset)
        return InstanceStatus::cold;
    if (! in.roleValid)
        return InstanceStatus::noSignal;
    if (! (in.confidence >= lowConfidenceBelow)) // a NaN confidence is no confidence
        return InstanceStatus::lowConfidence;
    if (! in.hasOthers)
        return InstanceStatus::oneMember;
    // One other member with analysis is enough here; groupSyncing is left for a group whose other
    // members have none yet.
    if (in.anotherMemberHasAnalysis)
        return InstanceStatus::groupReady;
    return InstanceStatus::groupSyncing;
}

const char* statusShortText (InstanceStatus status) noexcept
{
    switch (status)
    {
        case InstanceStatus::inputScrubbed: return "INPUT SCRUBBED";
        case InstanceStatus::offlineRender: return "OFFLINE RENDER";
        case InstanceStatus::bypassed:      return "BYPASSED";
        case InstanceStatus::deltaListen:   return "DELTA LISTEN";
        case InstanceStatus::groupFull:     return "GROUP FULL";
        case InstanceStatus::paused:        return "PAUSED";
        case InstanceStatus::cold:          return "COLD";
        case InstanceStatus::noSignal:      return "NO SIGNAL";
        case InstanceStatus::lowConfidence: return "LOW CONFIDENCE";
        case InstanceStatus::oneMember:     return "ONE MEMBER";
        case InstanceStatus::groupReady:    return "GROUP READY";
        case InstanceStatus::groupSyncing:  return "GROUP SYNCING";
    }
    // Reached only by a value outside the enumerators, as a cast could produce. Having no default
    // case lets compilers warn when a new status lacks a text.
    return "GROUP SYNCING";
}

juce::String statusLongText (InstanceStatus status, float maxCutDb)
{
    switch (status)
    {
        case InstanceStatus::inputScrubbed:
            return "INPUT SCRUBBED: non-finite (NaN/Inf) host audio was safely zeroed.";
        case InstanceStatus::offlineRender:
            return "OFFLINE RENDER: host is rendering offline using deterministic DSP.";
        case InstanceStatus::bypassed:
            return "BYPASSED: the plugin passes audio through untouched.";
        case InstanceStatus::deltaListen:
            // Written as a negated comparison so that a NaN cut counts as nothing removed: 0.04 dB
            // gives the first text, 0.05 dB the second.
            return ! (maxCutDb >= nothingRemovedBelowDb) ? "DELTA: nothing is currently being removed on this layer."
                                                         : "DELTA: you are hearing only what Tavrel removes on this layer.";
        case InstanceStatus::groupFull:
            return "GROUP FULL: more than 4 instances share this group (or registry capacity reached). Processing stays neutral until reduced to 4 or fewer.";
        case InstanceStatus::paused:
            return "PAUSED: the host transport is stopped. Analysis continues when you press play.";
        case InstanceStatus::cold:
            return "COLD: waiting for the first audio. Press play in your host.";
        case InstanceStatus::noSignal:
            return "NO SIGNAL: this track is silent right now.";
        case InstanceStatus::lowConfidence:
            return "LOW CONFIDENCE: the role analysis is unsure (typical for sustained pads). Pin a ROLE manually for full control.";
        case InstanceStatus::oneMember:
            return "ONE MEMBER: no other Tavrel instance shares this group yet. Insert Tavrel on the other layers and pick the same group.";
        case InstanceStatus::groupReady:
            return "GROUP READY: all members see each other and are exchanging roles.";
        case InstanceStatus::groupSyncing:
            return "GROUP SYNCING: members found, waiting for audio on their tracks.";
    }
    return {};
}

} // namespace tavrel
