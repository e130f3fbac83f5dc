/*
 * Keeps one tick's copy of the processor's readouts and decides whether it is worth a paint. A
 * tick fills the copy with copyFrom, lets moveMembers adjust the member view in place, then asks
 * needsPaint. Since copyFrom overwrites the group view, moveMembers has to follow it.
 */
#include "editor/TickReadouts.h"

#include <algorithm>

namespace tavrel
{

namespace
{
    bool sameWindow (const TickReadouts::WindowState& a, const TickReadouts::WindowState& b)
    {
        // A field added to WindowState has to be compared here too, or a change in it alone asks
        // for no paint.
        return a.analysisIdle == b.analysisIdle && a.roleLockOn == b.roleLockOn && a.nameEditorVisible == b.nameEditorVisible
            && a.advancedOpen == b.advancedOpen && a.reanalyzeCountdown == b.reanalyzeCountdown && a.complement == b.complement
            && a.preserve == b.preserve;
    }
} // namespace

void TickReadouts::copyFrom (TavrelAudioProcessor& processor, bool bypassed)
{
    const auto& engine = processor.getEngine();
    auto& r = readouts;
    r.meters = engine.getMeters();
    r.localRole = engine.getPublishedRole();
    r.groupView = processor.getGroupView();

    r.maxCutDb = engine.getMaxCutDb();
    r.analysisConfidence = engine.getAnalysisConfidence();
    r.onsetOffsetMs = engine.getOnsetOffsetMs();
    r.onsetAligned = engine.isOnsetAligned();
    r.ownMemberId = processor.getMemberHandle().memberId;
    r.currentGroup = std::clamp ((int) processor.captureParameters().group, 1, numGroups);
    r.bypassed = bypassed;
    r.alias = processor.getMemberAlias();
    r.roleTarget = processor.getRoleTarget();

    // The long text takes the cut copied above, so r.maxCutDb has to be set first.
    const auto status = processor.currentStatus();
    r.statusText = statusShortText (status);
    r.statusLongText = statusLongText (status, r.maxCutDb);
}

bool TickReadouts::moveMembers()
{
    return trackMemberMotion (motion, readouts.groupView, readouts.localRole, readouts.roleTarget);
}

bool TickReadouts::needsPaint (const WindowState& window)
{
    // lastShown is empty until the first call, which therefore returns true; a repeat with equal
    // values returns false and leaves the count alone.
    if (lastShown && sameReadouts (lastShown->readouts, readouts) && sameWindow (lastShown->window, window))
        return false;
    lastShown = Shown { readouts, window };
    ++paintingTicks;
    return true;
}

} // namespace tavrel
