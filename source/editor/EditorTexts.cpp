/*
 * Turns group, role and status readouts into the short texts and indices the window shows. The
 * functions keep no state, so the same readouts give the same text. The group labels build on
 * isGroupFull and hasActivePeer, and the bubble label on dominantRole, which keeps the wording of
 * different labels consistent.
 */
#include "editor/EditorTexts.h"

#include <algorithm>
#include <cmath>

namespace tavrel::EditorTexts
{

// The order must match the indices activeChip returns.
const char* const chipNames[4] { "OBSERVE", "FOCUS", "DEFINE", "DESIGN" };

bool isGroupFull (const GroupView& view)
{
    return view.unavailable || view.memberCount > processedGroupSize;
}

bool hasActivePeer (const GroupView& view)
{
    // memberCount may exceed the processed members, so the clamp keeps the index below
    // processedGroupSize; a negative count gives no peers.
    const int n = std::clamp ((int) view.memberCount, 0, processedGroupSize);
    for (int m = 0; m < n; ++m)
        if (! view.members[(size_t) m].isSelf && view.members[(size_t) m].hasAnalysis)
            return true;
    return false;
}

int dominantRole (const RoleEstimate& role)
{
    // With >= the earlier role wins a tie: shares 0.3, 0.35, 0.35 give Body (1).
    if (role.attackShare >= role.bodyShare && role.attackShare >= role.tailShare)
        return 0;
    return role.bodyShare >= role.tailShare ? 1 : 2;
}

juce::String memberCount (int32_t count)
{
    return juce::String (count) + (count == 1 ? " MEMBER" : " MEMBERS");
}

juce::String groupSync (const GroupView& view)
{
    // Full is tested first, so it hides an active peer.
    if (isGroupFull (view))
        return "GROUP FULL";
    if (hasActivePeer (view))
        return "SYNC READY";
    return view.hasOthers ? "PEER IDLE" : "LOCAL ONLY";
}

juce::String groupBoxItem (const juce::String& storedName, int group, int32_t members)
{
    // Groups count from 1: group 1 becomes "GROUP A", group 2 "GROUP B".
    auto text = storedName.isNotEmpty() ? storedName : "GROUP " + juce::String::charToString ((juce::juce_wchar) ('A' + group - 1));
    if (members == 0)
        text << "  (EMPTY)";
    return text;
}

juce::String confidenceLabel (bool roleValid, float analysisConfidence)
{
    if (! roleValid)
        return "CONF: NO SIGNAL";
    // A non-finite confidence reads as 0 %, and 0.427 as 43 %.
    const float c = std::isfinite (analysisConfidence) ? std::clamp (analysisConfidence, 0.0f, 1.0f) : 0.0f;
    return "CONF: " + juce::String (juce::roundToInt (100.0f * c)) + " %";
}

juce::String syncLabel (const GroupView& view)
{
    if (isGroupFull (view))
        return "SYNC: GROUP FULL";
    if (view.hasOthers)
        return hasActivePeer (view) ? "SYNC: ACTIVE" : "SYNC: PEER IDLE";
    return "SYNC: LOCAL ONLY";
}

juce::String timingLabel (bool aligned, float offsetMs)
{
    if (! aligned)
        return "TIMING/PHASE: NOT MEASURED";
    // The sign follows the rounded number, so 0.4 ms prints "0" without a plus; negative numbers
    // bring their own minus.
    const int n = juce::roundToInt (offsetMs);
    return "TIMING/PHASE: " + juce::String (n > 0 ? "+" : "") + juce::String (n) + " ms vs peer";
}

juce::String statusBadge (const juce::String& status, float maxCutDb, int reanalyzeCountdown, bool analysisIdle)
{
    if (reanalyzeCountdown >= 1)
        return "REANALYZING";
    // The negated comparison also catches NaN, which would slip past maxCutDb < 0.05f.
    if (status == "DELTA LISTEN" && ! (maxCutDb >= 0.05f))
        return "DELTA: NOTHING REMOVED";
    // Idle replaces only these four statuses, so the others stay visible while the analysis rests.
    if (analysisIdle && (status == "GROUP READY" || status == "ONE MEMBER" || status == "GROUP SYNCING" || status == "LOW CONFIDENCE"))
        return "ANALYSIS IDLE";
    return status;
}

std::optional<juce::String> cutBadge (float cutDb)
{
    // The threshold matches the single decimal below: 0.04 would print as "-0.0 dB", while 3.26
    // prints as "-3.3 dB".
    if (! std::isfinite (cutDb) || cutDb < 0.05f)
        return std::nullopt;
    return "-" + juce::String (cutDb, 1) + " dB";
}

int activeChip (double complement)
{
    // Each limit belongs to the chip above it: exactly 0.2 lights 1, and 0.8 lights 3.
    if (complement < 0.2)
        return 0;
    if (complement < 0.5)
        return 1;
    return complement < 0.8 ? 2 : 3;
}

juce::String memberName (const MemberView& member, const juce::String& ownAlias)
{
    if (member.isSelf)
        return ownAlias;
    // No length is passed, so the alias must be null-terminated.
    const auto alias = juce::String::fromUTF8 (member.alias.data());
    return alias.isNotEmpty() ? alias : "MEMBER " + juce::String (member.memberId);
}

juce::String bubbleLabel (const RoleEstimate& role)
{
    if (! role.valid)
        return "NO SIGNAL";
    // Indexed by dominantRole, so the order must stay Attack, Body, Tail.
    static const char* const labels[] { "ATTACK LEAD", "BODY LEAD", "TAIL LEAD" };
    return labels[dominantRole (role)];
}

juce::String percent (double value)
{
    return juce::String (juce::roundToInt (100.0 * value)) + " %";
}

} // namespace tavrel::EditorTexts
