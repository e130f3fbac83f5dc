#pragma once

#include "engine/EngineTypes.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace tavrel
{

/** The A and B slots of the window's compare switch: two parameter sets, one of them active.
    The active slot's values are the live parameters; the owner hands them in whenever they must
    reach the slot (before switching, copying or saving), and applies a slot's values when one
    is chosen. The stored form is StateFormat's COMPARE child.

    Threads: its owner's state lock guards everything, except active(), which any thread may read. */
class CompareSlots
{
public:
    bool isInitialised() const noexcept { return initialised; }

    /** Both slots hold the live values, A is active. */
    void initialise (const EngineParameters& live) noexcept;

    /** The active slot takes the live values. */
    void storeLive (const EngineParameters& live) noexcept;

    /** The other slot becomes a copy of the active one. */
    void copyActiveToOther() noexcept;

    /** Makes a slot (0 or 1) the active one; its values must have been applied. */
    void setActive (int index) noexcept { activeIndex.store (index); }

    /** Slots read from a stored state; the live values (restored with them) win over the stored
        active slot's. */
    void restore (const std::array<EngineParameters, 2>& stored, int active, const EngineParameters& live) noexcept;

    const EngineParameters& slot (int index) const noexcept { return slots[index == 1 ? 1u : 0u]; }
    const std::array<EngineParameters, 2>& both() const noexcept { return slots; }
    int active() const noexcept { return activeIndex.load(); }

private:
    std::array<EngineParameters, 2> slots {};
    std::atomic<int> activeIndex { 0 };
    bool initialised = false;
};

} // namespace tavrel
