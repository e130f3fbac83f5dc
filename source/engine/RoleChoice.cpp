/*
 * Settles the role for one hop by trying three cases in order: a pinned role over a valid
 * estimate, then the live estimate as it is, then the locked one. The first two drop the held
 * role, so turning Role Lock back on captures afresh. The returned reference is to a member that
 * the next choose() or clear() overwrites.
 */
#include "engine/RoleChoice.h"

namespace tavrel
{

void RoleChoice::releaseHold() noexcept
{
    roleHeld = false;
    heldRole = RoleEstimate {};
}

void RoleChoice::clear (bool keepHeldRole) noexcept
{
    if (! keepHeldRole)
        releaseHold();
    chosenRole = RoleEstimate {};
}

const RoleEstimate& RoleChoice::choose (const RoleEstimate& live, int target, bool roleLock) noexcept
{
    // A target outside Attack to Tail counts as automatic.
    const bool manual = target >= (int) LayerRole::Attack && target <= (int) LayerRole::Tail;

    if (live.valid && manual)
    {
        const FieldPoint point = target == (int) LayerRole::Attack ? attackFieldPoint
                               : target == (int) LayerRole::Body ? bodyFieldPoint
                                                                 : tailFieldPoint;
        RoleEstimate pinned;
        pinned.attackShare = target == (int) LayerRole::Attack ? 1.0f : 0.0f;
        pinned.bodyShare = target == (int) LayerRole::Body ? 1.0f : 0.0f;
        pinned.tailShare = target == (int) LayerRole::Tail ? 1.0f : 0.0f;
        pinned.confidence = 1.0f;
        pinned.strength = live.strength;
        pinned.fieldX = point.x;
        pinned.fieldY = point.y;
        pinned.valid = true;
        chosenRole = pinned;
        releaseHold();
        return chosenRole;
    }

    // A pinned role over an invalid estimate lands here too, so the result stays invalid instead
    // of showing a confident pin.
    if (manual || ! roleLock)
    {
        chosenRole = live;
        releaseHold();
        return chosenRole;
    }

    // Auto with Role Lock: a silent layer shows its (invalid) live estimate and keeps the hold;
    // the first estimate with any confidence is held, and only its strength follows the signal.
    if (! live.valid)
    {
        chosenRole = live;
        return chosenRole;
    }

    if (! roleHeld)
    {
        // Zero confidence, as when all three shares are equal, passes through unheld, and the next
        // hop tries again.
        if (live.confidence <= 0.0f)
        {
            chosenRole = live;
            return chosenRole;
        }
        heldRole = live;
        roleHeld = true;
    }

    chosenRole = heldRole;
    chosenRole.strength = live.strength;
    chosenRole.valid = true;
    return chosenRole;
}

} // namespace tavrel
