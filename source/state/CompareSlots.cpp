/*
 * Keeps two parameter sets and the index of the active one, whose slot takes the live values on
 * storing and restoring.
 */
#include "state/CompareSlots.h"

namespace tavrel
{

void CompareSlots::initialise (const EngineParameters& live) noexcept
{
    slots[0] = live;
    slots[1] = live;
    activeIndex.store (0);
    initialised = true;
}

void CompareSlots::storeLive (const EngineParameters& live) noexcept
{
    slots[(std::size_t) activeIndex.load()] = live;
}

void CompareSlots::copyActiveToOther() noexcept
{
    const int active = activeIndex.load();
    // 1 - active is the other slot only while active is 0 or 1.
    slots[(std::size_t) (1 - active)] = slots[(std::size_t) active];
}

void CompareSlots::restore (const std::array<EngineParameters, 2>& stored, int active, const EngineParameters& live) noexcept
{
    slots = stored;
    activeIndex.store (active);
    // Must follow the whole-array copy, which would otherwise overwrite the live values.
    slots[(std::size_t) active] = live;
    initialised = true;
}

} // namespace tavrel
