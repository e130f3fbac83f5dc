#include "editor/MemberMotion.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{

namespace
{
    constexpr int staleAfterTicks = 8;
    constexpr float glide = 0.14f;

    // A glide lands on its target once within a hundred-thousandth of the field (well under a
    // pixel at any scale): without that it would creep on for hundreds of ticks, and a window
    // whose bubbles have come to rest would go on being painted.
    constexpr float landing = 1.0e-5f;

    float glideTowards (float value, float target) noexcept
    {
        const float next = value + (target - value) * glide;
        return std::abs (target - next) < landing ? target : next;
    }
} // namespace

bool trackMemberMotion (MotionCache& cache, GroupView& view, RoleEstimate& localRole, RolePoint roleTarget)
{
    bool analysisIdle = false;
    for (auto& entry : cache)
        entry.used = false;

    const int n = std::clamp ((int) view.memberCount, 0, processedGroupSize);
    std::array<MotionEntry*, processedGroupSize> entryOf {};
    std::array<bool, processedGroupSize> isNew {};

    // Members keep the entries they had...
    for (int m = 0; m < n; ++m)
        for (auto& entry : cache)
            if (! entry.used && entry.memberId != 0 && entry.memberId == view.members[(size_t) m].memberId)
            {
                entry.used = true;
                entryOf[(size_t) m] = &entry;
                break;
            }

    // ...and only then do the others take a free one, or else one nobody claimed this tick.
    for (int m = 0; m < n; ++m)
    {
        if (entryOf[(size_t) m] != nullptr)
            continue;
        MotionEntry* chosen = nullptr;
        for (auto& entry : cache)
            if (! entry.used && entry.memberId == 0)
            {
                chosen = &entry;
                break;
            }
        if (chosen == nullptr)
            for (auto& entry : cache)
                if (! entry.used)
                {
                    chosen = &entry;
                    break;
                }
        if (chosen == nullptr)
            continue; // no entry left: the member is not tracked this tick
        chosen->used = true;
        entryOf[(size_t) m] = chosen;
        isNew[(size_t) m] = true;
    }

    for (int m = 0; m < n; ++m)
    {
        auto* entry = entryOf[(size_t) m];
        if (entry == nullptr)
            continue;
        auto& e = view.members[(size_t) m];

        float tx, ty, ts;
        if (e.role.valid)
        {
            tx = e.role.fieldX;
            ty = e.role.fieldY;
            ts = e.role.strength;
        }
        else if (e.isSelf)
        {
            tx = (float) roleTarget.x;
            ty = (float) roleTarget.y;
            ts = 0.0f;
        }
        else
        {
            tx = e.role.fieldX;
            ty = e.role.fieldY;
            ts = 0.0f;
        }

        if (isNew[(size_t) m])
            *entry = { e.memberId, tx, ty, ts, true, e.analysisSequence, 0 };

        if (entry->lastSequence == e.analysisSequence)
        {
            entry->stableTicks = std::min (entry->stableTicks + 1, 1000);
            if (entry->stableTicks >= staleAfterTicks)
            {
                ts = 0.0f;
                e.hasAnalysis = false;
                e.role.valid = false;
                e.role.strength = 0.0f;
                if (e.isSelf)
                {
                    tx = (float) roleTarget.x;
                    ty = (float) roleTarget.y;
                    analysisIdle = true;
                    localRole.valid = false;
                    localRole.strength = 0.0f;
                }
                else
                {
                    tx = entry->x;
                    ty = entry->y;
                }
            }
        }
        else
        {
            entry->lastSequence = e.analysisSequence;
            entry->stableTicks = 0;
        }

        entry->x = glideTowards (entry->x, tx);
        entry->y = glideTowards (entry->y, ty);
        entry->strength = glideTowards (entry->strength, ts);
        e.role.fieldX = entry->x;
        e.role.fieldY = entry->y;
        e.role.strength = entry->strength;
    }

    for (auto& entry : cache)
        if (! entry.used)
            entry.memberId = 0;

    return analysisIdle;
}

} // namespace tavrel
