#pragma once

#include "group/GroupTypes.h"
#include "state/PropertyRules.h"

#include <array>
#include <cstdint>

namespace tavrel
{

/** What the window remembers of one member between timer ticks: where its bubble is drawn, and
    for how many ticks its published analysis has not changed. */
struct MotionEntry
{
    int32_t memberId = 0; // 0: free
    float x = 0.0f, y = 0.0f, strength = 0.0f;
    bool used = false;
    int32_t lastSequence = 0;
    int32_t stableTicks = 0;
};

using MotionCache = std::array<MotionEntry, processedGroupSize>;

/** One timer tick of the members' motion: each bubble glides 14 % of the way to where its role
    puts it, and a member whose analysis sequence has not advanced for 8 ticks is drawn without
    analysis (this layer's own role then counts as idle and its bubble returns to the pinned
    target; a peer's bubble stops where it is). Edits the copy of the view and of this layer's
    role in place, and returns whether this layer's own analysis is idle.

    Entries follow members by member ID: every member first finds the entry it had, and only
    then do new members take a free or left-over entry, so a newcomer in a lower slot does not
    move anyone else's bubble. */
bool trackMemberMotion (MotionCache& cache, GroupView& view, RoleEstimate& localRole, RolePoint roleTarget);

} // namespace tavrel
