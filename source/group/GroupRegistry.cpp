#include "group/GroupRegistry.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace tavrel
{

namespace
{
    enum SlotState : int32_t
    {
        slotFree = 0,
        slotActive = 1,
        slotBusy = 2
    };

    struct Slot
    {
        std::atomic<int32_t> state { slotFree };
        std::atomic<int32_t> group { 1 };
        std::atomic<int32_t> memberId { 0 };
    };

    // Static storage of the module: zero-initialised before any instance exists and shared by
    // every instance in the process.
    struct Registry
    {
        std::mutex mutex;
        std::atomic<int32_t> memberIdCounter { 1 };
        std::atomic<int32_t> registryFull { 0 };
        Slot slots[numRegistrySlots];
    };

    Registry& registry()
    {
        static Registry r;
        return r;
    }

    bool ownsSlot (const MemberHandle& h, bool requireActive)
    {
        if (h.slotIndex < 0 || h.slotIndex >= numRegistrySlots)
            return false;
        auto& slot = registry().slots[h.slotIndex];
        if (requireActive && slot.state.load (std::memory_order_acquire) != slotActive)
            return false;
        return slot.memberId.load (std::memory_order_acquire) == h.memberId;
    }

    bool idInUseByOther (int32_t id, int ownSlot)
    {
        auto& r = registry();
        for (int i = 0; i < numRegistrySlots; ++i)
            if (i != ownSlot && r.slots[i].state.load (std::memory_order_acquire) == slotActive
                && r.slots[i].memberId.load (std::memory_order_acquire) == id)
                return true;
        return false;
    }

    // Called with the registry mutex held.
    int32_t allocateMemberId (int32_t preferred, int ownSlot)
    {
        if (preferred != 0 && ! idInUseByOther (preferred, ownSlot))
            return preferred;

        auto& counter = registry().memberIdCounter;
        for (int attempt = 0; attempt < 256; ++attempt)
        {
            const int32_t candidate = counter.fetch_add (1);
            if (candidate != 0 && ! idInUseByOther (candidate, ownSlot))
                return candidate;
        }
        return counter.fetch_add (1);
    }
} // namespace

MemberHandle GroupRegistry::acquireSlot()
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock (r.mutex);

    for (int i = 0; i < numRegistrySlots; ++i)
    {
        int32_t expected = slotFree;
        if (! r.slots[i].state.compare_exchange_strong (expected, slotBusy))
            continue;

        const int32_t id = allocateMemberId (0, i);
        r.slots[i].group.store (1, std::memory_order_release);
        r.slots[i].memberId.store (id, std::memory_order_release);
        r.slots[i].state.store (slotActive, std::memory_order_release);
        return { i, id };
    }

    r.registryFull.store (1, std::memory_order_release);
    return {};
}

void GroupRegistry::releaseSlot (const MemberHandle& handle)
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock (r.mutex);

    if (! ownsSlot (handle, false))
        return;

    auto& slot = r.slots[handle.slotIndex];
    slot.state.store (slotBusy, std::memory_order_release);
    slot.group.store (1, std::memory_order_release);
    slot.memberId.store (0, std::memory_order_release);
    slot.state.store (slotFree, std::memory_order_release);
    r.registryFull.store (0, std::memory_order_release);
}

void GroupRegistry::moveToGroup (const MemberHandle& handle, int group)
{
    if (ownsSlot (handle, true))
        registry().slots[handle.slotIndex].group.store (std::clamp (group, 1, numGroups), std::memory_order_release);
}

int32_t GroupRegistry::changeMemberId (const MemberHandle& handle, int32_t requestedId)
{
    auto& r = registry();
    std::lock_guard<std::mutex> lock (r.mutex);

    if (! ownsSlot (handle, true))
        return handle.memberId;

    const int32_t newId = allocateMemberId (requestedId != 0 ? requestedId : handle.memberId, handle.slotIndex);
    r.slots[handle.slotIndex].memberId.store (newId, std::memory_order_release);
    return newId;
}

void GroupRegistry::claimLeader (const MemberHandle&, bool) {}
void GroupRegistry::claimSolo (const MemberHandle&, bool) {}
void GroupRegistry::publishAnalysis (const MemberHandle&, const PublishedAnalysis&) {}
void GroupRegistry::publishAlias (const MemberHandle&, const char*) {}
void GroupRegistry::setSharedGroupName (int, const char*) {}

GroupView GroupRegistry::readGroupView (const MemberHandle& handle, int group)
{
    GroupView view;
    view.group = std::clamp (group, 1, numGroups);
    view.selfId = handle.memberId;
    view.unavailable = handle.slotIndex < 0 || registry().registryFull.load (std::memory_order_acquire) != 0;
    return view;
}

} // namespace tavrel
