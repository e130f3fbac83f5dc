#pragma once

#include "engine/EngineTypes.h"

namespace tavrel
{

/** Which role the engine works with, hop by hop: the live estimate, a role the user pinned
    (Attack, Body or Tail, at full confidence and the live strength), or under Role Lock the first
    estimate with any confidence, held while only its strength follows the signal. Pure logic.

    Audio thread only. */
class RoleChoice
{
public:
    /** The role for this hop from the tracker's live estimate, the Manual Role parameter
        (LayerRole as an int) and Role Lock. */
    const RoleEstimate& choose (const RoleEstimate& live, int roleTarget, bool roleLock) noexcept;

    /** Forgets the role; keeps a held one when asked to (a reanalysis under Role Lock). */
    void clear (bool keepHeldRole) noexcept;

    const RoleEstimate& chosen() const noexcept { return chosenRole; }
    bool isHolding() const noexcept { return roleHeld; }

private:
    void releaseHold() noexcept;

    RoleEstimate chosenRole, heldRole;
    bool roleHeld = false;
};

} // namespace tavrel
