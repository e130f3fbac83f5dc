#pragma once

// The registry's static tables. Private to the group library: only GroupRegistry.cpp and
// GroupSnapshot.cpp include this.

#include "engine/EngineTypes.h"
#include "group/SharedText.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tavrel::registry
{

enum SlotState : int32_t
{
    slotFree = 0,
    slotActive = 1,
    slotBusy = 2
};

constexpr int32_t currentLayoutVersion = 2;


/** One registered instance. Every field a reader may touch is atomic: the identity fields are
    read outside any sequence, the analysis under `analysisSequence`, the alias under
    `aliasSequence` (relaxed loads and stores; the sequence fences order them).

    Writers: `state`, `memberId`, the alias and the resets under the registry mutex; `group` by
    the owner (lock-free exchange); the analysis by the owner's audio thread only. */
struct MemberSlot
{
    std::atomic<int32_t> state { slotFree };
    std::atomic<int32_t> layoutVersion { currentLayoutVersion };
    std::atomic<int32_t> group { 1 };
    std::atomic<int32_t> memberId { 0 };
    std::atomic<int32_t> analysisSequence { 0 };
    std::atomic<int32_t> aliasSequence { 0 };
    // attackShare, bodyShare, tailShare, confidence, strength, fieldX, fieldY
    std::atomic<float> role[7] { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, neutralFieldPoint.x, neutralFieldPoint.y };
    std::atomic<float> peak { 0.0f };
    std::atomic<float> rms { 0.0f };
    std::atomic<float> onsetAgeMs { 65535.0f };
    std::atomic<float> maxCutDb { 0.0f };
    std::atomic<float> spectrum[24] {};
    SharedTextField alias;
    std::atomic<int32_t> roleValid { 0 };
};

/** Module-wide storage. Every member has a constant initialiser, so the whole table is set up
    before any code of the module runs and needs no start-up call. */
struct Storage
{
    std::atomic<int32_t> memberIdCounter { 1 };
    std::mutex registryMutex;
    MemberSlot slots[numRegistrySlots];
    std::atomic<uint64_t> usedMask { 0 };
    std::atomic<int32_t> nameSequence[numGroups + 1] {};
    std::atomic<int32_t> soloHolder[numGroups + 1] {};
    SharedTextField groupNames[numGroups + 1];
    std::atomic<int32_t> registryFull { 0 };
    std::atomic<int32_t> leaderHolder[numGroups + 1] {};
};

Storage& storage() noexcept;

/** Per-group tables: index above 8 clamps to 8; 0 and below (never used) to 1. */
inline int groupIndex (int32_t group) noexcept
{
    return group < 1 ? 1 : (group > numGroups ? numGroups : group);
}

/** Calls visit (index, slot) for every slot whose bit is set in `usedMask`, lowest first. The mask
    is read once; a slot that becomes Active or Free meanwhile is sorted out by the visitor's own
    `state` test. */
template <typename Visit>
void forEachUsedSlot (Visit&& visit) noexcept
{
    auto& s = storage();
    uint64_t used = s.usedMask.load (std::memory_order_acquire);
    while (used != 0)
    {
        const int i = __builtin_ctzll (used);
        used &= used - 1;
        visit (i, s.slots[i]);
    }
}

/** An Active slot of the layout this module understands: one that views and snapshots list. */
inline bool isListed (const MemberSlot& slot) noexcept
{
    return slot.state.load (std::memory_order_acquire) == slotActive
        && slot.layoutVersion.load (std::memory_order_relaxed) == currentLayoutVersion;
}

/** The published analysis of one slot, read under its sequence and cleaned. */
struct AnalysisCopy
{
    PublishedAnalysis analysis;
    int32_t sequence = 0;
};

/** One attempt at reading a slot's analysis: false when the sequence was odd or changed, or the
    slot stopped being Active, or its member ID or group changed while it was read. */
bool readAnalysis (const MemberSlot& slot, int32_t expectedMemberId, int32_t expectedGroup,
                   AnalysisCopy& out) noexcept;

} // namespace tavrel::registry
